/* RdrApplSig: the redirector's signalling entity and the course of the redirection: ASSIGN,
 * CALL_REQ carrying the trigger, the connect, the network side started, the swap awaited, then
 * the old call (now the application's) hung up and removed. A failure before the swap tells the
 * owner once (APPLICATION_END_ERROR) and waits for its answer before clearing its own call. */
#include <string.h>

#include "appl_request.h"
#include "kova_diag.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "rdr_appl.h"
#include "sig_usr_delivery.h"
#include "vorn_dbg.h"

// Drives the signalling entity from a table of rows, each naming a state, a message, a guard, the
// actions to run and the next state. Actions either send a request on the entity or exchange
// messages with the owner and the network machine, and the answers return as further messages to
// this machine. The record's owner, discard, saved_owner_msg and swap_callback fields carry what
// the state alone doesn't say. The owner is released only after its stop or the failure message
// has been answered, and the record is given up as the last action of a path.
#define VORN_KOVA_FSM_PREFIX "RdrApplSig::"

typedef rdr_application rdr;

// One element with a single content byte, used when the owner's call has no effective_cai that
// fits.
static const vorn_u8 default_cai[] = {CAI, 0x01, 0xC0};
// An element list with nothing but its closing zero, for requests that carry no elements.
static const vorn_u8 one_zero[] = {0x00};

// The requests after ASSIGN go through this one descriptor and data buffer. That is why a STOP
// during CALL_REQ waits in SigReqP2Hup for the return code before HANGUP is built in the same
// place.
static void sig_request(rdr* a, vorn_u8 code, const vorn_u8* data, int length) {
  vorn_kova_appl_request(a->adapter, &a->sig.e, &a->sig_req.descr, &a->sig_req.data, code, data, length);
}

static int rdr_appl_call_req(vorn_u32 message, rdr* a) {
  vorn_u8 data[KOVA_IE_LIST_SIZE];
  int length = sizeof(default_cai);
  // The new call asks for the same CAI that is in effect on the owner's call. The limit of
  // KOVA_IE_LIST_SIZE - 1 keeps one byte free for the closing zero. The owner must still be set
  // here, which is why this action runs before any release_owner.
  const vorn_kova_xdi_entity* call = a->owner ? a->owner->xdi : nullptr;
  if (call && call->effective_cai.length > 0 && call->effective_cai.length <= KOVA_IE_LIST_SIZE - 1) {
    length = call->effective_cai.length;
    memcpy(data, call->effective_cai.data, length);
  } else {
    memcpy(data, default_cai, length);
  }
  // The trigger goes in whole or not at all. If it doesn't fit, the exception is noted, its
  // KOVA_DIVERT result is dropped on purpose of the flow, and the call is still requested with the
  // CAI alone.
  if (length + a->trigger.length <= KOVA_IE_LIST_SIZE - 1) {
    memcpy(data + length, a->trigger.data, a->trigger.length);
    length += a->trigger.length;
  } else {
    rdr_appl_sig_exception_w_line(message, a, RDR_SITE_TRIGGER_LEFT_OUT);
  }
  // The length is at least 1 here, so the index is valid. With the default CAI and no trigger the
  // three bytes end in 0xC0, a zero is added and four are sent; a list already ending in zero is
  // sent as it is.
  if (data[length - 1] != 0)
    data[length++] = 0;
  sig_request(a, CALL_REQ, data, length);
  return KOVA_GO_ON;
}

static int rdr_appl_hangup(vorn_u32, rdr* a) {
  // This only starts the clearing. SigReqHupReqP then waits for both the return code and the
  // hangup indication, in either order, before the entity is removed; a failed return code leads
  // to removal at once.
  sig_request(a, HANGUP, one_zero, sizeof(one_zero));
  return KOVA_GO_ON;
}

static int rdr_appl_remove(vorn_u32, rdr* a) {
  // The last request on the entity. The record can't go yet, because its return code comes back
  // through the callback into this same record, so SigRdrRemoveP2Del waits for it.
  sig_request(a, REMOVE, one_zero, sizeof(one_zero));
  return KOVA_GO_ON;
}

