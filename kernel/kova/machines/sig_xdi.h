/* SigXdi: the card-side signaling machine of a call object. Only its first state stands so far. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_xdi_entity;

#define SIG_XDI_STATES(X) X(SigXdiIdle, 0)
VORN_KOVA_MACHINE(SigXdi, vorn_kova_xdi_entity, SIG_XDI_STATES)

/* The site an unexpected message is recorded with. */
#define SIG_XDI_EXCEPTION_SITE 0
