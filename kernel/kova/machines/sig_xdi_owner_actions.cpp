/* The owner of a call object: its requests to the card, the answers to its messages, what it is
 * told of the card's indications, and its release. */
#include <string.h>

#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_call_actions.h"
#include "vorn_dbg.h"

#define SIG_XDI_SITE_NO_OWNER 8
#define SIG_XDI_SITE_NET_IN_USE 9
#define SIG_XDI_SITE_REMOVE_TUNNELLED 10

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

int sig_xdi_net_pending(vorn_u32, vorn_kova_xdi_entity* object) { return object->net_entity_in_use != 0; }

int sig_xdi_is_resources_req(vorn_u32, vorn_kova_xdi_entity* object) { return object->sig_e.Req == RESOURCES; }

// Returns 1, after logging and reporting, when the network entity is in use. The callers then
// leave the owner attached but still return KOVA_GO_ON, so the rest of the row runs.
static int refused_while_net_in_use(vorn_u32 message, vorn_kova_xdi_entity* object, const char* what) {
  if (!object->net_entity_in_use)
    return 0;
  DBG_FTL(("Try to %s while NetXDI is still in use, ignore(%d)", what, number(object)));
  sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NET_IN_USE);
  return 1;
}

int sig_xdi_clear_call_owner(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!refused_while_net_in_use(message, object, "clear SigXdi connection to SigUsr"))
    object->owner = nullptr;
  return KOVA_GO_ON;
}

// Gives the user entity whose own slot carries the message in hand, else null. The cast pointer
// serves only to form the address of sig_ipc; a source of another kind fails the comparison before
// anything is read through it.
vorn_kova_usr_entity* sig_xdi_current_sender(vorn_kova_xdi_entity* object) {
  vorn_kova_ipc* slot = object->current_ipc;
  if (!slot || slot->source == object || !slot->source)
    return nullptr;
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)slot->source;
  return slot == &user->sig_ipc ? user : nullptr;
}

/* The client's request goes to the card as it stands in the client's block: no copy. A request
 * of the entity's own (the redirector's trigger given back) goes in its place. */
static void send_client_request(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_kova_usr_entity* user) {
  vorn_entity* client = user ? user->sig_e : nullptr;
  if (!client) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_OWNER);
    return;
  }
  if (user->internal_request) {
    object->req_data = user->internal_req;
    sig_xdi_send_card_request(object, SSEXT_IND);
    return;
  }
  // A REMOVE is not passed to the card as a request; the call is hung up instead.
  if (client->Req == REMOVE) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_REMOVE_TUNNELLED);
    sig_xdi_send_internal_hangup_from_user_hangup(message, object);
    return;
  }
  vorn_entity* e = &object->sig_e;
  e->Req = client->Req;
  e->ReqCh = 0;
  e->XNum = client->XNum;
  // Only the description of the buffers is taken over, so the client's data must stay in place
  // until the card returns the request.
  e->X = client->X;
  e->callback = sig_xdi_entity_callback;
  if ((client->Req == RESOURCES || client->Req == CALL_RES) && client->XNum) {
    vorn_kova_ie_list answer;
    int length = vorn_copy_xdescr(answer.data, KOVA_IE_LIST_SIZE, client);
    // A failed copy gives a negative length, which is stored as an empty list: -1 becomes 0.
    answer.length = (vorn_u16)(length > 0 ? length : 0);
    save_effective_cai(object, &answer);
  }
  // Without a member nothing is sent, so no return code will follow to answer the owner.
  if (object->member)
    object->member->request(e);
}

int sig_xdi_send_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  send_client_request(message, object, object->owner);
  return KOVA_GO_ON;
}

int sig_xdi_send_current_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  send_client_request(message, object, sig_xdi_current_sender(object));
  return KOVA_GO_ON;
}

