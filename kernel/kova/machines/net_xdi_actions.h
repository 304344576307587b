#pragma once

#include "net_xdi.h"

/* The exception action: records the state, the message and `site` in the object's NetXdi
 * exception record and logs it; the state stays. */
int net_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object);
void net_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site);
