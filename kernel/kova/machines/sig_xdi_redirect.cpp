/* SigXdi rows of a connected call handed on: the owner hangs up with redirect data, the call
 * stays up on the card while the owner is let go (its data connection shown as ended), the
 * redirect KEY's listening clients are offered the call, and the first to accept owns it, with
 * RESOURCES for its B channel when the redirect asks, and a made-up CALL_IND.
 *
 * The object's one message slot carries the KOVA_SYNC of the redirect: a member removed while
 * it is unanswered waits for it (88) before the owner is told through that slot. The winner
 * completes the same way whichever road the other clients' withdrawal took (85, 92, 94). */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_redirect_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_row_names.h"

// Holds while the network entity is still in use on the card. In this table each net row runs
// DISC_NET and stands above an ALWAYS row for the same state and message, which does without it.
static int net(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_net_pending(m, o); }
// Tells the two ways into SigXdiConnectedSyncIpcPending2Cleanup apart once the sync is answered. A
// null member means the adapter was removed, so the object ends in deletion; with the member still
// there the card hung up, and a REMOVE has yet to go to it.
static int gone(vorn_u32, vorn_kova_xdi_entity* o) { return o->member == nullptr; }
// Has to be tried before gone. If gone came first, a removed adapter with a network entity still
// in use would go straight to TELL_OWNER and skip DISC_NET, and sig_xdi_disconnect_owner refuses
// in that condition.
static int gone_with_net(vorn_u32 m, vorn_kova_xdi_entity* o) { return gone(m, o) && net(m, o); }
// Holds while the object's own slot carries an unanswered message, here the KOVA_SYNC. If the
// adapter goes then, neither DISC_NET nor TELL_OWNER can be sent yet, so the row only cleans up
// and waits. If the sync was answered earlier and the object is just waiting on its timer for a
// listener, the slot is free and the net or ALWAYS row below acts at once.
static int sync_pending(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_own_message_pending(m, o); }
// Asks whether the offer still stands with clients besides the one whose message is in hand. It is
// read before the row's CLEAR takes that client off, so a false result means this message settles
// the last of them.
static int others(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_others_offered(m, o); }
// The narrower form of others: there are other clients and they have acknowledged the offer. It
// has to stand above others in the table, since a case that passes it would pass others too. Only
// then may WITHDRAW go out; a client whose acknowledgement is still due is waited for in
// SXdiSuspendedWaitBcastAck.
static int others_acked(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_others_acknowledged(m, o); }
static int offered(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_broadcast_list_not_empty(m, o); }
// Used when the adapter is removed during the offer. It asks for a list that is not empty as well
// as fully acknowledged, because the row it opens withdraws the offer and waits in
// SXBcastDiscP2Del for answers, which nobody would send from an empty list.
static int acked(vorn_u32 m, vorn_kova_xdi_entity* o) {
  return offered(m, o) && sig_xdi_all_broadcast_clients_acknowledged(m, o);
}
// Holds when the new owner's B channel setting calls for a RESOURCES request on the card. It is
// tried after others_acked and others, so the change starts only when no other client has to be
// waited for.
static int new_cai(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_should_change_b1(m, o); }
// Holds when there is a network entity and the redirect asks for it to be dropped. Without the
// second condition the entity stays on the card, suspended, and remains with the call while a new
// owner is found.
static int net_dropped(vorn_u32 m, vorn_kova_xdi_entity* o) {
  return net(m, o) && sig_xdi_redirect_discards_networking(m, o);
}
/* The redirect's offer list, for the redirect KEY's listening clients only. */
static int chosen(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // This guard changes the object as well as testing it: it clears call_det_op and builds the
  // offer list. It runs on the sync's answer and again on each timer tick, so a client that starts
  // listening between two ticks is found by the next one.
  o->call_det_op = 0;
  // A result of zero makes the row fail, and the rows below then start the timer, wait on, or give
  // the call up.
  return sig_xdi_create_broadcast_list(m, o);
}
/* The no-client retry: counts the tick and answers whether to wait on. */
static int retry(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // Counting inside a guard means it must be tried once per tick. It is reached only after chosen
  // has failed for that same tick, and a second row using it for IDI_RNR_TO would count the tick
  // twice and halve the wait.
  sig_xdi_inc_wathdog(m, o);
  // Turned round on purpose of the row order: nonzero means the limit is not reached, and the row
  // with no actions leaves the timer running. At the limit this gives zero, and the ALWAYS row
  // below stops the timer and hangs up.
  return !sig_xdi_bcast_repeat_to(m, o);
}

