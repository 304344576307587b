#pragma once

#include "kova_fsm.h"

/* Records an unexpected message in the machine's exception record and logs it. */
void net_xdi_exception(vorn_kova_fsm* fsm);
