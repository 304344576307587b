/* NetUsr: the client-side network machine of a user entity. Only its first state stands so far. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_usr_entity;

#define NET_USR_STATES(X) X(VornNetStarted, 0)
VORN_KOVA_MACHINE(NetUsr, vorn_kova_usr_entity, NET_USR_STATES)

#define NET_USR_EXCEPTION_SITE 44
