/* SigXdi rows that let the owner of a connected call go without ending it: its hang-up with
 * redirect data and its hold (both after a KOVA_SYNC, so nothing it sent before is still under
 * way), and the new owner's CALL_RES after it took a redirected call with RESOURCES, answered
 * with a made-up CALL_IND instead of reaching the card. Then the held call: the card's network
 * entity goes, and the call waits 250 ticks for any client's request to take it, else REMOVE.
 *
 * A held call that a client was bound to without a request of its own (the transfer
 * application makes itself the owner) is not removed behind its back: the owner is told, and
 * REMOVE follows its answer, so no entity keeps a freed call object. */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_redirect_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_row_names.h"

// Carries a connected call from its owner into a held state, and from there to the next client or
// to its end, by rows that pair a state and message with a guard, actions and a next state. The
// handover rows take the owner's request; the hold rows continue from
// SigXdiUsrSuspendReqPSyncIpcP. Where rows share a state and a message, the guarded ones stand
// before the ALWAYS row, so their order decides the outcome. The rows share the object's owner and
// its tick count. When the card goes, the hold states pass to twins ending in ARem, which still
// wait for the answer already under way.
static int net(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_net_pending(m, o); }
// The owner is tested first because a call without one must not match: a missing sender would
// otherwise compare equal to a missing owner. A suspend request from anyone else fails this guard
// and is left to the other rows, such as the shared one that refuses it.
static int from_owner(vorn_u32, vorn_kova_xdi_entity* o) { return o->owner && sig_xdi_current_sender(o) == o->owner; }
// Needs both the flag and the CALL_RES itself, so another request sent while the flag is set goes
// its usual way. Both rows guarded by this clear the flag in their actions, hence one CALL_RES is
// caught per setting of the flag and a later one is handled as an ordinary request.
static int early_call_res(vorn_u32 m, vorn_kova_xdi_entity* o) {
  return sig_xdi_is_early_b3_flag(m, o) && sig_xdi_is_usr_call_res_req(m, o);
}
/* Counts the tick: 1 while the held call waits on. */
static int waits(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // Counting inside a guard means that each evaluation costs a tick. In both held states this
  // guard stands in the first IDI_RNR_TO row and in no other, so a timer message is counted once;
  // a second row using it would shorten the wait.
  sig_xdi_inc_wathdog(m, o);
  // Tested after the increment, so the present tick is included. On 0 the search goes on to the
  // following rows for the same tick, which end the hold.
  return !sig_xdi_ect_wait_to(m, o);
}
/* The owner's redirect data (its guard found them) are read. */
static int read_redirect(vorn_u32 m, vorn_kova_xdi_entity* o) {
  sig_xdi_check_redirect(m, o);
  // The result of the read is dropped on purpose: the guard has already settled that the data are
  // there, and the SUSPEND and SYNC that follow in the row have to run.
  return KOVA_GO_ON;
}
// HOLD clears the owner, and a client's request that takes the call also leaves the held state. An
// owner found when the wait runs out was therefore set in the meantime without such a request.
static int owned(vorn_u32, vorn_kova_xdi_entity* o) { return o->owner != nullptr; }
// Passes only for objects that owned would accept too, so its row has to come before that one.
// With a network entity still pending, the row disconnects it first and the owner is told later;
// without one, the owner is told at once.
static int owned_with_net(vorn_u32 m, vorn_kova_xdi_entity* o) { return owned(m, o) && net(m, o); }

// Common last step of the three ways into SigXdiOnHoldNoNet. The count is cleared before the timer
// starts, so ticks left from an earlier use cannot shorten the wait. It expands to a bare list,
// which is why a row puts it in parentheses.
#define HOLD sig_xdi_ack_sent_request, sig_xdi_clear_call_owner, sig_xdi_clear_wathdog, sig_xdi_start_timer
// Belongs in each row that ends the hold, by a client's request or by time-out; otherwise ticks
// would go on reaching states that do not expect them. The step from SigXdiOnHoldNoNet to its ARem
// twin leaves it out, so a call that loses its card after 100 ticks goes on with that count and
// does not start again.
#define TIMER_OFF sig_xdi_stop_timer, sig_xdi_clear_wathdog
// The sender becomes the owner before the rest of the row runs, so steps meant for the owner reach
// the client whose message is being handled, even when the card is gone and all it gets is a
// hang-up.
#define TAKEN_BY_SENDER TIMER_OFF, sig_xdi_set_call_owner_directly

