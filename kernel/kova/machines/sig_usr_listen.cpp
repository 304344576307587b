/* SigUsr rows of an idle or listening client: the answers the adapter gives itself, listening
 * on and off through the Listen machine, the made-up HANGUP, REMOVE, and the retry of an
 * indication the client refused. */
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "listen_actions.h"
#include "sig_usr_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

// Moves a client between idle, listening and removed by means of a table that pairs a state and a
// message with a guard, actions and a next state. Both IPC handlers step that one machine.
// Switching listening on or off takes two steps: an action sends LSTN_UP or LSTN_DOWN through the
// client's sig_ipc slot, and the row for the matching ack completes what the client asked for. The
// listening flag is set once the up ack is in, but cleared before the down message goes out.
int sig_usr_ipc_listen_on(vorn_u32, vorn_kova_usr_entity* user) {
  // The client is passed as the sending side, since the ack handler finds it again in
  // slot->source. No return code is given at this point; the LSTN_UP_ACK row gives it.
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_ipc_listener_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user->adapter, user, LSTN_UP, 0, 0);
  return KOVA_GO_ON;
}

// The client's answer has to wait for LSTN_DOWN_ACK, and the wait state chosen by the row
// remembers what comes next: SigUsrWaitLstnOff ends in RC_OK and a HANGUP indication,
// SigUsrWaitLstnOffAndRemove in the REMOVE return code, and SigUsrWaitLstnOff2CalloutPending in
// the call-out or RC_2.
int sig_usr_ipc_listen_off(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_send_ipc(user->adapter, &user->sig_ipc, vorn_kova_ipc_listener_ipc_input, vorn_kova_ipc_sig_usr_ipc_ack,
                     user->adapter, user, LSTN_DOWN, 0, 0);
  return KOVA_GO_ON;
}

// Runs ahead of RC_OK in the LSTN_UP_ACK row, so the flag is already up when the client gets its
// return code. The profile-change notification picks only clients that have it set.
int sig_usr_set_listening(vorn_u32, vorn_kova_usr_entity* user) {
  user->listening = 1;
  return KOVA_GO_ON;
}

// Runs before sig_usr_ipc_listen_off in each row that uses both, so a client whose listening is
// being taken down is not picked for a profile-change notification while the ack is outstanding.
int sig_usr_clear_listening(vorn_u32, vorn_kova_usr_entity* user) {
  user->listening = 0;
  return KOVA_GO_ON;
}

// Entry for messages sent to the client, which is therefore the slot's destination. In the ack
// handler below the client was the sender and is the source; mixing the two up would cast the
// wrong object.
void vorn_kova_sig_usr_ipc_input(vorn_kova_ipc* slot) {
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)slot->destination;
  // The actions of a row receive only the message number and the client, so the slot that carried
  // the message is reachable for them through current_ipc.
  user->current_ipc = slot;
  vorn_kova_fsm_step(user->adapter, &SigUsr_ops, user->sig_usr, slot->msg, "SigUsrMsg", user, 0, 1);
  // The slot is valid for this one step. Clearing it keeps a later step that no IPC started from
  // picking up an old message.
  user->current_ipc = nullptr;
}

void vorn_kova_ipc_sig_usr_ipc_ack(vorn_kova_ipc* slot) {
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)slot->source;
  user->current_ipc = slot;
  vorn_kova_fsm_step(user->adapter, &SigUsr_ops, user->sig_usr, slot->msg, "SigUsrAck", user, 0, 1);
  user->current_ipc = nullptr;
}

// A client without a request entity matches no code, so the guards built on this fail instead of
// reading through a null pointer.
static int request_is(vorn_kova_usr_entity* user, vorn_u8 code) { return user->sig_e && user->sig_e->Req == code; }
// A guard that does work: it tries to associate an entity for the call, and the result picks the
// row. On zero the KOVA_ALWAYS row for the same state and message answers with RC_2.
static int callout_made(vorn_u32 m, vorn_kova_usr_entity* u) { return sig_usr_associate_callout_xdi_entity(m, u); }
// The code is tested first, so no entity is associated for a tunnelled request other than
// LISTEN_REQ.
static int listen_callout_made(vorn_u32 m, vorn_kova_usr_entity* u) {
  return request_is(u, LISTEN_REQ) && sig_usr_associate_callout_xdi_entity(m, u);
}
static int is_service_req(vorn_u32, vorn_kova_usr_entity* u) { return request_is(u, S_SERVICE) || request_is(u, SSEXT_REQ); }
// As with the listen guard, the association is tried only for a matching request code. If it
// fails, the listen guard fails too, because the code is not LISTEN_REQ, and the request ends in
// the RC_2 row.
static int service_made(vorn_u32 m, vorn_kova_usr_entity* u) {
  return is_service_req(m, u) && sig_usr_associate_service_xdi_entity(m, u);
}

static int is_supp_services_req(vorn_u32, vorn_kova_usr_entity* user) {
  return user->sig_e && user->sig_e->Req == S_SUPPORTED;
}

