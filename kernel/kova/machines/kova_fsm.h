/* The state-machine convention of the virtual adapter. A machine is data:
 *
 * - its states, each with its number; the build checks every number against the state's place:
 *     #define MAN_USR_STATES(X) X(ManUsrAssigned, 0) X(ManUsrRemoved, 1)
 *     VORN_KOVA_MACHINE(ManagementUsr, vorn_kova_usr_entity, MAN_USR_STATES)   (the machine's header)
 *
 * - its transitions, rows read like a transition table (they may stand in several files by role):
 *     static const ManagementUsr_row rows[] = {
 *       //       state           message           guard        actions                next            alternative
 *       KOVA_ROW(ManUsrAssigned, MAN_USR_READ_REQ, KOVA_ALWAYS, (man_usr_process_req), ManUsrAssigned, KOVA_NO_ALT),
 *       ...};
 *     const ManagementUsr_rows man_usr_serving = KOVA_ROW_SET(rows);
 *   In `state`, on `message`, when `guard` holds, the actions run in order and the machine goes to
 *   `next`; an action that answers KOVA_DIVERT ends the row there and the machine goes to
 *   `alternative` instead (a KOVA_ROW_3 row ends at its second alternative when an action
 *   answers KOVA_DIVERT_SECOND). A guard that fails passes the message on to the rows below it, so a
 *   table's "made: ... / not made: ..." lines are two rows. An action and a guard take the
 *   current message and the machine's owner. A row names only states of its own machine.
 *
 * - what every state does alike: rows of KOVA_ANY_STATE (next KOVA_SAME keeps the state), rows of
 *   KOVA_ANY_MESSAGE (a state that ignores what it does not list), and the machine's exception
 *   action for a message no row takes; the state stays.
 *
 * - its tables and functions, generated once (the machine's main file):
 *     VORN_KOVA_FSM_DEFINE(ManagementUsr, MAN_USR_STATES, man_usr_exception, &man_usr_serving)
 *   gives STATES_<State>_proc for every state, STATES_fn_tbl, STATES_name_tbl and the function set
 *   M_get_fsm_size, M_init_fsm, M_call_fsm and the M_sdl_fsm_debug_* names.
 *
 * Rows are looked up in this order: the state's rows for the message, the rows of any state for
 * the message, the state's rows for any message; the first row whose guard holds runs. */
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
  vorn_i32 line; /* the site that recorded it */
  const char* prev_state;
  const char* prev_message;
};

/* Machine records follow their owner's fixed part, each rounded up to 4 bytes. */
#define VORN_KOVA_ROUND4(n) (((n) + 3u) & ~3u)

typedef vorn_u32 (*vorn_kova_state_fn)(vorn_kova_fsm* fsm);

#define KOVA_ROW_ACTIONS 8
#define KOVA_ANY_MESSAGE 0xFFFFFFFEu /* no message has this code */
#define KOVA_ALWAYS nullptr
/* What an action answers: go on with the row, or end it at the row's alternative, or at its
 * second alternative (a row with three ends, KOVA_ROW_3). */
enum vorn_kova_action_result { KOVA_GO_ON = 0, KOVA_DIVERT = 1, KOVA_DIVERT_SECOND = 2 };

/* A state constant that fits the state type of every machine; a row takes a state only of its
 * own machine otherwise, so that rows and row sets cannot stray into another machine. */
struct vorn_kova_state_constant {
  vorn_u32 value;
  template <typename State>
  constexpr operator State() const {
    return (State)value;
  }
};
#define KOVA_ANY_STATE_VALUE 0xFFFFFFFFu
#define KOVA_NO_ALT_VALUE 0xFFFFFFFEu
inline constexpr vorn_kova_state_constant KOVA_ANY_STATE{KOVA_ANY_STATE_VALUE};
inline constexpr vorn_kova_state_constant KOVA_SAME{KOVA_ANY_STATE_VALUE}; /* next: the state stays */
inline constexpr vorn_kova_state_constant KOVA_NO_ALT{KOVA_NO_ALT_VALUE};  /* a diverting action ends at next */

template <typename Owner, typename State>
struct vorn_kova_row {
  State state;
  vorn_u32 message;
  int (*guard)(vorn_u32 message, Owner* owner); /* nullptr: always; 0: pass the message on */
  int (*actions[KOVA_ROW_ACTIONS])(vorn_u32 message, Owner* owner);
  State next;
  State alternative;
  State second; /* where KOVA_DIVERT_SECOND ends the row */
};

template <typename Owner, typename State>
struct vorn_kova_rows {
  const vorn_kova_row<Owner, State>* rows;
  int count;
};

#define KOVA_UNPAREN(...) __VA_ARGS__
#define KOVA_ROW(state, message, guard, actions, next, alternative) \
  {state, message, guard, {KOVA_UNPAREN actions}, next, alternative, KOVA_NO_ALT}
/* A row with three ends: one action may end it at `alternative`, a later one at `second`. */
#define KOVA_ROW_3(state, message, guard, actions, next, alternative, second) \
  {state, message, guard, {KOVA_UNPAREN actions}, next, alternative, second}
/* The set a file's rows form: const M_rows set = KOVA_ROW_SET(rows). */
#define KOVA_ROW_SET(rows) {rows, (int)(sizeof(rows) / sizeof((rows)[0]))}

