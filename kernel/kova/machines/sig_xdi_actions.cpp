/* The shared actions of the card-side signaling machine: answers, the held card indication,
 * requests the object builds, end of life, its timer and its exception record. */
#include "sig_xdi_actions.h"

#include <string.h>

#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_usr_call_actions.h"
#include "vorn_dbg.h"

/* Causes a call object makes up: for a call that went without a HANGUP of its own, for a
 * hang-up the object starts itself, and the normal clearing preset by some roles. */
static const vorn_u8 sig_internal_lost_esc_cause[] = {ESC, 0x03, 0x08, 0x08, 0x08, 0x00};
static const vorn_u8 sig_internal_disc_esc_cause[] = {ESC, 0x03, 0x08, 0x01, 0x00, 0x00};
// sig_xdi_set_internal_disc_cause_to_normal keeps the address of this array in the object, so it
// needs static storage.
static const vorn_u8 sig_internal_disc_normal_esc_cause[] = {ESC, 0x03, 0x08, 0x10, 0x00, 0x00};

// The sites start at 1 because 0 is SIG_XDI_EXCEPTION_SITE. A record with 0 means a message no row
// took; 1 to 5 mean that an action found its precondition broken.
#define SIG_XDI_SITE_NO_MESSAGE 1
#define SIG_XDI_SITE_NO_ORIGINATOR 2
#define SIG_XDI_SITE_TIMER_RUNNING 3
#define SIG_XDI_SITE_TIMER_STOPPED 4
#define SIG_XDI_SITE_NOT_IN_CLEANUP 5

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

// The record is filled before the log line, which prints its names from it. The same record is
// saved with the adapter when the object is deleted.
void sig_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &object->sig_xdi_exception;
  VORN_KOVA_FSM_NOTE(SigXdi, object->sig_xdi, x, message, site);
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) at %d [%p]", number(object), x->state, x->message, x->prev_state,
           x->prev_message, (int)site, (void*)object));
}

int sig_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_fsm_exception* x = &object->sig_xdi_exception;
  VORN_KOVA_FSM_NOTE(SigXdi, object->sig_xdi, x, message, SIG_XDI_EXCEPTION_SITE);
  DBG_ERR(("KOVA(%d) exception(%s : %s)(%s,%s) [%p]", number(object), x->state, x->message, x->prev_state,
           x->prev_message, (void*)object));
  return KOVA_GO_ON;
}

// Only logs: the object's exception record keeps what it held, unlike after sig_xdi_exception.
int sig_xdi_error_info(vorn_u32 message, vorn_kova_xdi_entity* object) {
  DBG_ERR(("KOVA(%d) error(%s : %s) [%p]", number(object), SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi),
           SigXdi_sdl_fsm_debug_get_message_name(message), (void*)object));
  return KOVA_GO_ON;
}

int sig_xdi_ignore(vorn_u32, vorn_kova_xdi_entity*) { return KOVA_GO_ON; }

/* The message being answered keeps its own code; an answer carries the answer bits. */

int sig_xdi_ack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // With no message to answer, the pointer must not be followed; the case is recorded with site 1
  // and the row carries on.
  if (!object->current_ipc)
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_MESSAGE);
  else
    vorn_kova_ack_ipc(object->adapter, object->current_ipc, VORN_KOVA_PLAIN(object->current_ipc->msg));
  return KOVA_GO_ON;
}

int sig_xdi_nack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->current_ipc)
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_MESSAGE);
  else
    vorn_kova_nack_ipc(object->adapter, object->current_ipc, VORN_KOVA_PLAIN(object->current_ipc->msg));
  return KOVA_GO_ON;
}

int sig_xdi_save_request_originator(vorn_u32, vorn_kova_xdi_entity* object) {
  // Only the address is kept, and an older one is overwritten. The earlier request must have been
  // answered by then, or its sender would get no answer.
  object->saved_originator = object->current_ipc;
  return KOVA_GO_ON;
}

static int answer_saved_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object, int positive) {
  if (!object->saved_originator) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NO_ORIGINATOR);
    return KOVA_GO_ON;
  }
  vorn_kova_answer_ipc(object->adapter, object->saved_originator, VORN_KOVA_PLAIN(object->saved_originator->msg),
                       positive);
  // Cleared once answered, so that a second attempt is recorded with site 2 instead of answering
  // the same message twice.
  object->saved_originator = nullptr;
  return KOVA_GO_ON;
}