// Order matters among rows with the same state and message: the specific guards stand before the
// KOVA_ALWAYS row, which would otherwise take every request. For example, SIG_USR_CALL_REQ in
// SigUsrListenOn clears the flag, sends LSTN_DOWN and waits. Only on LSTN_DOWN_ACK is callout_made
// tried, leading to VornSigCalloutPending or to RC_2 and VornSigAssigned. A SIG_XDI_BCAST_SETUP
// that arrives during the wait is nacked and leaves the state alone.
static const SigUsr_row listen[] = {
    /*       state                       message                  guard                      actions                                               next                       alternative */
    KOVA_ROW(VornSigAssigned,            SIG_USR_INDICATE_REQ,    KOVA_ALWAYS,               (sig_usr_ipc_listen_on),                              SigUsrWaitLstnOn,          KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_REMOVE_REQ,      KOVA_ALWAYS,               (REMOVE_RC),                                          SigUsrRemoved,             KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_HANGUP_REQ,      KOVA_ALWAYS,               (SVC_OFF, RC_OK, HUP_IND, sig_usr_delivery_ind),      VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_REQ,   sig_usr_is_sig_layer1_ctrl, (sig_usr_process_sig_ctrl, RC_OK),                   VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_REQ,   is_supp_services_req,      (RC_OK, sig_user_set_get_supp_services_ind, sig_usr_delivery_ind), VornSigAssigned, KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_REQ,   service_made,              (sig_usr_set_in_service_mode, sig_usr_tunnel_request), VornSigCalloutPending, KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_REQ,   listen_callout_made,       (sig_usr_tunnel_request),                             VornSigCalloutPending,     KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_CALL_REQ,        callout_made,              (SVC_OFF, sig_usr_tunnel_request),                    VornSigCalloutPending,     KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_CALL_REQ,        KOVA_ALWAYS,               (SVC_OFF, RC_2),                                      VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_CALL_REQ,        KOVA_ALWAYS,               (sig_usr_clear_listening, sig_usr_ipc_listen_off),    SigUsrWaitLstnOff2CalloutPending, KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff2CalloutPending, LSTN_DOWN_ACK,     callout_made,              (sig_usr_tunnel_request),                             VornSigCalloutPending,     KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff2CalloutPending, LSTN_DOWN_ACK,     KOVA_ALWAYS,               (RC_2),                                               VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff2CalloutPending, SIG_XDI_BCAST_SETUP, KOVA_ALWAYS,             (sig_usr_nack_current_xdi_message_w_prio),            SigUsrWaitLstnOff2CalloutPending, KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff2CalloutPending, SIG_USR_TUNNELING_IND, KOVA_ALWAYS,           (sig_usr_ack_not_associated_xdi_message_w_prio),      SigUsrWaitLstnOff2CalloutPending, KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_REQ,   KOVA_ALWAYS,               (RC_2),                                               VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_LAW_REQ,         KOVA_ALWAYS,               (RC_OK, LAW_IND, sig_usr_delivery_ind),               VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_IDI_CALL_RES_REQ, KOVA_ALWAYS,              (RC_2),                                               VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOn,           LSTN_UP_ACK,             KOVA_ALWAYS,               (sig_usr_set_listening, RC_OK),                       SigUsrListenOn,            KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff,          LSTN_DOWN_ACK,           KOVA_ALWAYS,               (RC_OK, HUP_IND, sig_usr_delivery_ind),               VornSigAssigned,           KOVA_NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOffAndRemove, LSTN_DOWN_ACK,           KOVA_ALWAYS,               (REMOVE_RC),                                          SigUsrRemoved,             KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_INDICATE_REQ,    KOVA_ALWAYS,               (RC_OK),                                              SigUsrListenOn,            KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_REMOVE_REQ,      KOVA_ALWAYS,               (sig_usr_clear_listening, sig_usr_ipc_listen_off),    SigUsrWaitLstnOffAndRemove, KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_HANGUP_REQ,      KOVA_ALWAYS,               (SVC_OFF, sig_usr_clear_listening, sig_usr_ipc_listen_off), SigUsrWaitLstnOff,   KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_TUNNELING_REQ,   KOVA_ALWAYS,               (RC_2),                                               SigUsrListenOn,            KOVA_NO_ALT),
    KOVA_ROW(SigUsrListenOn,             SIG_USR_LAW_REQ,         KOVA_ALWAYS,               (RC_OK, LAW_IND, sig_usr_delivery_ind),               SigUsrListenOn,            KOVA_NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         IDI_RNR_TO,              KOVA_ALWAYS,               (sig_usr_retry, sig_usr_clear_rnr_ind),                       VornSigAssigned,           VornSigAssignedRNR),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_REMOVE_REQ,      KOVA_ALWAYS,               (sig_usr_stop_rnr, REMOVE_RC),                        SigUsrRemoved,             KOVA_NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_HANGUP_REQ,      KOVA_ALWAYS,               (SVC_OFF, sig_usr_stop_rnr, HUP_IND, RC_OK, sig_usr_deliver_or_queue, sig_usr_clear_rnr_ind), VornSigAssigned, KOVA_SAME),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_INDICATE_REQ,    KOVA_ALWAYS,               (),                                                   VornSigAssignedRNRReqP,    KOVA_NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_TUNNELING_REQ,   KOVA_ALWAYS,               (),                                                   VornSigAssignedRNRReqP,    KOVA_NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_CALL_REQ,        KOVA_ALWAYS,               (),                                                   VornSigAssignedRNRReqP,    KOVA_NO_ALT),
    KOVA_ROW(VornSigAssignedRNRReqP,     IDI_RNR_TO,              KOVA_ALWAYS,               (sig_usr_retry, sig_usr_clear_rnr_ind, sig_usr_restart_request), VornSigAssigned,        VornSigAssignedRNRReqP),
};
// In the RNR rows of this set, a new INDICATE, TUNNELING or CALL request runs no action and gets
// no return code yet; it only moves the client to VornSigAssignedRNRReqP. The next IDI_RNR_TO
// retries the refused indication first and then restarts the held request. Both timeout rows name
// their own state as the alternative, so the client can stay there for another retry. REMOVE and
// HANGUP stop the retry instead of waiting for it.
const SigUsr_rows sig_usr_listening = KOVA_ROW_SET(listen);