/* The row that takes `message` in `state`, or nullptr; `sets` ends with nullptr. */
template <typename Owner, typename State>
const vorn_kova_row<Owner, State>* vorn_kova_find_row(const vorn_kova_rows<Owner, State>* const* sets, vorn_u32 state,
                                                      vorn_u32 message, Owner* owner) {
  const vorn_u32 wanted[3][2] = {{state, message}, {KOVA_ANY_STATE_VALUE, message}, {state, KOVA_ANY_MESSAGE}};
  for (int pass = 0; pass < 3; pass++)
    for (int s = 0; sets[s]; s++)
      for (int i = 0; i < sets[s]->count; i++) {
        const vorn_kova_row<Owner, State>* row = &sets[s]->rows[i];
        if ((vorn_u32)row->state == wanted[pass][0] && row->message == wanted[pass][1] &&
            (!row->guard || row->guard(message, owner)))
          return row;
      }
  return nullptr;
}

/* Runs the message of `fsm` through the machine's rows and returns the next state. */
template <typename Owner, typename State, typename Record>
vorn_u32 vorn_kova_run_rows(const vorn_kova_rows<Owner, State>* const* sets,
                            int (*unlisted)(vorn_u32 message, Owner* owner), Record* fsm) {
  Owner* owner = (Owner*)fsm->owner;
  vorn_u32 state = fsm->state;
  vorn_u32 message = fsm->current_message;
  const vorn_kova_row<Owner, State>* row = vorn_kova_find_row(sets, state, message, owner);
  if (!row) {
    unlisted(message, owner);
    return state;
  }
  vorn_u32 next = (vorn_u32)row->next;
  for (int i = 0; i < KOVA_ROW_ACTIONS && row->actions[i]; i++) {
    int result = row->actions[i](message, owner);
    if (result == KOVA_DIVERT) {
      if ((vorn_u32)row->alternative != KOVA_NO_ALT_VALUE)
        next = (vorn_u32)row->alternative;
      break;
    }
    if (result == KOVA_DIVERT_SECOND && (vorn_u32)row->second != KOVA_NO_ALT_VALUE) {
      next = (vorn_u32)row->second;
      break;
    }
  }
  return next == KOVA_ANY_STATE_VALUE ? state : next;
}

#define VORN_KOVA_FSM_DECLARE(M)                                          \
  vorn_u32 M##_get_fsm_size(void);                                        \
  void M##_init_fsm(vorn_u32 state, vorn_kova_fsm* fsm, void* owner);     \
  int M##_call_fsm(vorn_u32 message, vorn_kova_fsm* fsm);                 \
  const char* M##_sdl_fsm_debug_get_state_name(const vorn_kova_fsm* fsm); \
  const char* M##_sdl_fsm_debug_get_last_state_name(const vorn_kova_fsm* fsm); \
  const char* M##_sdl_fsm_debug_get_message_name(vorn_u32 message);       \
  vorn_u32 M##_sdl_fsm_debug_get_last_message(const vorn_kova_fsm* fsm);  \
  vorn_u32 M##_sdl_fsm_debug_get_current_message(const vorn_kova_fsm* fsm);

#define VORN_KOVA_STATE_ENUM(state, number) state,
#define VORN_KOVA_STATE_CHECK(state, number) static_assert(state == (number), #state " stands at its number");
#define VORN_KOVA_STATE_FN(state, number) STATES_##state##_proc,
#define VORN_KOVA_STATE_NAME(state, number) #state,
/* A state's handler: the machine's rows for the state it is in. */
#define VORN_KOVA_STATE_PROC(state, number) \
  static vorn_u32 STATES_##state##_proc(vorn_kova_fsm* fsm) { return machine_run(fsm); }

/* What the machine's own files share: its states, its row types, its functions. */
#define VORN_KOVA_MACHINE(M, Owner, STATES)                                     \
  enum M##_state : vorn_u32 { STATES(VORN_KOVA_STATE_ENUM) M##_state_count };  \
  STATES(VORN_KOVA_STATE_CHECK)                                                 \
  typedef Owner M##_owner;                                                      \
  typedef vorn_kova_row<Owner, M##_state> M##_row;                              \
  typedef vorn_kova_rows<Owner, M##_state> M##_rows;                            \
  VORN_KOVA_FSM_DECLARE(M)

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

/* The tables of machine M: each state's handler runs the rows; `unlisted` is the exception
 * action; the row sets follow (none while a machine has no rows yet). VORN_KOVA_FSM_PREFIX names the machine in printed names. */
#define VORN_KOVA_FSM_TABLES(M, STATES, unlisted, ...)                                        \
  static const M##_rows* const machine_row_sets[] = {__VA_OPT__(__VA_ARGS__, ) nullptr};      \
  static vorn_u32 machine_run(vorn_kova_fsm* fsm) { return vorn_kova_run_rows(machine_row_sets, unlisted, fsm); } \
  STATES(VORN_KOVA_STATE_PROC)                                                                \
  static const vorn_kova_state_fn STATES_fn_tbl[] = {STATES(VORN_KOVA_STATE_FN)};             \
  static const char* const STATES_name_tbl[] = {STATES(VORN_KOVA_STATE_NAME)};                \
  static_assert(sizeof(STATES_fn_tbl) / sizeof(STATES_fn_tbl[0]) == M##_state_count, "one handler a state");

#define VORN_KOVA_FSM_DEFINE(M, STATES, unlisted, ...)                                         \
  VORN_KOVA_FSM_TABLES(M, STATES, unlisted, __VA_ARGS__)                                       \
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
/* Notes the machine's current state and `message` at `site` with the previous state and message. */
#define VORN_KOVA_FSM_NOTE(M, fsm, record, message, site)                                                      \
  vorn_kova_fsm_note_exception(record, M##_sdl_fsm_debug_get_state_name(fsm),                                 \
                               M##_sdl_fsm_debug_get_message_name(message), site,                              \
                               M##_sdl_fsm_debug_get_last_state_name(fsm),                                     \
                               M##_sdl_fsm_debug_get_message_name((fsm)->last_message))