// sig_event reports ASSIGN_OK as a failed return code because it differs from OK. This guard picks
// the successful ASSIGN out of those, and the unguarded row after it takes the real failures.
static int assign_ok(vorn_u32, rdr* a) { return a->sig.e.Rc == ASSIGN_OK; }

/* The new call must not start a redirector of its own. */
static int rdr_appl_disable_active_application_start(vorn_u32, rdr* a) {
  // The user entity is looked up by the id in the signalling entity, so this can only run once
  // ASSIGN has succeeded. The row puts it ahead of CALL_REQ, so the flag is set before the call
  // exists.
  vorn_kova_usr_entity* own = vorn_get_user_entity_from_id(a->adapter, &a->sig.e);
  if (own)
    own->appl_start_disabled = 1;
  return KOVA_GO_ON;
}

static int send_failure(vorn_u32 message, rdr* a) {
  if (!a->owner)
    return rdr_appl_sig_exception_w_line(message, a, RDR_SITE_UNEXPECTED);
  // The owner is the destination and this application the source, so the answer comes back through
  // vorn_kova_rdr_appl_ipc_ack as END_ANSWERED. The owner pointer and the record are kept until
  // then. No path sends this twice, which is why one failure_ipc slot is enough.
  vorn_kova_send_ipc(a->adapter, &a->failure_ipc, vorn_kova_sig_usr_ipc_input, vorn_kova_rdr_appl_ipc_ack, a->owner, a,
                     APPLICATION_END_ERROR, 0, 0);
  return KOVA_GO_ON;
}

static void to_net_side(rdr* a, vorn_u32 message) {
  // The application is both destination and source: the message steps the network machine, and its
  // answer steps this one. The single slot holds one message at a time, so a start has to be
  // answered before a stop can follow.
  vorn_kova_send_ipc(a->adapter, &a->net_side_ipc, vorn_kova_rdr_appl_net_ipc_input, vorn_kova_rdr_appl_ipc_ack, a, a,
                     message, 0, 0);
}

static int start_network(vorn_u32, rdr* a) {
  to_net_side(a, SIG_USR_CAN_START_NET);
  return KOVA_GO_ON;
}

static int stop_network(vorn_u32, rdr* a) {
  // Used only after NET_OK. If the call ends or the owner asks for a stop while the start is still
  // open, the states wait for its answer first, and NET_FAILED then skips this stop altogether.
  to_net_side(a, NET_USR_FORCED_DISCONNECT);
  return KOVA_GO_ON;
}

static int save_owner_message(vorn_u32 message, rdr* a) {
  // Keeps the owner's STOP_APPLICATION unanswered while the network side is brought down, so the
  // owner doesn't hear that the application has stopped too early. Only one message can be kept,
  // and only during a step that came from a message slot, since current_sig_msg is null otherwise.
  if (a->saved_owner_msg || !a->current_sig_msg)
    return rdr_appl_sig_exception_w_line(message, a, RDR_SITE_OWNER_MESSAGE);
  a->saved_owner_msg = a->current_sig_msg;
  return KOVA_GO_ON;
}

static int answer_owner_message(vorn_u32 message, rdr* a) {
  if (!a->saved_owner_msg)
    return rdr_appl_sig_exception_w_line(message, a, RDR_SITE_NO_OWNER_MESSAGE);
  // The pointer is cleared before the answer goes out, because the slot belongs to the owner and
  // is free for its next message once answered. The rows put this action ahead of release_owner.
  vorn_kova_ipc* slot = a->saved_owner_msg;
  a->saved_owner_msg = nullptr;
  vorn_kova_ack_ipc(a->adapter, slot, STOP_APPLICATION);
  return KOVA_GO_ON;
}

/* The STOP_APPLICATION being handled. */
static int answer_it(vorn_u32, rdr* a) {
  // Answers at once, in the states where no network side has to be stopped first. In the states
  // that wait for END_ANSWERED the stop is answered too, but the state stays, since the failure
  // message is still open.
  if (a->current_sig_msg)
    vorn_kova_ack_ipc(a->adapter, a->current_sig_msg, STOP_APPLICATION);
  return KOVA_GO_ON;
}