// Uses the sender's own HANGUP or REJECT with its elements when they fit in the list; otherwise it
// sends a hangup with an internal cause.
int sig_xdi_send_internal_hangup_from_user_hangup(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_usr_entity* user = sig_xdi_current_sender(object);
  vorn_entity* client = user ? user->sig_e : nullptr;
  if (client && (client->Req == HANGUP || client->Req == REJECT)) {
    int length = vorn_copy_xdescr(object->req_data.data, KOVA_IE_LIST_SIZE, client);
    if (length >= 0) {
      object->req_data.length = (vorn_u16)length;
      sig_xdi_send_card_request(object, client->Req);
      return KOVA_GO_ON;
    }
  }
  sig_xdi_set_internal_cause(message, object);
  return sig_xdi_send_hangup(message, object);
}

// With no owner the message is reported and dropped, and the row carries on.
static int send_to_owner(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_u32 code) {
  if (!object->owner) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_OWNER);
    return KOVA_GO_ON;
  }
  sig_xdi_send_ipc(object, vorn_kova_sig_usr_ipc_input, object->owner, code);
  return KOVA_GO_ON;
}

int sig_xdi_start_user_net(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return send_to_owner(message, object, SIG_USR_CAN_START_NET);
}

// owner_let_go is set only past the refusal, and before the message leaves.
int sig_xdi_disconnect_owner(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (refused_while_net_in_use(message, object, "disconnect SigXdi from SigUsr"))
    return KOVA_GO_ON;
  /* The owner may hold this message a while (its redirector stopping) and still allow its
   * network ASSIGN meanwhile: the entity would stay on the card with no call to end it. */
  object->owner_let_go = 1;
  return send_to_owner(message, object, SIG_XDI_HANGUP_USER);
}

// Passes the code in hand unchanged, so it suits only rows whose message is itself the indication.
int sig_xdi_forward_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  object->prev_member_hangup.length = 0;
  return send_to_owner(message, object, message);
}

// Renames the indication, so that a CALL_IND during a connected call reaches the owner as a
// tunnelled one.
int sig_xdi_tunnel_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  object->prev_member_hangup.length = 0;
  return send_to_owner(message, object, SIG_USR_TUNNELING_IND);
}

// Names the code outright, because it also runs on SIG_USR_CAN_START_NET_ACK, when the message in
// hand is not the saved CALL_IND.
int sig_xdi_send_call_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return send_to_owner(message, object, SIG_XDI_CALL_IND);
}

/* The owner's message being carried out waits in the owner's own slot. */
static int answer_owner(vorn_u32 message, vorn_kova_xdi_entity* object, int positive, int priority) {
  if (!object->owner) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_OWNER);
    return KOVA_GO_ON;
  }
  vorn_kova_ipc* slot = &object->owner->sig_ipc;
  vorn_u32 code = VORN_KOVA_PLAIN(slot->msg);
  // The flag has to be in the slot before the answer goes out.
  if (priority)
    slot->priority_answer = 1;
  vorn_kova_answer_ipc(object->adapter, slot, code, positive);
  return KOVA_GO_ON;
}

int sig_xdi_ack_sent_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_owner(message, object, 1, 0);
}

int sig_xdi_ack_sent_request_w_priority(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_owner(message, object, 1, 1);
}

int sig_xdi_nack_sent_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_owner(message, object, 0, 0);
}

// The object is both sender and receiver here: its signalling side asks its network side to
// disconnect, and the reply comes back as SIG_XDI_SIG_DISC_NET_ACK.
int sig_xdi_disc_net(vorn_u32, vorn_kova_xdi_entity* object) {
  sig_xdi_send_ipc(object, vorn_kova_net_xdi_ipc_input, object, SIG_XDI_SIG_DISC_NET);
  return KOVA_GO_ON;
}

int sig_xdi_clear_early_b3_flag(vorn_u32, vorn_kova_xdi_entity* object) {
  object->early_b3 = 0;
  return KOVA_GO_ON;
}
