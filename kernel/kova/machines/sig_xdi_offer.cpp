/* SigXdi rows of an incoming call on a listener: the call held while Listen replaces the
 * listener, the offer to the listening clients, and the race of their answers until one owns
 * the call or the call is cleared. Where a row waits for the clients' answers and nobody is
 * left to answer, it goes on as if all had answered: no object waits for a message that cannot
 * come. */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_redirect_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_wathdog_actions.h"
#include "sig_xdi_row_names.h"

/* Offered clients, each of which answered its offer. */
static int acked(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // The list is tested first, so an offer with nobody on it never counts as acknowledged. The
  // tables use this to split three cases from the top: acked when every offered client has
  // answered, offered when at least one answer is still due, and ALWAYS when nobody is left. Only
  // the first case may send the withdrawal at once; with an empty list no SIG_XDI_HANGUP_USER_ACK
  // would come back to end the wait that follows it.
  return sig_xdi_broadcast_list_not_empty(m, o) && sig_xdi_all_broadcast_clients_acknowledged(m, o);
}
// Looks at the list only, not at the answers. Placed below acked or others_acked it therefore
// means that an answer is still due. Standing alone, as for SIG_USR_TUNNELING_IND, it asks whether
// there is anybody to pass the information to; with nobody on the list those rows run REL instead
// of sig_xdi_send_info_bcast.
static int offered(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_broadcast_list_not_empty(m, o); }
// Leaves the client whose message is being handled out of account. The guard picks the row before
// CLEAR takes that client off the list, so a plain offered would still see it. With clients A and
// B offered, A's rejection finds B and the offer goes on; B's later rejection finds nobody, and
// the rows further down offer the call again or hang it up.
static int others(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_others_offered(m, o); }
// Holds when clients besides the sender remain and each of them has answered its offer. It stands
// above others wherever both are used for one message, since others would match too. Example: A
// and B are offered and B has acknowledged; when A accepts, OWNER and WITHDRAW run at once, while
// without B's acknowledgement the object first waits in SXdiOwnedWaitBcastAck. The rows rely on it
// being false when nobody else is left, because WITHDRAW is followed by a wait for
// SIG_XDI_HANGUP_USER_ACK.
static int others_acked(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_others_acknowledged(m, o); }
// Separates a held call whose adapter is enabled from one whose adapter is not. For the latter no
// client is looked for and no retry timer is started: the lookup falls to the ALWAYS row, which
// hangs up with HANGUP_INTERNAL. Listed below usable_and_chosen it means that the adapter is fine
// but no client was found; listed below usable_retry it means that the retries are used up.
static int usable(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_adapter_enabled(m, o); }
// Picks the clients while the row is still being looked up, so it does work and is not a mere
// test. The rows that use it go straight on to sig_xdi_send_broadcast and SXdiBCastSent, so a held
// call leaves SXLstnNfyPending by an offer only when somebody was found. Zero means either a
// disabled adapter or no client, and the usable row further down tells the two apart.
static int usable_and_chosen(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // The adapter is asked first: when it is disabled the && stops and sig_xdi_choose_clients does
  // not run, so no clients are picked for a call that is about to be hung up.
  return sig_xdi_adapter_enabled(m, o) && sig_xdi_choose_clients(m, o);
}
// Looks for clients again on a timer tick in SXdiBCastSent. That state is kept after the last
// client has rejected and the call was to be offered anew, so its list can be empty. On success
// the row broadcasts and stops the timer; otherwise the same tick goes on to the offered and
// nobody_offered_retry rows.
static int nobody_offered_and_chosen(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // The list must be found empty before anybody is chosen. While clients are still deciding, the
  // && stops here; choosing then would let the row broadcast a call that is already on offer.
  return !offered(m, o) && sig_xdi_choose_clients(m, o);
}
/* The offer's retry tick while nobody is offered: counts, and answers whether to go on. */
static int nobody_offered_retry(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // With clients on the list the tick is no failed try, so it is not counted and the retry bound
  // stays untouched. In SXdiBCastSent the offered row above has already absorbed such a tick; the
  // test here keeps the function right wherever else it is used.
  if (offered(m, o))
    return 0;
  // The counting happens inside the guard, so each evaluation uses up one tick. The tables name
  // this guard, directly or through usable_retry, in just one row per state for IDI_RNR_TO. A
  // second row with it would count the same tick twice and shorten the time the call is held.
  sig_xdi_inc_wathdog(m, o);
  // The count is raised before the bound is checked, so the present tick is already included in
  // the comparison. A non-zero answer keeps the object in its state without running an action.
  // Zero sends the lookup on to the next rows, which stop the timer and hang the call up.
  return !sig_xdi_bcast_repeat_to(m, o);
}
// The adapter is tested before the tick is counted. This gives three outcomes for a held call
// without a client: with an enabled adapter and retries left it stays in SXLstnNfyPending; with an
// enabled adapter and the retries used up it falls to the usable row, which runs
// sig_xdi_call_lost_no_bcast_client_warning; with a disabled adapter it falls through to ALWAYS
// and is hung up without that warning.
static int usable_retry(vorn_u32 m, vorn_kova_xdi_entity* o) { return usable(m, o) && nobody_offered_retry(m, o); }
// A non-zero call_det_op keeps the call alive when its last client rejects it: the row runs
// sig_xdi_reoffer and stays in SXdiBCastSent instead of hanging up. It stands below
// redirect_pending, so a redirect named by a rejecter goes first. SXdiBCastSentAlertDone has no
// row with this guard: once the card took an alert, a last rejection without a redirect ends the
// call.
static int detector_offer(vorn_u32, vorn_kova_xdi_entity* o) { return o->call_det_op != 0; }
// Reads the flag alone, which is what SIG_XDI_BCAST_SETUP_NACK needs: that row has no
// TAKE_REDIRECT, so only an earlier rejecter can have left a redirect. Example: A rejects and
// names other clients while B is still offered, so the call waits for B; B's SETUP_NACK then leads
// to sig_xdi_redirect_reoffer instead of a hangup.
static int need_redirect(vorn_u32, vorn_kova_xdi_entity* o) { return o->need_redirect != 0; }
/* A rejecter earlier, or this one, named the clients to offer the call next. */
static int redirect_pending(vorn_u32 m, vorn_kova_xdi_entity* o) {
  // The flag stands for earlier rejecters, the second test looks at the message in hand. Both are
  // needed because the guard runs before the row's actions: what the last rejecter names is taken
  // over by TAKE_REDIRECT only after the row was picked. The guard is listed below others, so a
  // redirect is followed only once no other client can still take the call.
  return o->need_redirect || sig_xdi_sender_redirects(m, o);
}
// Tells whether the busy message to the Listen machine is still out. The state alone does not show
// it, since SXLstnNfyPending is kept after LSTN_LISTENER_BUSY_ACK when no client was found. If the
// adapter goes while the message is out, the object waits in SXGLNfyAckP2Del, because the
// acknowledgement still has to find it; with sig_ipc free it is deleted at once.
static int busy_unanswered(vorn_u32, vorn_kova_xdi_entity* o) { return o->sig_ipc.busy != KOVA_IPC_FREE; }
/* Counts the tick of the wait for the card's answer to a client's CALL_ALERT: 1 while it lasts. */
static int alert_awaited(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_hangup_awaited(m, o); }

