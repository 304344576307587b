/* The state-machine convention of the virtual adapter: one record per machine, one handler per
 * state (STATES_<State>_proc) that reads the current message and returns the next state, a
 * handler table and a state-name table. All three come from one list of states per machine:
 *
 *   #define VORN_KOVA_FSM_PREFIX "SigUsr::"
 *   #define SIG_USR_STATES(X) X(SigUsrIdle) X(SigUsrListen) ...
 *   VORN_KOVA_FSM_DEFINE(SigUsr, SIG_USR_STATES)
 *   static vorn_u32 STATES_SigUsrIdle_proc(vorn_kova_fsm* fsm) { ... return SigUsrListen; }
 */
#pragma once

#include "kova_msg.h"

/* The record of one machine; the Sync machine keeps only the head. */
struct vorn_kova_fsm_head {
  vorn_u32 state;
  vorn_u32 current_message;
  void* owner;
};

struct vorn_kova_fsm {
  vorn_u32 state;
  vorn_u32 current_message;
  void* owner;
  vorn_u32 last_state; /* index + 1 of the state the previous message arrived in; 0 = none */
  vorn_u32 last_message;
};

/* The exception record of one machine, kept in its owner. */
struct vorn_kova_fsm_exception {
  const char* state;
  const char* message;
  vorn_i32 line;
  const char* prev_state;
  const char* prev_message;
};

/* Machine records follow their owner's fixed part, each rounded up to 4 bytes. */
#define VORN_KOVA_ROUND4(n) (((n) + 3u) & ~3u)

typedef vorn_u32 (*vorn_kova_state_fn)(vorn_kova_fsm* fsm);

#define VORN_KOVA_FSM_DECLARE(M)                                          \
  vorn_u32 M##_get_fsm_size(void);                                        \
  void M##_init_fsm(vorn_u32 state, vorn_kova_fsm* fsm, void* owner);     \
  int M##_call_fsm(vorn_u32 message, vorn_kova_fsm* fsm);                 \
  const char* M##_sdl_fsm_debug_get_state_name(const vorn_kova_fsm* fsm); \
  const char* M##_sdl_fsm_debug_get_last_state_name(const vorn_kova_fsm* fsm); \
  const char* M##_sdl_fsm_debug_get_message_name(vorn_u32 message);       \
  vorn_u32 M##_sdl_fsm_debug_get_last_message(const vorn_kova_fsm* fsm);  \
  vorn_u32 M##_sdl_fsm_debug_get_current_message(const vorn_kova_fsm* fsm);

#define VORN_KOVA_STATE_ENUM(state) state,
#define VORN_KOVA_STATE_DECL(state) static vorn_u32 STATES_##state##_proc(vorn_kova_fsm* fsm);
#define VORN_KOVA_STATE_FN(state) STATES_##state##_proc,
#define VORN_KOVA_STATE_NAME(state) #state,
#define VORN_KOVA_MSG_CASE(name, code) \
  case name:                           \
    return VORN_KOVA_FSM_PREFIX #name;
#define VORN_KOVA_ACK_CASE(name) \
  case name##_ACK:               \
    return VORN_KOVA_FSM_PREFIX #name "_ACK";
#define VORN_KOVA_NACK_CASE(name) \
  case name##_NACK:               \
    return VORN_KOVA_FSM_PREFIX #name "_NACK";

/* The name of a message for every machine, as the machine prints it. */
#define VORN_KOVA_FSM_MESSAGE_NAMES(M)                         \
  const char* M##_sdl_fsm_debug_get_message_name(vorn_u32 message) { \
    switch (message) {                                         \
      VORN_KOVA_MESSAGES(VORN_KOVA_MSG_CASE)                   \
      VORN_KOVA_ACKS(VORN_KOVA_ACK_CASE)                       \
      VORN_KOVA_NACKS(VORN_KOVA_NACK_CASE)                     \
      case IDI_RNR_TO:                                         \
        return VORN_KOVA_FSM_PREFIX "IDI_RNR_TO";              \
      default:                                                 \
        return VORN_KOVA_FSM_PREFIX "UNKNOWN";                 \
    }                                                          \
  }

