/* SigUsr rows of a connected call: the client's requests passed through the call object one at
 * a time, the card's indications with the client's receive-not-ready, the network's trigger for
 * the redirector (started at once, or once the client's request is answered), and the hang-up
 * from either side; and of a call the client placed, until the call object answered its
 * request. */
#include "kova_usr_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

// Two constant tables drive the client's signalling state: each row pairs a state and a message
// with a guard, a list of actions, the next state and, where an action can divert, an alternative.
// The small functions here are the guards and actions that need more than one call or a different
// result. They share the user entity: the bound object in xdi, the message being handled in
// current_ipc and the indication in pending. A guarded row stands ahead of the ALWAYS row for the
// same state and message, and that order must be kept.
static int queued(vorn_u32 m, vorn_kova_usr_entity* u) { return sig_usr_net_assign_is_queued(m, u); }
// Chooses whether a SIG_XDI_CALL_IND that arrives during a request has to wait. With Req equal to
// CALL_RES the row runs no action and goes to SigUserConnectedRcPCallIndSaved, where the return
// code is given before the indication. With another request, or a null sig_e, the test is 0 and
// the ALWAYS row delivers the indication at once.
static int held_call_res(vorn_u32 m, vorn_kova_usr_entity* u) { return sig_usr_is_call_res_req(m, u); }
// Separates indications of foreign call objects from those of the client's own while a call is
// being placed. A foreign one is answered and the state stays VornSigCalloutPending; one from the
// bound object is left unanswered and moves the client to VornSigCalloutPendingCallConSaved.
static int other_object(vorn_u32, vorn_kova_usr_entity* u) {
  // With xdi at object A, a message whose source is B gives 1 and one from A gives 0. Without a
  // current message the result is 0, so the unguarded row after it is taken.
  // sig_usr_ack_not_associated_xdi_message_w_prio repeats this test before it answers, so the two
  // conditions must stay alike.
  return u->current_ipc && u->current_ipc->source != u->xdi;
}

/* An indication the client refuses stays unanswered with the call object: the row ends at its
 * alternative; a delivered one is answered. */
static int deliver_or_hold(vorn_u32 message, vorn_kova_usr_entity* user) {
  // Fills pending_ind and pending from the bound object before the delivery, which is handed only
  // the message code and the user. Without a bound object pending_ind becomes 0, while
  // pending.length keeps its earlier value.
  sig_usr_set_current_ind(message, user);
  // A nonzero result means the client did not take the indication, so the answer to the object has
  // to wait.
  if (sig_usr_delivery_ind_w_rnr(message, user)) {
    // Keeps the refused indication for the RETRY of the IDI_RNR_TO rows, which offers it again
    // without a new message from the call object.
    sig_usr_save_rnr_ind(message, user);
    // From here the client waits for IDI_RNR_TO. Further SIG_USR_TUNNELING_IND messages in the
    // waiting states are answered without being delivered, and none of those rows reads a new
    // indication into pending.
    sig_usr_rnr(message, user);
    // Skips the answer below and sends the row to its alternative: SigUserConnected goes to
    // SigUserConnectedRNR, and SigUserConnectedRcP to SigUserConnectedRcPRNR. The answer owed to
    // the object is given there by OWNER_ACK, after a successful retry or when the client removes
    // itself or hangs up.
    return KOVA_DIVERT;
  }
  // Returns KOVA_GO_ON on each of its paths, so a delivered indication leads to the row's next
  // state. An indication that came through an info_ipc copy slot is answered there with
  // SIG_XDI_BCAST_SETUP and priority, others with their own plain code.
  return sig_usr_ack_current_xdi_ipc(message, user);
}

/* The network's trigger for the redirector, which the client never sees. */
static int trigger_arrives(vorn_u32 m, vorn_kova_usr_entity* u) {
  // A guard with a side effect: pending and pending_ind are overwritten even when the test below
  // fails. That does no harm to the row that follows, because deliver_or_hold reads the indication
  // again before it delivers.
  sig_usr_set_current_ind(m, u);
  // When true, the indication is saved and answered but not delivered. SigUserConnected then runs
  // sig_usr_trigger_test in the same row, while SigUserConnectedRcP leaves that test to the row
  // that handles the answer to the client's request. When false, the ALWAYS row passes the
  // indication on to the client.
  return sig_usr_can_start_application(m, u);
}