int sig_xdi_ack_saved_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_saved_request_originator(message, object, 1);
}

/* The card refused the client's request, or never answered it: the client hears it failed. */
int sig_xdi_nack_saved_request_originator(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_saved_request_originator(message, object, 0);
}

int sig_xdi_ack_xdi_indication(vorn_u32, vorn_kova_xdi_entity* object) {
  object->sig_ind_busy = 0;
  return KOVA_GO_ON;
}

int sig_xdi_set_discard_xdi_ind_flag(vorn_u32, vorn_kova_xdi_entity* object) {
  object->early_b3 = 0;
  object->discard_ind = 1;
  return KOVA_GO_ON;
}

int sig_xdi_suspend_indication_processing(vorn_u32, vorn_kova_xdi_entity* object) {
  object->sig_ind_susp = 1;
  return KOVA_GO_ON;
}

int sig_xdi_resume_indication_processing(vorn_u32, vorn_kova_xdi_entity* object) {
  object->sig_ind_susp = 0;
  return KOVA_GO_ON;
}

/* Copies the held card indication into a list; an empty one is kept as one 0 byte. */
static void keep_current_ind(vorn_kova_xdi_entity* object, vorn_kova_ie_list* list) {
  // An indication longer than the list is cut at KOVA_IE_LIST_SIZE, so its tail is lost but the
  // copy stays within that size.
  vorn_u16 length = object->cur_ind_length > KOVA_IE_LIST_SIZE ? KOVA_IE_LIST_SIZE : object->cur_ind_length;
  if (!length) {
    list->data[0] = 0;
    list->length = 1;
    return;
  }
  memcpy(list->data, object->cur_ind_data, length);
  list->length = length;
}

int sig_xdi_save_indicate_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  keep_current_ind(object, &object->indicate_data);
  return KOVA_GO_ON;
}

int sig_xdi_save_call_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  object->early_b3 = 0;
  keep_current_ind(object, &object->call_ind_data);
  DBG_TRC(("CALL IND:"));
  DBG_BLK(((char*)object->call_ind_data.data, object->call_ind_data.length));
  return KOVA_GO_ON;
}

// Does not check the length: the caller must pass data that fits the list.
static void set_list(vorn_kova_ie_list* list, const vorn_u8* data, int length) {
  memcpy(list->data, data, length);
  list->length = (vorn_u16)length;
}

int sig_xdi_set_internal_hangup_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  // The first hang-up wins. A later call changes nothing, so the cause already saved for the
  // client is kept. Otherwise a HANGUP saved from the previous member takes precedence over the
  // made-up cause.
  if (object->hangup_saved)
    return KOVA_GO_ON;
  object->hangup_saved = 1;
  if (object->prev_member_hangup.length)
    object->saved_hangup = object->prev_member_hangup;
  else
    set_list(&object->saved_hangup, sig_internal_lost_esc_cause, sizeof(sig_internal_lost_esc_cause));
  return KOVA_GO_ON;
}

int sig_xdi_create_internal_hangup(vorn_u32, vorn_kova_xdi_entity* object) {
  set_list(&object->req_data, sig_internal_disc_esc_cause, sizeof(sig_internal_disc_esc_cause));
  return KOVA_GO_ON;
}

int sig_xdi_set_internal_disc_cause_to_normal(vorn_u32, vorn_kova_xdi_entity* object) {
  object->preset_cause = sig_internal_disc_normal_esc_cause;
  object->preset_cause_length = sizeof(sig_internal_disc_normal_esc_cause);
  return KOVA_GO_ON;
}

// Falls back to the object's own disconnect cause when no role has preset one. The preset is not
// cleared, so it also applies to a later hang-up.
int sig_xdi_set_internal_cause(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->preset_cause)
    return sig_xdi_create_internal_hangup(message, object);
  set_list(&object->req_data, object->preset_cause, object->preset_cause_length);
  return KOVA_GO_ON;
}

