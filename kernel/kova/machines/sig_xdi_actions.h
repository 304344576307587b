#pragma once

#include "kova_ie.h"
#include "sig_xdi.h"

struct vorn_kova_ipc;
struct vorn_kova_usr_entity;

/* The exception action: records the state, the message and the site in the object's SigXdi
 * exception record and logs it; the state stays. */
int sig_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object);
void sig_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site);
int sig_xdi_error_info(vorn_u32 message, vorn_kova_xdi_entity* object);

/* The card's side: the entity callback posts, the entry points run the machine. */
void sig_xdi_entity_callback(vorn_entity* e);
void vorn_kova_sig_xdi_ipc_input(vorn_kova_ipc* slot);
void vorn_kova_ipc_sig_xdi_ipc_ack(vorn_kova_ipc* slot);
/* Hands the request data to the card as request `req` on the signaling entity. */
void sig_xdi_send_card_request(vorn_kova_xdi_entity* object, vorn_u8 req);

/* What the user side reads of a call object; buffers of KOVA_IE_LIST_SIZE bytes, never more is
 * copied (an offer to the call detector is wrapped within them too). */
int sig_xdi_get_indicate_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer);
int sig_xdi_get_call_ind_data(vorn_kova_xdi_entity* object, vorn_u8* buffer);
int sig_xdi_get_last_hangup_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer, vorn_u16* length);
vorn_u8 sig_xdi_get_current_ind(vorn_kova_xdi_entity* object, vorn_u8* buffer, vorn_u16* length);

/* The shared vocabulary of the SigXdi tables: (current message, object) -> KOVA_GO_ON, or
 * KOVA_DIVERT where a guard-like action ends its row at the alternative. */
int sig_xdi_ack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_nack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_save_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_ack_saved_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_nack_saved_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_ack_xdi_indication(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_discard_xdi_ind_flag(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_suspend_indication_processing(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_resume_indication_processing(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_save_indicate_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_save_call_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_internal_hangup_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_create_internal_hangup(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_internal_disc_cause_to_normal(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_internal_cause(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_hangup(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_remove(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_move_to_cleanup_list(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_delete(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_start_timer(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_stop_timer(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_stop_timer_safe(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_inc_wathdog(vorn_u32 message, vorn_kova_xdi_entity* object);
/* A hang-up the card took: its HANGUP indication is awaited at most SIG_XDI_HANGUP_TICKS (the
 * timer runs while it is), so that a card that never indicates it holds nobody for ever; the
 * card's answer to a client's CALL_ALERT is awaited as long. */
#define SIG_XDI_HANGUP_TICKS 2000
int sig_xdi_start_hangup_wait(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_stop_hangup_wait(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Counts the tick: 1 while the HANGUP indication is still awaited. */
int sig_xdi_hangup_awaited(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_wathdog(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_assign_ok(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_assign_req_accepted(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_listen_active(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The card of the object is still there (its member may have been dropped): what the card holds
 * of the object can be removed from it. */
int sig_xdi_card_reachable(vorn_u32 message, vorn_kova_xdi_entity* object);
/* ... and it took the object's last request: its return code is still to come. */
int sig_xdi_card_answer_due(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Nothing: a row whose only effect is its next state. */
int sig_xdi_ignore(vorn_u32 message, vorn_kova_xdi_entity* object);

/* The whole CAI element of a request list becomes the object's effective CAI. */
void save_effective_cai(vorn_kova_xdi_entity* object, const vorn_kova_ie_list* list);
/* Sends a message to a peer through the object's general slot, answered to the object. */
void sig_xdi_send_ipc(vorn_kova_xdi_entity* object, void (*input)(vorn_kova_ipc*), void* destination,
                      vorn_u32 message);