// Takes the sender off the list of offered clients. It comes after ANSWER in every row that has
// both, so the client has its reply first, and before WITHDRAW, so a client that is already out is
// not told again. It is also what brings the others guard down to zero, one message at a time.
#define CLEAR sig_xdi_clear_bcast_client
// Stops the offer's retry tick. Each row that leaves SXdiBCastSent runs it, because a later state
// may read the same IDI_RNR_TO differently: in SXdiBCastSentAlerted it counts the wait for the
// card's answer. On the way there it stands ahead of WAIT, so that it cannot end the wait that
// begins with it. In the row that finds no client it precedes sig_xdi_start_timer for the same
// reason.
#define TIMER_OFF sig_xdi_timer_off
// Clears the call on the strength of the last rejecter's own hangup. Where there is no such
// message, as after a SETUP_NACK or when the retries are used up, the rows run HANGUP_INTERNAL
// instead; both ways lead to SXHupP2Rem. It comes after ANSWER and CLEAR, so the client is dealt
// with before the line is.
#define HANGUP_FROM_REJECTER sig_xdi_send_internal_hangup_from_user_hangup
// Two actions under one name, so it can be used only inside a parenthesised action list. Each row
// with it goes to SXdiCALL_RES_P and is reached only when no other client is left: nobody else was
// offered, or the last one has rejected, refused the setup or acknowledged its hangup. Run any
// sooner, it would answer the card while other clients still hold an open offer of the same call.
#define ANSWER_TO_CARD sig_xdi_send_request, sig_xdi_start_user_net
/* The alerting client's message is answered once the card answered its CALL_ALERT, or did not
 * within the bound of a card's answer: the wait ends with it. A CALL_ALERT the card refused or
 * never answered is refused to the client: the offer ends with it. So is one whose card went
 * before it answered: the alert never reached the line. */
#define ORIGINATOR WAITED, sig_xdi_ack_saved_request_originator
// Ends the wait just as ORIGINATOR does, but with a refusal. In the rows for a removed adapter it
// stands ahead of CLEANUP, LOST_HUP and DELETE, so the alerting client gets its reply while the
// object that saved its request still exists. A row that ends the alert wait without one of the
// two would leave that client waiting for good.
#define ORIGINATOR_REFUSED WAITED, sig_xdi_nack_saved_request_originator
// Works on the rejecter's message, so it runs before ANSWER completes that message. It is used
// only where a new offer can still follow; after a hangup, a refused alert, a removed adapter or a
// chosen owner the rejections are handled without it. In SXdiBCastSentAlerted it runs for every
// rejection, because a redirect noted there may be wanted once the alert is done and the last
// client leaves.
#define TAKE_REDIRECT sig_xdi_take_redirect
/* Nobody but the owner is left: the owner is refused and told before the card side ends. */
#define DROP_OWNER sig_xdi_nack_sent_request, sig_xdi_disconnect_owner

