/* The adapter's Listen machine, which keeps listeners on the members while clients listen.
 * Only its first state stands so far: every message is recorded as the machine's exception
 * and the state is kept, until the states of this machine are built. */
#include "kova_machines.h"
#include "listen_actions.h"

#define VORN_KOVA_FSM_PREFIX "Listen::"
#define LSTN_STATES(X) X(LstnIdle)

VORN_KOVA_FSM_DEFINE(Listen, LSTN_STATES)

static vorn_u32 STATES_LstnIdle_proc(vorn_kova_fsm* fsm) {
  lstn_exception(fsm);
  return LstnIdle;
}
