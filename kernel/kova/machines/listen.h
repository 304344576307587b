/* Listen: the adapter's machine that keeps listeners on the members while clients listen. Only
 * its first state stands so far. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_adapter;

#define LSTN_STATES(X) X(LstnIdle, 0)
VORN_KOVA_MACHINE(Listen, vorn_kova_adapter, LSTN_STATES)
