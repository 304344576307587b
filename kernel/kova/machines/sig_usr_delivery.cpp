/*
 * Gives a SigUsr client its return codes and indications and ends its entity. An indication is
 * prepared in pending_ind and pending, then handed over by calling the client back once or twice.
 * When the client is not ready, the indication is copied to rnr_ind and rnr_save and the entity
 * waits on the adapter's timer list, from which sig_usr_retry puts it back and tries again. A
 * HANGUP made up here comes from the call object, from last_hangup or from the default cause, in
 * that order. The functions share the signature of row actions, where KOVA_DIVERT marks a refused
 * delivery.
 */
#include "sig_usr_delivery.h"

#include <string.h>

#include "kova_diag.h"
#include "kova_ie.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "sig_xdi_actions.h"
#include "vorn_dbg.h"

#define SIG_USR_SITE_REFUSED_INDICATION 230

const vorn_u8 vorn_normal_disc_cause[6] = {ESC, 0x03, 0x08, 0x00, 0x00, 0x00};

static int deliver_rc(vorn_kova_usr_entity* user, vorn_u8 rc) {
  vorn_kova_deliver_rc(user->adapter, user->sig_e, rc, "S");
  return KOVA_GO_ON;
}

int sig_usr_delivery_rc_ok(vorn_u32, vorn_kova_usr_entity* user) { return deliver_rc(user, OK); }
int sig_usr_delivery_rc_wrong_state(vorn_u32, vorn_kova_usr_entity* user) { return deliver_rc(user, WRONG_COMMAND); }
int sig_usr_delivery_rc_wrong_request(vorn_u32, vorn_kova_usr_entity* user) {
  return deliver_rc(user, WRONG_COMMAND);
}

// The client gets Rc OK with Id already 0, so the old id is copied first and freed only after the
// callback. Clearing sig_e last ends the use of the client's block, and later code must test it
// for null.
int sig_usr_delivery_remove_rc_ok(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_entity* e = user->sig_e;
  vorn_u8 id = e->Id, wide_high = e->wide_id_high, wide_low = e->wide_id_low;
  user->wide_sig_id = 0;
  e->Id = 0;
  deliver_rc(user, OK);
  vorn_kova_free_id(user->adapter, e, DSIG_ID, user->id_pool, id, wide_high, wide_low);
  user->sig_e = nullptr;
  return KOVA_GO_ON;
}

int sig_usr_free_entity(vorn_u32, vorn_kova_usr_entity* user) {
  // The timer link lies inside the record, so it has to leave the timer list before the record can
  // be freed.
  sig_usr_stop_rnr(0, user);
  sig_usr_clear_ect_data(0, user);
  /* A client that removes its signalling entity first still has its network entity here: the
   * record goes with that one. */
  if (!user->net_e)
    vorn_kova_free_user_entity(user);
  return KOVA_GO_ON;
}

void vorn_kova_free_user_entity(vorn_kova_usr_entity* user) {
  vorn_kova_adapter* adapter = user->adapter;
  // The record leaves the entity list first, because the deferred free is handed the same link.
  // Both exception records are saved while the record still exists.
  vorn_q_remove(&adapter->usr_entities, &user->link);
  vorn_kova_fsm_exception* x = &user->sig_usr_exception;
  vorn_kova_save_exception(adapter, "SigUsr", x->state, x->prev_state, x->message, x->prev_message, user, x->line);
  x = &user->net_usr_exception;
  vorn_kova_save_exception(adapter, "NetUsr", x->state, x->prev_state, x->message, x->prev_message, user, x->line);
  vorn_kova_defer_free(adapter, &user->link);
}

static void trace_ind(vorn_kova_usr_entity* user, const char* kind, vorn_u8 code, int phase) {
  vorn_entity* e = user->sig_e;
  __kova_xlog_ind(user->adapter->logical_number, e->Id, 0, code, kind, user, phase);
}

