/* The offer of an incoming call: which listening clients get it, the offer and its withdrawal,
 * copies of card indications while it runs, and the bookkeeping of the clients' answers. */
#include <string.h>

#include "kova_ie.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "listen_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_wathdog_actions.h"
#include "vorn_dbg.h"

// Reported when the current message cannot be matched to an offered client. Acknowledgement and
// acceptance share the value, so the trace alone does not tell which of the two failed.
#define SIG_XDI_SITE_NO_OFFER_ENTRY 7
/* Ticks an incoming call waits for a listening client before it is cleared. */
#define SIG_XDI_OFFER_TICKS 6
/* The KEY of the global call detector, "CA20" read with its first byte lowest. */
#define SIG_XDI_CALL_DETECTOR_KEY 0x30324143u

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

int sig_xdi_send_busy_to_listener(vorn_u32, vorn_kova_xdi_entity* object) {
  sig_xdi_send_ipc(object, vorn_kova_ipc_listener_ipc_input, object->adapter, LSTN_LISTENER_BUSY);
  return KOVA_GO_ON;
}

// The mark lasts until the call goes to an ordinary list: sig_xdi_choose_clients and
// sig_xdi_reoffer reset it, while finding the detector leaves it as it is.
int sig_xdi_set_call_detector_operation(vorn_u32, vorn_kova_xdi_entity* object) {
  object->call_det_op = 1;
  return KOVA_GO_ON;
}

int sig_xdi_call_pending_ind(vorn_u32, vorn_kova_xdi_entity* object) { return object->cur_ind == CALL_PEND_NOTIFY; }

/* The client's KEY: the last KEY element of 1 to 4 bytes in its signalling ASSIGN, first byte
 * lowest; 0 when it gave none. */
static vorn_u32 client_key(const vorn_kova_usr_entity* client) {
  // Zeroed so that an ASSIGN without a KEY leaves length 0, which skips the loop below and returns
  // 0.
  vorn_kova_key key = {};
  ParseInfoElement(client->sig_assign, client->sig_assign_length, vorn_parse_key_callback, &key);
  vorn_u32 value = 0;
  // Runs from the last byte down so that the first ends up lowest: "CA20" gives 0x30, 0x3032,
  // 0x303241, then 0x30324143. The cast to vorn_u8 keeps a byte above 0x7F from sign-extending
  // over the others.
  for (int i = key.length - 1; i >= 0; i--)
    value = value << 8 | (vorn_u8)key.text[i];
  return value;
}

// Scans all slots, because removing a client leaves a hole and the list is not compacted.
static int in_offer(vorn_kova_xdi_entity* object, vorn_kova_usr_entity* client) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i] == client)
      return 1;
  return 0;
}

// The cast takes the link's address as the object's own, so the queue link has to stay at the
// start of the entity.
static int offered_by_any(vorn_q_header* objects, vorn_kova_usr_entity* client) {
  for (vorn_q_link* link = vorn_q_get_head(objects); link; link = vorn_q_get_next(link))
    if (in_offer((vorn_kova_xdi_entity*)link, client))
      return 1;
  return 0;
}

// Keeps a client to one offer at a time across all call objects of the adapter. Objects on the
// cleanup queue count too, for as long as they still hold the client in their list.
int sig_xdi_sig_usr_already_in_bcast(vorn_kova_adapter* adapter, vorn_kova_usr_entity* client) {
  for (vorn_q_link* link = vorn_q_get_head(&adapter->xdi_adapters); link; link = vorn_q_get_next(link))
    if (offered_by_any(&((vorn_kova_xdi_adapter*)link)->call_objects, client))
      return 1;
  return offered_by_any(&adapter->cleanup, client);
}

// The search behind this includes the object itself, so its old list must be cleared first or its
// own clients would be refused.
static int may_be_offered(vorn_kova_xdi_entity* object, vorn_kova_usr_entity* client) {
  return client->sig_usr && client->listening && !sig_xdi_sig_usr_already_in_bcast(object->adapter, client);
}

/* A new list leaves the copies in flight alone: each is answered by the client it went to. */
static void clear_offer(vorn_kova_xdi_entity* object) {
  memset(object->offered, 0, sizeof(object->offered));
  memset(object->offer_acked, 0, sizeof(object->offer_acked));
}

/* Copies of the held card indication not answered yet: their slots are still busy. */
static int copies_in_flight(const vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->info_ipc[i].busy != KOVA_IPC_FREE)
      return 1;
  return 0;
}

/* Each distinct KEY once, to its first listening client; a client without KEY never, nor one of
 * another KEY than a redirect asked for. */
static int vorn_check_idi_KEY(vorn_kova_xdi_entity* object, vorn_u32 keys[KOVA_OFFER_CLIENTS], int taken,
                              vorn_kova_usr_entity* client) {
  // A return of 1 has already stored the KEY at keys[taken]. The caller must have taken below
  // KOVA_OFFER_CLIENTS and then advance it, so that keys and offered stay in step. With clients of
  // KEY A, A and B, the first A gets slot 0 and B slot 1.
  vorn_u32 key = client_key(client);
  if (!key || (object->redirect_key && key != object->redirect_key))
    return 0;
  for (int i = 0; i < taken; i++)
    if (keys[i] == key)
      return 0;
  keys[taken] = key;
  DBG_TRC(("Found KEY:<%c%c%c%c> [%p]", (char)key, (char)(key >> 8), (char)(key >> 16), (char)(key >> 24),
           (void*)object));
  return 1;
}

