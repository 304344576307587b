#pragma once

#include "kova_fsm.h"

/* Records an unexpected message in the machine's exception record and logs it. */
void lstn_exception(vorn_kova_fsm* fsm);

struct vorn_kova_xdi_adapter;
/* Shuts the listeners of one member down one after the other (management Del). */
void vorn_kova_shutdown_adapter_listeners(vorn_kova_xdi_adapter* member);