// SXdiConnected can suspend and sync at once. In SXdiConnectedTunAckP an indication is still with
// the owner, so the request is only remembered in the next state, and SYNC waits for
// SIG_USR_TUNNELING_IND_ACK. For a hold: SIG_XDI_SUSPEND_ENTITY leads to
// SXdiConnectedTunAckPSuspendReqP, the acknowledge releases the indication and syncs, and both
// ways meet in SigXdiUsrSuspendReqPSyncIpcP.
static const SigXdi_row handover[] = {
    /*       state                               message                   guard                     actions                                               next                               alternative */
    KOVA_ROW(SXdiConnected,                       SIG_USR_TUNNELING_REQ,    early_call_res,           (sig_xdi_clear_early_b3_flag, SUSPEND, SYNC),         SXdiChangedB12CallIndSyncP,        NO_ALT),
    KOVA_ROW(SXdiConnected,                       SIG_XDI_USER_REJECTED,    sig_xdi_sender_redirects, (read_redirect, SUSPEND, SYNC),                       SigXdiConnectedSyncIpcPending,     NO_ALT),
    KOVA_ROW(SXdiConnected,                       SIG_XDI_SUSPEND_ENTITY,   from_owner,               (SUSPEND, SYNC),                                      SigXdiUsrSuspendReqPSyncIpcP,      NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckP,                SIG_USR_TUNNELING_REQ,    early_call_res,           (sig_xdi_clear_early_b3_flag),                        SXdiConnectedTunAckPEarlyReqB3P,   NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckP,                SIG_XDI_SUSPEND_ENTITY,   from_owner,               (SUSPEND),                                            SXdiConnectedTunAckPSuspendReqP,   NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckPEarlyReqB3P,     SIG_USR_TUNNELING_IND_ACK, ALWAYS,                  (SUSPEND, REL, SYNC),                                 SXdiChangedB12CallIndSyncP,        NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckPEarlyReqB3P,     SIG_XDI_ADAPTER_REMOVED,  ALWAYS,                   (CLEANUP, NACK_OWNER),                                SXdiWaitCallIndAckARem,            NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckPSuspendReqP,     SIG_USR_TUNNELING_IND_ACK, ALWAYS,                  (REL, SYNC),                                          SigXdiUsrSuspendReqPSyncIpcP,      NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckPSuspendReqP,     SIG_XDI_ADAPTER_REMOVED,  ALWAYS,                   (CLEANUP, NACK_OWNER),                                SXdiWaitCallIndAckARem,            NO_ALT),
};
// In C++ a const at file scope is local to its file unless an extern declaration came first, so
// the header's declaration has to stay included for other tables to reach this set.
const SigXdi_rows sig_xdi_handover = KOVA_ROW_SET(handover);