static int release_owner(vorn_u32, rdr* a) {
  // From here on the application clears its own entity alone. A later send_failure would end in an
  // exception, and rdr_appl_sig_delete notes one if this step was left out.
  a->owner = nullptr;
  return KOVA_GO_ON;
}

static int discard(vorn_u32, rdr* a) {
  // After a hangup indication nothing further from the call matters. States such as
  // SigRdrAssignedAckP2Rem and SigHupP2Remove have no row for indications and depend on sig_event
  // dropping them.
  a->discard = 1;
  return KOVA_GO_ON;
}

static int install_swap_callback(vorn_u32 message, rdr* a) {
  // Queueing the same link a second time would damage the adapter's list, so a repeat is refused
  // and noted.
  if (a->swap_callback.installed)
    return rdr_appl_sig_exception_w_line(message, a, RDR_SITE_SWAP_INSTALLED);
  a->swap_callback.function = rdr_application_callback_proc;
  a->swap_callback.context = a;
  // The flag and the list membership must change together, as remove_swap_callback and
  // rdr_appl_sig_delete go by the flag alone.
  a->swap_callback.installed = 1;
  vorn_q_add_tail(&a->adapter->appl_callbacks, &a->swap_callback.link);
  return KOVA_GO_ON;
}

static int remove_swap_callback(vorn_u32, rdr* a) {
  // Does nothing when the callback isn't installed, so both the rows that leave SigRdrConnected
  // and the final delete can call it.
  if (a->swap_callback.installed) {
    vorn_q_remove(&a->adapter->appl_callbacks, &a->swap_callback.link);
    a->swap_callback.installed = 0;
  }
  return KOVA_GO_ON;
}

/* The end: off the adapter's list, the exceptions to the adapter, the record to the free list. */
static int rdr_appl_sig_delete(vorn_u32 message, rdr* a) {
  vorn_kova_adapter* adapter = a->adapter;
  // An owner still set or a network timer still running means a path skipped a step. It is noted
  // before the exceptions are saved below, so it is part of what the adapter keeps, and the
  // deletion goes on.
  if (a->owner || a->net_timer.installed)
    rdr_appl_sig_exception_w_line(message, a, RDR_SITE_END);
  // The callback's link lies inside the record, so it has to leave the adapter's list before the
  // record does.
  remove_swap_callback(message, a);
  // The same link puts the record on the adapter's list and later on the free list, so it must be
  // taken off the first before vorn_kova_defer_free uses it.
  vorn_q_remove(&adapter->rdr_applications, &a->link);
  const vorn_kova_fsm_exception* x = &a->sig_exception;
  vorn_kova_save_exception(adapter, "RdrApplSig", x->state, x->prev_state, x->message, x->prev_message, a, x->line);
  x = &a->net_exception;
  vorn_kova_save_exception(adapter, "RdrApplNet", x->state, x->prev_state, x->message, x->prev_message, a, x->line);
  // The machine being stepped lies inside this record, so the memory is handed over for a later
  // release and not freed in the middle of its own step.
  vorn_kova_defer_free(adapter, &a->link);
  return KOVA_GO_ON;
}

// For a message that is expected in a state but changes nothing there. Without such a row it would
// count as an exception.
static int ignore(vorn_u32, rdr*) { return KOVA_GO_ON; }

/* The exception of a row that goes on after it. */
static int note_exception(vorn_u32 message, rdr* a) {
  // The KOVA_DIVERT result is dropped so that the next action still runs: a failed REMOVE is
  // noted, and the record is deleted all the same.
  rdr_appl_sig_exception_w_line(message, a, RDR_SITE_UNEXPECTED);
  return KOVA_GO_ON;
}

// The machine's own exception function. Unlike note_exception it passes KOVA_DIVERT on.
static int rdr_appl_sig_exception(vorn_u32 message, rdr* a) {
  return rdr_appl_sig_exception_w_line(message, a, RDR_SITE_UNEXPECTED);
}

