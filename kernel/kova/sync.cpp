/* The Sync machine: one state that acknowledges every KOVA_SYNC, so that the sender hears back
 * only after every message sent before it was delivered. */
#include "kova_machines.h"
#include "sync_actions.h"

#define VORN_KOVA_FSM_PREFIX "Sync::"
#define SYNC_STATES(X) X(SyncIdle)

enum Sync_state : vorn_u32 { SYNC_STATES(VORN_KOVA_STATE_ENUM) Sync_state_count };
static vorn_u32 STATES_SyncIdle_proc(vorn_kova_fsm_head* fsm);
static vorn_u32 (*const STATES_fn_tbl[])(vorn_kova_fsm_head*) = {STATES_SyncIdle_proc};

vorn_u32 Sync_get_fsm_size(void) { return sizeof(vorn_kova_fsm_head); }

void Sync_init_fsm(vorn_u32 state, vorn_kova_fsm_head* fsm, void* owner) {
  fsm->state = state;
  fsm->owner = owner;
}

int Sync_call_fsm(vorn_u32 message, vorn_kova_fsm_head* fsm) {
  vorn_u32 old = fsm->state;
  fsm->current_message = message;
  fsm->state = STATES_fn_tbl[old](fsm);
  return fsm->state != old;
}

static vorn_u32 STATES_SyncIdle_proc(vorn_kova_fsm_head* fsm) {
  sync_ack_current_message(fsm->current_message, (vorn_kova_adapter*)fsm->owner);
  return SyncIdle;
}
