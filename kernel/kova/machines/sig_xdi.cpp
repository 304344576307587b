/* SigXdi's tables: the rows of each role; a message no row takes is the exception, except in
 * the states that ignore it (sig_xdi_end.cpp). */
#include "sig_xdi_rows.h"

#define VORN_KOVA_FSM_PREFIX "SigXdi::"

VORN_KOVA_FSM_DEFINE(SigXdi, SIG_XDI_STATES, sig_xdi_exception, &sig_xdi_end_states, &sig_xdi_listener,
                     &sig_xdi_wathdog, &sig_xdi_call_held, &sig_xdi_offer, &sig_xdi_withdrawal, &sig_xdi_owner_chosen,
                     &sig_xdi_handover, &sig_xdi_answer, &sig_xdi_connected, &sig_xdi_release, &sig_xdi_redirect,
                     &sig_xdi_hold, &sig_xdi_callout, &sig_xdi_common)
