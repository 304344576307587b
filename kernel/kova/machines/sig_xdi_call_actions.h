/* The SigXdi vocabulary of an incoming call: the offer to the listening clients and the race
 * of their answers, the owner's answer and the tunnel of a connected call, and the release. */
#pragma once

#include "sig_xdi_actions.h"

struct vorn_kova_adapter;
struct vorn_kova_xdi_adapter;

/* The offer. */
int sig_xdi_send_busy_to_listener(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_call_detector_operation(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_call_pending_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Chooses the clients (the global call detector alone, else one client a KEY); 1 when any. */
int sig_xdi_choose_clients(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The ordinary listening clients only (a re-offer). */
int sig_xdi_create_broadcast_list(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_sig_usr_already_in_bcast(vorn_kova_adapter* adapter, vorn_kova_usr_entity* client);
int sig_xdi_send_broadcast(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_broadcast_disconnect(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_info_bcast(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_notify_bcast_ack(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_bcast_client(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_broadcast_list_not_empty(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_all_broadcast_clients_acknowledged(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Once every offered client answered its offer, the offer is withdrawn: the row ends at its
 * alternative. The second does the same when the member went: the clients read the made-up
 * HANGUP. */
int sig_xdi_acked_withdraw(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_acked_withdraw_lost(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Offered clients besides the one at the other end of the current message. */
int sig_xdi_others_offered(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Offered clients besides that one, each of which answered its offer, and no copy unanswered. */
int sig_xdi_others_acknowledged(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The ordinary listening clients are offered the call; without any the offer timing starts. */
int sig_xdi_reoffer(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_call_lost_no_bcast_client_warning(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_bcast_repeat_to(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_timer_off(vorn_u32 message, vorn_kova_xdi_entity* object);

/* The owner. */
/* The user entity that sent the current message through its own slot, or NULL. */
vorn_kova_usr_entity* sig_xdi_current_sender(vorn_kova_xdi_entity* object);
int sig_xdi_set_call_owner(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_call_owner(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_request(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_current_request(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_internal_hangup_from_user_hangup(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_start_user_net(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_ack_sent_request(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_ack_sent_request_w_priority(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_nack_sent_request(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_disconnect_owner(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_forward_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_tunnel_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_call_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_disc_net(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_net_pending(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_resources_req(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_early_b3_flag(vorn_u32 message, vorn_kova_xdi_entity* object);

/* The call-out and service objects: the member by the adapter's strategy, then the next usable
 * one for at most three passes. */
vorn_kova_xdi_entity* sig_xdi_create_xdi_callout_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user);
vorn_kova_xdi_entity* sig_xdi_create_xdi_service_entity(vorn_kova_adapter* adapter, vorn_kova_usr_entity* user);
vorn_kova_xdi_adapter* sig_xdi_get_first_adapter(vorn_kova_adapter* adapter, int kind);
int sig_xdi_can_assign_xdi_entity(vorn_kova_xdi_adapter* member, vorn_u32 message);
int sig_xdi_move_to_next_adapter(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Forwards the owner's ASSIGN, to the next members while one's entry point does not take it. */
int sig_xdi_forward_assign_request_and_move(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The next member, and the owner's ASSIGN there; 1 when a member took it. */
int sig_xdi_retry_on_next_adapter(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_callout_should_check_adapter_status(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_check_callout_adapter_status(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_final_callout_cause(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_call_con_or_related_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_abort_callout(vorn_u32 message, vorn_kova_xdi_entity* object);
