/* NetUsr's tables: the client's network entity from its ASSIGN (at once or held until the call
 * reaches a card) through the traffic to its REMOVE, and the local answers once the call object
 * let go. */
#include "kova_usr_entity.h"
#include "net_usr_actions.h"

// Keeps the client's view of its network entity consistent while the card side is assigned, lost
// or removed. An ASSIGN from VornNetStarted is refused, sent on at once, or answered OK and
// queued; the queued path runs through the states that hold back one client request and one
// indication until the card answers. All successful paths meet in VornNetAssigned, where requests
// are forwarded and indications delivered. After a simulated or forced disconnect the client is
// answered locally until its REMOVE. The end is VornNetDeleted, reached through
// VornNetX31FinalSyncPending when a removal still has to be synchronised.
#define VORN_KOVA_FSM_PREFIX "NetUsr::"

// Ends an entity whose ASSIGN the card refused while the client was still waiting for the return
// code. The client is told of the failure first, before any removal is scheduled. The return value
// then selects the row's target: KOVA_GO_ON takes the next state, VornNetDeleted, and KOVA_DIVERT
// takes the alternative, VornNetX31FinalSyncPending. It serves only the NACK in VornNetAssignRcP;
// once a queued ASSIGN has been answered OK, a NACK must not deliver a second return code, so
// those states use other rows.
static int failed_end(vorn_u32 message, vorn_kova_usr_entity* user) {
  net_usr_delivery_rc_assign_failed(message, user);
  // Without dummy set there is nothing to take down later, so the entity counts as deleted as soon
  // as the client has its failure code.
  if (!user->dummy)
    return KOVA_GO_ON;
  // The entity is not deleted within this step. The removal is only scheduled here, and
  // net_usr_delete_x31_entity runs later, when KOVA_SYNC_ACK arrives in
  // VornNetX31FinalSyncPending.
  net_usr_schedule_x31_entity_removal(message, user);
  // Going on to VornNetDeleted instead would lose that KOVA_SYNC_ACK, because VornNetDeleted has
  // no row for it and the delete action would not run. The first ASSIGN row schedules the same
  // removal without testing dummy, which is why it names the sync state as its plain next state.
  return KOVA_DIVERT;
}

// Tested first in every state that lists NET_USR_TUNNELING_REQ. Such a request is answered on the
// spot, so it is neither forwarded to the card nor held as the one saved request. Below the
// KOVA_ALWAYS row it would never be reached, and while an ASSIGN is pending it would take the
// place of a real request.
#define XON net_usr_is_xon_req
// Gives the client a good return code without involving the card, and leaves the state as it is.
// Besides XON it answers disconnect-related requests in VornNetAssignedSimulated, so a client can
// finish clearing a call whose card side is already gone; other requests there get a failure code.
#define SIM_OK net_usr_delivery_simulated_rc_ok
// Acknowledges a message that came from the call object. Rows that use it without a delivery
// action drop the message on purpose: in VornNetAssignedRemP, for example, an indication is
// acknowledged but not shown, because the client has already asked for the REMOVE. In
// VornNetAssignRcP an indication is refused with a NACK instead, since the client does not yet
// have the return code of its ASSIGN.
#define ACK net_usr_ack_current_message
// Stands alone for NET_USR_TUNNELING_REQ_ACK, which is already the answer to a forwarded request,
// and together with ACK for NET_USR_TUNNELING_RC, a message that needs an answer of its own. Both
// are also listed in VornNetAssignedSimulated, so that requests forwarded before the disconnect
// still get their return code.
#define RC_CH net_usr_delivery_rc_w_channel
// Undoes net_usr_set_wait_start_assign. Each row that ends the wait runs it first, whether the
// ASSIGN is started, rejected or overtaken by a REMOVE. Saving a client request does not end the
// wait, so the row into VornNetStartedAssignQueuedUserReqSaved leaves it out.
#define NO_WAIT net_usr_clear_wait_start_assign
// Belongs to entering VornNetAssigned: every row that arrives there from another state runs it,
// and the rows that leave run net_usr_erase_idle. A refused REMOVE therefore has to set it again,
// because the REMOVE erased it on its way out.
#define IDLE net_usr_set_idle_action
// Drops the mark set when an N_RESET request was forwarded. It runs when the card refuses a
// request and on every way out of VornNetAssigned, so that no later state waits for a reset that
// will not be completed.
#define NO_RESET net_usr_clear_n_reset_pending