// An incoming call first takes the listener out of the pool: Listen is told it is busy, and
// clients are chosen only when LSTN_LISTENER_BUSY_ACK has come. While no client is found REL is
// left out; it runs when the call is offered or hung up. Trace: the acknowledgement finds no
// client and starts the timer, the first tick finds none and is counted, the second finds one, and
// sig_xdi_send_broadcast, REL and TIMER_OFF lead to SXdiBCastSent. A SIG_USR_TUNNELING_IND with a
// call pending only passes through SXLstnNfyP2LstnActive and returns to SigXdiLstnActive.
static const SigXdi_row call_held[] = {
    /*       state                  message                  guard                 actions                                                                       next                     alternative */
    KOVA_ROW(SigXdiLstnActive,      SIG_XDI_INDICATE_IND,    ALWAYS,               (sig_xdi_set_call_detector_operation, sig_xdi_save_indicate_ind, sig_xdi_send_busy_to_listener, sig_xdi_clear_listen_active), SXLstnNfyPending, NO_ALT),
    KOVA_ROW(SigXdiLstnActive,      SIG_USR_TUNNELING_IND,   sig_xdi_call_pending_ind, (sig_xdi_send_busy_to_listener, sig_xdi_clear_listen_active),               SXLstnNfyP2LstnActive,   NO_ALT),
    KOVA_ROW(SXLstnNfyP2LstnActive, LSTN_LISTENER_BUSY_ACK,  ALWAYS,               (REL),                                                                        SigXdiLstnActive,        NO_ALT),
    KOVA_ROW(SXLstnNfyP2LstnActive, SIG_XDI_GRACEFUL_SHUTDOWN, ALWAYS,             (ANSWER),                                                                     SXLstnNfyP2LstnActive,   NO_ALT),
    KOVA_ROW(SXLstnNfyP2LstnActive, SIG_XDI_ADAPTER_REMOVED, ALWAYS,               (CLEANUP),                                                                    SXGLNfyAckP2Del,         NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      LSTN_LISTENER_BUSY_ACK,  usable_and_chosen,    (sig_xdi_send_broadcast, REL),                                                SXdiBCastSent,           NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      LSTN_LISTENER_BUSY_ACK,  usable,               (TIMER_OFF, sig_xdi_start_timer),                                             SXLstnNfyPending,        NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      LSTN_LISTENER_BUSY_ACK,  ALWAYS,               (REL, HANGUP_INTERNAL),                                                       SXHupP2Rem,              NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      IDI_RNR_TO,              usable_and_chosen,    (sig_xdi_send_broadcast, REL, TIMER_OFF),                                     SXdiBCastSent,           NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      IDI_RNR_TO,              usable_retry,         (),                                                                           SXLstnNfyPending,        NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      IDI_RNR_TO,              usable,               (sig_xdi_call_lost_no_bcast_client_warning, TIMER_OFF, REL, HANGUP_INTERNAL), SXHupP2Rem,              NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      IDI_RNR_TO,              ALWAYS,               (TIMER_OFF, REL, HANGUP_INTERNAL),                                            SXHupP2Rem,              NO_ALT),
    /* Removed after Listen answered: nothing more will come, the object goes now. */
    KOVA_ROW(SXLstnNfyPending,      SIG_XDI_ADAPTER_REMOVED, busy_unanswered,      (CLEANUP, TIMER_OFF),                                                         SXGLNfyAckP2Del,         NO_ALT),
    KOVA_ROW(SXLstnNfyPending,      SIG_XDI_ADAPTER_REMOVED, ALWAYS,               (CLEANUP, TIMER_OFF, DELETE),                                                 SigXdiDeleted,           NO_ALT),
    KOVA_ROW(SXGLNfyAckP2Del,       LSTN_LISTENER_BUSY_ACK,  ALWAYS,               (DELETE),                                                                     SigXdiDeleted,           NO_ALT),
};
// Shares SigXdiLstnActive with sig_xdi_listener, and both sets have a row for
// SIG_USR_TUNNELING_IND: the one here is guarded by sig_xdi_call_pending_ind, the one there is
// unconditional. The guarded row has to be tried first, or a pending call would merely be
// acknowledged and its listener kept in the pool as idle. Keep this in mind when the order of the
// sets is changed or a further row for that state is added.
const SigXdi_rows sig_xdi_call_held = KOVA_ROW_SET(call_held);

/* A client's CALL_ALERT the card refused (or never answered); in 41 the card hung up meanwhile,
 * in 40 and 61 an owner was chosen meanwhile (61: and the card hung up), the alerting client
 * answered as the card answered. */
