/* The SigXdi vocabulary of a call handed on: a client's redirect data (the block 0x22 in its
 * HANGUP or REJECT), the B-channel change for the new owner, and the hold that waits for any
 * client to take the call. */
#pragma once

#include "sig_xdi_actions.h"

/* The element that opens redirect data, and the one inside it that carries data for the new
 * owner's network side (at top level: REDIRECT_NET). */
#define SIG_XDI_REDIRECT_BLOCK 0x22
#define SIG_XDI_EXTRA_NET_FRAME 0x23
/* Ticks a held call waits for a client to take it. */
#define SIG_XDI_HOLD_TICKS 250

/* The client at the other end of the current message: its request begins with redirect data
 * (nothing is kept). */
int sig_xdi_sender_redirects(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Takes the sender's request data as redirect data: 1 when it is (the KEY, CAI, REDIRECT_NET
 * and extra frame are read and the offered INDICATE data amended), else 0 and none is kept. */
int sig_xdi_check_redirect(vorn_u32 message, vorn_kova_xdi_entity* object);
/* As sig_xdi_check_redirect, for a row: need redirect := 1 when the data redirects. */
int sig_xdi_take_redirect(vorn_u32 message, vorn_kova_xdi_entity* object);
/* Reads REDIRECT_NET (top level), the KEY, the CAI and the extra frame (in the block). */
void vorn_kova_get_redirect_resources(vorn_kova_xdi_entity* object);
/* The offered INDICATE data with the block's elements put in (at most 268 bytes and the end). */
void vorn_kova_rebuild_indicate_ind(vorn_kova_xdi_entity* object);

/* The offer again, to the redirect KEY's clients: need redirect := 0 and call-detector
 * operation := 0. Without clients the offer timing starts (the reoffer of a fresh call), or the
 * call is cleared with the rejecter's request / the internal cause (the row's alternative). */
int sig_xdi_redirect_reoffer(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_redirect_reoffer_or_hangup_from_rejecter(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_redirect_reoffer_or_internal_hangup(vorn_u32 message, vorn_kova_xdi_entity* object);

int sig_xdi_should_change_b1(vorn_u32 message, vorn_kova_xdi_entity* object);
/* RESOURCES with the new CAI for the new owner. */
int sig_xdi_change_b1(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_redirect_discards_networking(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_early_b3_flag(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_early_b3_flag(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_usr_resources_req(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_is_usr_call_res_req(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_simulate_call_ind(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_send_sync_ipc(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_suspend_net(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_set_call_owner_directly(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_clear_call_owner_networking_suspended(vorn_u32 message, vorn_kova_xdi_entity* object);
int sig_xdi_ect_wait_to(vorn_u32 message, vorn_kova_xdi_entity* object);
/* The object's own message (a KOVA_SYNC, ...) is still unanswered. */
int sig_xdi_own_message_pending(vorn_u32 message, vorn_kova_xdi_entity* object);
