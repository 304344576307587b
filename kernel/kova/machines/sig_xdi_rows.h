/* The SigXdi row sets by role, named in the machine's tables (sig_xdi.cpp). */
#pragma once

#include "sig_xdi_actions.h"

extern const SigXdi_rows sig_xdi_common;     /* sig_xdi_end.cpp */
extern const SigXdi_rows sig_xdi_end_states; /* sig_xdi_end.cpp */
extern const SigXdi_rows sig_xdi_listener;   /* sig_xdi_listener.cpp */
extern const SigXdi_rows sig_xdi_wathdog;    /* sig_xdi_wathdog.cpp */
extern const SigXdi_rows sig_xdi_call_held;    /* sig_xdi_offer.cpp */
extern const SigXdi_rows sig_xdi_offer;        /* sig_xdi_offer.cpp */
extern const SigXdi_rows sig_xdi_withdrawal;   /* sig_xdi_offer.cpp */
extern const SigXdi_rows sig_xdi_owner_chosen; /* sig_xdi_offer.cpp */
extern const SigXdi_rows sig_xdi_answer;       /* sig_xdi_owned.cpp */
extern const SigXdi_rows sig_xdi_connected;    /* sig_xdi_owned.cpp */
extern const SigXdi_rows sig_xdi_release;      /* sig_xdi_release.cpp */
extern const SigXdi_rows sig_xdi_handover;     /* sig_xdi_hold.cpp */
extern const SigXdi_rows sig_xdi_hold;         /* sig_xdi_hold.cpp */
extern const SigXdi_rows sig_xdi_redirect;     /* sig_xdi_redirect.cpp */
extern const SigXdi_rows sig_xdi_callout;      /* sig_xdi_callout.cpp */