void sig_xdi_send_card_request(vorn_kova_xdi_entity* object, vorn_u8 req) {
  vorn_entity* e = &object->sig_e;
  // The descriptor points into the object's req_data and copies nothing. The caller must fill
  // req_data before this call and leave it unchanged while the card may still read it.
  object->req_descr.length = object->req_data.length;
  object->req_descr.data = object->req_data.data;
  e->Req = req;
  e->ReqCh = 0;
  e->XNum = 1;
  e->X = &object->req_descr;
  e->callback = sig_xdi_entity_callback;
  // Marks a request that no card will answer, either because the object has no member or because
  // the member has only the dummy entry point. sig_xdi_card_answer_due reads the mark, so that the
  // machine does not wait for an answer to it.
  object->request_lost = !object->member || object->member->request == dummy_xdi_request;
  if (object->member)
    object->member->request(e);
}

int sig_xdi_send_hangup(vorn_u32, vorn_kova_xdi_entity* object) {
  sig_xdi_send_card_request(object, HANGUP);
  return KOVA_GO_ON;
}

int sig_xdi_remove(vorn_u32, vorn_kova_xdi_entity* object) {
  // An empty parameter list is sent as a single 0 byte, the form keep_current_ind also uses.
  object->req_data.data[0] = 0;
  object->req_data.length = 1;
  sig_xdi_send_card_request(object, REMOVE);
  /* Its member was dropped while the card still runs: the REMOVE goes to the card itself. */
  if (!object->member && object->card_request)
    object->card_request(&object->sig_e);
  return KOVA_GO_ON;
}

int sig_xdi_card_reachable(vorn_u32, vorn_kova_xdi_entity* object) { return object->card_request != nullptr; }

int sig_xdi_card_answer_due(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return sig_xdi_card_reachable(message, object) && !object->request_lost;
}

int sig_xdi_move_to_cleanup_list(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->in_cleanup)
    return KOVA_GO_ON;
  // Both lists use the same link, so the object must leave the member's list before it joins the
  // cleanup list. A second call stops at in_cleanup and does not link it twice.
  if (object->member)
    vorn_q_remove(&object->member->call_objects, &object->link);
  vorn_q_add_tail(&object->adapter->cleanup, &object->link);
  object->in_cleanup = 1;
  // From here on a card request finds no member and is marked lost; sig_xdi_remove then uses
  // card_request if there is one.
  object->member = nullptr;
  return KOVA_GO_ON;
}

/* A held call nobody owns may still be kept by a transfer's initiator (its own call, or the
 * peer's) while the other call is being suspended: it lets go of it with the object. */
static void unbind_keepers(vorn_kova_xdi_entity* object) {
  for (vorn_q_link* link = vorn_q_get_head(&object->adapter->usr_entities); link; link = vorn_q_get_next(link)) {
    vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
    if (user->xdi == object)
      sig_usr_unbind_from_xdi(0, user);
    // Tested apart from the own call, because an initiator keeps two addresses. With this one
    // cleared, sig_usr_ect_calls_held fails and the initiator gives the transfer up.
    if (user->ect_peer_xdi == object)
      user->ect_peer_xdi = nullptr;
  }
}

int sig_xdi_delete(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_adapter* adapter = object->adapter;
  unbind_keepers(object);
  // A timer still running is linked into the adapter's timer list through a field of this object.
  // It has to be unlinked before the object is freed, or the list would point into freed memory.
  if (object->sig_to_set) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_TIMER_RUNNING);
    sig_xdi_stop_timer_safe(message, object);
  }
  /* The card may still write into an object whose entities it holds: that one stays. */
  int parked = object->in_cleanup && vorn_kova_park_held_object(object);
  // A parked object is neither unlinked from the cleanup list here nor freed at the end.
  if (object->in_cleanup) {
    if (!parked)
      vorn_q_remove(&adapter->cleanup, &object->link);
  } else {
    // Noted before the records are saved below, so that site 5 is included in what is kept of the
    // object.
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_NOT_IN_CLEANUP);
    if (object->member)
      vorn_q_remove(&object->member->call_objects, &object->link);
  }
  // Both machines' records live inside the object, so they are handed to the adapter before the
  // object is given up for freeing.
  vorn_kova_fsm_exception* x = &object->sig_xdi_exception;
  vorn_kova_save_exception(adapter, "SigXdi", x->state, x->prev_state, x->message, x->prev_message, object, x->line);
  x = &object->net_xdi_exception;
  vorn_kova_save_exception(adapter, "NetXdi", x->state, x->prev_state, x->message, x->prev_message, object, x->line);
  if (!parked)
    vorn_kova_defer_free(adapter, &object->link);
  return KOVA_GO_ON;
}

