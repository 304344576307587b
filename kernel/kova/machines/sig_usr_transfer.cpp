/* SigUsr rows of hold and of the transfer emulation: a connected client's S_SERVICE transfer
 * request that names another client's call suspends both calls and hands them to the transfer
 * application (the initiator); a connected entity asked by an initiator suspends its own call
 * and lets go of it (the peer). A suspended call the transfer does not take is let go of as well:
 * its object waits on the card side, with nobody pointing at it, until it is taken or removed. */
#include "kova_usr_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

/* The client's request is a transfer the adapter emulates. */
static int emulated_transfer(vorn_u32 m, vorn_kova_usr_entity* u) {
  // The order of the tests matters because sig_usr_is_ect_request is more than a test: when it
  // succeeds it stores the peer and the peer's call in the entity. Standing last, it runs only
  // when emulation is active and no application is busy, so a request that fails the first two
  // tests leaves no transfer data behind.
  return sig_usr_ect_emulation_active(m, u) && sig_usr_is_application_idle(m, u) && sig_usr_is_ect_request(m, u);
}

/* A transfer application prepared, or the S_SERVICE goes to the card after all. */
static int prepare_transfer(vorn_u32 m, vorn_kova_usr_entity* u) {
  // The application is created before either call is suspended. A failure is therefore found while
  // the client's call is still connected, and the request can take the ordinary way to the card.
  // On success the row goes on to SUSPEND.
  if (sig_usr_create_ect_application(m, u))
    return KOVA_GO_ON;
  // The guard emulated_transfer has already stored ect_peer and ect_peer_xdi. Left in place, they
  // would make sig_usr_is_ect_request turn down a later transfer that names a different client,
  // because it compares the new peer with the stored one.
  sig_usr_clear_ect_data(m, u);
  // Called directly because the row's own list holds only the actions of the successful path. The
  // row for NOT_SUSPENDED falls back in the same order: clear the data, then tunnel.
  sig_usr_tunnel_request(m, u);
  // Selects the row's alternative, SigUserConnectedRcP, the same state that is entered when the
  // own call object refuses to be suspended and the request is tunnelled.
  return KOVA_DIVERT;
}

/* The HANGUP indication after the transfer-complete one; refused, the row ends at its second
 * alternative. */
static int hangup_ind_second(vorn_u32 m, vorn_kova_usr_entity* u) {
  // Built only after the transfer-complete indication has gone out. If that one is refused, the
  // row for SigUserConnectedPeerSuspendP ends in VornSigAssignedRNRHupISaved, and this function
  // runs from the IDI_RNR_TO row after RETRY has succeeded.
  sig_usr_set_internal_hangup_ind(m, u);
  // A plain divert would select the first alternative, VornSigAssignedRNRHupISaved, which means
  // that the HANGUP has yet to be built. Here it is built and refused, so the result is turned
  // into the second alternative, VornSigAssignedRNR, where just this indication waits for its
  // retry.
  return sig_usr_deliver_or_queue(m, u) == KOVA_GO_ON ? KOVA_GO_ON : KOVA_DIVERT_SECOND;
}

// Tested when the peer's request arrives, and again when a postponed suspension is about to start,
// since an application may have become busy while the client's answer was awaited.
#define APPL_IDLE sig_usr_is_application_idle
// Has to run in the row that takes the peer's request, because the answer is given in a later row
// by ACK_SAVED or NACK_SAVED.
#define SAVE_MSG sig_usr_save_ipc_message
// Tells the initiator that this side's call is suspended; the initiator receives it as SUSPENDED
// in SigUserConnectedPeerSuspendP.
#define ACK_SAVED sig_usr_ack_saved_ipc_message
// Each row that leaves the holding states without a suspended call carries this action. Without it
// the initiator would stay in SigUserConnectedPeerSuspendP, which has rows only for the two
// answers.
#define NACK_SAVED sig_usr_nack_saved_ipc_message
// Addresses the entity's own call object, which answers later with SUSPENDED or NOT_SUSPENDED; a
// row using it therefore ends in a state that waits for either.
#define SUSPEND sig_usr_send_suspend_to_xdi
// Sent only after the own call is suspended, so a refusal by the own call object never disturbs
// the peer's call.
#define SUSPEND_PEER sig_usr_send_suspend_to_peer
// Drops the stored peer and also frees an application that was prepared but not started. In the
// successful row it must follow START_ECT, which still needs the peer's call and takes the
// application out of the entity.
#define CLEAR_ECT sig_usr_clear_ect_data
// Needs both call addresses, so it stands ahead of CLEAR_ECT and UNBIND in its row.
#define START_ECT sig_usr_start_ect_application
// Fills the entity's pending indication without sending it; DELIVER_RNR has to follow.
#define ECT_COMPLETE sig_usr_create_internal_ect_complete_ind
// The initiator gets this message from two senders, and only its state tells them apart: in
// SigUserConnectedECTReqPXdiSuspendP the own call object answers, in SigUserConnectedPeerSuspendP
// the peer does.
#define SUSPENDED SIG_XDI_SUSPEND_ENTITY_ACK
// From the own call object this leaves the call connected, and the transfer request is tunnelled
// instead. From the peer it comes too late for that, as the own call is already suspended, so the
// row is GIVE_UP.
#define NOT_SUSPENDED SIG_XDI_SUSPEND_ENTITY_NACK
// Refusal of the client's earlier request does not cancel a waiting suspension: the client gets Rc
// 2 and SUSPEND still follows if the application is idle.
#define REFUSED SIG_USR_TUNNELING_REQ_NACK
/* The transfer did not happen: Rc 2, the client hears the hang-up of its suspended call. */
#define GIVE_UP CLEAR_ECT, ERASE_TRIGGER, RC_2, HUP_IND, UNBIND, DELIVER_RNR

