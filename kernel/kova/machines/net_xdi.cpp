/* NetXdi's tables: the life cycle of the card network entity (assign, remove, release, the member
 * going away); the traffic of the assigned states is in net_xdi_data.cpp, the owner change in
 * net_xdi_owner.cpp. */
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "net_xdi_rows.h"

// Drives one card network entity from the client's ASSIGN until nothing of it is left. Messages
// reach the rows from the owner's NetUsr, from SigXdi and as the card's return codes, and a row
// turns them into answers, a REMOVE or a wait. The state records what is still owed: a return
// code, answers from the NetUsr, or a disconnect being shown to it. RELEASE runs when the awaited
// event has come or the adapter has gone. After a shutdown the rows lead towards NetXdiIdleARem
// and not back to NetXdiIdle.
#define VORN_KOVA_FSM_PREFIX "NetXdi::"

// Answers the request being handled right now, and in this table that request is NET_USR_REMOVE
// each time. It fits where no REMOVE has to be sent for the client: the entity was never assigned,
// the adapter has gone, or the call object takes the entity back itself. A REMOVE that does go to
// the card is answered later, through net_xdi_ack_pending_request. Apart from NetXdiAssignedARem,
// where RELEASE follows at once, these rows leave the state as it is, because the release still
// waits for something else or is not needed.
#define ACK_REQ net_xdi_ack_current_request
// Refuses the request being handled and leaves the state unchanged in each row that uses it. An
// ASSIGN is refused while an earlier entity is still being taken back, in the idle states that can
// no longer assign, and in NetXdiIdle when net_xdi_not_the_owners holds. A tunnelled request is
// refused once it can no longer reach the card. The refusal matters because NetUsr waits for an
// answer to what it sent; a row without one would leave the client's request open. While a
// disconnect is being simulated, net_xdi_answer_tunneled_request_locally takes its place.
#define NACK_REQ net_xdi_nack_current_request
// Answers SigXdi on the spot, which is right only in states where no card entity is left to wait
// for. In NetXdiIdle the first SIG_XDI_SIG_DISC_NET also moves the entity to NetXdiIdleInCleanup,
// so an ASSIGN that arrives afterwards is refused rather than started on a call that is ending. A
// repeated SIG_XDI_SIG_DISC_NET is acknowledged again there and in NetXdiIdleARem without any
// change of state.
#define ACK_SIG net_xdi_ack_current_message
// Puts off the answer to SigXdi, because the card entity or an exchange with the NetUsr still
// stands in the way. It comes first in its rows, so the message is already kept when a later
// action diverts: from NetXdiAssigned, net_xdi_forced_disconnect_or_wait may lead to either of two
// states, and both still owe SigXdi an answer. A state that takes SIG_XDI_SIG_DISC_NET with SAVE
// must have a way on to the release, or SigXdi would wait for good.
#define SAVE net_xdi_save_sig_message
// Closes the entity's use of the card and stands last in each list, after the client's pending
// request has been answered. The next state is NetXdiIdle while the adapter is there and
// NetXdiIdleARem once it has gone. After a forced disconnect the two cases differ: with the
// adapter present, the acknowledge first starts net_xdi_internal_remove and RELEASE waits for the
// return code in NetXdiAssignedOnHoldRP2Idle; with the adapter gone no return code can come, so
// NetXdiUserDiscForcedARem releases directly.
#define RELEASE net_xdi_release_action
// Counts one answer of the NetUsr, and a refused indication counts just like an accepted one,
// since either way the slot has come back. It has to run before the action that checks whether
// answers are still missing. With two outstanding in NetXdiAssignedIpcP2R, the first answer leaves
// one, the check diverts and KOVA_SAME keeps the state; the second leaves none, the REMOVE goes to
// the card and the state becomes NetXdiAssignedRP. Checking first would miss the last answer and
// wait for one that never comes.
#define DOWN net_xdi_count_down
// Marks a message that is expected but has no effect, and its rows all keep the state. Return
// codes of earlier requests can still arrive while a REMOVE is waiting or on its way, so a
// SIG_XDI_RC_OK that net_xdi_is_remove_rc does not recognise must not end the entity. The explicit
// row keeps such a late code apart from a message the state does not know, which is a matter for
// net_xdi_exception. Indications that need handing back use net_xdi_let_ind_go instead.
#define IGNORE net_xdi_ignore