int sig_xdi_start_timer(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Adding the same link twice would damage the timer list, so a second start is only recorded and
  // the running timer stays as it is.
  if (object->sig_to_set) {
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_TIMER_RUNNING);
    return KOVA_GO_ON;
  }
  object->sig_to_set = 1;
  vorn_q_add_tail(&object->adapter->sig_xdi_timers, &object->sig_xdi_timer.link);
  return KOVA_GO_ON;
}

// For rows that cannot know whether the timer runs. sig_xdi_stop_timer does the same work but
// records site 4 when it does not.
int sig_xdi_stop_timer_safe(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->sig_to_set) {
    vorn_q_remove(&object->adapter->sig_xdi_timers, &object->sig_xdi_timer.link);
    object->sig_to_set = 0;
  }
  return KOVA_GO_ON;
}

int sig_xdi_stop_timer(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->sig_to_set)
    sig_xdi_exception_w_line(message, object, SIG_XDI_SITE_TIMER_STOPPED);
  return sig_xdi_stop_timer_safe(message, object);
}

int sig_xdi_inc_wathdog(vorn_u32, vorn_kova_xdi_entity* object) {
  object->wathdog_counter++;
  return KOVA_GO_ON;
}

int sig_xdi_clear_wathdog(vorn_u32, vorn_kova_xdi_entity* object) {
  object->wathdog_counter = 0;
  return KOVA_GO_ON;
}

int sig_xdi_start_hangup_wait(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // The wait for a hang-up borrows the watchdog's counter, so an object cannot count both at the
  // same time.
  object->wathdog_counter = 0;
  return sig_xdi_start_timer(message, object);
}

int sig_xdi_stop_hangup_wait(vorn_u32 message, vorn_kova_xdi_entity* object) {
  object->wathdog_counter = 0;
  return sig_xdi_stop_timer_safe(message, object);
}

int sig_xdi_hangup_awaited(vorn_u32, vorn_kova_xdi_entity* object) {
  // Each call counts one tick, so a row may test this only once per timer event. If
  // SIG_XDI_HANGUP_TICKS were 3, the first two calls would return true and the third false, which
  // ends the wait.
  return ++object->wathdog_counter < SIG_XDI_HANGUP_TICKS;
}

int sig_xdi_is_assign_ok(vorn_u32, vorn_kova_xdi_entity* object) { return object->sig_e.Rc == ASSIGN_OK; }

int sig_xdi_assign_req_accepted(vorn_u32, vorn_kova_xdi_entity* object) { return object->sig_e.wide_id_high != 0; }

int sig_xdi_clear_listen_active(vorn_u32, vorn_kova_xdi_entity* object) {
  object->listen_active = 0;
  return KOVA_GO_ON;
}

void save_effective_cai(vorn_kova_xdi_entity* object, const vorn_kova_ie_list* list) {
  vorn_kova_parse_ie_ctxt found;
  // Without a CAI element the previously saved one stays in force.
  if (!vorn_find_ie(list->data, list->length, CAI, 0, 0, &found) || !found.total_length)
    return;
  set_list(&object->effective_cai, found.element, found.total_length);
}

void sig_xdi_send_ipc(vorn_kova_xdi_entity* object, void (*input)(vorn_kova_ipc*), void* destination,
                      vorn_u32 message) {
  // The message is built in the object's single sig_ipc, so the next one sent this way uses the
  // same storage. The object passes itself along as the sender, and the answer comes in through
  // vorn_kova_ipc_sig_xdi_ipc_ack.
  vorn_kova_send_ipc(object->adapter, &object->sig_ipc, input, vorn_kova_ipc_sig_xdi_ipc_ack, destination, object,
                     message, 0, 0);
}
