/* Listen's tables: a message a state does not list is ignored. */
#include "listen_actions.h"

#define VORN_KOVA_FSM_PREFIX "Listen::"

VORN_KOVA_FSM_DEFINE(Listen, LSTN_STATES, lstn_ignore)