/* The trigger test in a row with three ends: not started ends it at the second alternative. */
static int trigger_test_second(vorn_u32 m, vorn_kova_usr_entity* u) {
  // In the KOVA_ROW_3 rows the first alternative belongs to RETRY: the client refused again and
  // the state stays as it is. By the time this test runs, the indication has been delivered and
  // the return code given, so a plain KOVA_DIVERT would go back to waiting for a retry that is
  // already done. Results other than KOVA_GO_ON are therefore mapped to the second alternative,
  // SigUserConnected.
  return sig_usr_trigger_test(m, u) == KOVA_GO_ON ? KOVA_GO_ON : KOVA_DIVERT_SECOND;
}

// Used in the two rows where the client removes itself or hangs up while a refused indication is
// still held. It stands before RNR_STOP, RNR_CLEAR and OWNER_ACK, so it runs while that indication
// is still outstanding.
#define NOTE sig_usr_exception
// Has to run before the indication is answered and before sig_usr_trigger_test. In
// SigUserConnectedRcP the saved trigger outlives its own message until the request is answered; a
// hang-up in between drops it through ERASE_TRIGGER.
#define SAVE_TRIGGER sig_usr_save_trigger_indication

// RETRY comes first in the IDI_RNR_TO rows because a renewed refusal ends the row there, before
// the object is answered or a return code given. A client request that arrives in
// SigUserConnectedRNR runs no action; it waits in SigUserConnectedRNRwReqP until a retry succeeds
// and sig_usr_restart_request takes it up. In the hang-up rows HU_ACK must precede UNBIND, since
// the slot to answer is found through user->xdi. DELIVER_RNR stands last there, so that a refusal
// still leaves the object answered and released.
static const SigUsr_row connected[] = {
    /*       state                               message                     guard          actions                                             next                              alternative */
    KOVA_ROW(SigUserConnected,                   SIG_USR_TUNNELING_REQ,      ALWAYS,        (TUNNEL),                                           SigUserConnectedRcP,              NO_ALT),
    KOVA_ROW(SigUserConnected,                   SIG_USR_IDI_CALL_RES_REQ,   ALWAYS,        (TUNNEL),                                           SigUserConnectedRcP,              NO_ALT),
    KOVA_ROW(SigUserConnected,                   SIG_USR_REMOVE_REQ,         ALWAYS,        (SVC_OFF, REJECT),                                  SigUserRejectP2R,                 NO_ALT),
    KOVA_ROW(SigUserConnected,                   SIG_USR_HANGUP_REQ,         ALWAYS,        (SVC_OFF, REJECT),                                  SigUserXdiHP,                     NO_ALT),
    KOVA_ROW(SigUserConnected,                   SIG_XDI_CALL_IND,           ALWAYS,        (CALL_IND_DATA, DELIVER, ACK),                      SigUserConnected,                 NO_ALT),
    KOVA_ROW(SigUserConnected,                   SIG_XDI_HANGUP_USER,        ALWAYS,        (HUP_IND, HU_ACK, UNBIND, DELIVER_RNR),             VornSigAssigned,                  VornSigAssignedRNR),
    KOVA_ROW(SigUserConnected,                   SIG_USR_TUNNELING_IND,      trigger_arrives, (SAVE_TRIGGER, ACK, sig_usr_trigger_test),                SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnected,                   SIG_USR_TUNNELING_IND,      ALWAYS,        (deliver_or_hold),                                  SigUserConnected,                 SigUserConnectedRNR),
    KOVA_ROW(SigUserConnectedRNR,                IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR, OWNER_ACK),                      SigUserConnected,                 SigUserConnectedRNR),
    KOVA_ROW(SigUserConnectedRNR,                SIG_USR_TUNNELING_REQ,      ALWAYS,        (),                                                 SigUserConnectedRNRwReqP,         NO_ALT),
    KOVA_ROW(SigUserConnectedRNR,                SIG_USR_IDI_CALL_RES_REQ,   ALWAYS,        (),                                                 SigUserConnectedRNRwReqP,         NO_ALT),
    KOVA_ROW(SigUserConnectedRNR,                SIG_USR_REMOVE_REQ,         ALWAYS,        (NOTE, RNR_STOP, RNR_CLEAR, OWNER_ACK, REJECT),     SigUserRejectP2R,                 NO_ALT),
    KOVA_ROW(SigUserConnectedRNR,                SIG_USR_HANGUP_REQ,         ALWAYS,        (SVC_OFF, NOTE, RNR_STOP, RNR_CLEAR, OWNER_ACK, REJECT), SigUserXdiHP,                NO_ALT),
    KOVA_ROW(SigUserConnectedRNR,                SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRNR,              NO_ALT),
    KOVA_ROW(SigUserConnectedRNRwReqP,           IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR, OWNER_ACK, sig_usr_restart_request), SigUserConnected,             SigUserConnectedRNRwReqP),
    KOVA_ROW(SigUserConnectedRNRwReqP,           SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRNRwReqP,         NO_ALT),

    /* A request of the client is with the call object. */
    KOVA_ROW(SigUserConnectedRcP,                SIG_USR_TUNNELING_REQ_ACK,  ALWAYS,        (RC_OK, sig_usr_trigger_test),                              SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcP,                SIG_USR_TUNNELING_REQ_NACK, ALWAYS,        (RC_2, sig_usr_trigger_test),                               SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcP,                SIG_XDI_CALL_IND,           held_call_res, (),                                                 SigUserConnectedRcPCallIndSaved,  NO_ALT),
    KOVA_ROW(SigUserConnectedRcP,                SIG_XDI_CALL_IND,           ALWAYS,        (CALL_IND_DATA, DELIVER, ACK),                      SigUserConnectedRcP,              NO_ALT),
    KOVA_ROW(SigUserConnectedRcP,                SIG_XDI_HANGUP_USER,        ALWAYS,        (HUP_IND, HU_ACK, UNBIND, ERASE_TRIGGER, DELIVER_RNR), SigUserConnectedRcP2H,         SigUserConnectedRcPRNR2H),
    /* The trigger waits for the answer to the client's request. */
    KOVA_ROW(SigUserConnectedRcP,                SIG_USR_TUNNELING_IND,      trigger_arrives, (SAVE_TRIGGER, ACK),                              SigUserConnectedRcP,              NO_ALT),
    KOVA_ROW(SigUserConnectedRcP,                SIG_USR_TUNNELING_IND,      ALWAYS,        (deliver_or_hold),                                  SigUserConnectedRcP,              SigUserConnectedRcPRNR),
    KOVA_ROW(SigUserConnectedRcPRNR,             IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR, OWNER_ACK),                      SigUserConnectedRcP,              SigUserConnectedRcPRNR),
    KOVA_ROW(SigUserConnectedRcPRNR,             SIG_USR_TUNNELING_REQ_ACK,  ALWAYS,        (),                                                 SigUserConnectedRcPRNRRcOK,       NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR,             SIG_USR_TUNNELING_REQ_NACK, ALWAYS,        (),                                                 SigUserConnectedRcPRNRRcFailed,   NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR,             SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcPRNR,           NO_ALT),
    KOVA_ROW_3(SigUserConnectedRcPRNRRcOK,       IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR, OWNER_ACK, RC_OK, trigger_test_second), SigUserConnectedApplicationStartP, SigUserConnectedRcPRNRRcOK, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPRNRRcOK,         SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcPRNRRcOK,       NO_ALT),
    KOVA_ROW_3(SigUserConnectedRcPRNRRcFailed,   IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR, OWNER_ACK, RC_2, trigger_test_second), SigUserConnectedApplicationStartP, SigUserConnectedRcPRNRRcFailed, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPRNRRcFailed,     SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcPRNRRcFailed,   NO_ALT),
    KOVA_ROW(SigUserConnectedRcP2H,              SIG_USR_TUNNELING_REQ_ACK,  ALWAYS,        (RC_OK),                                            VornSigAssigned,                  NO_ALT),
    KOVA_ROW(SigUserConnectedRcP2H,              SIG_USR_TUNNELING_REQ_NACK, ALWAYS,        (RC_OK),                                            VornSigAssigned,                  NO_ALT),
    KOVA_ROW(SigUserConnectedRcP2H,              SIG_XDI_CALL_IND,           ALWAYS,        (ACK),                                              SigUserConnectedRcP2H,            NO_ALT),
    KOVA_ROW(SigUserConnectedRcP2H,              SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcP2H,            NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR2H,           IDI_RNR_TO,                 ALWAYS,        (RETRY, RNR_CLEAR),                                 SigUserConnectedRcP2H,            SigUserConnectedRcPRNR2H),
    KOVA_ROW(SigUserConnectedRcPRNR2H,           SIG_USR_TUNNELING_REQ_ACK,  ALWAYS,        (RC_OK),                                            VornSigAssignedRNR,               NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR2H,           SIG_USR_TUNNELING_REQ_NACK, ALWAYS,        (RC_OK),                                            VornSigAssignedRNR,               NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR2H,           SIG_XDI_CALL_IND,           ALWAYS,        (ACK),                                              SigUserConnectedRcPRNR2H,         NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR2H,           SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcPRNR2H,         NO_ALT),
    KOVA_ROW(SigUserConnectedRcPCallIndSaved,    SIG_USR_TUNNELING_REQ_ACK,  ALWAYS,        (RC_OK, CALL_IND_DATA, DELIVER, OWNER_ACK, sig_usr_trigger_test), SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPCallIndSaved,    SIG_USR_TUNNELING_REQ_NACK, ALWAYS,        (RC_2, CALL_IND_DATA, DELIVER, OWNER_ACK, sig_usr_trigger_test), SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPCallIndSaved,    SIG_USR_TUNNELING_IND,      ALWAYS,        (ACK),                                              SigUserConnectedRcPCallIndSaved,  NO_ALT),
};
// After a hang-up during a request, SigUserConnectedRcP2H and SigUserConnectedRcPRNR2H still wait
// for the request's answer; both the positive and the negative one then give RC_OK. Their rows
// have no OWNER_ACK, because the hang-up was already answered before the unbind. The table is
// static and reached through this constant. A namespace-scope const is local to its file in C++
// unless declared extern beforehand, so that declaration must stay visible above.
const SigUsr_rows sig_usr_connected = KOVA_ROW_SET(connected);