// The longest way to a held call is KOVA_SYNC_ACK, SIG_XDI_NET_SIMULATE_DISC_ACK, then
// SIG_XDI_SIG_DISC_NET_ACK. The net guard is asked again at the second step, as the network entity
// may have gone meanwhile; without one, HOLD runs directly. A hang-up or card loss during the sync
// only changes the state, and the owner is answered once KOVA_SYNC_ACK is in. When the wait runs
// out with no owner, a present card gets REMOVE and its answer is awaited in SXRemP2Del, while a
// lost card can answer nothing, so the object is deleted at once.
static const SigXdi_row hold[] = {
    /*       state                               message                        guard            actions                                                       next                                alternative */
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcP,        KOVA_SYNC_ACK,                 net,             (sig_xdi_suspend_net),                                        SigXdiUsrOnHoldWaitNetSuspended,    NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcP,        KOVA_SYNC_ACK,                 ALWAYS,          (HOLD),                                                       SigXdiOnHoldNoNet,                  NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcP,        SIG_XDI_HANGUP_IND,            ALWAYS,          (DISCARD, REL, RESUME),                                       SigXdiUsrSuspendReqPSyncIpcPHupP,   NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcP,        SIG_USR_TUNNELING_IND,         ALWAYS,          (REL),                                                        SigXdiUsrSuspendReqPSyncIpcP,       NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcP,        SIG_XDI_ADAPTER_REMOVED,       ALWAYS,          (CLEANUP),                                                    SigXdiUsrSuspendReqPSyncIpcPARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPARem,    KOVA_SYNC_ACK,                 net,             (DISC_NET),                                                   SXdiConnectedReqPDiscNetPARem,      NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPARem,    KOVA_SYNC_ACK,                 ALWAYS,          (NACK_OWNER, LOST_HUP, TELL_OWNER),                           SXdiOwnedDiscP2Del,                 NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPARem,    SIG_XDI_HANGUP_IND,            ALWAYS,          (),                                                           SigXdiUsrSuspendReqPSyncIpcPARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPARem,    SIG_USR_TUNNELING_IND,         ALWAYS,          (),                                                           SigXdiUsrSuspendReqPSyncIpcPARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPHupP,    KOVA_SYNC_ACK,                 net,             (NACK_OWNER, DISC_NET),                                       SXdiConnectedDiscNetP2HupI,         NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPHupP,    KOVA_SYNC_ACK,                 ALWAYS,          (NACK_OWNER, TELL_OWNER),                                     SXdiDiscOwnerP2Rem,                 NO_ALT),
    KOVA_ROW(SigXdiUsrSuspendReqPSyncIpcPHupP,    SIG_XDI_ADAPTER_REMOVED,       ALWAYS,          (CLEANUP),                                                    SigXdiUsrSuspendReqPSyncIpcPARem,   NO_ALT),

    /* The owner's data connection is shown as ended, then the card's network entity goes. */
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspended,     SIG_XDI_NET_SIMULATE_DISC_ACK, net,             (DISC_NET),                                                   SigXdiUsrOnHoldWaitNetOnHold,       NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspended,     SIG_XDI_NET_SIMULATE_DISC_ACK, ALWAYS,          (HOLD),                                                       SigXdiOnHoldNoNet,                  NO_ALT),
    /* The network side is still handing the call to this owner: the hold is refused, the call stays. */
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspended,     SIG_XDI_NET_SIMULATE_DISC_NACK, ALWAYS,         (RESUME, NACK_OWNER),                                         SXdiConnected,                      NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspended,     SIG_XDI_ADAPTER_REMOVED,       ALWAYS,          (CLEANUP),                                                    SigXdiUsrOnHoldWaitNetSuspendedARem, NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspendedARem, SIG_XDI_NET_SIMULATE_DISC_ACK, net,             (DISC_NET),                                                   SigXdiUsrOnHoldWaitNetOnHoldARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspendedARem, SIG_XDI_NET_SIMULATE_DISC_ACK, ALWAYS,          (NACK_OWNER, LOST_HUP, TELL_OWNER),                           SXdiOwnedDiscP2Del,                 NO_ALT),
    /* A network side that lost its card refuses: the owner goes all the same. */
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspendedARem, SIG_XDI_NET_SIMULATE_DISC_NACK, net,            (DISC_NET),                                                   SigXdiUsrOnHoldWaitNetOnHoldARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetSuspendedARem, SIG_XDI_NET_SIMULATE_DISC_NACK, ALWAYS,         (NACK_OWNER, LOST_HUP, TELL_OWNER),                           SXdiOwnedDiscP2Del,                 NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetOnHold,        SIG_XDI_SIG_DISC_NET_ACK,      ALWAYS,          (HOLD),                                                       SigXdiOnHoldNoNet,                  NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetOnHold,        SIG_XDI_ADAPTER_REMOVED,       ALWAYS,          (CLEANUP),                                                    SigXdiUsrOnHoldWaitNetOnHoldARem,   NO_ALT),
    KOVA_ROW(SigXdiUsrOnHoldWaitNetOnHoldARem,    SIG_XDI_SIG_DISC_NET_ACK,      ALWAYS,          (NACK_OWNER, LOST_HUP, TELL_OWNER),                           SXdiOwnedDiscP2Del,                 NO_ALT),

    /* Held, nobody's: the first client's request takes it. */
    KOVA_ROW(SigXdiOnHoldNoNet,                   SIG_USR_TUNNELING_REQ,         ALWAYS,          (TAKEN_BY_SENDER, sig_xdi_set_internal_disc_cause_to_normal, RESUME, sig_xdi_send_request), SXdiConnectedReqP, NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   SIG_XDI_USER_REJECTED,         ALWAYS,          (TAKEN_BY_SENDER, RESUME, sig_xdi_send_internal_hangup_from_user_hangup), SXdiOwnedHupRP,  NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   IDI_RNR_TO,                    waits,           (),                                                           SigXdiOnHoldNoNet,                  NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   IDI_RNR_TO,                    owned_with_net,  (TIMER_OFF, RESUME, DISCARD, REL, LOST_HUP, DISC_NET),        SXdiDiscOwnerP2RemWaitDiscNetAck,   NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   IDI_RNR_TO,                    owned,           (TIMER_OFF, RESUME, DISCARD, REL, LOST_HUP, TELL_OWNER),      SXdiDiscOwnerP2Rem,                 NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   IDI_RNR_TO,                    ALWAYS,          (TIMER_OFF, RESUME, DISCARD, REL, REMOVE),                    SXRemP2Del,                         NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNet,                   SIG_XDI_ADAPTER_REMOVED,       ALWAYS,          (CLEANUP),                                                    SigXdiOnHoldNoNetARem,              NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               SIG_USR_TUNNELING_REQ,         ALWAYS,          (TAKEN_BY_SENDER, NACK_OWNER, LOST_HUP, TELL_OWNER),          SXdiOwnedDiscP2Del,                 NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               SIG_XDI_USER_REJECTED,         ALWAYS,          (TAKEN_BY_SENDER, ANSWER, LOST_HUP, TELL_OWNER),              SXdiOwnedDiscP2Del,                 NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               IDI_RNR_TO,                    waits,           (),                                                           SigXdiOnHoldNoNetARem,              NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               IDI_RNR_TO,                    owned_with_net,  (TIMER_OFF, RESUME, DISCARD, REL, LOST_HUP, DISC_NET),        SXdiConnectedARemDiscNetP,          NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               IDI_RNR_TO,                    owned,           (TIMER_OFF, RESUME, DISCARD, REL, LOST_HUP, TELL_OWNER),      SXdiOwnedDiscP2Del,                 NO_ALT),
    KOVA_ROW(SigXdiOnHoldNoNetARem,               IDI_RNR_TO,                    ALWAYS,          (TIMER_OFF, RESUME, DISCARD, REL, DELETE),                    SigXdiDeleted,                      NO_ALT),
};
// Joined to the handover rows at two points: it starts in the state their suspend rows lead to,
// and a refused hold returns the call to SXdiConnected, where the owner may ask again.
const SigXdi_rows sig_xdi_hold = KOVA_ROW_SET(hold);
