/* SigUsr's tables: until its rows are written every message is the machine's exception. */
#include "sig_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "SigUsr::"

VORN_KOVA_FSM_DEFINE(SigUsr, SIG_USR_STATES, sig_usr_exception)
