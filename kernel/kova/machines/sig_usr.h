/* SigUsr: the client-side signaling machine of a user entity. Only its first state stands so far;
 * the states to come keep their numbers. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_usr_entity;

#define SIG_USR_STATES(X) X(VornSigAssigned, 0)
VORN_KOVA_MACHINE(SigUsr, vorn_kova_usr_entity, SIG_USR_STATES)

/* Where the exception action records an unexpected message. */
#define SIG_USR_EXCEPTION_SITE 71