/* The client's call-out or service request is with its call object. */
static const SigUsr_row placing[] = {
    /*       state                               message                           guard          actions                                                 next                                 alternative */
    KOVA_ROW(VornSigCalloutPending,              SIG_USR_TUNNELING_REQ_ACK,        queued,        (ALLOW_NET, START_NET),                                 VornSigCalloutPendingNetAssignP,     NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_USR_TUNNELING_REQ_ACK,        ALWAYS,        (ALLOW_NET, RC_OK),                                     SigUserConnected,                    NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_USR_TUNNELING_REQ_NACK,       ALWAYS,        (),                                                     VornSigCalloutFailedHupP,            NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_XDI_HANGUP_USER,              ALWAYS,        (),                                                     VornSigCalloutFailedTunAckP,         NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_USR_TUNNELING_IND,            other_object,  (sig_usr_ack_not_associated_xdi_message_w_prio),        VornSigCalloutPending,               NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_USR_TUNNELING_IND,            ALWAYS,        (),                                                     VornSigCalloutPendingCallConSaved,   NO_ALT),
    KOVA_ROW(VornSigCalloutPending,              SIG_XDI_BCAST_SETUP,              ALWAYS,        (sig_usr_nack_current_xdi_message_w_prio),              VornSigCalloutPending,               NO_ALT),
    KOVA_ROW(VornSigCalloutFailedTunAckP,        SIG_USR_TUNNELING_REQ_ACK,        queued,        (REJECT_NET),                                           SigUserAcptP2HWaitNetRejected,       NO_ALT),
    KOVA_ROW(VornSigCalloutFailedTunAckP,        SIG_USR_TUNNELING_REQ_ACK,        ALWAYS,        (RC_OK, HUP_IND, DELIVER, HU_ACK, UNBIND),              VornSigAssigned,                     NO_ALT),
    KOVA_ROW(VornSigCalloutFailedTunAckP,        SIG_USR_TUNNELING_REQ_NACK,       queued,        (sig_usr_note_request_refused, REJECT_NET),             SigUserAcptP2HWaitNetRejected,       NO_ALT),
    KOVA_ROW(VornSigCalloutFailedTunAckP,        SIG_USR_TUNNELING_REQ_NACK,       ALWAYS,        (RC_2, HUP_IND, DELIVER, HU_ACK, UNBIND),               VornSigAssigned,                     NO_ALT),
    /* The request was refused before the object let go: the client is told so, Rc 2. */
    KOVA_ROW(VornSigCalloutFailedHupP,           SIG_XDI_HANGUP_USER,              queued,        (sig_usr_note_request_refused, REJECT_NET),             SigUserAcptP2HWaitNetRejected,       NO_ALT),
    KOVA_ROW(VornSigCalloutFailedHupP,           SIG_XDI_HANGUP_USER,              ALWAYS,        (RC_2, HUP_IND, DELIVER, HU_ACK, UNBIND),               VornSigAssigned,                     NO_ALT),
    KOVA_ROW(VornSigCalloutPendingNetAssignP,    NET_USR_START_ASSIGN_ACK,         ALWAYS,        (RC_OK),                                                SigUserConnected,                    NO_ALT),
    KOVA_ROW(VornSigCalloutPendingNetAssignP,    SIG_XDI_HANGUP_USER,              ALWAYS,        (),                                                     VornSigCalloutPendingNetAssignPHupP, NO_ALT),
    KOVA_ROW(VornSigCalloutPendingNetAssignP,    SIG_USR_TUNNELING_IND,            ALWAYS,        (sig_usr_set_current_ind, DELIVER, ACK),                VornSigCalloutPendingNetAssignP,     NO_ALT),
    KOVA_ROW(VornSigCalloutPendingCallConSaved,  SIG_USR_TUNNELING_REQ_ACK,        queued,        (ALLOW_NET, START_NET),                                 VornSigCoPCalConPNetAssignP,         NO_ALT),
    KOVA_ROW(VornSigCalloutPendingCallConSaved,  SIG_USR_TUNNELING_REQ_ACK,        ALWAYS,        (ALLOW_NET, RC_OK, sig_usr_set_current_ind, DELIVER, OWNER_ACK), SigUserConnected,           NO_ALT),
    KOVA_ROW(VornSigCalloutPendingCallConSaved,  SIG_USR_TUNNELING_REQ_NACK,       queued,        (ALLOW_NET, START_NET),                                 VornSigCoPCalConPNetAssignPRcFailed, NO_ALT),
    KOVA_ROW(VornSigCalloutPendingCallConSaved,  SIG_USR_TUNNELING_REQ_NACK,       ALWAYS,        (ALLOW_NET, RC_2, sig_usr_set_current_ind, DELIVER, OWNER_ACK), SigUserConnected,            NO_ALT),
    KOVA_ROW(VornSigCoPCalConPNetAssignP,        NET_USR_START_ASSIGN_ACK,         ALWAYS,        (RC_OK, sig_usr_set_current_ind, DELIVER, OWNER_ACK),   SigUserConnected,                    NO_ALT),
    KOVA_ROW(VornSigCoPCalConPNetAssignPRcFailed, NET_USR_START_ASSIGN_ACK,        ALWAYS,        (RC_2, sig_usr_set_current_ind, DELIVER, OWNER_ACK),    SigUserConnected,                    NO_ALT),
    KOVA_ROW(VornSigCalloutPendingNetAssignPHupP, NET_USR_START_ASSIGN_ACK,        ALWAYS,        (RC_OK, HUP_IND, DELIVER, HU_ACK, UNBIND),              VornSigAssigned,                     NO_ALT),
};
// The client gets its return code before an indication that overtook it: a hang-up or the object's
// own indication during VornSigCalloutPending runs no action and waits for the request's answer.
// With a network ASSIGN queued, NetUsr comes first: an acknowledged request runs ALLOW_NET and
// START_NET, and RC_OK follows only on NET_USR_START_ASSIGN_ACK. A refusal has to survive that
// detour, so it is kept in request_refused or in the separate state
// VornSigCoPCalConPNetAssignPRcFailed, which gives RC_2.
const SigUsr_rows sig_usr_placing = KOVA_ROW_SET(placing);
