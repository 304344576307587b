/*
 * Puts the call and name functions of six machines into tables, so that one step routine can run
 * and trace any of them. A separate helper fills exception records.
 */
#include "kova_fsm.h"

#include "kova_adapter.h"
#include "kova_machines.h"
#include "vorn_dbg.h"

// Filled by position, so the order must match the fields of vorn_kova_fsm_ops; the two state-name
// functions share a type, and swapping them would still compile.
#define VORN_KOVA_FSM_OPS(M) \
  {M##_call_fsm, M##_sdl_fsm_debug_get_state_name, M##_sdl_fsm_debug_get_last_state_name, \
   M##_sdl_fsm_debug_get_message_name}
const vorn_kova_fsm_ops SigUsr_ops = VORN_KOVA_FSM_OPS(SigUsr);
const vorn_kova_fsm_ops NetUsr_ops = VORN_KOVA_FSM_OPS(NetUsr);
const vorn_kova_fsm_ops SigXdi_ops = VORN_KOVA_FSM_OPS(SigXdi);
const vorn_kova_fsm_ops NetXdi_ops = VORN_KOVA_FSM_OPS(NetXdi);
const vorn_kova_fsm_ops ManagementUsr_ops = VORN_KOVA_FSM_OPS(ManagementUsr);
const vorn_kova_fsm_ops Listen_ops = VORN_KOVA_FSM_OPS(Listen);

void vorn_kova_fsm_step(vorn_kova_adapter* adapter, const vorn_kova_fsm_ops* ops, vorn_kova_fsm* fsm,
                        vorn_u32 message, const char* tag, const void* owner, int arrow, int run) {
  int number = (int)adapter->logical_number;
  // Taken before the call, which overwrites the state, so the second trace can show both old and
  // new.
  const char* before = ops->state_name(fsm);
  const char* name = ops->message_name(message);
  if (adapter->FsmTrace) {
    if (arrow)
      DBG_TRC(("KOVA(%d) %s(%s -> %s)[%p]", number, tag, before, name, owner));
    else
      DBG_TRC(("KOVA(%d) %s(%s : %s)[%p]", number, tag, before, name, owner));
  }
  // With run 0 the message is only traced and the state stays.
  if (run)
    ops->call(message, fsm);
  if (adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) %s(%s -> %s : %s)[%p]", number, tag, before, ops->state_name(fsm), name, owner));
}

void vorn_kova_fsm_note_exception(vorn_kova_fsm_exception* record, const char* state, const char* message,
                                  vorn_i32 line, const char* prev_state, const char* prev_message) {
  // Keeps the pointers without copying the text.
  record->state = state;
  record->message = message;
  record->line = line;
  record->prev_state = prev_state;
  record->prev_message = prev_message;
}
