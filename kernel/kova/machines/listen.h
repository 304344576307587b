/* Listen: the adapter's machine that keeps listeners on the members while clients listen. Its
 * states stand with their numbers; its rows are in listen.cpp. */
#pragma once

#include "kova_fsm.h"

struct vorn_kova_adapter;

#define LSTN_STATES(X) \
  X(LstnIdle, 0) X(LstnActive, 1) X(LstnShutdownPending, 2) X(LstnShutdownWaitTo, 3)
VORN_KOVA_MACHINE(Listen, vorn_kova_adapter, LSTN_STATES)
