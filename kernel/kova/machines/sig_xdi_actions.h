#pragma once

#include "sig_xdi.h"

/* The exception action: records the state, the message and the site in the object's SigXdi
 * exception record and logs it; the state stays. */
int sig_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object);
void sig_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site);
