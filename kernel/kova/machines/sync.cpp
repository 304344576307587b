/* The Sync machine: one state that acknowledges every KOVA_SYNC, so that the sender hears back
 * only after every message sent before it was delivered. */
#include "kova_machines.h"
#include "sync_actions.h"

#define SYNC_STATES(X) X(SyncIdle, 0)
enum Sync_state : vorn_u32 { SYNC_STATES(VORN_KOVA_STATE_ENUM) Sync_state_count };
SYNC_STATES(VORN_KOVA_STATE_CHECK)

static const vorn_kova_row<vorn_kova_adapter, Sync_state> idle[] = {
    /*       state     message           guard        actions                      next      alternative */
    KOVA_ROW(SyncIdle, KOVA_ANY_MESSAGE, KOVA_ALWAYS, (sync_ack_current_message), SyncIdle, KOVA_NO_ALT),
};
static const vorn_kova_rows<vorn_kova_adapter, Sync_state> sync_idle = KOVA_ROW_SET(idle);
static const vorn_kova_rows<vorn_kova_adapter, Sync_state>* const sync_row_sets[] = {&sync_idle, nullptr};

static vorn_u32 STATES_SyncIdle_proc(vorn_kova_fsm_head* fsm) {
  return vorn_kova_run_rows(sync_row_sets, sync_ack_current_message, fsm);
}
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