#define VORN_KOVA_FSM_TABLES(M, STATES)                                      \
  enum M##_state : vorn_u32 { STATES(VORN_KOVA_STATE_ENUM) M##_state_count }; \
  STATES(VORN_KOVA_STATE_DECL)                                               \
  static const vorn_kova_state_fn STATES_fn_tbl[] = {STATES(VORN_KOVA_STATE_FN)}; \
  static const char* const STATES_name_tbl[] = {STATES(VORN_KOVA_STATE_NAME)};

#define VORN_KOVA_FSM_DEFINE(M, STATES)                                                        \
  VORN_KOVA_FSM_TABLES(M, STATES)                                                              \
  VORN_KOVA_FSM_MESSAGE_NAMES(M)                                                               \
  vorn_u32 M##_get_fsm_size(void) { return sizeof(vorn_kova_fsm); }                           \
  void M##_init_fsm(vorn_u32 state, vorn_kova_fsm* fsm, void* owner) {                         \
    fsm->state = state;                                                                        \
    fsm->owner = owner;                                                                        \
    fsm->last_state = 0;                                                                       \
    fsm->last_message = 0;                                                                     \
  }                                                                                            \
  int M##_call_fsm(vorn_u32 message, vorn_kova_fsm* fsm) {                                     \
    vorn_u32 old = fsm->state;                                                                 \
    fsm->last_state = old + 1;                                                                 \
    fsm->last_message = fsm->current_message;                                                  \
    fsm->current_message = message;                                                            \
    vorn_u32 next = STATES_fn_tbl[old](fsm);                                                   \
    fsm->state = next;                                                                         \
    return next != old;                                                                        \
  }                                                                                            \
  const char* M##_sdl_fsm_debug_get_state_name(const vorn_kova_fsm* fsm) {                     \
    return fsm->state < M##_state_count ? STATES_name_tbl[fsm->state] : VORN_KOVA_FSM_PREFIX "UNKNOWN"; \
  }                                                                                            \
  const char* M##_sdl_fsm_debug_get_last_state_name(const vorn_kova_fsm* fsm) {                \
    if (fsm->last_state == 0 || fsm->last_state > M##_state_count)                             \
      return VORN_KOVA_FSM_PREFIX "NONE";                                                      \
    return STATES_name_tbl[fsm->last_state - 1];                                               \
  }                                                                                            \
  vorn_u32 M##_sdl_fsm_debug_get_last_message(const vorn_kova_fsm* fsm) { return fsm->last_message; } \
  vorn_u32 M##_sdl_fsm_debug_get_current_message(const vorn_kova_fsm* fsm) { return fsm->current_message; }

/* Fills a machine's exception record; the caller logs it. */
void vorn_kova_fsm_note_exception(vorn_kova_fsm_exception* record, const char* state, const char* message,
                                  vorn_i32 line, const char* prev_state, const char* prev_message);

/* The exception action of a machine: notes the current and previous state and message in the
 * owner's record and logs ERR "KOVA(%d) <machine> exception (state : message)(prev state,prev msg)". */
void vorn_kova_fsm_exception_logged(vorn_kova_fsm_exception* record, const char* machine, vorn_u32 number,
                                    const void* owner, vorn_i32 line, const char* state, const char* message,
                                    const char* prev_state, const char* prev_message);
#define VORN_KOVA_FSM_EXCEPTION(M, fsm, record, number, owner)                                     \
  vorn_kova_fsm_exception_logged(record, #M, number, owner, __LINE__,                              \
                                 M##_sdl_fsm_debug_get_state_name(fsm),                            \
                                 M##_sdl_fsm_debug_get_message_name((fsm)->current_message),       \
                                 M##_sdl_fsm_debug_get_last_state_name(fsm),                       \
                                 M##_sdl_fsm_debug_get_message_name((fsm)->last_message))