// Returns 1 only for a client that is not ready, with pending left as it was. Nothing pending, or
// no client block, counts as done and gives 0.
int sig_usr_delivery_ind_w_rnr(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_entity* e = user->sig_e;
  vorn_u8 code = user->pending_ind;
  if (!code || !e)
    return 0;
  /* The first phase hands the client the whole indication in RBuffer (u16 length, data). */
  vorn_u8 rbuffer[2 + KOVA_IE_LIST_SIZE];
  // The length goes low byte first: 300 is stored as 0x2C, 0x01. It must not exceed
  // KOVA_IE_LIST_SIZE, the room left behind the two length bytes.
  rbuffer[0] = (vorn_u8)user->pending.length;
  rbuffer[1] = (vorn_u8)(user->pending.length >> 8);
  memcpy(rbuffer + 2, user->pending.data, user->pending.length);
  e->complete = COMPLETE_PHASE1_WHOLE;
  e->IndCh = 0;
  e->Ind = code;
  e->RNR = RNR_TAKEN;
  e->RNum = 0;
  e->RLength = user->pending.length;
  e->RBuffer = rbuffer;
  trace_ind(user, "S", code, 0);
  e->callback(e);
  trace_ind(user, "S-RNR", e->RNR, 0);
  // The buffer is on this function's stack, so the client's block must not keep the pointer after
  // the callback.
  e->RBuffer = nullptr;
  if (e->RNR == RNR_NOT_READY) {
    e->RNR = RNR_TAKEN;
    return 1;
  }
  // An answer other than taken or not ready drops the indication: it is cleared and not tried
  // again.
  if (e->RNR != RNR_TAKEN) {
    user->pending_ind = 0;
    e->RNR = RNR_TAKEN;
    return 0;
  }
  // With RNum still 0 the client has asked for no second phase. Otherwise its buffers are filled
  // and it is called again.
  if (!e->RNum) {
    trace_ind(user, "S", code, 1);
  } else {
    e->Ind = code;
    vorn_copy_ind_to_user(e, user->pending.data, user->pending.length);
    e->complete = COMPLETE_PHASE2;
    trace_ind(user, "S", code, 2);
    e->callback(e);
  }
  user->pending_ind = 0;
  return 0;
}

int sig_usr_delivery_ind(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (sig_usr_delivery_ind_w_rnr(message, user))
    sig_usr_exception_w_line(message, user, SIG_USR_SITE_REFUSED_INDICATION);
  return KOVA_GO_ON;
}

/* A refused indication stays pending: kept for the retry, the entity on the timer list. */
int sig_usr_deliver_or_queue(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!sig_usr_delivery_ind_w_rnr(message, user))
    return KOVA_GO_ON;
  sig_usr_save_rnr_ind(message, user);
  sig_usr_rnr(message, user);
  return KOVA_DIVERT;
}

/* The retry on the tick: delivered goes on with the row, refused again stays. */
int sig_usr_retry(vorn_u32 message, vorn_kova_usr_entity* user) {
  // Leaving the list first lets a new refusal queue the entity again, at the tail. The saved copy
  // is put back because pending may have served another indication since.
  sig_usr_stop_rnr(message, user);
  sig_usr_set_rnr_ind(message, user);
  if (!sig_usr_delivery_ind_w_rnr(message, user))
    return KOVA_GO_ON;
  sig_usr_rnr(message, user);
  return KOVA_DIVERT;
}

int sig_usr_save_rnr_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->rnr_ind = user->pending_ind;
  if (user->pending_ind)
    user->rnr_save = user->pending;
  return KOVA_GO_ON;
}

int sig_usr_set_rnr_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->pending_ind = user->rnr_ind;
  if (user->rnr_ind)
    user->pending = user->rnr_save;
  return KOVA_GO_ON;
}

int sig_usr_clear_rnr_ind(vorn_u32, vorn_kova_usr_entity* user) {
  user->rnr_ind = 0;
  user->rnr_save.length = 0;
  return KOVA_GO_ON;
}

