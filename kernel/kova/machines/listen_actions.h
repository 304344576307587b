#pragma once

#include "listen.h"

/* What Listen does with a message its state does not list: nothing. */
int lstn_ignore(vorn_u32 message, vorn_kova_adapter* adapter);

struct vorn_kova_xdi_adapter;
/* Shuts the listeners of one member down one after the other (management Del). */
void vorn_kova_shutdown_adapter_listeners(vorn_kova_xdi_adapter* member);