int sig_xdi_create_broadcast_list(vorn_u32, vorn_kova_xdi_entity* object) {
  clear_offer(object);
  vorn_u32 keys[KOVA_OFFER_CLIENTS];
  int taken = 0;
  // Queue order decides who is served when there are more distinct KEYs than slots; the remaining
  // clients are left out.
  for (vorn_q_link* link = vorn_q_get_head(&object->adapter->usr_entities); link && taken < KOVA_OFFER_CLIENTS;
       link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* client = (vorn_kova_usr_entity*)link;
    if (may_be_offered(object, client) && vorn_check_idi_KEY(object, keys, taken, client))
      object->offered[taken++] = client;
  }
  DBG_TRC(("KOVA(%d) Found %d broadcast clients [%p]", number(object), taken, (void*)object));
  return taken > 0;
}

// The detector is offered the call alone, in slot 0. When none is found the list is left empty.
static int sig_xdi_find_global_detector(vorn_kova_xdi_entity* object) {
  clear_offer(object);
  for (vorn_q_link* link = vorn_q_get_head(&object->adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* client = (vorn_kova_usr_entity*)link;
    if (may_be_offered(object, client) && client_key(client) == SIG_XDI_CALL_DETECTOR_KEY) {
      object->offered[0] = client;
      DBG_TRC(("KOVA(%d) SigXdi Found global call detector [%p][%p]", number(object), (void*)object,
               (void*)client));
      return 1;
    }
  }
  return 0;
}

// The detector goes before all other clients, unless a redirect asked for a different KEY. Returns
// 0 when nobody can be offered the call.
int sig_xdi_choose_clients(vorn_u32 message, vorn_kova_xdi_entity* object) {
  int detector_allowed = !object->redirect_key || object->redirect_key == SIG_XDI_CALL_DETECTOR_KEY;
  if (detector_allowed && sig_xdi_find_global_detector(object))
    return 1;
  object->call_det_op = 0;
  return sig_xdi_create_broadcast_list(message, object);
}

// Each client has its own message slot with the index of its entry, which lets current_entry find
// the client again from the slot's address.
int sig_xdi_send_broadcast(vorn_u32, vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i])
      vorn_kova_send_ipc(object->adapter, &object->offer_ipc[i], vorn_kova_sig_usr_ipc_input,
                         vorn_kova_ipc_sig_xdi_ipc_ack, object->offered[i], object, SIG_XDI_BCAST_SETUP, 0, 0);
  return KOVA_GO_ON;
}

// Reuses the offer_ipc slots that carried the setup, so the withdrawing actions below first wait
// until every remaining client has acknowledged. The entries stay in the list.
int sig_xdi_broadcast_disconnect(vorn_u32, vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i])
      vorn_kova_send_ipc(object->adapter, &object->offer_ipc[i], vorn_kova_sig_usr_ipc_input,
                         vorn_kova_ipc_sig_xdi_ipc_ack, object->offered[i], object, SIG_XDI_HANGUP_USER, 0, 0);
  return KOVA_GO_ON;
}

// Separate slots let a card indication go out while the setup is still unanswered;
// copies_in_flight watches these slots only.
int sig_xdi_send_info_bcast(vorn_u32, vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i])
      vorn_kova_send_ipc(object->adapter, &object->info_ipc[i], vorn_kova_sig_usr_ipc_input,
                         vorn_kova_ipc_sig_xdi_ipc_ack, object->offered[i], object, SIG_USR_TUNNELING_IND, 0, 0);
  return KOVA_GO_ON;
}

static int slot_index(const vorn_kova_ipc* slots, const vorn_kova_ipc* slot) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (slot == &slots[i])
      return i;
  return -1;
}

/* The entry of the client at the other end of the current message: the destination of the
 * object's own message being answered, else the sender. -1 when it is not offered. */
static int current_entry(vorn_kova_xdi_entity* object) {
  vorn_kova_ipc* slot = object->current_ipc;
  if (!slot)
    return -1;
  int i = slot_index(object->offer_ipc, slot);
  if (i < 0)
    i = slot_index(object->info_ipc, slot);
  // For the object's own message the slot index is final: if that entry was emptied meanwhile the
  // result is -1, without trying the source.
  if (i >= 0)
    return object->offered[i] ? i : -1;
  // The test for an empty entry comes first so that a null source cannot match a hole.
  for (i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i] && object->offered[i] == slot->source)
      return i;
  return -1;
}

/* A copy's answer comes through its own slot, also when its client was no longer offered the
 * call by then; the card indication is released with the last one. */
