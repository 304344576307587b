/* Client-side signaling machine of a user entity.
 * Only its first state stands so far: every message is recorded as the machine's exception
 * and the state is kept, until the states of this machine are built. */
#include "kova_machines.h"
#include "sig_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "SigUsr::"
#define SIG_USR_STATES(X) X(VornSigAssigned)

VORN_KOVA_FSM_DEFINE(SigUsr, SIG_USR_STATES)

static vorn_u32 STATES_VornSigAssigned_proc(vorn_kova_fsm* fsm) {
  sig_usr_exception(fsm);
  return VornSigAssigned;
}
