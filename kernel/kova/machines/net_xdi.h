/* NetXdi: the card-side network machine of a call object. Only its first state stands so far. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_xdi_entity;

#define NET_XDI_STATES(X) X(NetXdiIdle, 0)
VORN_KOVA_MACHINE(NetXdi, vorn_kova_xdi_entity, NET_XDI_STATES)

#define NET_XDI_EXCEPTION_SITE 0