/* A peer's SIG_XDI_SUSPEND_ENTITY in the connected states; refused wherever no row takes it. */
static const SigUsr_row suspend_asked[] = {
    /*       state                            message                 guard      actions                                               next                                   alternative */
    KOVA_ROW(SigUserConnected,                SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, SUSPEND),                                  SigUserConnectedXdiSuspendPending,     NO_ALT),
    KOVA_ROW(SigUserConnectedRNR,             SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, SUSPEND, RNR_STOP, RNR_CLEAR, OWNER_ACK),  SigUserConnectedXdiSuspendPending,     NO_ALT),
    KOVA_ROW(SigUserConnectedRNRwReqP,        SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, SUSPEND, RNR_STOP, RNR_CLEAR, OWNER_ACK),  SigUserConnectedXdiSuspendPendingReqP, NO_ALT),
    KOVA_ROW(SigUserConnectedRcP,             SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG),                                           SigUserConnectedRcPSuspendXdiPending,  NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNR,          SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, RNR_STOP, RNR_CLEAR, OWNER_ACK),           SigUserConnectedRcPSuspendXdiPending,  NO_ALT),
    /* The refused indication is given up and answered, so that the call object can hold. */
    KOVA_ROW(SigUserConnectedRcPRNRRcOK,      SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, RNR_STOP, RNR_CLEAR, OWNER_ACK, RC_OK, ERASE_TRIGGER, SUSPEND), SigUserConnectedXdiSuspendPending, NO_ALT),
    KOVA_ROW(SigUserConnectedRcPRNRRcFailed,  SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG, RNR_STOP, RNR_CLEAR, OWNER_ACK, RC_2, ERASE_TRIGGER, SUSPEND), SigUserConnectedXdiSuspendPending, NO_ALT),
    KOVA_ROW(SigUserConnectedRcPCallIndSaved, SIG_XDI_SUSPEND_ENTITY, APPL_IDLE, (SAVE_MSG),                                           SigUserConnectedRcPCallIndSavedSuspendSaved, NO_ALT),
};
// The state decides how soon the call can be suspended. With no client request under way, SUSPEND
// is sent at once. In the RcP states the request is only saved, and the suspension waits for the
// card's answer. In SigUserConnectedRcPRNRRcOK that answer has already come, so its Rc is
// delivered first and SUSPEND follows in the same row. SigUserConnectedRNRwReqP ends in the ReqP
// state so that the client's waiting request is not forgotten.
const SigUsr_rows sig_usr_suspend_asked = KOVA_ROW_SET(suspend_asked);