int sig_usr_rnr(vorn_u32, vorn_kova_usr_entity* user) {
  // The flag keeps the link from being added twice, which would break the list, and lets
  // sig_usr_stop_rnr be called at any time.
  if (!user->rnr_queued) {
    vorn_q_add_tail(&user->adapter->sig_usr_timers, &user->sig_usr_timer.link);
    user->rnr_queued = 1;
  }
  return 1;
}

int sig_usr_stop_rnr(vorn_u32, vorn_kova_usr_entity* user) {
  if (user->rnr_queued) {
    vorn_q_remove(&user->adapter->sig_usr_timers, &user->sig_usr_timer.link);
    user->rnr_queued = 0;
  }
  return KOVA_GO_ON;
}

int sig_usr_restart_request(vorn_u32, vorn_kova_usr_entity* user) {
  if (!user->sig_e)
    return KOVA_GO_ON;
  vorn_u32 message = sig_usr_remap_idi_request(user->sig_e->Req);
  if (user->adapter->FsmTrace)
    DBG_TRC(("KOVA(%d) SigUsrRestartIdiRequest(%s) [%p]", (int)user->adapter->logical_number,
             SigUsr_sdl_fsm_debug_get_message_name(message), (void*)user));
  vorn_kova_send_ipc(user->adapter, &user->restart_ipc, vorn_kova_sig_usr_ipc_input, nullptr, user, nullptr, message,
                     0, 0);
  return KOVA_GO_ON;
}

int sig_usr_answer_hangup_or_restart(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (user->sig_e && (user->sig_e->Req == HANGUP || user->sig_e->Req == REJECT))
    return sig_usr_delivery_rc_ok(message, user);
  return sig_usr_restart_request(message, user);
}

static void set_list(vorn_kova_ie_list* list, const vorn_u8* data, int length) {
  memcpy(list->data, data, length);
  list->length = (vorn_u16)length;
}

int sig_usr_set_normal_disconnect_cause(vorn_u32, vorn_kova_usr_entity* user) {
  // Fewer than 2 bytes counts as no cause, so a longer one already held is kept.
  if (user->last_hangup.length < 2)
    set_list(&user->last_hangup, vorn_normal_disc_cause, sizeof(vorn_normal_disc_cause));
  return KOVA_GO_ON;
}

int sig_usr_create_last_hup_ind_from_hangup_request(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (user->last_hangup.length < 2 && user->sig_e) {
    /* A hang-up request longer than the area is not taken: the default cause stands in. */
    int length = vorn_copy_xdescr(user->last_hangup.data, KOVA_IE_LIST_SIZE, user->sig_e);
    user->last_hangup.length = (vorn_u16)(length > 0 ? length : 0);
  }
  return sig_usr_set_normal_disconnect_cause(message, user);
}

int sig_usr_set_internal_hangup_ind(vorn_u32 message, vorn_kova_usr_entity* user) {
  user->pending_ind = HANGUP;
  vorn_u16 length = 0;
  // A hang-up of 2 bytes or more from the call object is used and remembered. With no call, a
  // failed read or a length of 0 or 1, last_hangup replaces it, filled with the default cause if
  // it is too short itself.
  if (user->xdi && sig_xdi_get_last_hangup_ind(user->xdi, user->pending.data, &length) == 0) {
    user->pending.length = length;
    if (length >= 2) {
      user->last_hangup = user->pending;
      return KOVA_GO_ON;
    }
  }
  sig_usr_set_normal_disconnect_cause(message, user);
  user->pending = user->last_hangup;
  return KOVA_GO_ON;
}

int sig_usr_set_in_service_mode(vorn_u32, vorn_kova_usr_entity* user) {
  user->in_service_mode = 1;
  return KOVA_GO_ON;
}

int sig_usr_clear_in_service_mode(vorn_u32, vorn_kova_usr_entity* user) {
  user->in_service_mode = 0;
  return KOVA_GO_ON;
}