#define ALERT_REFUSED(message)                                                                                                  \
  KOVA_ROW(SXdiBCastSentAlerted, message, acked, (ORIGINATOR_REFUSED, DISCARD, REL, WITHDRAW), SXBcastAlertFailedDiscP, NO_ALT), \
  KOVA_ROW(SXdiBCastSentAlerted, message, offered, (ORIGINATOR_REFUSED, DISCARD, REL), SXdiBCastPAlertFailed, NO_ALT),           \
  KOVA_ROW(SXdiBCastSentAlerted, message, ALWAYS, (ORIGINATOR_REFUSED, DISCARD, REL, REMOVE), SXRemP2Del, NO_ALT)
// Builds the three rows for one card answer that comes after the hangup. DISCARD and REL already
// ran on the way into SXdiBCastSentAlertP2H, so only the alerting client's reply and the end of
// the offer remain. Example: A has alerted, B is offered but silent, the card hangs up and
// SIG_XDI_RC_OK arrives; A is acknowledged, the second row matches and SXBCastP2Disc waits for B.
// The last row matches unconditionally, so for IDI_RNR_TO the alert_awaited row must stand above
// the macro, or the first tick would end the wait.
#define HUNG_UP_ALERT_ANSWERED(message, answer)                                             \
  KOVA_ROW(SXdiBCastSentAlertP2H, message, acked, (answer, WITHDRAW), SXBcastDiscP, NO_ALT), \
  KOVA_ROW(SXdiBCastSentAlertP2H, message, offered, (answer), SXBCastP2Disc, NO_ALT),        \
  KOVA_ROW(SXdiBCastSentAlertP2H, message, ALWAYS, (answer, REMOVE), SXRemP2Del, NO_ALT)
// Serves the cases where an owner exists but the call cannot be completed: the alert was refused
// or never answered, or the card hung up. In SXdiOwnedAlertPHupP even SIG_XDI_RC_OK comes here:
// the alerting client is acknowledged, yet the call is over. The owner is released last. While
// other clients remain, the first two rows withdraw their offers or wait for their answers, and
// only the ALWAYS row runs DROP_OWNER. Example: the owner is A, B has not yet acknowledged its
// offer and the alert fails, so the object goes to SXdiOwnedWaitBcastAck2Disc.
#define OWNED_ALERT_FAILED(state, message, answer)                                                              \
  KOVA_ROW(state, message, others_acked, (answer, DISCARD, REL, LOST_HUP, WITHDRAW), SXdiBcastDiscPHupP, NO_ALT), \
  KOVA_ROW(state, message, offered, (answer, DISCARD, REL, LOST_HUP), SXdiOwnedWaitBcastAck2Disc, NO_ALT),        \
  KOVA_ROW(state, message, ALWAYS, (answer, DISCARD, REL, LOST_HUP, DROP_OWNER), SXdiDiscOwnerP2Rem, NO_ALT)

