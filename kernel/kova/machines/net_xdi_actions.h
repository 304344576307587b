#pragma once

#include "net_xdi.h"

struct vorn_kova_adapter;
struct vorn_kova_ipc;
struct vorn_kova_net_channel;
struct vorn_entity;

/* The exception action: records the state, the message and `site` in the object's NetXdi
 * exception record and logs it; the state stays. The tick never raises one. */
int net_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object);
void net_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site);

/* Entry points: the card callback of the object's network entity, the input and answer handlers
 * of every message to NetXdi. */
void net_xdi_entity_callback(vorn_entity* e);
void vorn_kova_net_xdi_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_ipc_net_xdi_ipc_ack(vorn_kova_ipc* slot);

/* What the owner's NetUsr reads: the indication it is handed (`message` is the slot it came
 * through; the result is its length, code 0 when there is none) and the connections up. */
int net_xdi_get_current_ind(vorn_kova_xdi_entity* object, const vorn_kova_ipc* message, vorn_u8* code,
                            vorn_u16* usr_ch, const vorn_u8** data);
int net_xdi_read_active_channels(vorn_kova_xdi_entity* object, vorn_u8* list);
int net_xdi_rc_pending(vorn_kova_xdi_entity* object);

/* User channels of the virtual adapter (1..126, handed out cyclically; 0: none left). */
vorn_u8 allocate_channel_map_entry(vorn_kova_adapter* adapter);
void free_channel_map_entry(vorn_kova_adapter* adapter, vorn_u8 id);

/* Connection slots: allocation (the slot index, 0 when none), clear, suspend, the release test
 * on the current connection, lookups and the mapping of the owner's pending request. */
int alloc_net_channel(vorn_kova_xdi_entity* object, vorn_u8 xdi_ch);
void clear_net_channel(vorn_kova_xdi_entity* object, vorn_kova_net_channel* c);
void net_xdi_suspend_channel(vorn_kova_xdi_entity* object, vorn_kova_net_channel* c);
void net_xdi_free_all_channels(vorn_kova_xdi_entity* object);
void net_xdi_check_free_channel(vorn_kova_xdi_entity* object);
vorn_kova_net_channel* get_kova_channel_from_usr_channel(vorn_kova_xdi_entity* object, vorn_u32 usr_ch);
/* After an owner change the new owner's N_CONNECT_ACK of a replayed N_CONNECT is answered here. */
int net_xdi_is_replayed_connect_ack(vorn_u32 message, vorn_kova_xdi_entity* object);
int net_xdi_ack_replayed_connect_ack(vorn_u32 message, vorn_kova_xdi_entity* object);
vorn_kova_net_channel* get_kova_channel_from_xdi_channel(vorn_kova_xdi_entity* object, vorn_u8 xdi_ch);
int net_xdi_read_connected_channels(vorn_kova_xdi_entity* object);
vorn_kova_net_channel* net_xdi_process_req(vorn_kova_xdi_entity* object);
vorn_u16 net_xdi_owner_req_ch(vorn_kova_xdi_entity* object);

/* The card network entity: ASSIGN (1 when the card took it), its rewritten elements, release,
 * the internal REMOVE, the DMA descriptor. */
int net_xdi_start_assign(vorn_kova_xdi_entity* object);
void net_xdi_rewrite_assign(vorn_kova_xdi_entity* object, const vorn_u8* source, int length);
void net_xdi_clear_in_use(vorn_kova_xdi_entity* object);
void net_xdi_release(vorn_kova_xdi_entity* object);
void net_xdi_send_internal_remove_req(vorn_kova_xdi_entity* object);
void net_xdi_free_dma_descriptor(vorn_kova_xdi_entity* object);

/* The held card indication goes: the next record of a combined one, or the card may speak. */
void net_xdi_ack_idi_indication(vorn_kova_xdi_entity* object);
vorn_kova_net_channel* net_xdi_channel_of_ind(vorn_kova_xdi_entity* object, const vorn_kova_ipc* slot);
/* Answers the owner's request that went to the card (param1 the channel, param2 the code). */
void net_xdi_answer_pending(vorn_kova_xdi_entity* object, int positive, vorn_u32 ch, vorn_u32 rc, int priority);
/* A message to the owner's NetUsr; `counted` ones wait for their answer. */
void net_xdi_send_to_owner(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, vorn_u32 message, vorn_u32 p1,
                           vorn_u32 p2, int counted);
/* A return code the client gets on its own, on the current connection. */
void net_xdi_send_rc(vorn_kova_xdi_entity* object, vorn_u8 rc);
/* Answers SigXdi's saved message (SIG_XDI_SIG_DISC_NET or SIG_XDI_NET_SIMULATE_DISC). */
void net_xdi_answer_sig_xdi(vorn_kova_xdi_entity* object, int positive);

/* Row actions and guards (message, object). */
#define NET_XDI_ACTION(name) int name(vorn_u32 message, vorn_kova_xdi_entity* object)
NET_XDI_ACTION(net_xdi_ignore);
NET_XDI_ACTION(net_xdi_not_the_owners);
NET_XDI_ACTION(net_xdi_start_assign_action);
NET_XDI_ACTION(net_xdi_is_assign_ok);
NET_XDI_ACTION(net_xdi_is_remove_rc);
NET_XDI_ACTION(net_xdi_ack_current_request);
NET_XDI_ACTION(net_xdi_nack_current_request);
NET_XDI_ACTION(net_xdi_ack_pending_request);
NET_XDI_ACTION(net_xdi_nack_pending_request);
NET_XDI_ACTION(net_xdi_ack_current_message);
NET_XDI_ACTION(net_xdi_nack_current_message);
NET_XDI_ACTION(net_xdi_save_sig_message);
NET_XDI_ACTION(net_xdi_release_action);
NET_XDI_ACTION(net_xdi_discard_ind);
NET_XDI_ACTION(net_xdi_accept_ind_again);
NET_XDI_ACTION(net_xdi_internal_remove);
NET_XDI_ACTION(net_xdi_stop_rnr);
NET_XDI_ACTION(net_xdi_pass_remove);
NET_XDI_ACTION(net_xdi_pass_remove_after_answers);
NET_XDI_ACTION(net_xdi_save_pending_request);
NET_XDI_ACTION(net_xdi_release_or_wait);
NET_XDI_ACTION(net_xdi_forced_disconnect_or_wait);
NET_XDI_ACTION(net_xdi_forced_disconnect_when_idle);
NET_XDI_ACTION(net_xdi_cleanup_rc);
NET_XDI_ACTION(net_xdi_simulate_disc);
NET_XDI_ACTION(net_xdi_count_down);
NET_XDI_ACTION(net_xdi_wait_for_answers);
NET_XDI_ACTION(net_xdi_answer_tunneled_request_locally);
NET_XDI_ACTION(net_xdi_let_ind_go);
/* Data flow. */
NET_XDI_ACTION(net_xdi_forward_request);
NET_XDI_ACTION(net_xdi_process_rc);
NET_XDI_ACTION(net_xdi_process_indication);
NET_XDI_ACTION(net_xdi_ind_accepted);
NET_XDI_ACTION(net_xdi_ind_refused);
NET_XDI_ACTION(net_xdi_ind_refused_in_release);
NET_XDI_ACTION(net_xdi_retry_ind);
NET_XDI_ACTION(net_xdi_rc_answered);
