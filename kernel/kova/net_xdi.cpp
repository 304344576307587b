/* Card-side network machine of a call object.
 * Only its first state stands so far: every message is recorded as the machine's exception
 * and the state is kept, until the states of this machine are built. */
#include "kova_machines.h"
#include "net_xdi_actions.h"

#define VORN_KOVA_FSM_PREFIX "NetXdi::"
#define NET_XDI_STATES(X) X(NetXdiIdle)

VORN_KOVA_FSM_DEFINE(NetXdi, NET_XDI_STATES)

static vorn_u32 STATES_NetXdiIdle_proc(vorn_kova_fsm* fsm) {
  net_xdi_exception(fsm);
  return NetXdiIdle;
}