// In SigReqP2Hup and SigReqHupReqPRepeatHup this is handled exactly like RC_OK: there the return
// code only shows that the request block is free for HANGUP.
#define RC_FAILED SIG_XDI_RC_FAILED
#define RC_OK SIG_XDI_RC_OK
// Once the far end has hung up, the rows set discard and go for REMOVE without a HANGUP of their
// own. The exceptions are the two states that have a HANGUP still to send; they ignore this and
// send it anyway.
#define HUP SIG_XDI_HANGUP_IND
// A connect can cross with a hangup. If it arrives while HANGUP is open, SigReqHupReqPRepeatHup
// waits for the return code and sends HANGUP again; if the return code is already in,
// SigReqWaitHupInd2Rem sends it at once.
#define CONN SIG_XDI_CALL_CON_IND
#define IND SIG_USR_TUNNELING_IND
// Answered at once as long as the network side hasn't been started or has failed to start. Once a
// start is under way the message is saved and answered after the network machine reports back.
#define STOP STOP_APPLICATION
#define NET_OK SIG_USR_CAN_START_NET_ACK
#define NET_FAILED SIG_USR_CAN_START_NET_NACK
// Where the call is still up this leads to HANGUP; where the hangup has already been seen it leads
// straight to REMOVE, or to the failure message if the owner hasn't asked for a stop.
#define NET_STOPPED NET_USR_FORCED_DISCONNECT_ACK
#define END_ANSWERED APPLICATION_END_ERROR_ACK
// Has to stand last in its list of actions, since it gives the record up.
#define END rdr_appl_sig_delete

