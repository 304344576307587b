/* NetUsr's tables: until its rows are written every message is the machine's exception. */
#include "net_usr_actions.h"

#define VORN_KOVA_FSM_PREFIX "NetUsr::"

VORN_KOVA_FSM_DEFINE(NetUsr, NET_USR_STATES, net_usr_exception)
