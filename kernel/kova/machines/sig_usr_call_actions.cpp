/* SigUsr and its call object: binding, the messages to the object and to the entity's own
 * NetUsr, the answers to the object's messages, and the indications read from the object. */
#include "sig_usr_call_actions.h"

#include <string.h>

#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "sig_usr_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"
#include "sig_xdi_call_actions.h"
#include "vorn_dbg.h"

#define SIG_USR_SITE_NO_OFFER_ACK 664
#define SIG_USR_SITE_NO_OFFER_NACK 694
#define SIG_USR_SITE_NO_HANGUP_SLOT 763
#define SIG_USR_SITE_NO_MESSAGE 803
#define SIG_USR_SITE_NO_MESSAGE_PRIO 829
#define SIG_USR_SITE_NO_MESSAGE_NACK_PRIO 844
#define SIG_USR_SITE_NO_MESSAGE_NACK 868
#define SIG_USR_SITE_INTERNAL_REQUEST_SET 922

int sig_usr_bind_to_xdi(vorn_u32, vorn_kova_usr_entity* user) {
  user->xdi = user->current_ipc ? (vorn_kova_xdi_entity*)user->current_ipc->source : nullptr;
  user->last_hangup.length = 0;
  user->request_refused = 0;
  return KOVA_GO_ON;
}

/* Letting go of the call object ends a service exchange too: the next call is an ordinary one. */
int sig_usr_unbind_from_xdi(vorn_u32, vorn_kova_usr_entity* user) {
  user->xdi = nullptr;
  user->can_start_net_assign = 0;
  user->in_service_mode = 0;
  return KOVA_GO_ON;
}

/* The code a slot's message is answered with: its own, without answer bits. */

static vorn_kova_ipc* offer_slot(vorn_kova_usr_entity* user) {
  vorn_kova_xdi_entity* object = user->xdi;
  for (int i = 0; object && i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i] == user)
      return &object->offer_ipc[i];
  return nullptr;
}

static int answer_offer(vorn_u32 message, vorn_kova_usr_entity* user, int positive, vorn_i32 site) {
  vorn_kova_ipc* slot = offer_slot(user);
  if (!slot) {
    sig_usr_exception_w_line(message, user, site);
    return KOVA_GO_ON;
  }
  vorn_kova_answer_ipc(user->adapter, slot, SIG_XDI_BCAST_SETUP, positive);
  return KOVA_GO_ON;
}

int sig_usr_ack_inc_call(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_offer(message, user, 1, SIG_USR_SITE_NO_OFFER_ACK);
}

int sig_usr_nack_inc_call(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_offer(message, user, 0, SIG_USR_SITE_NO_OFFER_NACK);
}

/* A card indication copied to every offered client came through a copy slot of its object. */
static int is_info_copy(const vorn_kova_ipc* slot) {
  if (slot->msg != SIG_USR_TUNNELING_IND || slot->answer != vorn_kova_ipc_sig_xdi_ipc_ack)
    return 0;
  const vorn_kova_xdi_entity* object = (const vorn_kova_xdi_entity*)slot->source;
  return slot >= &object->info_ipc[0] && slot < &object->info_ipc[KOVA_OFFER_CLIENTS];
}

static int answer_current(vorn_u32 message, vorn_kova_usr_entity* user, int positive, int priority, vorn_i32 site) {
  vorn_kova_ipc* slot = user->current_ipc;
  if (!slot) {
    sig_usr_exception_w_line(message, user, site);
    return KOVA_GO_ON;
  }
  vorn_u32 code = VORN_KOVA_PLAIN(slot->msg);
  if (positive && is_info_copy(slot)) {
    code = SIG_XDI_BCAST_SETUP;
    priority = 1;
  }
  slot->priority_answer = (vorn_u32)priority;
  vorn_kova_answer_ipc(user->adapter, slot, code, positive);
  return KOVA_GO_ON;
}

int sig_usr_ack_current_xdi_ipc(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_current(message, user, 1, 0, SIG_USR_SITE_NO_MESSAGE);
}

int sig_usr_ack_current_xdi_ipc_w_prio(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_current(message, user, 1, 1, SIG_USR_SITE_NO_MESSAGE_PRIO);
}

int sig_usr_nack_current_xdi_message_w_prio(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_current(message, user, 0, 1, SIG_USR_SITE_NO_MESSAGE_NACK_PRIO);
}

int sig_usr_nack_current_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_current(message, user, 0, 0, SIG_USR_SITE_NO_MESSAGE_NACK);
}

int sig_usr_ack_not_associated_xdi_message_w_prio(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (user->current_ipc && user->current_ipc->source != user->xdi)
    sig_usr_ack_current_xdi_ipc_w_prio(message, user);
  return KOVA_GO_ON;
}

int sig_usr_ack_pending_xdi_ipc(vorn_u32, vorn_kova_usr_entity* user) {
  if (user->xdi)
    vorn_kova_ack_ipc(user->adapter, &user->xdi->sig_ipc, VORN_KOVA_PLAIN(user->xdi->sig_ipc.msg));
  return KOVA_GO_ON;
}

int sig_usr_send_sig_xdi_hangup_user_ack(vorn_u32 message, vorn_kova_usr_entity* user) {
  vorn_kova_xdi_entity* object = user->xdi;
  vorn_kova_ipc* slot = nullptr;
  if (object && object->owner == user)
    slot = &object->sig_ipc;
  else
    slot = offer_slot(user);
  if (!slot) {
    sig_usr_exception_w_line(message, user, SIG_USR_SITE_NO_HANGUP_SLOT);
    return KOVA_GO_ON;
  }
  vorn_kova_ack_ipc(user->adapter, slot, SIG_XDI_HANGUP_USER);
  return KOVA_GO_ON;
}