int sig_xdi_notify_bcast_ack(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Checked before current_entry, since a client already removed from the list would otherwise
  // raise the exception, and an answered indication must not count as an acknowledged offer.
  if (slot_index(object->info_ipc, object->current_ipc) >= 0) {
    // Relies on the answered slot being free by now; otherwise the last answer would still count
    // itself and the indication would stay held.
    if (!copies_in_flight(object))
      sig_xdi_ack_xdi_indication(message, object);
    return KOVA_GO_ON;
  }
  int i = current_entry(object);
  if (i < 0)
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_OFFER_ENTRY);
  else
    object->offer_acked[i] = 1;
  return KOVA_GO_ON;
}

// Does nothing when the current message belongs to no offered client, so repeating it is harmless.
int sig_xdi_clear_bcast_client(vorn_u32, vorn_kova_xdi_entity* object) {
  int i = current_entry(object);
  if (i >= 0) {
    object->offered[i] = nullptr;
    object->offer_acked[i] = 0;
  }
  return KOVA_GO_ON;
}

int sig_xdi_broadcast_list_not_empty(vorn_u32, vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i])
      return 1;
  return 0;
}

// An empty list counts as acknowledged once no indication copy is in flight; callers that need a
// client test the list first.
int sig_xdi_all_broadcast_clients_acknowledged(vorn_u32, vorn_kova_xdi_entity* object) {
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i] && !object->offer_acked[i])
      return 0;
  return !copies_in_flight(object);
}

// Diverts only when the withdrawal was really sent. With an empty list, a missing acknowledgement
// or a copy in flight it sends nothing and goes on.
int sig_xdi_acked_withdraw(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!sig_xdi_broadcast_list_not_empty(message, object) || !sig_xdi_all_broadcast_clients_acknowledged(message, object))
    return KOVA_GO_ON;
  sig_xdi_broadcast_disconnect(message, object);
  return KOVA_DIVERT;
}

int sig_xdi_acked_withdraw_lost(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!sig_xdi_broadcast_list_not_empty(message, object) || !sig_xdi_all_broadcast_clients_acknowledged(message, object))
    return KOVA_GO_ON;
  // Done only on the diverting path, after both tests, so a withdrawal that has to wait leaves the
  // hangup indication untouched.
  sig_xdi_set_internal_hangup_ind(message, object);
  sig_xdi_broadcast_disconnect(message, object);
  return KOVA_DIVERT;
}

// When the current message matches no entry, own is -1 and every offered client counts as another.
int sig_xdi_others_offered(vorn_u32, vorn_kova_xdi_entity* object) {
  int own = current_entry(object);
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++)
    if (object->offered[i] && i != own)
      return 1;
  return 0;
}

int sig_xdi_call_lost_no_bcast_client_warning(vorn_u32, vorn_kova_xdi_entity* object) {
  DBG_ERR(("KOVA(%d) call lost: found 0 clients [%p]", number(object), (void*)object));
  object->adapter->CallLost++;
  return KOVA_GO_ON;
}

int sig_xdi_bcast_repeat_to(vorn_u32, vorn_kova_xdi_entity* object) {
  // Strictly greater: a counter of 6 still waits, 7 ends the wait.
  return object->wathdog_counter > SIG_XDI_OFFER_TICKS;
}

int sig_xdi_timer_off(vorn_u32 message, vorn_kova_xdi_entity* object) {
  sig_xdi_stop_timer_safe(message, object);
  return sig_xdi_clear_wathdog(message, object);
}

int sig_xdi_set_call_owner(vorn_u32 message, vorn_kova_xdi_entity* object) {
  int i = current_entry(object);
  if (i < 0) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_OFFER_ENTRY);
    return KOVA_GO_ON;
  }
  // The new owner leaves the list, so a later sig_xdi_broadcast_disconnect reaches only the
  // clients that did not get the call.
  object->owner = object->offered[i];
  object->offered[i] = nullptr;
  object->offer_acked[i] = 0;
  return KOVA_GO_ON;
}

// Unlike sig_xdi_all_broadcast_clients_acknowledged, this ignores the current client's own
// acknowledgement and returns 0 when there is no other. With the current client in slot 0
// unacknowledged and slot 1 acknowledged, the result is 1 once no copy is in flight.
int sig_xdi_others_acknowledged(vorn_u32, vorn_kova_xdi_entity* object) {
  int own = current_entry(object);
  int others = 0;
  for (int i = 0; i < KOVA_OFFER_CLIENTS; i++) {
    if (!object->offered[i] || i == own)
      continue;
    if (!object->offer_acked[i])
      return 0;
    others++;
  }
  return others && !copies_in_flight(object);
}

// Offers the call anew to ordinary clients without looking for the detector first; a redirect KEY
// still applies. The counter is cleared before the timer may start again, so a call that finds no
// client gets its full wait.
int sig_xdi_reoffer(vorn_u32 message, vorn_kova_xdi_entity* object) {
  object->call_det_op = 0;
  sig_xdi_timer_off(message, object);
  if (sig_xdi_create_broadcast_list(message, object))
    sig_xdi_send_broadcast(message, object);
  else
    sig_xdi_start_timer(message, object);
  return KOVA_GO_ON;
}