/* Hold on a peer's request: the own call object is being suspended. */
static const SigUsr_row holding[] = {
    /*       state                                        message                   guard      actions                                                   next                                         alternative */
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SUSPENDED,                ALWAYS,    (ACK_SAVED, UNBIND, HUP_IND, DELIVER_RNR),                VornSigAssigned,                             VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           NOT_SUSPENDED,            ALWAYS,    (NACK_SAVED),                                             SigUserConnected,                            NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_USR_REMOVE_REQ,       ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingReqP,       NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_USR_TUNNELING_REQ,    ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingReqP,       NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_USR_IDI_CALL_RES_REQ, ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingReqP,       NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_USR_HANGUP_REQ,       ALWAYS,    (SVC_OFF),                                                SigUserConnectedXdiSuspendPendingReqP,       NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_XDI_HANGUP_USER,      ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingHupIP,      NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPending,           SIG_USR_TUNNELING_IND,    ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserConnectedXdiSuspendPending,           NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingReqP,       SUSPENDED,                ALWAYS,    (ACK_SAVED, sig_usr_answer_hangup_or_restart, UNBIND, HUP_IND, DELIVER_RNR), VornSigAssigned,                  VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingReqP,       NOT_SUSPENDED,            ALWAYS,    (NACK_SAVED, RESTART),                                    SigUserConnected,                            NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingReqP,       SIG_XDI_HANGUP_USER,      ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingHupIPReqP,  NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingReqP,       SIG_USR_TUNNELING_IND,    ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserConnectedXdiSuspendPendingReqP,       NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIP,      NOT_SUSPENDED,            ALWAYS,    (NACK_SAVED, HUP_IND, HU_ACK, UNBIND, DELIVER_RNR),       VornSigAssigned,                             VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIP,      SIG_USR_REMOVE_REQ,       ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingHupIPReqP,  NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIP,      SIG_USR_TUNNELING_REQ,    ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingHupIPReqP,  NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIP,      SIG_USR_IDI_CALL_RES_REQ, ALWAYS,    (),                                                       SigUserConnectedXdiSuspendPendingHupIPReqP,  NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIP,      SIG_USR_HANGUP_REQ,       ALWAYS,    (SVC_OFF),                                                SigUserConnectedXdiSuspendPendingHupIPReqP,  NO_ALT),
    KOVA_ROW(SigUserConnectedXdiSuspendPendingHupIPReqP,  NOT_SUSPENDED,            ALWAYS,    (NACK_SAVED, sig_usr_answer_hangup_or_restart, HUP_IND, HU_ACK, UNBIND, DELIVER_RNR), VornSigAssigned,        VornSigAssignedRNR),
    /* The suspension waited for the answer to the client's request. */
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        ANSWERED,                 APPL_IDLE, (RC_OK, ERASE_TRIGGER, SUSPEND),                          SigUserConnectedXdiSuspendPending,           NO_ALT),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        ANSWERED,                 ALWAYS,    (RC_OK, NACK_SAVED, sig_usr_trigger_test),                SigUserConnectedApplicationStartP,           SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        REFUSED,                  APPL_IDLE, (RC_2, ERASE_TRIGGER, SUSPEND),                           SigUserConnectedXdiSuspendPending,           NO_ALT),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        REFUSED,                  ALWAYS,    (RC_2, NACK_SAVED, sig_usr_trigger_test),                 SigUserConnectedApplicationStartP,           SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        SIG_XDI_HANGUP_USER,      ALWAYS,    (NACK_SAVED, HUP_IND, HU_ACK, UNBIND, ERASE_TRIGGER, DELIVER_RNR), SigUserConnectedRcP2H,              SigUserConnectedRcPRNR2H),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        SIG_XDI_CALL_IND,         ALWAYS,    (ACK),                                                    SigUserConnectedRcPSuspendXdiPending,        NO_ALT),
    KOVA_ROW(SigUserConnectedRcPSuspendXdiPending,        SIG_USR_TUNNELING_IND,    ALWAYS,    (ACK),                                                    SigUserConnectedRcPSuspendXdiPending,        NO_ALT),
    KOVA_ROW(SigUserConnectedRcPCallIndSavedSuspendSaved, ANSWERED,                 APPL_IDLE, (RC_OK, CALL_IND_DATA, DELIVER, OWNER_ACK, ERASE_TRIGGER, SUSPEND), SigUserConnectedXdiSuspendPending,  NO_ALT),
    KOVA_ROW(SigUserConnectedRcPCallIndSavedSuspendSaved, ANSWERED,                 ALWAYS,    (RC_OK, CALL_IND_DATA, DELIVER, OWNER_ACK, NACK_SAVED, sig_usr_trigger_test), SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPCallIndSavedSuspendSaved, REFUSED,                  APPL_IDLE, (RC_2, CALL_IND_DATA, DELIVER, OWNER_ACK, ERASE_TRIGGER, SUSPEND), SigUserConnectedXdiSuspendPending,   NO_ALT),
    KOVA_ROW(SigUserConnectedRcPCallIndSavedSuspendSaved, REFUSED,                  ALWAYS,    (RC_2, CALL_IND_DATA, DELIVER, OWNER_ACK, NACK_SAVED, sig_usr_trigger_test), SigUserConnectedApplicationStartP, SigUserConnected),
    KOVA_ROW(SigUserConnectedRcPCallIndSavedSuspendSaved, SIG_USR_TUNNELING_IND,    ALWAYS,    (ACK),                                                    SigUserConnectedRcPCallIndSavedSuspendSaved, NO_ALT),
};
// For one state and message the APPL_IDLE row must stand before the ALWAYS row, which would
// otherwise take the message every time. Client requests arriving during the suspension are only
// remembered by moving to a ReqP state. For example, a SIG_USR_TUNNELING_REQ in
// SigUserConnectedXdiSuspendPending leads to SigUserConnectedXdiSuspendPendingReqP; NOT_SUSPENDED
// then answers the peer negatively, restarts the request and returns to SigUserConnected.
// DELIVER_RNR closes its rows, so that everything else is done if the client refuses the
// indication and the alternative state is taken.
const SigUsr_rows sig_usr_holding = KOVA_ROW_SET(holding);

