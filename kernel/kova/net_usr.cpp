/* Client-side network machine of a user entity.
 * Only its first state stands so far: every message is recorded as the machine's exception
 * and the state is kept, until the states of this machine are built. */
#include "kova_machines.h"
#include "net_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "NetUsr::"
#define NET_USR_STATES(X) X(VornNetStarted)

VORN_KOVA_FSM_DEFINE(NetUsr, NET_USR_STATES)

static vorn_u32 STATES_VornNetStarted_proc(vorn_kova_fsm* fsm) {
  net_usr_exception(fsm);
  return VornNetStarted;
}
