/* SigUsr and the redirector: the network's trigger on a connected data call starts it, the
 * client's requests wait while it runs, and the trigger goes back to the card when it fails;
 * and the hold a peer's transfer asks for. */
#include <string.h>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "rdr_appl.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"
#include "vorn_dbg.h"

// The four sites go to sig_usr_exception_w_line, so the log tells which step found its pointer
// missing.
#define SIG_USR_SITE_NO_SUSPEND_PEER 1204
#define SIG_USR_SITE_NO_MESSAGE_TO_SAVE 1212
#define SIG_USR_SITE_NO_SAVED_ACK 1223
#define SIG_USR_SITE_NO_SAVED_NACK 1234

/* The trigger: ESC 0xEE {0x31, any, 0x0E, 0x00, ...} of more than 4 content bytes. */
#define SIG_USR_ESC_TRIGGER 0xEE
// With at least 5 content bytes, content[0] to content[3] can be read without a further length
// check. An ESC of 4 bytes is turned away even when those bytes match.
#define SIG_USR_TRIGGER_MIN 5
#define SIG_USR_TRIGGER_KIND 0x31
#define SIG_USR_TRIGGER_OPERATION 0x0E
#define SIG_USR_INTERNAL_REQUEST 49

static int number(const vorn_kova_usr_entity* user) { return (int)user->adapter->logical_number; }

/* A data call whose card-side network entity speaks layer 2 of kind 2 or 3 over layer 3 of
 * kind 4, and whose client did not rule a redirect out. */
static int redirectable_call(const vorn_kova_xdi_entity* call) {
  return call && (call->L2 == 2 || call->L2 == 3) && call->L3 == 4 && !call->redirect_blocked;
}

// A guard: it changes nothing in the entity. A pending SSEXT_IND whose ESC 0xEE holds 31 xx 0E 00
// yy gives 1, and 31 xx 0E 01 yy gives 0.
int sig_usr_can_start_application(vorn_u32, vorn_kova_usr_entity* user) {
  if (user->transfer_owned || user->application || user->appl_start_disabled || !redirectable_call(user->xdi))
    return 0;
  if (user->pending_ind != SSEXT_IND)
    return 0;
  vorn_kova_parse_ie_ctxt found;
  if (!vorn_find_ie(user->pending.data, user->pending.length, SIG_USR_ESC_TRIGGER, ESC, 0, &found) ||
      found.content_length < SIG_USR_TRIGGER_MIN)
    return 0;
  DBG_TRC(("KOVA(%d) activate rdr appl [%p]", number(user), (void*)user));
  return found.content[0] == SIG_USR_TRIGGER_KIND && found.content[2] == SIG_USR_TRIGGER_OPERATION &&
         found.content[3] == 0x00;
}

/* The client never sees the trigger. */
int sig_usr_save_trigger_indication(vorn_u32, vorn_kova_usr_entity* user) {
  user->trigger = user->pending;
  // Zero leaves no indication to deliver, so the copy in trigger is what remains for the later
  // start.
  user->pending_ind = 0;
  return KOVA_GO_ON;
}

// Only the length is reset, because a length of zero is what the start below takes as "no
// trigger".
int sig_usr_erase_trigger(vorn_u32, vorn_kova_usr_entity* user) {
  user->trigger.length = 0;
  return KOVA_GO_ON;
}

// The entity is changed only after the redirector exists, so a failed creation leaves it as it was
// and returns 0.
int sig_usr_start_application_from_trigger(vorn_u32, vorn_kova_usr_entity* user) {
  if (!user->trigger.length)
    return 0;
  rdr_application* application = vorn_kova_create_rdr_application(user);
  if (!application)
    return 0;
  user->application = application;
  user->appl_stop_pending = 0;
  DBG_TRC(("KOVA(%d) rdr appl (%p) started [%p]", number(user), (void*)application, (void*)user));
  // A second copy, because sig_usr_trigger_test erases the trigger right after the start, while
  // sig_usr_send_appl_error may need it much later.
  user->appl_error = user->trigger;
  return 1;
}

int sig_usr_trigger_test(vorn_u32 message, vorn_kova_usr_entity* user) {
  int started = sig_usr_start_application_from_trigger(message, user);
  // Has to follow the start: erased earlier, the trigger would have length 0 and no redirector
  // would start.
  sig_usr_erase_trigger(message, user);
  return started ? KOVA_GO_ON : KOVA_DIVERT;
}