// The race starts in SXdiBCastSent: the first SIG_XDI_USER_ACCEPTED makes its sender the owner,
// but the card is answered only when nobody else is left. Example with A, B and C offered: A
// accepts while C has not acknowledged, so SXdiOwnedWaitBcastAck follows; had B and C both
// acknowledged, SXdiOwnedDiscBCast; had A been alone, ANSWER_TO_CARD would run at once. For
// SIG_XDI_USER_REJECTED the row order others, redirect_pending, detector_offer, ALWAYS is a
// priority: wait for the rest, follow a redirect, offer again, hang up. Reordering these rows
// changes what happens to the call.
static const SigXdi_row offer[] = {
    /*       state                   message                    guard          actions                                                   next                         alternative */
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_ACCEPTED,     others_acked,  (TIMER_OFF, OWNER, WITHDRAW),                             SXdiOwnedDiscBCast,          NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_ACCEPTED,     others,        (TIMER_OFF, OWNER),                                       SXdiOwnedWaitBcastAck,       NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_ACCEPTED,     ALWAYS,        (TIMER_OFF, OWNER, ANSWER_TO_CARD),                       SXdiCALL_RES_P,              NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_ALERTED,      ALWAYS,        (TIMER_OFF, sig_xdi_save_request_originator, sig_xdi_send_current_request, WAIT), SXdiBCastSentAlerted, NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_REJECTED,     others,        (TAKE_REDIRECT, ANSWER, CLEAR),                           SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_REJECTED,     redirect_pending, (TAKE_REDIRECT, ANSWER, CLEAR, sig_xdi_redirect_reoffer), SXdiBCastSent,            NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_REJECTED,     detector_offer, (ANSWER, CLEAR, sig_xdi_reoffer),                        SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, TIMER_OFF, HANGUP_FROM_REJECTER),         SXHupP2Rem,                  NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                                  SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_BCAST_SETUP_NACK,  need_redirect, (CLEAR, sig_xdi_redirect_reoffer),                        SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, TIMER_OFF, HANGUP_INTERNAL),                      SXHupP2Rem,                  NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                                  SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_USR_TUNNELING_IND,     offered,       (sig_xdi_send_info_bcast),                                SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                                    SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_HANGUP_IND,        acked,         (TIMER_OFF, DISCARD, REL, WITHDRAW),                      SXBcastDiscP,                NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_HANGUP_IND,        offered,       (TIMER_OFF, DISCARD, REL),                                SXBCastP2Disc,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_HANGUP_IND,        ALWAYS,        (TIMER_OFF, DISCARD, REL, REMOVE),                        SXRemP2Del,                  NO_ALT),
    KOVA_ROW(SXdiBCastSent,          IDI_RNR_TO,                nobody_offered_and_chosen, (sig_xdi_send_broadcast, TIMER_OFF),          SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          IDI_RNR_TO,                offered,       (),                                                       SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          IDI_RNR_TO,                nobody_offered_retry, (),                                                SXdiBCastSent,               NO_ALT),
    KOVA_ROW(SXdiBCastSent,          IDI_RNR_TO,                ALWAYS,        (sig_xdi_call_lost_no_bcast_client_warning, TIMER_OFF, HANGUP_INTERNAL), SXHupP2Rem,      NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_ADAPTER_REMOVED,   acked,         (CLEANUP, TIMER_OFF, LOST_HUP, WITHDRAW),                 SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_ADAPTER_REMOVED,   offered,       (CLEANUP, TIMER_OFF),                                     SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXdiBCastSent,          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP, TIMER_OFF, DELETE),                             SigXdiDeleted,               NO_ALT),

    /* The member went while the offer runs. */
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_ACCEPTED,     acked,         (REFUSE, LOST_HUP, WITHDRAW),                             SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_ACCEPTED,     ALWAYS,        (REFUSE),                                                 SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_ALERTED,      acked,         (REFUSE, LOST_HUP, WITHDRAW),                             SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_ALERTED,      ALWAYS,        (REFUSE),                                                 SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw_lost),                     SXBCP2Del,                   SXBcastDiscP2Del),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, LOST_HUP, WITHDRAW),                      SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                                          SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, DELETE),                                  SigXdiDeleted,               NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, LOST_HUP, WITHDRAW),                              SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                                  SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXBCP2Del,              SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, DELETE),                                          SigXdiDeleted,               NO_ALT),

    /* A client's CALL_ALERT is with the card. */
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_RC_OK,             ALWAYS,        (ORIGINATOR),                                             SXdiBCastSentAlertDone,      NO_ALT),
    ALERT_REFUSED(SIG_XDI_RC_FAILED),
    /* A card that never answers the alert refused it. */
    KOVA_ROW(SXdiBCastSentAlerted,   IDI_RNR_TO,                alert_awaited, (),                                                       SXdiBCastSentAlerted,        NO_ALT),
    ALERT_REFUSED(IDI_RNR_TO),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_HANGUP_IND,        ALWAYS,        (DISCARD, REL),                                           SXdiBCastSentAlertP2H,       NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_USER_ACCEPTED,     ALWAYS,        (OWNER),                                                  SXdiOwnedWaitBcastAckAlertP, NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                                 SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_USER_REJECTED,     ALWAYS,        (TAKE_REDIRECT, ANSWER, CLEAR),                                          SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_USR_TUNNELING_IND,     offered,       (sig_xdi_send_info_bcast),                                SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                                    SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                                  SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR),                                                  SXdiBCastSentAlerted,        NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_ADAPTER_REMOVED,   acked,         (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP, WITHDRAW),       SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_ADAPTER_REMOVED,   offered,       (ORIGINATOR_REFUSED, CLEANUP),                           SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlerted,   SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (ORIGINATOR_REFUSED, CLEANUP, DELETE),                   SigXdiDeleted,               NO_ALT),

    /* The card took the alert. */
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_ACCEPTED,     others_acked,  (OWNER, WITHDRAW),                                        SXdiOwnedDiscBCast,          NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_ACCEPTED,     others,        (OWNER),                                                  SXdiOwnedWaitBcastAck,       NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_ACCEPTED,     ALWAYS,        (OWNER, ANSWER_TO_CARD),                                  SXdiCALL_RES_P,              NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                                 SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_REJECTED,     others,        (TAKE_REDIRECT, ANSWER, CLEAR),                           SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_REJECTED,     redirect_pending, (TAKE_REDIRECT, ANSWER, CLEAR, sig_xdi_redirect_reoffer_or_hangup_from_rejecter), SXdiBCastSent, SXHupP2Rem),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, HANGUP_FROM_REJECTER),                    SXHupP2Rem,                  NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                                  SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_BCAST_SETUP_NACK,  need_redirect, (CLEAR, sig_xdi_redirect_reoffer_or_internal_hangup),     SXdiBCastSent,               SXHupP2Rem),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, HANGUP_INTERNAL),                                 SXHupP2Rem,                  NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_HANGUP_IND,        acked,         (DISCARD, REL, WITHDRAW),                                 SXBcastDiscP,                NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_HANGUP_IND,        offered,       (DISCARD, REL),                                           SXBCastP2Disc,               NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_HANGUP_IND,        ALWAYS,        (DISCARD, REL, REMOVE),                                   SXRemP2Del,                  NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_USR_TUNNELING_IND,     offered,       (sig_xdi_send_info_bcast),                                SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                                    SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                                  SXdiBCastSentAlertDone,      NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_ADAPTER_REMOVED,   acked,         (CLEANUP, LOST_HUP, WITHDRAW),                            SXBcastDiscP2Del,            NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_ADAPTER_REMOVED,   offered,       (CLEANUP),                                                SXBCP2Del,                   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertDone, SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP, DELETE),                                        SigXdiDeleted,               NO_ALT),
};
// In SXdiBCastSentAlerted the card's answer is due, so a rejection or SETUP_NACK only takes its
// client off the list, and ALERT_REFUSED looks at who is left when the refusal comes. A second
// alert, there or in SXdiBCastSentAlertDone, is answered without another request to the card. The
// alternative column serves rows whose action decides the outcome:
// sig_xdi_redirect_reoffer_or_hangup_from_rejecter leads to SXdiBCastSent or SXHupP2Rem, and in
// SXBCP2Del the last missing SIG_XDI_BCAST_SETUP_ACK makes sig_xdi_acked_withdraw_lost switch to
// SXBcastDiscP2Del.
const SigXdi_rows sig_xdi_offer = KOVA_ROW_SET(offer);