// Where a state has two rows for one message, the guarded row stands above the KOVA_ALWAYS row;
// the other way round, the guard would never be asked. The successful ASSIGN shows why: its code
// arrives as SIG_XDI_RC_FAILED, and only net_xdi_is_assign_ok tells it from a real failure, while
// a SIG_XDI_RC_OK at that point counts as a failed assign. The alternative state applies when an
// action diverts, which also skips the actions after it: in NetXdiARemIpcP2R the pending REMOVE is
// not acknowledged until net_xdi_wait_for_answers lets the row go on.
static const NetXdi_row life[] = {
    /*       state                                message                        guard                 actions                                                     next                                  alternative */
    KOVA_ROW(NetXdiIdle,                          NET_XDI_ASSIGN_REQUEST,        net_xdi_not_the_owners, (NACK_REQ),                                                NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdle,                          NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (net_xdi_start_assign_action),                             NetXdiAssignPending,                  NetXdiIdle),
    KOVA_ROW(NetXdiIdle,                          SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (ACK_SIG),                                                 NetXdiIdleInCleanup,                  KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdle,                          NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (),                                                        NetXdiIdleARem,                       KOVA_NO_ALT),
    /* A redirector's network entity handed the owner's old call, whose client had removed its own
     * network entity before the swap: nothing of it is on the card. */
    KOVA_ROW(NetXdiIdle,                          NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ),                                                 NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 SIG_XDI_RC_FAILED,             net_xdi_is_assign_ok, (net_xdi_ack_pending_request),                             NetXdiAssigned,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (net_xdi_nack_pending_request, RELEASE),                   NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (net_xdi_nack_pending_request, RELEASE),                   NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE, net_xdi_nack_pending_request),                      NetXdiAssignPendingCancelled,         KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    NetXdiAssignPending,                  KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPending,                 NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (net_xdi_nack_pending_request, RELEASE),                   NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelled,        SIG_XDI_RC_FAILED,             net_xdi_is_assign_ok, (net_xdi_discard_ind, net_xdi_internal_remove),            NetXdiAssignPendingCancelledRP2Idle,  KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelled,        SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelled,        SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelled,        NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    /* The client's next ASSIGN while the card entity of its refused one is taken back: refused
     * as in the idle states, so that it is answered. */
    KOVA_ROW(NetXdiAssignPendingCancelled,        NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelledRP2Idle, SIG_XDI_RC_OK,                 net_xdi_is_remove_rc, (RELEASE),                                                 NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelledRP2Idle, SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelledRP2Idle, SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (net_xdi_exception, RELEASE),                              NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelledRP2Idle, NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignPendingCancelledRP2Idle, NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdleARem,                      SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (ACK_SIG),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdleARem,                      NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (NACK_REQ),                                                NetXdiIdleARem,                       KOVA_NO_ALT),
    /* A hold asked for before the member went: nothing is left to show the NetUsr. */
    KOVA_ROW(NetXdiIdleARem,                      SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (ACK_SIG),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,                      NET_USR_REMOVE,                KOVA_ALWAYS,          (net_xdi_discard_ind, net_xdi_stop_rnr, net_xdi_pass_remove), NetXdiAssignedRP,                 NetXdiAssignedIpcP2R),
    KOVA_ROW(NetXdiAssigned,                      SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE, net_xdi_forced_disconnect_or_wait),                 NetXdiUserDiscForced,                 NetXdiAssignedReleasePending),
    KOVA_ROW(NetXdiAssigned,                      NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (net_xdi_stop_rnr, net_xdi_cleanup_rc, net_xdi_simulate_disc), NetXdiAssignedARemSimDiscP,       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARem,                  NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ, RELEASE),                                        NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARem,                  NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (NACK_REQ),                                                NetXdiAssignedARem,                   KOVA_NO_ALT),
    /* The member went while a new owner took the call: its NetUsr is shown its disconnect, so
     * that it answers its client itself once the call object let it go, and SigXdi's release and
     * hold are answered then, not at a REMOVE that may never reach the entity. */
    KOVA_ROW(NetXdiAssignedARem,                  SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE, net_xdi_simulate_disc),                             NetXdiAssignedARemSimDiscP,           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARem,                  SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE, net_xdi_simulate_disc),                             NetXdiAssignedARemSimDiscP,           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_RC_OK,                 net_xdi_is_remove_rc, (net_xdi_ack_pending_request, RELEASE),                    NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    NET_USR_TUNNELING_IND,         KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    /* A REMOVE the card refused but answered with the Id cleared took the entity all the same,
     * and the Id may go to the next ASSIGN: the entity ends, so that no later REMOVE hits another
     * call's. With the Id kept, the card kept the entity. */
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_RC_FAILED,             net_xdi_is_remove_rc, (net_xdi_ack_pending_request, RELEASE),                    NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (net_xdi_nack_pending_request, net_xdi_accept_ind_again),  NetXdiAssigned,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedRP,                    NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (net_xdi_ack_pending_request, RELEASE),                    NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdleInCleanup,                 SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (ACK_SIG),                                                 NetXdiIdleInCleanup,                  KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdleInCleanup,                 NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (NACK_REQ),                                                NetXdiIdleInCleanup,                  KOVA_NO_ALT),
    KOVA_ROW(NetXdiIdleInCleanup,                 NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (),                                                        NetXdiIdleARem,                       KOVA_NO_ALT),
    /* Waiting for the NetUsr's answers before the REMOVE goes to the card. */
    KOVA_ROW(NetXdiAssignedIpcP2R,                NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,          (DOWN, net_xdi_pass_remove_after_answers),                 NetXdiAssignedRP,                     KOVA_SAME),
    KOVA_ROW(NetXdiAssignedIpcP2R,                NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,          (DOWN, net_xdi_pass_remove_after_answers),                 NetXdiAssignedRP,                     KOVA_SAME),
    KOVA_ROW(NetXdiAssignedIpcP2R,                NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,          (DOWN, net_xdi_pass_remove_after_answers),                 NetXdiAssignedRP,                     KOVA_SAME),
    KOVA_ROW(NetXdiAssignedIpcP2R,                SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedIpcP2R,                SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedIpcP2R,                SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedIpcP2R,                SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedIpcP2R,                NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (),                                                        NetXdiARemIpcP2R,                     KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemIpcP2R,                    NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers, net_xdi_ack_pending_request, RELEASE), NetXdiIdleARem,         KOVA_SAME),
    KOVA_ROW(NetXdiARemIpcP2R,                    NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers, net_xdi_ack_pending_request, RELEASE), NetXdiIdleARem,         KOVA_SAME),
    KOVA_ROW(NetXdiARemIpcP2R,                    NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers, net_xdi_ack_pending_request, RELEASE), NetXdiIdleARem,         KOVA_SAME),
    /* Answered by the release after the NetUsr's last answer. */
    KOVA_ROW(NetXdiARemIpcP2R,                    SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemIpcP2R,                    SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    /* The member went while assigned: the NetUsr is shown its disconnect. */
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          SIG_XDI_NET_SIMULATE_DISC_ACK, KOVA_ALWAYS,          (DOWN, net_xdi_release_or_wait),                           NetXdiIdleARem,                       NetXdiARemDiscSimulatedIpcP2Idle),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,          (DOWN),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,          (DOWN),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,          (DOWN),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ),                                                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (net_xdi_answer_tunneled_request_locally),                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemSimDiscP,          SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemIpcP,              NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers),                          NetXdiAssignedARem,                   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedARemIpcP,              NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers),                          NetXdiAssignedARem,                   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedARemIpcP,              NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,          (DOWN, net_xdi_wait_for_answers),                          NetXdiAssignedARem,                   KOVA_SAME),
    KOVA_ROW(NetXdiAssignedARemIpcP,              NET_USR_REMOVE,                KOVA_ALWAYS,          (net_xdi_save_pending_request),                            NetXdiARemIpcP2R,                     KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemIpcP,              NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemIpcP,              SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedARemIpcP,              SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    NET_USR_TUNNELING_IND_ACK,     KOVA_ALWAYS,          (DOWN, net_xdi_release_or_wait),                           NetXdiIdleARem,                       KOVA_SAME),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    NET_USR_TUNNELING_IND_NACK,    KOVA_ALWAYS,          (DOWN, net_xdi_release_or_wait),                           NetXdiIdleARem,                       KOVA_SAME),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    NET_USR_TUNNELING_RC_ACK,      KOVA_ALWAYS,          (DOWN, net_xdi_release_or_wait),                           NetXdiIdleARem,                       KOVA_SAME),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ),                                                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (net_xdi_answer_tunneled_request_locally),                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    SIG_XDI_SIG_DISC_NET,          KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiARemDiscSimulatedIpcP2Idle,    SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,          (SAVE),                                                    KOVA_SAME,                            KOVA_NO_ALT),
    /* The call ended: the card entity goes once the NetUsr let go. */
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         SIG_XDI_RC_OK,                 net_xdi_is_remove_rc, (RELEASE),                                                 NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         SIG_XDI_RC_OK,                 KOVA_ALWAYS,          (IGNORE),                                                  KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         SIG_XDI_RC_FAILED,             KOVA_ALWAYS,          (net_xdi_exception, RELEASE),                              NetXdiIdle,                           KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         NET_USR_TUNNELING_IND,         KOVA_ALWAYS,          (net_xdi_let_ind_go),                                      KOVA_SAME,                            KOVA_NO_ALT),
    /* A new owner's ASSIGN that crossed the call's end: refused as in the idle states, so that
     * the request its client sent meanwhile is answered. */
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         NET_XDI_ASSIGN_REQUEST,        KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedOnHoldRP2Idle,         NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForced,                NET_USR_FORCED_DISCONNECT_ACK, KOVA_ALWAYS,          (net_xdi_discard_ind, net_xdi_internal_remove),            NetXdiAssignedOnHoldRP2Idle,          KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForced,                NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ),                                                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForced,                NET_USR_TUNNELING_IND,         KOVA_ALWAYS,          (net_xdi_let_ind_go),                                      KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForced,                NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForced,                NET_XDI_ADAPTER_SHUTDOWN,      KOVA_ALWAYS,          (),                                                        NetXdiUserDiscForcedARem,             KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForcedARem,            NET_USR_FORCED_DISCONNECT_ACK, KOVA_ALWAYS,          (RELEASE),                                                 NetXdiIdleARem,                       KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForcedARem,            NET_USR_REMOVE,                KOVA_ALWAYS,          (ACK_REQ),                                                 KOVA_SAME,                            KOVA_NO_ALT),
    KOVA_ROW(NetXdiUserDiscForcedARem,            NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,          (NACK_REQ),                                                KOVA_SAME,                            KOVA_NO_ALT),
};
// Two kinds of REMOVE run through these rows. The client's own goes out with net_xdi_pass_remove
// and stays a pending request; if the card keeps the entity, the client gets a refusal and
// net_xdi_accept_ind_again undoes the earlier net_xdi_discard_ind. The one from
// net_xdi_internal_remove has no client waiting, so a failure is recorded and the entity released
// anyway. A shutdown settles pending requests by their meaning: an open ASSIGN is refused, since
// no entity will come, and an open REMOVE is acknowledged, since the entity has gone with the
// adapter.
static const NetXdi_rows net_xdi_life = KOVA_ROW_SET(life);

