/* The SigUsr vocabulary of a call: the call object it is bound to, the messages it sends that
 * object and its own NetUsr, the answers it gives, and what it reads of the call object. */
#pragma once

#include "sig_usr.h"

int sig_usr_bind_to_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_unbind_from_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
/* The client's call-out or service object, on the first usable member; 1 when one was made. */
int sig_usr_associate_callout_xdi_entity(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_associate_service_xdi_entity(vorn_u32 message, vorn_kova_usr_entity* user);

int sig_usr_ack_inc_call(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_nack_inc_call(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ack_current_xdi_ipc(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ack_current_xdi_ipc_w_prio(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_nack_current_xdi_message_w_prio(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ack_not_associated_xdi_message_w_prio(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_nack_current_message(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_ack_pending_xdi_ipc(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_send_sig_xdi_hangup_user_ack(vorn_u32 message, vorn_kova_usr_entity* user);

int sig_usr_send_user_accepted_to_sig_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_send_alert_to_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_hangup_xdi(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_tunnel_request(vorn_u32 message, vorn_kova_usr_entity* user);

int sig_user_set_can_start_net_assign(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_net_assign_is_queued(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_start_net_assign(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_reject_net_assign(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_drop_queued_net_assign(vorn_u32 message, vorn_kova_usr_entity* user);

int sig_usr_set_current_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_call_ind_data(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_set_indicate_ind(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_log_user_request(vorn_u32 message, vorn_kova_usr_entity* user);

/* The call object refused the client's accept or request: the Rc that follows is 2. */
int sig_usr_note_request_refused(vorn_u32 message, vorn_kova_usr_entity* user);

/* Tests on the client's pending request. */
int sig_usr_is_resources_req(vorn_u32 message, vorn_kova_usr_entity* user);
int sig_usr_is_call_res_req(vorn_u32 message, vorn_kova_usr_entity* user);
