/* The SigUsr row sets by role, named in the machine's tables (sig_usr.cpp). */
#pragma once

#include "sig_usr.h"

extern const SigUsr_rows sig_usr_listening; /* sig_usr_listen.cpp */
extern const SigUsr_rows sig_usr_offered;   /* sig_usr_incoming.cpp */
extern const SigUsr_rows sig_usr_accepting; /* sig_usr_incoming.cpp */
extern const SigUsr_rows sig_usr_connected; /* sig_usr_connected.cpp */
extern const SigUsr_rows sig_usr_placing;   /* sig_usr_connected.cpp */
extern const SigUsr_rows sig_usr_application;      /* sig_usr_application.cpp */
extern const SigUsr_rows sig_usr_internal_request; /* sig_usr_application.cpp */
extern const SigUsr_rows sig_usr_suspend_asked;    /* sig_usr_transfer.cpp */
extern const SigUsr_rows sig_usr_holding;          /* sig_usr_transfer.cpp */
extern const SigUsr_rows sig_usr_transferring;     /* sig_usr_transfer.cpp */
extern const SigUsr_rows sig_usr_unlisted_requests; /* sig_usr_requests.cpp */
