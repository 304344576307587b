/* ManagementUsr: the one machine of a client management entity on a virtual adapter. */
#include "kova_machines.h"
#include "man_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "ManagementUsr::"
#define MAN_USR_STATES(X) X(ManUsrAssigned) X(ManUsrRemoved)

VORN_KOVA_FSM_DEFINE(ManagementUsr, MAN_USR_STATES)

static vorn_u32 STATES_ManUsrAssigned_proc(vorn_kova_fsm* fsm) {
  vorn_kova_usr_entity* user = vorn_kova_usr_entity_of(fsm);
  switch (fsm->current_message) {
    case MAN_USR_READ_REQ:
    case MAN_USR_WRITE_REQ:
    case MAN_USR_EXECUTE_REQ:
      man_usr_process_req(fsm->current_message, user);
      return ManUsrAssigned;
    case MAN_USR_REMOVE_REQ:
      // The return code goes out first, because man_usr_free_entity clears the man_e that the
      // delivery uses.
      man_usr_delivery_rc_remove_ok(user);
      man_usr_free_entity(user);
      return ManUsrRemoved;
    case MAN_USR_INVALID_REQ:
      man_usr_delivery_rc_wrong_request(user);
      return ManUsrAssigned;
    default:
      // The unexpected message is recorded and logged; the entity stays assigned and can take
      // further requests.
      man_usr_exception(fsm);
      return ManUsrAssigned;
  }
}

// Final state: later messages are ignored without looking at the user entity, which has already
// been given up for deferred freeing.
static vorn_u32 STATES_ManUsrRemoved_proc(vorn_kova_fsm*) { return ManUsrRemoved; }