/* The card hung up, or refused the alert, or the member went: the offer is withdrawn. */
static const SigXdi_row withdrawal[] = {
    /*       state                   message                    guard          actions                                   next                     alternative */
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                 SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                 SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER),                                 SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_HANGUP_USER_ACK,   others,        (CLEAR),                                  SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_HANGUP_USER_ACK,   ALWAYS,        (CLEAR, REMOVE),                          SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXBcastDiscP,           SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBcastDiscP2Del,       SIG_XDI_USER_ACCEPTED,     ALWAYS,        (REFUSE),                                 SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBcastDiscP2Del,       SIG_XDI_USER_ALERTED,      ALWAYS,        (REFUSE),                                 SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBcastDiscP2Del,       SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER),                                 SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBcastDiscP2Del,       SIG_XDI_HANGUP_USER_ACK,   others,        (CLEAR),                                  SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBcastDiscP2Del,       SIG_XDI_HANGUP_USER_ACK,   ALWAYS,        (CLEAR, DELETE),                          SigXdiDeleted,           NO_ALT),

    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                 SXBCastP2Disc,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                 SXBCastP2Disc,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, WITHDRAW),                SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                          SXBCastP2Disc,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, REMOVE),                  SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, WITHDRAW),                        SXBcastDiscP,            NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                  SXBCastP2Disc,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, REMOVE),                          SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw),          SXBCastP2Disc,           SXBcastDiscP),
    KOVA_ROW(SXBCastP2Disc,          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                SXBCastP2Disc2Del,       NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                 SXBCastP2Disc2Del,       NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                 SXBCastP2Disc2Del,       NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, LOST_HUP, WITHDRAW),      SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                          SXBCastP2Disc2Del,       NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, DELETE),                  SigXdiDeleted,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, LOST_HUP, WITHDRAW),              SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                  SXBCastP2Disc2Del,       NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, DELETE),                          SigXdiDeleted,           NO_ALT),
    KOVA_ROW(SXBCastP2Disc2Del,      SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw_lost),     SXBCastP2Disc2Del,       SXBcastDiscP2Del),

    /* The card refused the alert. */
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                 SXdiBCastPAlertFailed,   NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                 SXdiBCastPAlertFailed,   NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, WITHDRAW),                SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                          SXdiBCastPAlertFailed,   NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, REMOVE),                  SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, WITHDRAW),                        SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                  SXdiBCastPAlertFailed,   NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, REMOVE),                          SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw),          SXdiBCastPAlertFailed,   SXBcastAlertFailedDiscP),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_ADAPTER_REMOVED,   acked,         (CLEANUP, LOST_HUP, WITHDRAW),            SXBcastDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiBCastPAlertFailed,  SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                SXBCP2Del,               NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_USER_ACCEPTED,    ALWAYS,        (ANSWER),                                 SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_USER_ALERTED,     ALWAYS,        (ANSWER),                                 SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_USER_REJECTED,    ALWAYS,        (ANSWER),                                 SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_HANGUP_USER_ACK,  others,        (CLEAR),                                  SXBcastAlertFailedDiscP, NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_HANGUP_USER_ACK,  ALWAYS,        (CLEAR, REMOVE),                          SXRemP2Del,              NO_ALT),
    KOVA_ROW(SXBcastAlertFailedDiscP, SIG_XDI_ADAPTER_REMOVED,  ALWAYS,        (CLEANUP),                                SXBcastDiscP2Del,        NO_ALT),

    /* The card hung up while the alert was with it, nobody owns the call. */
    HUNG_UP_ALERT_ANSWERED(SIG_XDI_RC_OK, ORIGINATOR),
    HUNG_UP_ALERT_ANSWERED(SIG_XDI_RC_FAILED, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiBCastSentAlertP2H,  IDI_RNR_TO,                alert_awaited, (),                                       SXdiBCastSentAlertP2H,   NO_ALT),
    HUNG_UP_ALERT_ANSWERED(IDI_RNR_TO, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                 SXdiBCastSentAlertP2H,   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                 SXdiBCastSentAlertP2H,   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR),                          SXdiBCastSentAlertP2H,   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                  SXdiBCastSentAlertP2H,   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR),                                  SXdiBCastSentAlertP2H,   NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_ADAPTER_REMOVED,   acked,         (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP, WITHDRAW), SXBcastDiscP2Del,       NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_ADAPTER_REMOVED,   offered,       (ORIGINATOR_REFUSED, CLEANUP),           SXBCP2Del,               NO_ALT),
    KOVA_ROW(SXdiBCastSentAlertP2H,  SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (ORIGINATOR_REFUSED, CLEANUP, DELETE),   SigXdiDeleted,           NO_ALT),
};
// A withdrawal has two stages: missing setup answers are collected, then WITHDRAW goes out and
// each client's SIG_XDI_HANGUP_USER_ACK is awaited. Example in SXBCastP2Disc: A has acknowledged,
// B's SETUP_ACK arrives and sig_xdi_acked_withdraw moves to SXBcastDiscP; A's hangup
// acknowledgement leaves B, and B's runs REMOVE. In the second stage a rejection is answered but
// not cleared, because that client's hangup acknowledgement is still to come and does the
// clearing. After an adapter removal the states ending in 2Del walk the same way, with DELETE as
// the last step in place of REMOVE.
const SigXdi_rows sig_xdi_withdrawal = KOVA_ROW_SET(withdrawal);