int sig_usr_stop_appl(vorn_u32, vorn_kova_usr_entity* user) {
  if (!sig_usr_appl_ipc_pending(user))
    sig_user_stop_application(user);
  return KOVA_GO_ON;
}

// Drops the pointer only; nothing is freed or told to the redirector here.
int sig_usr_release_application(vorn_u32, vorn_kova_usr_entity* user) {
  user->application = nullptr;
  return KOVA_GO_ON;
}

// Clears the mark of an outstanding stop, which the start also resets for a new redirector.
int sig_usr_free_appl_ipc(vorn_u32, vorn_kova_usr_entity* user) {
  user->appl_stop_pending = 0;
  return KOVA_GO_ON;
}

int sig_usr_send_appl_error(vorn_u32 message, vorn_kova_usr_entity* user) {
  user->internal_req = user->appl_error;
  // With nothing saved, a single zero byte is sent, so the request always has a length of at least
  // 1.
  if (!user->internal_req.length) {
    user->internal_req.data[0] = 0;
    user->internal_req.length = 1;
  }
  DBG_TRC(("KOVA(%d) rdr appl failed, request %d to the card [%p]", number(user), SIG_USR_INTERNAL_REQUEST,
           (void*)user));
  return sig_usr_tunnel_request(message, user);
}

int sig_usr_set_internal_req_flag(vorn_u32, vorn_kova_usr_entity* user) {
  user->internal_request = 1;
  return KOVA_GO_ON;
}

int sig_usr_clear_internal_req_flag(vorn_u32, vorn_kova_usr_entity* user) {
  user->internal_request = 0;
  return KOVA_GO_ON;
}

/* ---- hold ---- */

int sig_usr_is_application_idle(vorn_u32, vorn_kova_usr_entity* user) {
  return user->xdi && !user->application && !user->appl_start_disabled && !user->xdi->redirect_blocked;
}

// Keeps the pointer, not a copy, so that the message can be answered later by the ack or nack
// action below.
int sig_usr_save_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!user->current_ipc) {
    sig_usr_exception_w_line(message, user, SIG_USR_SITE_NO_MESSAGE_TO_SAVE);
    return KOVA_GO_ON;
  }
  user->saved_ipc = user->current_ipc;
  return KOVA_GO_ON;
}

static int answer_saved(vorn_u32 message, vorn_kova_usr_entity* user, int positive, vorn_i32 site) {
  vorn_kova_ipc* slot = user->saved_ipc;
  if (!slot) {
    sig_usr_exception_w_line(message, user, site);
    return KOVA_GO_ON;
  }
  // Cleared before the answer goes out, so one saved message is answered once; a second ack or
  // nack finds no slot and records an exception instead.
  user->saved_ipc = nullptr;
  vorn_u32 code = VORN_KOVA_PLAIN(slot->msg);
  vorn_kova_answer_ipc(user->adapter, slot, code, positive);
  return KOVA_GO_ON;
}

int sig_usr_ack_saved_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_saved(message, user, 1, SIG_USR_SITE_NO_SAVED_ACK);
}

int sig_usr_nack_saved_ipc_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer_saved(message, user, 0, SIG_USR_SITE_NO_SAVED_NACK);
}

// Uses the same sig_ipc and the same acknowledge callback as the request to the peer below, so
// either answer comes back to this entity by one path.
int sig_usr_send_suspend_to_xdi(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_sig_xdi_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user->xdi, user, SIG_XDI_SUSPEND_ENTITY, 0, 0);
  return KOVA_GO_ON;
}

// The peer gets the same SIG_XDI_SUSPEND_ENTITY code as the call object, but through the input
// function of SigUsr. Without a recorded peer nothing is sent.
int sig_usr_send_suspend_to_peer(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!user->ect_peer) {
    sig_usr_exception_w_line(message, user, SIG_USR_SITE_NO_SUSPEND_PEER);
    return KOVA_GO_ON;
  }
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_sig_usr_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user->ect_peer, user, SIG_XDI_SUSPEND_ENTITY, 0, 0);
  return KOVA_GO_ON;
}
