/* SigXdi rows of the end of an owned call, whichever of the owner's hang-up, the card's HANGUP
 * and the removal of the member comes first: the network entity goes first, the owner's
 * message is answered once, the owner is told unless it hung up itself, then REMOVE (or the
 * object is deleted when the member is gone).
 *
 * A hang-up the card refuses ends the call all the same: the card's entity is removed and the
 * owner's message is refused, never left waiting for a HANGUP indication that may not come. */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_row_names.h"

// Ends an owned call by table: the state, the message and the guards below choose the first row
// that fits, its actions run from left to right, and the next state records what is still owed. A
// row that starts the network release gives the owner no answer yet; the row for
// SIG_XDI_SIG_DISC_NET_ACK does that later. Telling the owner leads to SXdiDiscOwnerP2Rem while
// the member is present and to SXdiOwnedDiscP2Del once it has gone, and both wait there for
// SIG_XDI_HANGUP_USER_ACK. The field hangup_refused carries a refused return code across the one
// stretch where the state does not show it.
static int net(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_net_pending(m, o); }
// Tells the two outcomes of the hang-up apart in SXdiIndAckPHupIP, which is entered after
// SIG_XDI_RC_OK and after SIG_XDI_RC_FAILED alike. With hangup_refused at 0 the guard fails, and
// the owner's indication ack falls through to the ALWAYS row, which starts the wait for the card's
// HANGUP. With 1 the row refuses the owner's message at once and starts no wait, because after a
// refusal a HANGUP indication cannot be counted on. The message plays no part in the test, so the
// same guard serves SIG_XDI_CALL_IND_ACK and SIG_USR_TUNNELING_IND_ACK.
static int refused(vorn_u32, vorn_kova_xdi_entity* o) { return o->hangup_refused != 0; }
// Must stand above the row guarded by refused alone, since that guard is true in each case where
// this one is. In the other order a refused hang-up with a network entity would go straight to
// SXdiDiscOwnerP2Rem and DISC_NET would not run. The flag is tested first, so net is asked only
// after a refusal. An accepted hang-up that has a network entity does not need this guard: it goes
// to SXConnectedHupIP2Rem, whose own rows ask net again when the HANGUP arrives or the wait runs
// out.
static int refused_with_net(vorn_u32 m, vorn_kova_xdi_entity* o) { return refused(m, o) && net(m, o); }

// Used as an action by one row: SIG_XDI_RC_FAILED in SXdiIndAckPHupRP, where the owner still holds
// an indication when its hang-up is refused. The call cannot be wound up at that moment, because
// the card's indication is acknowledged (REL) and processing resumed (RESUME) only once the owner
// has answered. The refusal is therefore noted and acted on with the owner's ack. The other states
// that receive a failed return code need no note, since they either act on it in the same row or
// send the hang-up again.
static int sig_xdi_note_hangup_refused(vorn_u32, vorn_kova_xdi_entity* object) {
  // The value is read as zero or not zero, so noting a refusal twice changes nothing. Traced: in
  // SXdiIndAckPHupRP the card returns SIG_XDI_RC_FAILED, the field becomes 1 and the state becomes
  // SXdiIndAckPHupIP. The owner then sends SIG_XDI_CALL_IND_ACK. With a network entity,
  // refused_with_net matches and the path runs through SXdiOwnedHupIPNetDiscP2Nak to NACK_OWNER;
  // without one, refused matches and NACK_OWNER runs in that very row. Had the return code been
  // SIG_XDI_RC_OK, this line would not have run and the ack would lead to SXConnectedHupIP2Rem.
  object->hangup_refused = 1;
  // The result does not depend on the object, so the row goes on to SXdiIndAckPHupIP whatever the
  // flag held before. The row names no alternative (NO_ALT), so there is no second state that
  // another result could select.
  return KOVA_GO_ON;
}

// Three rows use it, each time directly before sig_xdi_remove and with SXRemP2Del as the next
// state: from there on only the card's entity is left to end. Where the owner's own message is
// still open, ACK_OWNER stands in front of it, because the answer has to go out while the object
// still has its owner. In SXdiDiscOwnerP2Rem it waits for SIG_XDI_HANGUP_USER_ACK, the sign that
// the owner has dealt with the hang-up it was told of. Rows that end in DELETE leave it out, as
// the whole object goes there.
#define FORGET_OWNER sig_xdi_clear_call_owner
// Repeats the hang-up when a call or tunneling indication crosses the first one. Only one hang-up
// is with the card at a time: if the return code is still due (SXdiOwnedHupRP), the indication is
// released and SXdiOwnedHupRPRepeatHup remembers the repeat, which is sent after either return
// code. If the return code has already come (SXdiOwnedHupIP), it is sent at once. Both ways lead
// back to SXdiOwnedHupRP, so the new return code is judged like the first and SIG_XDI_RC_OK starts
// a fresh wait. A HANGUP indication in the repeat state cancels the repeat.
#define HANGUP_AGAIN sig_xdi_send_internal_hangup_from_user_hangup

