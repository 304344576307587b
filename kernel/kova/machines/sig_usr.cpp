/* SigUsr's tables: the rows of each role; every other message is the machine's exception. */
#include "sig_usr_actions.h"
#include "sig_usr_rows.h"

#define VORN_KOVA_FSM_PREFIX "SigUsr::"

/* The transfer's rows come before the connected call's: its request is tried as a transfer first. */
VORN_KOVA_FSM_DEFINE(SigUsr, SIG_USR_STATES, sig_usr_exception, &sig_usr_listening, &sig_usr_offered, &sig_usr_accepting,
                     &sig_usr_transferring, &sig_usr_connected, &sig_usr_placing, &sig_usr_application,
                     &sig_usr_internal_request, &sig_usr_suspend_asked, &sig_usr_holding, &sig_usr_unlisted_requests)
