#include "sig_usr_actions.h"

#include "kova_usr_entity.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "vorn_dbg.h"

void sig_usr_exception(vorn_kova_fsm* fsm) {
  vorn_kova_usr_entity* owner = (vorn_kova_usr_entity*)fsm->owner;
  VORN_KOVA_FSM_EXCEPTION(SigUsr, fsm, &owner->sig_usr_exception, owner->adapter->logical_number, owner);
}

int sig_usr_filter_illegal_request(vorn_u32, vorn_kova_usr_entity*) { return 0; }

/* Profile changes reach the clients through their signaling machines, which are not built yet:
 * the change is only traced. */
void vorn_kova_notify_usr_profile_change(vorn_kova_adapter* adapter, vorn_request_fn rejected) {
  DBG_TRC(("KOVA(%d) profile change (%p) not delivered", (int)adapter->logical_number, (void*)rejected));
}
