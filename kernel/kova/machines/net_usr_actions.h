#pragma once

#include "net_usr.h"

/* The exception action: records the state, the message and `site` in the entity's NetUsr
 * exception record and logs it; the state stays. */
int net_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user);
void net_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site);

/* Marks the network side of a user entity idle. */
void net_usr_set_idle(vorn_kova_usr_entity* user);