// Accepts IDI_RNR_TO in whatever state the entity is, with no action and no change. The retry of a
// refused indication matters only to states that still deliver to the client, yet the timeout may
// arrive after the entity has moved on, for example to NetXdiAssignedRP or NetXdiIdleARem. Without
// this row such a late timeout would be a message without a row there. The empty action list is
// deliberate: a release or an answer placed here would run in idle and waiting states alike.
static const NetXdi_row every_state[] = {
    /*       state           message     guard        actions  next       alternative */
    KOVA_ROW(KOVA_ANY_STATE, IDI_RNR_TO, KOVA_ALWAYS, (),      KOVA_SAME, KOVA_NO_ALT),
};
// Kept as a set of its own so that it can be placed behind the others. Its row matches any state,
// so in front of them it would take IDI_RNR_TO away from a state that has a row of its own for it.
static const NetXdi_rows net_xdi_every_state = KOVA_ROW_SET(every_state);

// Joins the state list, the exception action and the row sets into the one machine NetXdi. The
// order of the sets is part of the behaviour: traffic rows come first, then the owner change, then
// the life cycle, and the catch-all last. A KOVA_ALWAYS row in an earlier set hides a row for the
// same state and message in a later one, so before adding a row for NetXdiAssigned to the life
// cycle, look for the same pair in the sets ahead of it. A message that no set covers falls to
// net_xdi_exception.
VORN_KOVA_FSM_DEFINE(NetXdi, NET_XDI_STATES, net_xdi_exception, &net_xdi_data, &net_xdi_owner_change, &net_xdi_life, &net_xdi_every_state)
