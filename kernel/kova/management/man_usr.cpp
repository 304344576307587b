/* ManagementUsr: the one machine of a client management entity on a virtual adapter. */
#include "man_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "ManagementUsr::"

// Read, write and execute share one action, which tells them apart by the message. On removal the
// answer must go out before the entity is freed, because man_usr_free_entity clears the man_e
// pointer the answer needs. ManUsrRemoved swallows any later message without an action, so nothing
// touches the released entity again.
static const ManagementUsr_row serving[] = {
    /*       state           message              guard        actions                                           next            alternative */
    KOVA_ROW(ManUsrAssigned, MAN_USR_READ_REQ,    KOVA_ALWAYS, (man_usr_process_req),                            ManUsrAssigned, KOVA_NO_ALT),
    KOVA_ROW(ManUsrAssigned, MAN_USR_WRITE_REQ,   KOVA_ALWAYS, (man_usr_process_req),                            ManUsrAssigned, KOVA_NO_ALT),
    KOVA_ROW(ManUsrAssigned, MAN_USR_EXECUTE_REQ, KOVA_ALWAYS, (man_usr_process_req),                            ManUsrAssigned, KOVA_NO_ALT),
    KOVA_ROW(ManUsrAssigned, MAN_USR_REMOVE_REQ,  KOVA_ALWAYS, (man_usr_delivery_rc_remove_ok, man_usr_free_entity), ManUsrRemoved, KOVA_NO_ALT),
    KOVA_ROW(ManUsrAssigned, MAN_USR_INVALID_REQ, KOVA_ALWAYS, (man_usr_delivery_rc_wrong_request),              ManUsrAssigned, KOVA_NO_ALT),
    KOVA_ROW(ManUsrRemoved,  KOVA_ANY_MESSAGE,    KOVA_ALWAYS, (),                                               ManUsrRemoved,  KOVA_NO_ALT),
};
static const ManagementUsr_rows man_usr_serving = KOVA_ROW_SET(serving);

// Names man_usr_exception as the handler for messages that the rows do not expect.
VORN_KOVA_FSM_DEFINE(ManagementUsr, MAN_USR_STATES, man_usr_exception, &man_usr_serving)