/* The object reads the request from the client's block itself. */
static int send_to_xdi(vorn_kova_usr_entity* user, vorn_u32 code) {
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_sig_xdi_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user->xdi, user, code, 0, 0);
  return KOVA_GO_ON;
}

int sig_usr_send_user_accepted_to_sig_xdi(vorn_u32, vorn_kova_usr_entity* user) {
  return send_to_xdi(user, SIG_XDI_USER_ACCEPTED);
}
int sig_usr_send_alert_to_xdi(vorn_u32, vorn_kova_usr_entity* user) { return send_to_xdi(user, SIG_XDI_USER_ALERTED); }
int sig_usr_hangup_xdi(vorn_u32, vorn_kova_usr_entity* user) { return send_to_xdi(user, SIG_XDI_USER_REJECTED); }
/* The internal request goes to the card in place of the client's only when it is set after the
 * send (sig_usr_send_appl_error, then the flag); set before, it is noted. */
int sig_usr_tunnel_request(vorn_u32 message, vorn_kova_usr_entity* user) {
  send_to_xdi(user, SIG_USR_TUNNELING_REQ);
  if (user->internal_request)
    sig_usr_exception_w_line(message, user, SIG_USR_SITE_INTERNAL_REQUEST_SET);
  return KOVA_GO_ON;
}

int sig_user_set_can_start_net_assign(vorn_u32, vorn_kova_usr_entity* user) {
  user->can_start_net_assign = 1;
  return KOVA_GO_ON;
}

int sig_usr_net_assign_is_queued(vorn_u32, vorn_kova_usr_entity* user) { return user->net_assign_queued != 0; }

int sig_usr_start_net_assign(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_send_ipc(user->adapter, &user->net_start_ipc, vorn_kova_ipc_net_usr_ipc_input,
                     vorn_kova_ipc_sig_usr_ipc_ack, user, user, NET_USR_START_ASSIGN, 0, 0);
  return KOVA_GO_ON;
}

int sig_usr_reject_net_assign(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_ipc_net_usr_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user, user, NET_USR_REJECT_QUEUED_ASSIGN, 0, 0);
  return KOVA_GO_ON;
}

/* The call went before it was the client's: a network ASSIGN it queued will never reach a card.
 * NetUsr is told at once and its answer is not awaited, as the client has no request of its
 * signalling entity waiting for it. */
int sig_usr_drop_queued_net_assign(vorn_u32, vorn_kova_usr_entity* user) {
  if (user->net_assign_queued)
    vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_ipc_net_usr_ipc_input, nullptr, user, user,
                       NET_USR_REJECT_QUEUED_ASSIGN, 0, 0);
  return KOVA_GO_ON;
}

int sig_usr_set_current_ind(vorn_u32, vorn_kova_usr_entity* user) {
  if (!user->xdi) {
    user->pending_ind = 0;
    return KOVA_GO_ON;
  }
  user->pending_ind = sig_xdi_get_current_ind(user->xdi, user->pending.data, &user->pending.length);
  return KOVA_GO_ON;
}

int sig_usr_set_call_ind_data(vorn_u32, vorn_kova_usr_entity* user) {
  user->pending_ind = CALL_IND;
  user->pending.length = user->xdi ? (vorn_u16)sig_xdi_get_call_ind_data(user->xdi, user->pending.data) : 0;
  return KOVA_GO_ON;
}

int sig_usr_set_indicate_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->pending_ind = INDICATE_IND;
  user->pending.length = user->xdi ? (vorn_u16)sig_xdi_get_indicate_ind(user->xdi, user->pending.data) : 0;
  DBG_TRC(("KOVA INDICATE_IND:"));
  DBG_BLK(((char*)user->pending.data, user->pending.length));
  return KOVA_GO_ON;
}

int sig_usr_log_user_request(vorn_u32, vorn_kova_usr_entity* user) {
  DBG_TRC(("KOVA(%d) SigUsr Req=%02x State=%s [%p]", (int)user->adapter->logical_number,
           user->sig_e ? user->sig_e->Req : 0, SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), (void*)user));
  return KOVA_GO_ON;
}

int sig_usr_is_resources_req(vorn_u32, vorn_kova_usr_entity* user) {
  return user->sig_e && user->sig_e->Req == RESOURCES;
}

int sig_usr_is_call_res_req(vorn_u32, vorn_kova_usr_entity* user) { return user->sig_e && user->sig_e->Req == CALL_RES; }

int sig_usr_note_request_refused(vorn_u32, vorn_kova_usr_entity* user) {
  user->request_refused = 1;
  return KOVA_GO_ON;
}

static int associate(vorn_kova_usr_entity* user, vorn_kova_xdi_entity* object) {
  user->xdi = object;
  user->request_refused = 0;
  return object != nullptr;
}

/* A call placed begins without the cause of an earlier call; a service exchange keeps it. */
int sig_usr_associate_callout_xdi_entity(vorn_u32, vorn_kova_usr_entity* user) {
  user->last_hangup.length = 0;
  return associate(user, sig_xdi_create_xdi_callout_entity(user->adapter, user));
}

int sig_usr_associate_service_xdi_entity(vorn_u32, vorn_kova_usr_entity* user) {
  return associate(user, sig_xdi_create_xdi_service_entity(user->adapter, user));
}