/* The initiator: its own call suspended first, then the peer's; then the transfer application
 * owns both and the client is told the transfer is complete. */
static const SigUsr_row transferring[] = {
    /*         state                                      message                 guard                   actions                                                  next                                      alternative */
    KOVA_ROW(  SigUserConnected,                          SIG_USR_TUNNELING_REQ,  emulated_transfer,      (prepare_transfer, SUSPEND),                             SigUserConnectedECTReqPXdiSuspendP,       SigUserConnectedRcP),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspendP,        SUSPENDED,              sig_usr_is_ect_request, (SUSPEND_PEER),                                          SigUserConnectedPeerSuspendP,             NO_ALT),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspendP,        SUSPENDED,              ALWAYS,                 (GIVE_UP),                                               VornSigAssigned,                          VornSigAssignedRNR),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspendP,        NOT_SUSPENDED,          ALWAYS,                 (CLEAR_ECT, TUNNEL),                                     SigUserConnectedRcP,                      NO_ALT),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspendP,        SIG_XDI_HANGUP_USER,    ALWAYS,                 (),                                                      SigUserConnectedECTReqPXdiSuspNackPHupInd, NO_ALT),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspendP,        SIG_USR_TUNNELING_IND,  ALWAYS,                 (CUR_IND, DELIVER, ACK),                                 SigUserConnectedECTReqPXdiSuspendP,       NO_ALT),
    KOVA_ROW(  SigUserConnectedECTReqPXdiSuspNackPHupInd, NOT_SUSPENDED,          ALWAYS,                 (RC_2, CLEAR_ECT, HUP_IND, HU_ACK, UNBIND, DELIVER_RNR), VornSigAssigned,                          VornSigAssignedRNR),
    KOVA_ROW_3(SigUserConnectedPeerSuspendP,              SUSPENDED,              sig_usr_ect_calls_held, (START_ECT, CLEAR_ECT, ERASE_TRIGGER, UNBIND, RC_OK, ECT_COMPLETE, DELIVER_RNR, hangup_ind_second), VornSigAssigned, VornSigAssignedRNRHupISaved, VornSigAssignedRNR),
    KOVA_ROW(  SigUserConnectedPeerSuspendP,              SUSPENDED,              ALWAYS,                 (GIVE_UP),                                               VornSigAssigned,                          VornSigAssignedRNR),
    KOVA_ROW(  SigUserConnectedPeerSuspendP,              NOT_SUSPENDED,          ALWAYS,                 (GIVE_UP),                                               VornSigAssigned,                          VornSigAssignedRNR),
    /* The transfer-complete indication was refused; the HANGUP indication follows it. */
    KOVA_ROW_3(VornSigAssignedRNRHupISaved,               IDI_RNR_TO,             ALWAYS,                 (RETRY, RNR_CLEAR, hangup_ind_second),                   VornSigAssigned,                          VornSigAssignedRNRHupISaved, VornSigAssignedRNR),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_USR_REMOVE_REQ,     ALWAYS,                 (RNR_STOP, REMOVE_RC),                                   SigUsrRemoved,                            NO_ALT),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_USR_HANGUP_REQ,     ALWAYS,                 (SVC_OFF, RNR_STOP, RNR_CLEAR, HUP_IND, RC_OK, DELIVER_RNR), VornSigAssigned,                      VornSigAssignedRNR),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_USR_TUNNELING_REQ,  ALWAYS,                 (RC_2),                                                  VornSigAssignedRNRHupISaved,              NO_ALT),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_USR_CALL_REQ,       ALWAYS,                 (RC_2),                                                  VornSigAssignedRNRHupISaved,              NO_ALT),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_XDI_CALL_IND,       ALWAYS,                 (ACK),                                                   VornSigAssignedRNRHupISaved,              NO_ALT),
    KOVA_ROW(  VornSigAssignedRNRHupISaved,               SIG_USR_TUNNELING_IND,  ALWAYS,                 (ACK),                                                   VornSigAssignedRNRHupISaved,              NO_ALT),
};
// A smooth transfer runs from SigUserConnected through SigUserConnectedECTReqPXdiSuspendP and
// SigUserConnectedPeerSuspendP to VornSigAssigned. After the first SUSPENDED the request is
// examined again, because the peer may have changed since; after the second,
// sig_usr_ect_calls_held confirms that both calls still exist without an owner. If either test
// fails, the ALWAYS row below it gives up. In VornSigAssignedRNRHupISaved a client's
// SIG_USR_HANGUP_REQ drops the refused transfer-complete indication and delivers the HANGUP in its
// place.
const SigUsr_rows sig_usr_transferring = KOVA_ROW_SET(transferring);