/* The offer of the connected call goes out once the owner's data connection was shown as ended;
 * the row ends at its alternative (85) when there is no connection to end. */
static int redirect_send(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // Here the owner keeps the call, and its message stays unanswered, until
  // SIG_XDI_NET_SIMULATE_DISC_ACK comes back. The steps below are then done by LET_GO from the
  // table.
  if (net(m, o)) {
    sig_xdi_suspend_net(m, o);
    return KOVA_GO_ON;
  }
  // The answer has to come first: it is written to the slot found through object->owner, which the
  // next call sets to null.
  sig_xdi_ack_sent_request(m, o);
  // The plain form is enough on this path, as net was just found false. With the network entity in
  // use it would refuse and leave the old owner attached.
  sig_xdi_clear_call_owner(m, o);
  // The offer goes out last, so that a client accepting it finds the object already without an
  // owner.
  sig_xdi_send_broadcast(m, o);
  // Sends the row to SXdiSuspendedBCastSent, the same state the LET_GO rows reach after the data
  // connection was ended.
  return KOVA_DIVERT;
}

/* The new owner has the call: connected at once after RESOURCES (52), else it reads the saved
 * CALL_IND made up for it (the row's alternative, 51). */
static int complete(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // Runs as the last action, directly after ACK_OWNER, in the five rows that finish the handover.
  // By then the other clients are settled and a needed RESOURCES has been returned by the card.
  if (sig_xdi_is_usr_resources_req(m, o)) {
    // Nothing more is due from an owner that asked with RESOURCES, so the card's indications may
    // flow again at once. On the other path the RESUME comes later, in the row that takes the
    // owner's SIG_XDI_CALL_IND_ACK.
    sig_xdi_resume_indication_processing(m, o);
    // The flag is set only on this path. The CALL_IND_ACK row of the owned call clears it, and
    // this owner skips that row.
    sig_xdi_set_early_b3_flag(m, o);
    return KOVA_GO_ON;
  }
  // Indications stay held back here, so the made-up CALL_IND is the first thing the new owner
  // reads; the card's own follow after its acknowledgement.
  sig_xdi_simulate_call_ind(m, o);
  // Takes the alternative, SXdiWaitCallIndAck, in each row that ends with this action.
  return KOVA_DIVERT;
}

// The same three steps as the end of redirect_send, for an owner whose data connection had to be
// ended first. The answer again precedes the clearing, as it needs the owner pointer. The
// networking_suspended form is used because the network entity may still be in use here, and
// sig_xdi_clear_call_owner would refuse then. The broadcast follows once the object is free.
#define LET_GO sig_xdi_ack_sent_request, sig_xdi_clear_call_owner_networking_suspended, sig_xdi_send_broadcast
// Two actions under one name, in this order: RESUME opens the way for the card's messages, then
// the request for the new B channel goes out. The rows that take its return code run SUSPEND, so
// that nothing reaches the new owner before the sync is answered and complete has run.
#define CHANGE_B1 RESUME, sig_xdi_change_b1
// Takes the client whose message is in hand off the offer list. Where ANSWER appears with it,
// ANSWER comes first, so the client is still known when it is answered.
#define CLEAR sig_xdi_clear_bcast_client
// Used in the rows for the sync's answer and for the timer's own tick. The row that starts the
// timer runs it first too, so the timer is started from a stopped state.
#define TIMER_OFF sig_xdi_timer_off
// Used in place of TIMER_OFF where another event, the card's hangup or the adapter's removal,
// breaks into the wait while a tick may be due.
#define STOP_SAFE sig_xdi_stop_timer_safe

