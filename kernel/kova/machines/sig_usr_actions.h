#pragma once

#include "sig_usr.h"
#include "vorn_xdi.h"

struct vorn_kova_xdi_adapter;

/* The exception action: records the state, the message and `site` in the entity's SigUsr
 * exception record and logs it; the state stays. */
int sig_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user);
void sig_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site);

/* The filter every client signalling request passes before the machine: an S_SERVICE naming a
 * peer call the members cannot serve together is answered Rc 2 here (-1), else 0. */
int sig_usr_filter_illegal_request(vorn_u32 message, vorn_kova_usr_entity* user);
/* A client's S_SERVICE request (not the transfer application's): its data copied into `data`
 * (KOVA_IE_LIST_SIZE bytes) and its length, with *service at the first CAI of at least 2 content
 * bytes (the service code first); 0 for any other request or one without such a CAI. */
int sig_usr_service_request(vorn_kova_usr_entity* user, vorn_u8* data, const vorn_u8** service);
#define SIG_USR_SERVICE_ECT 6
/* The member the client's call is on, or NULL. */
vorn_kova_xdi_adapter* sig_usr_member_of(const vorn_kova_usr_entity* user);
vorn_kova_usr_entity* sig_usr_get_peer_entity_from_long_cai(vorn_kova_usr_entity* user, const vorn_u8* data,
                                                            int length, const vorn_u8* first_cai);
int vorn_update_user_request(vorn_entity* e, const vorn_u8* data, int length);
int sig_usr_check_s_service_allowed(vorn_kova_usr_entity* user, vorn_kova_usr_entity* peer);
int sig_usr_check_ect_execute_allowed(vorn_kova_usr_entity* user, vorn_kova_usr_entity* peer);
