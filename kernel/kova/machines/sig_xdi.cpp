/* SigXdi's tables: until its rows are written every message is the machine's exception. */
#include "sig_xdi_actions.h"

#define VORN_KOVA_FSM_PREFIX "SigXdi::"

VORN_KOVA_FSM_DEFINE(SigXdi, SIG_XDI_STATES, sig_xdi_exception)
