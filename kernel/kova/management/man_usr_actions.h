#pragma once

#include "kova_usr_entity.h"
#include "man_usr.h"
#include "vorn_man.h"

/* The actions of ManagementUsr: each takes the current message and the entity. */
int man_usr_process_req(vorn_u32 message, vorn_kova_usr_entity* user);
int man_usr_delivery_rc_wrong_request(vorn_u32 message, vorn_kova_usr_entity* user);
int man_usr_delivery_rc_remove_ok(vorn_u32 message, vorn_kova_usr_entity* user);
int man_usr_free_entity(vorn_u32 message, vorn_kova_usr_entity* user);
/* The exception action (site 52), and the same with a site of its own. */
int man_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user);
void man_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 line);

void man_usr_delivery_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int vorn_man_add_ie(const vorn_u8* element, void* ignored, void* user);

/* The per-adapter tree. */
extern const man_var root[];