/* One client owns the call; the others are still being told. */
static const SigXdi_row owner_chosen[] = {
    /*       state                              message                    guard          actions                                           next                                alternative */
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw),                  SXdiOwnedWaitBcastAck,              SXdiOwnedDiscBCast),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, WITHDRAW),                        SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                                  SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, ANSWER_TO_CARD),                  SXdiCALL_RES_P,                     NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, WITHDRAW),                                SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                          SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, ANSWER_TO_CARD),                          SXdiCALL_RES_P,                     NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_HANGUP_IND,        ALWAYS,        (DISCARD, REL),                                   SXdiOwnedWaitBcastAck2Disc,         NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                            SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck,             SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                        SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),

    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAck2Disc,         NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAck2Disc,         NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_USER_REJECTED,     others_acked,  (ANSWER, CLEAR, WITHDRAW),                        SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_USER_REJECTED,     others,        (ANSWER, CLEAR),                                  SXdiOwnedWaitBcastAck2Disc,         NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR, DROP_OWNER),                      SXdiDiscOwnerP2Rem,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_BCAST_SETUP_NACK,  others_acked,  (CLEAR, WITHDRAW),                                SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_BCAST_SETUP_NACK,  others,        (CLEAR),                                          SXdiOwnedWaitBcastAck2Disc,         NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR, DROP_OWNER),                              SXdiDiscOwnerP2Rem,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT, sig_xdi_acked_withdraw),                  SXdiOwnedWaitBcastAck2Disc,         SXdiBcastDiscPHupP),
    KOVA_ROW(SXdiOwnedWaitBcastAck2Disc,        SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                        SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),

    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_USER_ACCEPTED,   ALWAYS,        (REFUSE),                                         SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_USER_ALERTED,    ALWAYS,        (REFUSE),                                         SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_USER_REJECTED,   others_acked,  (ANSWER, CLEAR, LOST_HUP, WITHDRAW),              SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_USER_REJECTED,   others,        (ANSWER, CLEAR),                                  SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_USER_REJECTED,   ALWAYS,        (ANSWER, CLEAR, sig_xdi_nack_sent_request, LOST_HUP, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_BCAST_SETUP_NACK, others_acked, (CLEAR, LOST_HUP, WITHDRAW),                      SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_BCAST_SETUP_NACK, others,       (CLEAR),                                          SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_BCAST_SETUP_NACK, ALWAYS,       (CLEAR, sig_xdi_nack_sent_request, LOST_HUP, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_BCAST_SETUP_ACK,  ALWAYS,       (COUNT, sig_xdi_acked_withdraw_lost),             SXdiOwnedWaitBcastAck2DiscNoAdapter, SXdiOwnedWaitBcastDisc2Disc),

    KOVA_ROW(SXdiOwnedWaitBcastDisc2Disc,       SIG_XDI_USER_ACCEPTED,     ALWAYS,        (REFUSE),                                         SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastDisc2Disc,       SIG_XDI_USER_ALERTED,      ALWAYS,        (REFUSE),                                         SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastDisc2Disc,       SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastDisc2Disc,       SIG_XDI_HANGUP_USER_ACK,   others,        (CLEAR),                                          SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastDisc2Disc,       SIG_XDI_HANGUP_USER_ACK,   ALWAYS,        (CLEAR, sig_xdi_nack_sent_request, LOST_HUP, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),

    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER),                                         SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_HANGUP_USER_ACK,   others,        (CLEAR),                                          SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_HANGUP_USER_ACK,   ALWAYS,        (CLEAR, DROP_OWNER),                              SXdiDiscOwnerP2Rem,                 NO_ALT),
    KOVA_ROW(SXdiBcastDiscPHupP,                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                        SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),

    /* The owner was chosen while another client's alert is with the card. */
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_RC_OK,             others_acked, (ORIGINATOR, WITHDRAW),                        SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_RC_OK,             offered,       (ORIGINATOR),                                     SXdiOwnedWaitBcastAck,              NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_RC_OK,             ALWAYS,        (ORIGINATOR, ANSWER_TO_CARD),                     SXdiCALL_RES_P,                     NO_ALT),
    OWNED_ALERT_FAILED(SXdiOwnedWaitBcastAckAlertP, SIG_XDI_RC_FAILED, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       IDI_RNR_TO,                alert_awaited, (),                                               SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    OWNED_ALERT_FAILED(SXdiOwnedWaitBcastAckAlertP, IDI_RNR_TO, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_HANGUP_IND,        ALWAYS,        (DISCARD, REL),                                   SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR),                                  SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_USR_TUNNELING_IND,     offered,       (sig_xdi_send_info_bcast),                        SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                            SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                          SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR),                                          SXdiOwnedWaitBcastAckAlertP,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_ADAPTER_REMOVED,   others_acked, (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP, WITHDRAW), SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_ADAPTER_REMOVED,   offered,       (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP),         SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedWaitBcastAckAlertP,       SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (ORIGINATOR_REFUSED, CLEANUP, sig_xdi_nack_sent_request, LOST_HUP, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),

    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_HANGUP_USER_ACK,   others,        (CLEAR),                                          SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_HANGUP_USER_ACK,   ALWAYS,        (CLEAR, ANSWER_TO_CARD),                          SXdiCALL_RES_P,                     NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_HANGUP_IND,        ALWAYS,        (DISCARD, REL),                                   SXdiBcastDiscPHupP,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_USR_TUNNELING_IND,     ALWAYS,        (REL),                                            SXdiOwnedDiscBCast,                 NO_ALT),
    KOVA_ROW(SXdiOwnedDiscBCast,                SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (CLEANUP),                                        SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),

    /* The owner was chosen and the card hung up while the alert was with it. */
    OWNED_ALERT_FAILED(SXdiOwnedAlertPHupP, SIG_XDI_RC_OK, ORIGINATOR),
    OWNED_ALERT_FAILED(SXdiOwnedAlertPHupP, SIG_XDI_RC_FAILED, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiOwnedAlertPHupP,               IDI_RNR_TO,                alert_awaited, (),                                               SXdiOwnedAlertPHupP,                NO_ALT),
    OWNED_ALERT_FAILED(SXdiOwnedAlertPHupP, IDI_RNR_TO, ORIGINATOR_REFUSED),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_USER_ACCEPTED,     ALWAYS,        (ANSWER),                                         SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_USER_ALERTED,      ALWAYS,        (ANSWER),                                         SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_USER_REJECTED,     ALWAYS,        (ANSWER, CLEAR),                                  SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,        (COUNT),                                          SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_BCAST_SETUP_NACK,  ALWAYS,        (CLEAR),                                          SXdiOwnedAlertPHupP,                NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_ADAPTER_REMOVED,   others_acked, (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP, WITHDRAW), SXdiOwnedWaitBcastDisc2Disc,        NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_ADAPTER_REMOVED,   offered,       (ORIGINATOR_REFUSED, CLEANUP, LOST_HUP),         SXdiOwnedWaitBcastAck2DiscNoAdapter, NO_ALT),
    KOVA_ROW(SXdiOwnedAlertPHupP,               SIG_XDI_ADAPTER_REMOVED,   ALWAYS,        (ORIGINATOR_REFUSED, CLEANUP, sig_xdi_nack_sent_request, LOST_HUP, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),
};
// The owner's request is held back until the others are gone: SXdiOwnedWaitBcastAck collects setup
// answers, SXdiOwnedDiscBCast hangup acknowledgements, and the last one runs ANSWER_TO_CARD. A
// hangup turns this into a walk that ends in DROP_OWNER, an adapter removal into one that ends in
// SXdiOwnedDiscP2Del, where LOST_HUP runs before sig_xdi_disconnect_owner. A later
// SIG_XDI_USER_ACCEPTED from another client never changes the owner; it gets ANSWER, or REFUSE
// once the adapter is gone. Example: A owns, B is being withdrawn and the card hangs up;
// SXdiBcastDiscPHupP waits for B's acknowledgement before A is dropped.
const SigXdi_rows sig_xdi_owner_chosen = KOVA_ROW_SET(owner_chosen);