// For one state and message the first row whose guard passes is used, so KOVA_ALWAYS has to come
// last. An empty action list on a request means it is held: the next state remembers that it
// exists, and net_usr_forward_current_request or net_usr_reject_request settles it later. For
// example, a queued ASSIGN followed by a data request passes through
// VornNetStartedAssignQueuedUserReqSaved and VornNetAssignRcPNoRcDeliveryUserReqSaved, and the
// card's ACK forwards the request. If an indication was saved too, it is delivered before the
// request is forwarded. A REMOVE acknowledges the saved indication instead of delivering it.
static const NetUsr_row net[] = {
    /*       state                                     message                        guard                            actions                                                        next                                      alternative */
    KOVA_ROW(VornNetStarted,                           NET_USR_ASSIGN,                net_usr_no_x31_container,           (net_usr_erase_idle, net_usr_delivery_rc_assign_failed, net_usr_schedule_x31_entity_removal), VornNetX31FinalSyncPending, KOVA_NO_ALT),
    KOVA_ROW(VornNetStarted,                           NET_USR_ASSIGN,                net_usr_assign_allowed,          (net_usr_erase_idle, net_usr_send_assign),                     VornNetAssignRcP,                         KOVA_NO_ALT),
    KOVA_ROW(VornNetStarted,                           NET_USR_ASSIGN,                KOVA_ALWAYS,                     (net_usr_erase_idle, net_usr_set_wait_start_assign, net_usr_delivery_rc_assign_ok), VornNetStartedAssignQueued, KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueued,               NET_USR_START_ASSIGN,          KOVA_ALWAYS,                     (NO_WAIT, ACK, net_usr_send_assign),                           VornNetAssignRcPNoRcDelivery,             KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueued,               NET_USR_REJECT_QUEUED_ASSIGN,  KOVA_ALWAYS,                     (NO_WAIT, ACK),                                                VornNetUserIdNoXdiId,                     KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueued,               NET_USR_REMOVE,                KOVA_ALWAYS,                     (NO_WAIT, net_usr_end),                                        VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetStartedAssignQueued,               NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueued,               NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (),                                                            VornNetStartedAssignQueuedUserReqSaved,   KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcP,                         NET_XDI_ASSIGN_REQUEST_ACK,    KOVA_ALWAYS,                     (net_usr_delivery_rc_assign_ok, IDLE),                         VornNetAssigned,                          KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcP,                         NET_XDI_ASSIGN_REQUEST_NACK,   KOVA_ALWAYS,                     (failed_end),                                                  VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetAssignRcP,                         NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (net_usr_nack_current_message),                                KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_REQ,         net_usr_is_n_reset_req,          (net_usr_set_n_reset_pending, net_usr_forward_message),        KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (net_usr_forward_message),                                     KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_REQ_ACK,     KOVA_ALWAYS,                     (RC_CH),                                                       KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_REQ_NACK,    KOVA_ALWAYS,                     (net_usr_delivery_rc_failed_w_channel, NO_RESET),              KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_RC,          KOVA_ALWAYS,                     (RC_CH, ACK),                                                  KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (net_usr_deliver_or_refuse),                                   KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_REMOVE,                KOVA_ALWAYS,                     (net_usr_forward_message, net_usr_erase_idle, NO_RESET),       VornNetAssignedRemP,                      KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,                     (net_usr_read_xdi_channel_state, net_usr_send_simulated_disconnect, ACK, net_usr_erase_idle, NO_RESET), VornNetAssignedSimulated, KOVA_NO_ALT),
    KOVA_ROW(VornNetAssigned,                          NET_USR_FORCED_DISCONNECT,     KOVA_ALWAYS,                     (ACK, net_usr_erase_idle, NO_RESET),                           VornNetAssignedSimulated,                 KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedRemP,                      NET_USR_REMOVE_ACK,            KOVA_ALWAYS,                     (net_usr_end),                                                 VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetAssignedRemP,                      NET_USR_REMOVE_NACK,           KOVA_ALWAYS,                     (net_usr_delivery_rc_failed, IDLE),                            VornNetAssigned,                          KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedRemP,                      NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedRemP,                      NET_USR_TUNNELING_RC,          KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedRemP,                      NET_USR_FORCED_DISCONNECT,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    /* The member went while the REMOVE was on its way: nothing to show, the REMOVE's answer follows. */
    KOVA_ROW(VornNetAssignedRemP,                      SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    /* A call object whose card entity came from a redirector while the client had none: the
     * client has nothing to be shown. */
    KOVA_ROW(VornNetStarted,                           SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetStarted,                           NET_USR_FORCED_DISCONNECT,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetDeleted,                           SIG_XDI_NET_SIMULATE_DISC,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetDeleted,                           NET_USR_FORCED_DISCONNECT,     KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetX31FinalSyncPending,               KOVA_SYNC_ACK,                 KOVA_ALWAYS,                     (net_usr_delete_x31_entity),                                   VornNetDeleted,                           KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_REQ,         net_usr_is_disc_related_request, (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (net_usr_delivery_simulated_rc_failed),                        KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_REMOVE,                KOVA_ALWAYS,                     (net_usr_end),                                                 VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_RC,          KOVA_ALWAYS,                     (RC_CH, ACK),                                                  KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_REQ_ACK,     KOVA_ALWAYS,                     (RC_CH),                                                       KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignedSimulated,                 NET_USR_TUNNELING_REQ_NACK,    KOVA_ALWAYS,                     (net_usr_delivery_rc_failed_w_channel),                        KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_XDI_ASSIGN_REQUEST_ACK,    KOVA_ALWAYS,                     (IDLE),                                                        VornNetAssigned,                          KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_XDI_ASSIGN_REQUEST_NACK,   KOVA_ALWAYS,                     (),                                                            VornNetUserIdNoXdiId,                     KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (),                                                            VornNetAssignRcPNoRcDeliveryUserReqSaved, KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_USR_REMOVE,                KOVA_ALWAYS,                     (),                                                            VornNetAssignRcPNoRcDeliveryRemoveReqSaved, KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDelivery,             NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (net_usr_save_current_ind_message),                            VornNetAssignRcPNoRcDeliveryIndP,         KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryUserReqSaved, NET_XDI_ASSIGN_REQUEST_ACK,    KOVA_ALWAYS,                     (net_usr_forward_current_request, IDLE),                       VornNetAssigned,                          KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryUserReqSaved, NET_XDI_ASSIGN_REQUEST_NACK,   KOVA_ALWAYS,                     (net_usr_reject_request),                                      VornNetUserIdNoXdiId,                     KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryUserReqSaved, NET_USR_TUNNELING_IND,         KOVA_ALWAYS,                     (net_usr_save_current_ind_message),                            VornNetAssignRcPNoRcDeliveryIndPReqP,     KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryRemoveReqSaved, NET_XDI_ASSIGN_REQUEST_ACK,  KOVA_ALWAYS,                     (net_usr_forward_current_request),                             VornNetAssignedRemP,                      KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryRemoveReqSaved, NET_XDI_ASSIGN_REQUEST_NACK, KOVA_ALWAYS,                     (net_usr_end),                                                 VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryRemoveReqSaved, NET_USR_TUNNELING_IND,       KOVA_ALWAYS,                     (ACK),                                                         KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetUserIdNoXdiId,                     NET_USR_REMOVE,                KOVA_ALWAYS,                     (net_usr_end),                                                 VornNetDeleted,                           VornNetX31FinalSyncPending),
    KOVA_ROW(VornNetUserIdNoXdiId,                     NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetUserIdNoXdiId,                     NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (net_usr_reject_request),                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueuedUserReqSaved,   NET_USR_START_ASSIGN,          KOVA_ALWAYS,                     (NO_WAIT, ACK, net_usr_send_assign),                           VornNetAssignRcPNoRcDeliveryUserReqSaved, KOVA_NO_ALT),
    KOVA_ROW(VornNetStartedAssignQueuedUserReqSaved,   NET_USR_REJECT_QUEUED_ASSIGN,  KOVA_ALWAYS,                     (NO_WAIT, ACK, net_usr_reject_request),                        VornNetUserIdNoXdiId,                     KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryIndP,         NET_XDI_ASSIGN_REQUEST_ACK,    KOVA_ALWAYS,                     (net_usr_deliver_saved_or_refuse, IDLE),                       VornNetAssigned,                          KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryIndP,         NET_USR_REMOVE,                KOVA_ALWAYS,                     (net_usr_ack_net_message),                                     VornNetAssignRcPNoRcDeliveryRemoveReqSaved, KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryIndP,         NET_USR_TUNNELING_REQ,         XON,                             (SIM_OK),                                                      KOVA_SAME,                                KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryIndP,         NET_USR_TUNNELING_REQ,         KOVA_ALWAYS,                     (),                                                            VornNetAssignRcPNoRcDeliveryIndPReqP,     KOVA_NO_ALT),
    KOVA_ROW(VornNetAssignRcPNoRcDeliveryIndPReqP,     NET_XDI_ASSIGN_REQUEST_ACK,    KOVA_ALWAYS,                     (net_usr_deliver_saved_or_refuse, net_usr_forward_current_request, IDLE), VornNetAssigned,             KOVA_NO_ALT),
};
static const NetUsr_rows net_usr_rows = KOVA_ROW_SET(net);

// net_usr_exception receives each message that has no row in the current state, such as a second
// NET_USR_TUNNELING_REQ while one is already saved. The states that hold a request deliberately
// have no row for another, as there is room for only one. When a state is added, decide for each
// message whether it needs a row or may end up there, above all for call object messages, which
// the listed rows answer with ACK or NACK.
VORN_KOVA_FSM_DEFINE(NetUsr, NET_USR_STATES, net_usr_exception, &net_usr_rows)