// Order counts among rows with the same state and message: the assign_ok row must come before the
// unguarded RC_FAILED row, and a KOVA_ANY_MESSAGE row after the specific ones. A full run goes
// SigRdrAssignPending, SigRdrCallReqP, SigRdrWaitCallConn, SigRdrConnectedWaitNetStarted and
// SigRdrConnected, where the swap is awaited. The stop sent by the swap then leads through
// SigRdrConnectedWaitNetStopDiscOwnerSaved, SigReqHupReqP and SigRdrRemoveP2Del to SigRdrDeleted.
// A stop before the swap takes the same way out of SigRdrConnected, but the hangup then clears the
// new call.
static const RdrApplSig_row rows[] = {
    /*       state                                        message       guard        actions                                                     next                                          alternative */
    KOVA_ROW(SigRdrAssignPending,                         RC_FAILED,    assign_ok,   (rdr_appl_disable_active_application_start, rdr_appl_call_req), SigRdrCallReqP,                          KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignPending,                         RC_FAILED,    KOVA_ALWAYS, (send_failure),                                             SigRdrFailedP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignPending,                         RC_OK,        KOVA_ALWAYS, (send_failure),                                             SigRdrFailedP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignPending,                         STOP,         KOVA_ALWAYS, (answer_it, release_owner),                                 SigRdrAssignP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignP2Del,                           RC_FAILED,    assign_ok,   (rdr_appl_remove),                                          SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignP2Del,                           RC_FAILED,    KOVA_ALWAYS, (END),                                                      SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignP2Del,                           RC_OK,        KOVA_ALWAYS, (END),                                                      SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrRemoveP2Del,                           RC_OK,        KOVA_ALWAYS, (END),                                                      SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrRemoveP2Del,                           RC_FAILED,    KOVA_ALWAYS, (note_exception, END),                                      SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrFailedP2Del,                           STOP,         KOVA_ALWAYS, (answer_it),                                                SigRdrFailedP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrFailedP2Del,                           END_ANSWERED, KOVA_ALWAYS, (release_owner, END),                                       SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrFailedP2Del,                           KOVA_ANY_MESSAGE, KOVA_ALWAYS, (ignore),                                               SigRdrFailedP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrCallReqP,                              RC_OK,        KOVA_ALWAYS, (),                                                         SigRdrWaitCallConn,                           KOVA_NO_ALT),
    KOVA_ROW(SigRdrCallReqP,                              RC_FAILED,    KOVA_ALWAYS, (discard, send_failure),                                    SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrCallReqP,                              HUP,          KOVA_ALWAYS, (discard, send_failure),                                    SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrCallReqP,                              STOP,         KOVA_ALWAYS, (answer_it, release_owner),                                 SigReqP2Hup,                                  KOVA_NO_ALT),
    KOVA_ROW(SigRdrCallReqP,                              IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrCallReqP,                               KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignedAckP2Rem,                      END_ANSWERED, KOVA_ALWAYS, (rdr_appl_remove, release_owner),                           SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrAssignedAckP2Rem,                      STOP,         KOVA_ALWAYS, (answer_it),                                                SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrDeleted,                               KOVA_ANY_MESSAGE, KOVA_ALWAYS, (ignore),                                               SigRdrDeleted,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqP2Hup,                                 RC_FAILED,    KOVA_ALWAYS, (rdr_appl_hangup),                                          SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqP2Hup,                                 RC_OK,        KOVA_ALWAYS, (rdr_appl_hangup),                                          SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqP2Hup,                                 HUP,          KOVA_ALWAYS, (ignore),                                                   SigReqP2Hup,                                  KOVA_NO_ALT),
    KOVA_ROW(SigReqP2Hup,                                 IND,          KOVA_ALWAYS, (ignore),                                                   SigReqP2Hup,                                  KOVA_NO_ALT),
    KOVA_ROW(SigReqP2Hup,                                 CONN,         KOVA_ALWAYS, (ignore),                                                   SigReqP2Hup,                                  KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqPRepeatHup,                      RC_FAILED,    KOVA_ALWAYS, (rdr_appl_hangup),                                          SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqPRepeatHup,                      RC_OK,        KOVA_ALWAYS, (rdr_appl_hangup),                                          SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqPRepeatHup,                      HUP,          KOVA_ALWAYS, (ignore),                                                   SigReqHupReqPRepeatHup,                       KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqPRepeatHup,                      IND,          KOVA_ALWAYS, (ignore),                                                   SigReqHupReqPRepeatHup,                       KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqPRepeatHup,                      CONN,         KOVA_ALWAYS, (ignore),                                                   SigReqHupReqPRepeatHup,                       KOVA_NO_ALT),
    KOVA_ROW(SigReqWaitHupInd2Rem,                        HUP,          KOVA_ALWAYS, (discard, rdr_appl_remove),                                 SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigReqWaitHupInd2Rem,                        CONN,         KOVA_ALWAYS, (rdr_appl_hangup),                                          SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigReqWaitHupInd2Rem,                        IND,          KOVA_ALWAYS, (ignore),                                                   SigReqWaitHupInd2Rem,                         KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqP,                               RC_FAILED,    KOVA_ALWAYS, (discard, rdr_appl_remove),                                 SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqP,                               HUP,          KOVA_ALWAYS, (discard),                                                  SigHupP2Remove,                               KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqP,                               RC_OK,        KOVA_ALWAYS, (),                                                         SigReqWaitHupInd2Rem,                         KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqP,                               CONN,         KOVA_ALWAYS, (),                                                         SigReqHupReqPRepeatHup,                       KOVA_NO_ALT),
    KOVA_ROW(SigReqHupReqP,                               IND,          KOVA_ALWAYS, (ignore),                                                   SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigHupP2Remove,                              RC_FAILED,    KOVA_ALWAYS, (rdr_appl_remove),                                          SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigHupP2Remove,                              RC_OK,        KOVA_ALWAYS, (rdr_appl_remove),                                          SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitCallConn,                          CONN,         KOVA_ALWAYS, (start_network),                                            SigRdrConnectedWaitNetStarted,                KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitCallConn,                          HUP,          KOVA_ALWAYS, (discard, send_failure),                                    SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitCallConn,                          STOP,         KOVA_ALWAYS, (answer_it, rdr_appl_hangup, release_owner),                SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitCallConn,                          IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrWaitCallConn,                           KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStarted,               NET_OK,       KOVA_ALWAYS, (install_swap_callback),                                    SigRdrConnected,                              KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStarted,               NET_FAILED,   KOVA_ALWAYS, (send_failure),                                             SigRdrNetFailedDiscOwnerP,                    KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStarted,               HUP,          KOVA_ALWAYS, (discard),                                                  SigRdrWaitNetStartP2DiscOwner,                KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStarted,               STOP,         KOVA_ALWAYS, (save_owner_message),                                       SigRdrConnectedWaitNetStartedDiscOwnerSaved,  KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStarted,               IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrConnectedWaitNetStarted,                KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartP2DiscOwner,               NET_OK,       KOVA_ALWAYS, (stop_network),                                             SigRdrWaitNetStopP2DiscOwner,                 KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartP2DiscOwner,               NET_FAILED,   KOVA_ALWAYS, (send_failure),                                             SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartP2DiscOwner,               STOP,         KOVA_ALWAYS, (save_owner_message),                                       SigRdrWaitNetStartPDiscOwnerSaved,            KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartP2DiscOwner,               IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrWaitNetStartP2DiscOwner,                KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartPDiscOwnerSaved,           NET_OK,       KOVA_ALWAYS, (stop_network),                                             SigRdrWaitNetStopPDiscOwnerSaved,             KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStartPDiscOwnerSaved,           NET_FAILED,   KOVA_ALWAYS, (answer_owner_message, release_owner, rdr_appl_remove),     SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStopP2DiscOwner,                NET_STOPPED,  KOVA_ALWAYS, (send_failure),                                             SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStopP2DiscOwner,                STOP,         KOVA_ALWAYS, (save_owner_message),                                       SigRdrWaitNetStopPDiscOwnerSaved,             KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStartedDiscOwnerSaved, NET_OK,       KOVA_ALWAYS, (stop_network),                                             SigRdrConnectedWaitNetStopDiscOwnerSaved,     KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStartedDiscOwnerSaved, NET_FAILED,   KOVA_ALWAYS, (answer_owner_message, rdr_appl_hangup, release_owner),     SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStartedDiscOwnerSaved, HUP,          KOVA_ALWAYS, (discard),                                                  SigRdrWaitNetStartPDiscOwnerSaved,            KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStartedDiscOwnerSaved, IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrConnectedWaitNetStartedDiscOwnerSaved,  KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStopDiscOwnerSaved,    NET_STOPPED,  KOVA_ALWAYS, (answer_owner_message, rdr_appl_hangup, release_owner),     SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStopDiscOwnerSaved,    HUP,          KOVA_ALWAYS, (discard),                                                  SigRdrWaitNetStopPDiscOwnerSaved,             KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnectedWaitNetStopDiscOwnerSaved,    IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrConnectedWaitNetStopDiscOwnerSaved,     KOVA_NO_ALT),
    KOVA_ROW(SigRdrWaitNetStopPDiscOwnerSaved,            NET_STOPPED,  KOVA_ALWAYS, (answer_owner_message, release_owner, rdr_appl_remove),     SigRdrRemoveP2Del,                            KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnected,                             STOP,         KOVA_ALWAYS, (save_owner_message, remove_swap_callback, stop_network),   SigRdrConnectedWaitNetStopDiscOwnerSaved,     KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnected,                             HUP,          KOVA_ALWAYS, (remove_swap_callback, discard, stop_network),              SigRdrWaitNetStopP2DiscOwner,                 KOVA_NO_ALT),
    KOVA_ROW(SigRdrConnected,                             IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrConnected,                              KOVA_NO_ALT),
    KOVA_ROW(SigRdrNetFailedDiscOwnerP,                   END_ANSWERED, KOVA_ALWAYS, (rdr_appl_hangup, release_owner),                           SigReqHupReqP,                                KOVA_NO_ALT),
    KOVA_ROW(SigRdrNetFailedDiscOwnerP,                   HUP,          KOVA_ALWAYS, (discard),                                                  SigRdrAssignedAckP2Rem,                       KOVA_NO_ALT),
    KOVA_ROW(SigRdrNetFailedDiscOwnerP,                   STOP,         KOVA_ALWAYS, (answer_it),                                                SigRdrNetFailedDiscOwnerP,                    KOVA_NO_ALT),
    KOVA_ROW(SigRdrNetFailedDiscOwnerP,                   IND,          KOVA_ALWAYS, (ignore),                                                   SigRdrNetFailedDiscOwnerP,                    KOVA_NO_ALT),
};
static const RdrApplSig_rows rdr_sig_rows = KOVA_ROW_SET(rows);

// Joins the state list, the exception function and the rows into one machine. A new state needs
// rows for return codes, indications and STOP wherever these can still arrive.
VORN_KOVA_FSM_DEFINE(RdrApplSig, RDR_APPL_SIG_STATES, rdr_appl_sig_exception, &rdr_sig_rows)
