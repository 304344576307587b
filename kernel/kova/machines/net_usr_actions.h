#pragma once

#include "net_usr.h"

struct vorn_kova_ipc;

/* The exception action: records the state, the message and `site` in the entity's NetUsr
 * exception record and logs it; the state stays. */
int net_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user);
void net_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site);

/* Marks the network side of a user entity idle. */
void net_usr_set_idle(vorn_kova_usr_entity* user);

/* Input and answer handlers of the messages to and from a NetUsr. */
void vorn_kova_ipc_net_usr_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_ipc_net_usr_ipc_ack(vorn_kova_ipc* slot);
/* The NetUsr message a client's network request code stands for. */
vorn_u32 net_usr_remap_idi_request(vorn_u8 code);

/* The network indication exchange with the client (1 when the client answered RNR 1). */
int net_usr_delivery_ind_w_rnr(vorn_kova_usr_entity* user, const vorn_kova_ipc* message);

/* Row actions and guards (message, user entity). */
#define NET_USR_ACTION(name) int name(vorn_u32 message, vorn_kova_usr_entity* user)
NET_USR_ACTION(net_usr_set_wait_start_assign);
NET_USR_ACTION(net_usr_clear_wait_start_assign);
NET_USR_ACTION(net_usr_assign_allowed);
NET_USR_ACTION(net_usr_send_assign);
NET_USR_ACTION(net_usr_forward_message);
NET_USR_ACTION(net_usr_forward_current_request);
NET_USR_ACTION(net_usr_ack_current_message);
NET_USR_ACTION(net_usr_nack_current_message);
NET_USR_ACTION(net_usr_save_current_ind_message);
NET_USR_ACTION(net_usr_ack_net_message);
NET_USR_ACTION(net_usr_nack_net_message);
NET_USR_ACTION(net_usr_deliver_or_refuse);
NET_USR_ACTION(net_usr_deliver_saved_or_refuse);
NET_USR_ACTION(net_usr_delivery_rc_assign_ok);
NET_USR_ACTION(net_usr_delivery_rc_assign_failed);
NET_USR_ACTION(net_usr_delivery_remove_rc_ok);
NET_USR_ACTION(net_usr_delivery_rc_failed);
NET_USR_ACTION(net_usr_reject_request);
NET_USR_ACTION(net_usr_delivery_rc_w_channel);
NET_USR_ACTION(net_usr_delivery_rc_failed_w_channel);
NET_USR_ACTION(net_usr_delivery_simulated_rc_ok);
NET_USR_ACTION(net_usr_delivery_simulated_rc_failed);
NET_USR_ACTION(net_usr_read_xdi_channel_state);
NET_USR_ACTION(net_usr_send_simulated_disconnect);
NET_USR_ACTION(net_usr_set_idle_action);
NET_USR_ACTION(net_usr_erase_idle);
NET_USR_ACTION(net_usr_set_n_reset_pending);
NET_USR_ACTION(net_usr_clear_n_reset_pending);
NET_USR_ACTION(net_usr_is_xon_req);
NET_USR_ACTION(net_usr_is_n_reset_req);
NET_USR_ACTION(net_usr_is_disc_related_request);
NET_USR_ACTION(net_usr_no_x31_container); /* a dummy that could not get its X.31 container */
NET_USR_ACTION(net_usr_schedule_x31_entity_removal);
NET_USR_ACTION(net_usr_delete_x31_entity);
NET_USR_ACTION(net_usr_end);
