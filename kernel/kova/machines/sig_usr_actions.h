#pragma once

#include "sig_usr.h"

/* The exception action: records the state, the message and `site` in the entity's SigUsr
 * exception record and logs it; the state stays. */
int sig_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user);
void sig_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site);

/* Requests the signaling machine refuses outright; none until the request filter is built. */
int sig_usr_filter_illegal_request(vorn_u32 message, vorn_kova_usr_entity* user);
