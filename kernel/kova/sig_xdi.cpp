/* Card-side signaling machine of a call object.
 * Only its first state stands so far: every message is recorded as the machine's exception
 * and the state is kept, until the states of this machine are built. */
#include "kova_machines.h"
#include "sig_xdi_actions.h"

#define VORN_KOVA_FSM_PREFIX "SigXdi::"
#define SIG_XDI_STATES(X) X(SigXdiIdle)

VORN_KOVA_FSM_DEFINE(SigXdi, SIG_XDI_STATES)

static vorn_u32 STATES_SigXdiIdle_proc(vorn_kova_fsm* fsm) {
  sig_xdi_exception(fsm);
  return SigXdiIdle;
}