// The order of guards carries the meaning. For a message that may settle the last client it runs
// from others_acked through others and new_cai to ALWAYS: withdraw the rest, wait for the rest,
// change the B channel, or finish. The winner becomes owner at once through OWNER, but its
// acceptance is answered by ACK_OWNER only when the handover is finished or fails. Late
// acceptances from other clients get ANSWER and leave the owner as it is. The setup-ack rows with
// a withdraw action choose their state after COUNT, since a guard would still see the old count.
static const SigXdi_row redirect[] = {
    /*       state                                    message                         guard               actions                                                  next                                       alternative */
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            KOVA_SYNC_ACK,                  chosen,             (TIMER_OFF, redirect_send),                              SXdiSuspendedWaitNetSuspended,             SXdiSuspendedBCastSent),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            KOVA_SYNC_ACK,                  ALWAYS,             (TIMER_OFF, sig_xdi_start_timer),                        SigXdiConnectedSyncIpcPending,             NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            IDI_RNR_TO,                     chosen,             (TIMER_OFF, redirect_send),                              SXdiSuspendedWaitNetSuspended,             SXdiSuspendedBCastSent),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            IDI_RNR_TO,                     retry,              (),                                                      SigXdiConnectedSyncIpcPending,             NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            IDI_RNR_TO,                     ALWAYS,             (TIMER_OFF, sig_xdi_call_lost_no_bcast_client_warning, RESUME, HANGUP_FROM_OWNER), SXdiOwnedHupRP, NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_XDI_HANGUP_IND,             ALWAYS,             (RESUME, STOP_SAFE),                                     SigXdiConnectedSyncIpcPending2Cleanup,     NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_XDI_CALL_IND,               ALWAYS,             (sig_xdi_save_call_ind, REL),                            SigXdiConnectedSyncIpcPending,             NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_USR_TUNNELING_IND,          ALWAYS,             (REL),                                                   SigXdiConnectedSyncIpcPending,             NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_XDI_ADAPTER_REMOVED,        sync_pending,       (CLEANUP, STOP_SAFE, LOST_HUP),                          SigXdiConnectedSyncIpcPending2Cleanup,     NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_XDI_ADAPTER_REMOVED,        net,                (CLEANUP, STOP_SAFE, LOST_HUP, DISC_NET),                SXdiOwnedHupRPDiskNetPARem,                NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending,            SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP, STOP_SAFE, LOST_HUP, TELL_OWNER, ACK_OWNER),   SXdiOwnedDiscP2Del,                        NO_ALT),

    /* The card hung up, or the member went, while the sync is under way. */
    KOVA_ROW(SigXdiConnectedSyncIpcPending2Cleanup,    KOVA_SYNC_ACK,                  gone_with_net,      (DISC_NET),                                              SXdiOwnedHupRPDiskNetPARem,                NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending2Cleanup,    KOVA_SYNC_ACK,                  gone,               (TELL_OWNER, ACK_OWNER),                                 SXdiOwnedDiscP2Del,                        NO_ALT),
    /* The card's HANGUP ended the call: the owner is let go, then REMOVE; no HANGUP goes to the card. */
    KOVA_ROW(SigXdiConnectedSyncIpcPending2Cleanup,    KOVA_SYNC_ACK,                  net,                (REL, DISCARD, DISC_NET),                                SXdiOwnedHupIPNetDiscP,                    NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending2Cleanup,    KOVA_SYNC_ACK,                  ALWAYS,             (REL, DISCARD, TELL_OWNER, ACK_OWNER),                   SXdiDiscOwnerP2Rem,                        NO_ALT),
    KOVA_ROW(SigXdiConnectedSyncIpcPending2Cleanup,    SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP, LOST_HUP),                                     SigXdiConnectedSyncIpcPending2Cleanup,     NO_ALT),

    /* The owner's data connection is being shown as ended. */
    KOVA_ROW(SXdiSuspendedWaitNetSuspended,            SIG_XDI_NET_SIMULATE_DISC_ACK,  net_dropped,        (DISC_NET),                                              SXdiSuspendedNetSuspendedWaitNetRemoved,   NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspended,            SIG_XDI_NET_SIMULATE_DISC_ACK,  ALWAYS,             (LET_GO),                                                SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspended,            SIG_XDI_NET_SIMULATE_DISC_NACK, ALWAYS,             (RESUME, HANGUP_FROM_OWNER),                             SXdiOwnedHupRP,                            NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspended,            SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiSuspendedWaitNetSuspendedARem,         NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspendedARem,        SIG_XDI_NET_SIMULATE_DISC_ACK,  net,                (LOST_HUP, DISC_NET),                                    SXdiOwnedHupRPDiskNetPARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspendedARem,        SIG_XDI_NET_SIMULATE_DISC_ACK,  ALWAYS,             (LOST_HUP, TELL_OWNER, ACK_OWNER),                       SXdiOwnedDiscP2Del,                        NO_ALT),
    /* A network side that lost its card refuses: the owner goes all the same. */
    KOVA_ROW(SXdiSuspendedWaitNetSuspendedARem,        SIG_XDI_NET_SIMULATE_DISC_NACK, net,                (LOST_HUP, DISC_NET),                                    SXdiOwnedHupRPDiskNetPARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetSuspendedARem,        SIG_XDI_NET_SIMULATE_DISC_NACK, ALWAYS,             (LOST_HUP, TELL_OWNER, ACK_OWNER),                       SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiSuspendedNetSuspendedWaitNetRemoved,  SIG_XDI_SIG_DISC_NET_ACK,       ALWAYS,             (LET_GO),                                                SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedNetSuspendedWaitNetRemoved,  SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiSuspendedNetSuspendedWaitNetRemovedARem, NO_ALT),
    KOVA_ROW(SXdiSuspendedNetSuspendedWaitNetRemovedARem, SIG_XDI_SIG_DISC_NET_ACK,    ALWAYS,             (LOST_HUP, TELL_OWNER, ACK_OWNER),                       SXdiOwnedDiscP2Del,                        NO_ALT),

    /* The connected call offered. */
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_ACCEPTED,          others_acked,       (OWNER, WITHDRAW),                                       SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_ACCEPTED,          others,             (OWNER),                                                 SXdiSuspendedWaitBcastAck,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_ACCEPTED,          new_cai,            (OWNER, CHANGE_B1),                                     SXdiChangeB12CallInd,                      NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_ACCEPTED,          ALWAYS,             (OWNER, ACK_OWNER, complete),                            SXdiConnected,                             SXdiWaitCallIndAck),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_ALERTED,           ALWAYS,             (ANSWER),                                                SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_REJECTED,          others,             (ANSWER, CLEAR),                                         SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_REJECTED,          net,                (ANSWER, CLEAR, DISC_NET),                               SXdiSuspendedWaitNetDisc2Hup,              NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_USER_REJECTED,          ALWAYS,             (ANSWER, CLEAR, RESUME, HANGUP_INTERNAL),                SXHupP2Rem,                                NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_BCAST_SETUP_NACK,       others,             (CLEAR),                                                 SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_BCAST_SETUP_NACK,       net,                (CLEAR, DISC_NET),                                       SXdiSuspendedWaitNetDisc2Hup,              NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_BCAST_SETUP_NACK,       ALWAYS,             (CLEAR, RESUME, HANGUP_INTERNAL),                        SXHupP2Rem,                                NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_BCAST_SETUP_ACK,        ALWAYS,             (COUNT),                                                 SXdiSuspendedBCastSent,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_ADAPTER_REMOVED,        acked,              (CLEANUP, LOST_HUP, WITHDRAW),                           SXBcastDiscP2Del,                          NO_ALT),
    KOVA_ROW(SXdiSuspendedBCastSent,                   SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXBCP2Del,                                 NO_ALT),

    /* Nobody took it: the card's network entity goes first, then the call. */
    KOVA_ROW(SXdiSuspendedWaitNetDisc2Hup,             SIG_XDI_SIG_DISC_NET_ACK,       ALWAYS,             (RESUME, HANGUP_INTERNAL),                               SXHupP2Rem,                                NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetDisc2Hup,             SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiSuspendedWaitNetDisc2HupARem,          NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitNetDisc2HupARem,         SIG_XDI_SIG_DISC_NET_ACK,       ALWAYS,             (CLEANUP, DELETE),                                       SigXdiDeleted,                             NO_ALT),

    /* The new owner waits for the other clients' answers to the offer. */
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_BCAST_SETUP_ACK,        ALWAYS,             (COUNT, sig_xdi_acked_withdraw),                         SXdiSuspendedWaitBcastAck,                 SXdiSuspendedDiscBCast),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_ACCEPTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedWaitBcastAck,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_ALERTED,           ALWAYS,             (ANSWER),                                                SXdiSuspendedWaitBcastAck,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_REJECTED,          others_acked,       (ANSWER, CLEAR, WITHDRAW),                               SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_REJECTED,          others,             (ANSWER, CLEAR),                                         SXdiSuspendedWaitBcastAck,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_REJECTED,          new_cai,            (ANSWER, CLEAR, CHANGE_B1),                              SXdiChangeB12CallInd,                      NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_USER_REJECTED,          ALWAYS,             (ANSWER, CLEAR, ACK_OWNER, complete),                    SXdiConnected,                             SXdiWaitCallIndAck),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_BCAST_SETUP_NACK,       others_acked,       (CLEAR, WITHDRAW),                                       SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_BCAST_SETUP_NACK,       others,             (CLEAR),                                                 SXdiSuspendedWaitBcastAck,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_BCAST_SETUP_NACK,       new_cai,            (CLEAR, CHANGE_B1),                                      SXdiChangeB12CallInd,                      NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_BCAST_SETUP_NACK,       ALWAYS,             (CLEAR, ACK_OWNER, complete),                            SXdiConnected,                             SXdiWaitCallIndAck),
    KOVA_ROW(SXdiSuspendedWaitBcastAck,                SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiSuspendedWaitBcastAck2DiscNoAdapter,   NO_ALT),

    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_ACCEPTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedWaitBcastAck2DiscNoAdapter,   NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_ALERTED,           ALWAYS,             (ANSWER),                                                SXdiSuspendedWaitBcastAck2DiscNoAdapter,   NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_REJECTED,          others_acked,       (ANSWER, CLEAR, LOST_HUP, WITHDRAW),                     SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_REJECTED,          others,             (ANSWER, CLEAR),                                         SXdiSuspendedWaitBcastAck2DiscNoAdapter,   NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_REJECTED,          net,                (ANSWER, CLEAR, ACK_OWNER, LOST_HUP, DISC_NET),          SXdiConnectedARemDiscNetP,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_USER_REJECTED,          ALWAYS,             (ANSWER, CLEAR, ACK_OWNER, LOST_HUP, TELL_OWNER),        SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_BCAST_SETUP_NACK,       others_acked,       (CLEAR, LOST_HUP, WITHDRAW),                             SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_BCAST_SETUP_NACK,       others,             (CLEAR),                                                 SXdiSuspendedWaitBcastAck2DiscNoAdapter,   NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_BCAST_SETUP_NACK,       net,                (CLEAR, ACK_OWNER, LOST_HUP, DISC_NET),                  SXdiConnectedARemDiscNetP,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_BCAST_SETUP_NACK,       ALWAYS,             (CLEAR, ACK_OWNER, LOST_HUP, TELL_OWNER),                SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiSuspendedWaitBcastAck2DiscNoAdapter,  SIG_XDI_BCAST_SETUP_ACK,        ALWAYS,             (COUNT, sig_xdi_acked_withdraw_lost),                    SXdiSuspendedWaitBcastAck2DiscNoAdapter,   SXdiSuspendedDiscBCastARem),

    /* The other clients are being withdrawn. */
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_HANGUP_USER_ACK,        others,             (CLEAR),                                                 SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_HANGUP_USER_ACK,        new_cai,            (CLEAR, CHANGE_B1),                                      SXdiChangeB12CallInd,                      NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_HANGUP_USER_ACK,        ALWAYS,             (CLEAR, ACK_OWNER, complete),                            SXdiConnected,                             SXdiWaitCallIndAck),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_USER_ACCEPTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_USER_ALERTED,           ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_USER_REJECTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCast,                    NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCast,                   SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_HANGUP_USER_ACK,        others,             (CLEAR),                                                 SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_HANGUP_USER_ACK,        net,                (CLEAR, ACK_OWNER, LOST_HUP, DISC_NET),                  SXdiConnectedARemDiscNetP,                 NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_HANGUP_USER_ACK,        ALWAYS,             (CLEAR, ACK_OWNER, LOST_HUP, TELL_OWNER),                SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_USER_ACCEPTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_USER_ALERTED,           ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCastARem,                NO_ALT),
    KOVA_ROW(SXdiSuspendedDiscBCastARem,               SIG_XDI_USER_REJECTED,          ALWAYS,             (ANSWER),                                                SXdiSuspendedDiscBCastARem,                NO_ALT),

    /* RESOURCES for the new owner's B channel, then the sync before it hears of the call. */
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_RC_OK,                  ALWAYS,             (SUSPEND, SYNC),                                         SXdiChangedB12CallIndSyncP,                NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_RC_FAILED,              ALWAYS,             (SUSPEND, SYNC),                                         SXdiChangedB12CallIndSyncP,                NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_HANGUP_IND,             net,                (DISCARD, REL, ACK_OWNER, DISC_NET),                     SXdiDiscOwnerP2RemWaitDiscNetAck,          NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_HANGUP_IND,             ALWAYS,             (DISCARD, REL, ACK_OWNER, TELL_OWNER),                   SXdiDiscOwnerP2Rem,                        NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_USR_TUNNELING_IND,          ALWAYS,             (REL),                                                   SXdiChangeB12CallInd,                      NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_ADAPTER_REMOVED,        net,                (CLEANUP, ACK_OWNER, LOST_HUP, DISC_NET),                SXdiConnectedARemDiscNetP,                 NO_ALT),
    KOVA_ROW(SXdiChangeB12CallInd,                     SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP, ACK_OWNER, LOST_HUP, TELL_OWNER),              SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncP,               KOVA_SYNC_ACK,                  ALWAYS,             (ACK_OWNER, complete),                                   SXdiConnected,                             SXdiWaitCallIndAck),
    KOVA_ROW(SXdiChangedB12CallIndSyncP,               SIG_XDI_HANGUP_IND,             ALWAYS,             (DISCARD, REL),                                          SXdiChangedB12CallIndSyncPHupI,            NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncP,               SIG_USR_TUNNELING_IND,          ALWAYS,             (REL),                                                   SXdiChangedB12CallIndSyncP,                NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncP,               SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiChangedB12CallIndSyncPARem,            NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncPARem,           KOVA_SYNC_ACK,                  net,                (ACK_OWNER, LOST_HUP, DISC_NET),                         SXdiConnectedARemDiscNetP,                 NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncPARem,           KOVA_SYNC_ACK,                  ALWAYS,             (ACK_OWNER, LOST_HUP, TELL_OWNER),                       SXdiOwnedDiscP2Del,                        NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncPHupI,           KOVA_SYNC_ACK,                  net,                (DISCARD, ACK_OWNER, DISC_NET),                          SXdiDiscOwnerP2RemWaitDiscNetAck,          NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncPHupI,           KOVA_SYNC_ACK,                  ALWAYS,             (DISCARD, ACK_OWNER, TELL_OWNER),                        SXdiDiscOwnerP2Rem,                        NO_ALT),
    KOVA_ROW(SXdiChangedB12CallIndSyncPHupI,           SIG_XDI_ADAPTER_REMOVED,        ALWAYS,             (CLEANUP),                                               SXdiChangedB12CallIndSyncPARem,            NO_ALT),
};
// A traced handover without a network entity: clients A, B and C are offered the call and
// acknowledge it. B accepts, others_acked holds, and B becomes owner while A and C are withdrawn
// in SXdiSuspendedDiscBCast. A's SIG_XDI_HANGUP_USER_ACK leaves C, so the state stays. C's leaves
// nobody, and with no new B channel setting B is answered and complete picks SXdiConnected or
// SXdiWaitCallIndAck. Had all three rejected, the third rejection would run RESUME and
// HANGUP_INTERNAL and end in SXHupP2Rem; with a network entity, DISC_NET and its acknowledgement
// would come first.
const SigXdi_rows sig_xdi_redirect = KOVA_ROW_SET(redirect);