// Rows for one state and message are tried from the top, so a guarded row must precede its ALWAYS
// row. WAIT and WAITED form a pair: a row that enters SXdiOwnedHupIP or SXConnectedHupIP2Rem from
// another state runs WAIT, and a row that leaves them runs WAITED, so a new exit needs it too.
// Example: RC_OK starts the wait; ticks keep the state while sig_xdi_hangup_awaited holds; then,
// with a network entity, DISC_NET runs, and its ack brings TELL_OWNER, ACK_OWNER and
// SXdiDiscOwnerP2Rem. Where LOST_HUP and TELL_OWNER share a row, LOST_HUP comes first.
static const SigXdi_row release[] = {
    /*       state                                            message                    guard             actions                                   next                                                alternative */
    KOVA_ROW(SXdiOwnedDiscP2Del,                              SIG_XDI_HANGUP_USER_ACK,   ALWAYS,           (DELETE),                                 SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiOwnedDiscP2Del,                              SIG_XDI_USER_REJECTED,     ALWAYS,           (ANSWER),                                 SXdiOwnedDiscP2Del,                                 NO_ALT),
    /* A request the owner sent before it heard the hang-up: refused, so that the owner is not left waiting. */
    KOVA_ROW(SXdiOwnedDiscP2Del,                              SIG_USR_TUNNELING_REQ,     ALWAYS,           (REFUSE),                                 SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2Rem,                              SIG_XDI_HANGUP_USER_ACK,   ALWAYS,           (FORGET_OWNER, sig_xdi_remove),           SXRemP2Del,                                         NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2Rem,                              SIG_XDI_USER_REJECTED,     ALWAYS,           (ANSWER),                                 SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2Rem,                              SIG_USR_TUNNELING_REQ,     ALWAYS,           (REFUSE),                                 SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2Rem,                              SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiOwnedDiscP2Del,                                 NO_ALT),

    /* The owner's hang-up is with the card. */
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_RC_OK,             ALWAYS,           (WAIT),                                   SXdiOwnedHupIP,                                     NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_RC_FAILED,         net,              (DISCARD, DISC_NET),                      SXdiOwnedHupIPNetDiscP2Nak,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_RC_FAILED,         ALWAYS,           (DISCARD, TELL_OWNER, NACK_OWNER),        SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_HANGUP_IND,        ALWAYS,           (DISCARD, REL),                           SXdiOwnedHupRPHupIndicated,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_CALL_IND,          ALWAYS,           (REL),                                    SXdiOwnedHupRPRepeatHup,                            NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_USR_TUNNELING_IND,     ALWAYS,           (REL),                                    SXdiOwnedHupRPRepeatHup,                            NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_ADAPTER_REMOVED,   net,              (CLEANUP, LOST_HUP, DISC_NET),            SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRP,                                  SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiOwnedDiscP2Del,                               NO_ALT),

    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_XDI_HANGUP_IND,        net,              (WAITED, DISCARD, REL, DISC_NET),                 SXdiOwnedHupIPNetDiscP,                             NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_XDI_HANGUP_IND,        ALWAYS,           (WAITED, DISCARD, REL, TELL_OWNER, ACK_OWNER),    SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_XDI_CALL_IND,          ALWAYS,           (WAITED, REL, HANGUP_AGAIN),                      SXdiOwnedHupRP,                                     NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_USR_TUNNELING_IND,     ALWAYS,           (WAITED, REL, HANGUP_AGAIN),                      SXdiOwnedHupRP,                                     NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_XDI_ADAPTER_REMOVED,   net,              (WAITED, CLEANUP, LOST_HUP, DISC_NET),    SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (WAITED, CLEANUP, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiOwnedDiscP2Del,                       NO_ALT),
    /* A card that never indicates the HANGUP it took: the call ends as if it had, then REMOVE. */
    KOVA_ROW(SXdiOwnedHupIP,                                  IDI_RNR_TO,                sig_xdi_hangup_awaited, (),                               SXdiOwnedHupIP,                                     NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  IDI_RNR_TO,                net,              (WAITED, DISCARD, LOST_HUP, DISC_NET),    SXdiOwnedHupIPNetDiscP,                             NO_ALT),
    KOVA_ROW(SXdiOwnedHupIP,                                  IDI_RNR_TO,                ALWAYS,           (WAITED, DISCARD, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiDiscOwnerP2Rem,                       NO_ALT),

    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_RC_OK,             ALWAYS,           (HANGUP_AGAIN),                           SXdiOwnedHupRP,                                     NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_RC_FAILED,         ALWAYS,           (HANGUP_AGAIN),                           SXdiOwnedHupRP,                                     NO_ALT),
    /* The card ended the call meanwhile: its HANGUP is not asked for again, the return code ends it. */
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_HANGUP_IND,        ALWAYS,           (DISCARD, REL),                           SXdiOwnedHupRPHupIndicated,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_CALL_IND,          ALWAYS,           (REL),                                    SXdiOwnedHupRPRepeatHup,                            NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_USR_TUNNELING_IND,     ALWAYS,           (REL),                                    SXdiOwnedHupRPRepeatHup,                            NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_ADAPTER_REMOVED,   net,              (CLEANUP, LOST_HUP, DISC_NET),            SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPRepeatHup,                         SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiOwnedDiscP2Del,                               NO_ALT),

    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_RC_OK,             net,              (DISC_NET),                               SXdiOwnedHupIPNetDiscP,                             NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_RC_OK,             ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_RC_FAILED,         net,              (DISC_NET),                               SXdiOwnedHupIPNetDiscP2Nak,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_RC_FAILED,         ALWAYS,           (TELL_OWNER, NACK_OWNER),                 SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_ADAPTER_REMOVED,   net,              (CLEANUP, LOST_HUP, DISC_NET),            SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPHupIndicated,                      SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiOwnedDiscP2Del,                               NO_ALT),

    /* An indication was with the owner when it hung up. */
    KOVA_ROW(SXdiIndAckPHupRP,                                SIG_XDI_CALL_IND_ACK,      ALWAYS,           (REL, RESUME),                            SXdiOwnedHupRP,                                     NO_ALT),
    KOVA_ROW(SXdiIndAckPHupRP,                                SIG_USR_TUNNELING_IND_ACK, ALWAYS,           (REL, RESUME),                            SXdiOwnedHupRP,                                     NO_ALT),
    KOVA_ROW(SXdiIndAckPHupRP,                                SIG_XDI_RC_OK,             ALWAYS,           (),                                       SXdiIndAckPHupIP,                                   NO_ALT),
    KOVA_ROW(SXdiIndAckPHupRP,                                SIG_XDI_RC_FAILED,         ALWAYS,           (sig_xdi_note_hangup_refused),            SXdiIndAckPHupIP,                                   NO_ALT),
    KOVA_ROW(SXdiIndAckPHupRP,                                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP, ACK_OWNER),                     SXdiWaitCallIndAckARem2Del,                         NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_XDI_CALL_IND_ACK,      refused_with_net, (REL, RESUME, DISCARD, DISC_NET),         SXdiOwnedHupIPNetDiscP2Nak,                         NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_XDI_CALL_IND_ACK,      refused,          (REL, RESUME, DISCARD, TELL_OWNER, NACK_OWNER), SXdiDiscOwnerP2Rem,                         NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_XDI_CALL_IND_ACK,      ALWAYS,           (REL, RESUME, WAIT),                      SXConnectedHupIP2Rem,                               NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_USR_TUNNELING_IND_ACK, refused_with_net, (REL, RESUME, DISCARD, DISC_NET),         SXdiOwnedHupIPNetDiscP2Nak,                         NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_USR_TUNNELING_IND_ACK, refused,          (REL, RESUME, DISCARD, TELL_OWNER, NACK_OWNER), SXdiDiscOwnerP2Rem,                         NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_USR_TUNNELING_IND_ACK, ALWAYS,           (REL, RESUME, WAIT),                      SXConnectedHupIP2Rem,                               NO_ALT),
    KOVA_ROW(SXdiIndAckPHupIP,                                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP, ACK_OWNER),                     SXdiWaitCallIndAckARem2Del,                         NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            SIG_XDI_HANGUP_IND,        net,              (WAITED, DISCARD, REL, DISC_NET),         SXConnectedHupIP2RemNetDiscP,                       NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            SIG_XDI_HANGUP_IND,        ALWAYS,           (WAITED, DISCARD, REL, TELL_OWNER, ACK_OWNER), SXdiDiscOwnerP2Rem,                            NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (WAITED, CLEANUP, ACK_OWNER, DELETE),     SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            IDI_RNR_TO,                sig_xdi_hangup_awaited, (),                               SXConnectedHupIP2Rem,                               NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            IDI_RNR_TO,                net,              (WAITED, DISCARD, LOST_HUP, DISC_NET),    SXConnectedHupIP2RemNetDiscP,                       NO_ALT),
    KOVA_ROW(SXConnectedHupIP2Rem,                            IDI_RNR_TO,                ALWAYS,           (WAITED, DISCARD, LOST_HUP, TELL_OWNER, ACK_OWNER), SXdiDiscOwnerP2Rem,                       NO_ALT),

    /* The network entity is being released. */
    KOVA_ROW(SXdiOwnedDiscP2DelWaitDiscNetAck,                SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (LOST_HUP, TELL_OWNER),                   SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscP2DelWaitDiscNetAck,                SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiOwnedDiscP2DelWaitDiscNetAckUserHP,             NO_ALT),
    KOVA_ROW(SXdiOwnedDiscP2DelWaitDiscNetAckUserHP,          SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAck,                SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER),                             SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAck,                SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved,       NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAck,                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiDiscOwnerP2RemWaitDiscNetAckARem,               NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved,    SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved,    SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSavedARem,   NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSavedARem, SIG_XDI_SIG_DISC_NET_ACK, ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHPARem,      SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckARem,            SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER),                             SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckARem,            SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiDiscOwnerP2RemWaitDiscNetAckARemUserHupP2Del,   NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHP,          SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, FORGET_OWNER, sig_xdi_remove), SXRemP2Del,                                        NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckUserHP,          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiDiscOwnerP2RemWaitDiscNetAckUserHPARem,         NO_ALT),
    KOVA_ROW(SXdiDiscOwnerP2RemWaitDiscNetAckARemUserHupP2Del, SIG_XDI_SIG_DISC_NET_ACK, ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARemDiscNetP,                  SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (LOST_HUP, TELL_OWNER),                   SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARemDiscNetP,                  SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiWaitCallIndAckARemDiscNetPUserHP2Del,           NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARemDiscNetP,                  SIG_USR_TUNNELING_REQ,     ALWAYS,           (ACK_OWNER),                              SXdiWaitCallIndAckARemDiscNetP,                     NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARemDiscNetPUserHP2Del,        SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXConnectedHupIP2RemNetDiscP,                    SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXConnectedHupIP2RemNetDiscP,                    SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXConnectedHupIP2RemNetDiscPARem,                   NO_ALT),
    KOVA_ROW(SXConnectedHupIP2RemNetDiscPARem,                SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiConnectedARemDiscNetP,                       SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER),                             SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiConnectedARemDiscNetP,                       SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiConnectedARemDiscNetPUserHP,                    NO_ALT),
    KOVA_ROW(SXdiConnectedARemDiscNetP,                       SIG_USR_TUNNELING_REQ,     ALWAYS,           (NACK_OWNER),                             SXdiConnectedARemDiscNetP,                          NO_ALT),
    KOVA_ROW(SXdiConnectedARemDiscNetPUserHP,                 SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupI,                      SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER),                             SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupI,                      SIG_XDI_USER_REJECTED,     ALWAYS,           (),                                       SXdiConnectedDiscNetP2HupIUserHP,                   NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupI,                      SIG_USR_TUNNELING_REQ,     ALWAYS,           (NACK_OWNER),                             SXdiConnectedDiscNetP2HupI,                         NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupI,                      SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiConnectedARemDiscNetP,                          NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupIUserHP,                SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, FORGET_OWNER, sig_xdi_remove), SXRemP2Del,                                        NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupIUserHP,                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiConnectedDiscNetP2HupIUserHPARem,               NO_ALT),
    KOVA_ROW(SXdiConnectedDiscNetP2HupIUserHPARem,            SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (ACK_OWNER, DELETE),                      SigXdiDeleted,                                      NO_ALT),
    KOVA_ROW(SXdiConnectedReqPDiscNetPARem,                   SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (NACK_OWNER, LOST_HUP, TELL_OWNER),       SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupRPDiskNetPARem,                      SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiOwnedDiscP2Del,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupIPNetDiscP,                          SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER, ACK_OWNER),                  SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupIPNetDiscP,                          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
    KOVA_ROW(SXdiOwnedHupIPNetDiscP2Nak,                      SIG_XDI_SIG_DISC_NET_ACK,  ALWAYS,           (TELL_OWNER, NACK_OWNER),                 SXdiDiscOwnerP2Rem,                                 NO_ALT),
    KOVA_ROW(SXdiOwnedHupIPNetDiscP2Nak,                      SIG_XDI_ADAPTER_REMOVED,   ALWAYS,           (CLEANUP),                                SXdiOwnedHupRPDiskNetPARem,                         NO_ALT),
};
// The table is static, so this object is how the machine's tables reach the rows. A const object
// at namespace scope has internal linkage in C++ unless it was declared extern before; the
// declaration in sig_xdi_rows.h provides that, so the include must stay or the name will not link.
// When adding rows, keep two rules of the table: a row for SIG_XDI_ADAPTER_REMOVED runs CLEANUP
// and leads to states that finish with DELETE and not with sig_xdi_remove, and DELETE is the last
// action of its row with SigXdiDeleted as the next state.
const SigXdi_rows sig_xdi_release = KOVA_ROW_SET(release);
