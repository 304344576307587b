/* SigUsr rows of an incoming call: the offer taken while listening stops, the client's alert,
 * accept or hang-up passed to the call object, and the races between its answer and the
 * object's SIG_XDI_HANGUP_USER, until the call is connected or the entity idle again.
 *
 * An accept the object refused is answered Rc 2 on every road, also when the client's network
 * ASSIGN was started or dropped in between; a hang-up or REMOVE the object refused still ends
 * the entity's part of the call. */
#include "kova_usr_entity.h"
#include "sig_usr_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

// Picks the rows for a client's network ASSIGN that is still queued; it guards rows of the
// accepting table only. While the call goes up these rows use START_NET: SigUserAcptP with
// SIG_XDI_USER_ACCEPTED_ACK goes to SigUserAcceptedNetAssignP and holds the return code until
// NET_USR_START_ASSIGN_ACK, whereas with nothing queued Rc OK goes out at once. When the call goes
// down they use REJECT_NET: SigUserAcptP2H and SigUserAcptRejectedWaitHup pass through
// SigUserAcptP2HWaitNetRejected, so that the ASSIGN is settled before the client gets its return
// code and the HANGUP indication.
static int queued(vorn_u32 m, vorn_kova_usr_entity* u) { return sig_usr_net_assign_is_queued(m, u); }
// The same test is made at both ends of one accept. In SigUserIncP it lets a SIG_USR_TUNNELING_REQ
// through as an accept, while another tunnelled request gets Rc 2 and the call stays offered. Once
// the accept is granted, in SigUserAcptP or after the network ASSIGN in SigUserAcceptedNetAssignP,
// it takes the entity straight to SigUserConnected, where an accept by SIG_USR_IDI_CALL_RES_REQ
// goes to SigUserCIP and waits for SIG_XDI_CALL_IND. The result must therefore stay the same from
// the request to its return code, or the entity ends up in the wrong one of these two states.
static int resources(vorn_u32 m, vorn_kova_usr_entity* u) { return sig_usr_is_resources_req(m, u); }
// Serves the states where the return code is given later than the object's answer. By then the
// current message is a network acknowledgement, which does not tell how the accept ended, so the
// flag decides between Rc 2 and Rc OK. Example: SigUserAcptPNetAssignP gets
// SIG_XDI_USER_ACCEPTED_NACK and moves to SigUserAcceptedNetAssignP, the state a granted accept
// reaches too; on NET_USR_START_ASSIGN_ACK this guard sends the entity to
// SigUserAcptRejectedWaitHup, where the ALWAYS row would have given Rc OK. The rows with this
// guard have to stay above the ALWAYS rows for the same message.
static int refused(vorn_u32, vorn_kova_usr_entity* u) { return u->request_refused != 0; }

// Used in one row, where SIG_XDI_CALL_IND reaches SigUserCIPURSaved while a tunnelled request of
// the client is held back. The order of the steps there matters: the client gets the call
// indication, the object's message is acknowledged, and only then does sig_usr_tunnel_request send
// the held request on. No return code is given in that row, and the entity goes to
// SigUserConnectedRcP with the request still open. In SigUserCIP, where no request is held, the
// same message is acknowledged with plain ACK and the entity goes to SigUserConnected.
#define ACK_PRIO sig_usr_ack_current_xdi_ipc_w_prio
// Turns down SIG_XDI_BCAST_SETUP in the states that cannot take an offer. VornSigAssigned is not
// listening; in SigUsrWaitLstnOff and SigUsrWaitLstnOffAndRemove the end of listening is still
// awaited, so a broadcast can arrive although the client has already hung up or asked for its
// removal. The offer gets an explicit refusal instead of being passed over. The state stays the
// same and no call is bound, so nothing has to be undone afterwards. SigUsrListenOn is the state
// in this table that takes an offer, and it binds the call before it stops listening.
#define REFUSE_PRIO sig_usr_nack_current_xdi_message_w_prio
// Keeps a SIG_XDI_USER_ACCEPTED_NACK in mind, for the refused guard, in rows that do not give Rc 2
// themselves. Rows that can answer at once, such as the one in SigUserAcptPCIP, use RC_2 directly
// and need no note. In SigUserAcptP the note counts when an ASSIGN is queued: SIG_XDI_HANGUP_USER
// then leads through REJECT_NET to SigUserAcptP2HWaitNetRejected, where without the note the
// ALWAYS row would answer a refused accept with Rc OK. A new row that puts off the answer to a
// refusal needs this action as well.
#define REFUSED sig_usr_note_request_refused
// Removes a queued network ASSIGN when the object hangs up before an accept was sent: in
// SigUserIncP, and in SigUserIncPA2H once the alert has been answered. It runs first in its rows,
// while the call is still bound, and the same row goes on to the HANGUP indication and
// VornSigAssigned with no state to wait in. Those rows have no queued guard, so it also runs when
// no ASSIGN is there. REJECT_NET is the choice after an accept, because there the return code
// waits in SigUserAcptP2HWaitNetRejected for NET_USR_REJECT_QUEUED_ASSIGN_ACK.
#define DROP_NET sig_usr_drop_queued_net_assign

// Special rows stand above general ones: guarded above ALWAYS, and the tunnelling row of
// SigUsrRemoved above its KOVA_ANY_MESSAGE row, which would leave the message without an
// acknowledgement. HUP_IND comes before UNBIND because the hang-up data is read through the bound
// call, and before the delivery because it fills the pending indication. A tunnelled indication in
// SigUserIncLP is saved and given on LSTN_DOWN_ACK after the offer's own, so the client hears of
// the call first; with none saved the second DELIVER does nothing. Rows ending in DELIVER_RNR need
// an alternative state for a client that is not ready.
static const SigUsr_row offered[] = {
    /*       state                       message                           guard      actions                                                            next                           alternative */
    KOVA_ROW(VornSigAssigned,            SIG_XDI_BCAST_SETUP,              ALWAYS,    (REFUSE_PRIO),                                                     VornSigAssigned,               NO_ALT),
    KOVA_ROW(VornSigAssigned,            SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             VornSigAssigned,               NO_ALT),
    /* the transfer application's own entities take over the calls it joins */
    KOVA_ROW(VornSigAssigned,            SIG_USR_MOVE_TO_CONNECTED,        ALWAYS,    (ALLOW_NET),                                                       SigUserConnected,              NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOn,           SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUsrWaitLstnOn,              NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff,          SIG_XDI_BCAST_SETUP,              ALWAYS,    (REFUSE_PRIO),                                                     SigUsrWaitLstnOff,             NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOff,          SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUsrWaitLstnOff,             NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOffAndRemove, SIG_XDI_BCAST_SETUP,              ALWAYS,    (REFUSE_PRIO),                                                     SigUsrWaitLstnOffAndRemove,    NO_ALT),
    KOVA_ROW(SigUsrWaitLstnOffAndRemove, SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUsrWaitLstnOffAndRemove,    NO_ALT),
    KOVA_ROW(SigUsrRemoved,              SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUsrRemoved,                 NO_ALT),
    KOVA_ROW(SigUsrRemoved,              KOVA_ANY_MESSAGE,                 ALWAYS,    (),                                                                SigUsrRemoved,                 NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         SIG_XDI_CALL_IND,                 ALWAYS,    (ACK),                                                             VornSigAssignedRNR,            NO_ALT),
    KOVA_ROW(VornSigAssignedRNR,         SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             VornSigAssignedRNR,            NO_ALT),
    KOVA_ROW(VornSigAssignedRNRReqP,     SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             VornSigAssignedRNRReqP,        NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,             SIG_XDI_SUSPEND_ENTITY,           ALWAYS,    (sig_usr_nack_current_message),                                    KOVA_SAME,                     NO_ALT),

    KOVA_ROW(SigUsrListenOn,             SIG_XDI_BCAST_SETUP,              ALWAYS,    (sig_usr_bind_to_xdi, sig_usr_clear_listening, sig_usr_ipc_listen_off, RNR_CLEAR), SigUserIncLP,  NO_ALT),
    KOVA_ROW(SigUserIncLP,               LSTN_DOWN_ACK,                    ALWAYS,    (sig_usr_ack_inc_call, sig_usr_set_indicate_ind, DELIVER, sig_usr_set_rnr_ind, DELIVER, RNR_CLEAR), SigUserIncP, NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, sig_usr_save_rnr_ind, ACK),                              SigUserIncLP,                  NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_INDICATE_REQ,             ALWAYS,    (RC_OK),                                                           SigUserIncLP,                  NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_REMOVE_REQ,               ALWAYS,    (sig_usr_nack_inc_call, UNBIND, RNR_CLEAR),                        SigUsrWaitLstnOffAndRemove,    NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_HANGUP_REQ,               ALWAYS,    (SVC_OFF, sig_usr_nack_inc_call, UNBIND, RNR_CLEAR, sig_usr_create_last_hup_ind_from_hangup_request), SigUsrWaitLstnOff, NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_TUNNELING_REQ,            ALWAYS,    (RC_2),                                                            SigUserIncLP,                  NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_CALL_REQ,                 ALWAYS,    (RC_2),                                                            SigUserIncLP,                  NO_ALT),
    KOVA_ROW(SigUserIncLP,               SIG_USR_LAW_REQ,                  ALWAYS,    (RC_OK, LAW_IND, DELIVER),                                         SigUserIncLP,                  NO_ALT),

    KOVA_ROW(SigUserIncP,                SIG_USR_IDI_CALL_RES_REQ,         ALWAYS,    (sig_usr_send_user_accepted_to_sig_xdi),                           SigUserAcptP,                  NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_TUNNELING_REQ,            resources, (sig_usr_send_user_accepted_to_sig_xdi),                           SigUserAcptP,                  NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_TUNNELING_REQ,            ALWAYS,    (RC_2),                                                            SigUserIncP,                   NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_IDI_ALERT_REQ,            ALWAYS,    (sig_usr_send_alert_to_xdi),                                       SigUserIncPA,                  NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_REMOVE_REQ,               ALWAYS,    (REJECT),                                                          SigUserRejectP2R,              NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_HANGUP_REQ,               ALWAYS,    (SVC_OFF, REJECT, sig_usr_create_last_hup_ind_from_hangup_request), SigUserXdiHP,               NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_CALL_REQ,                 ALWAYS,    (RC_2),                                                            SigUserIncP,                   NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_XDI_HANGUP_USER,              ALWAYS,    (DROP_NET, HUP_IND, HU_ACK, UNBIND, DELIVER),                      VornSigAssigned,               NO_ALT),
    KOVA_ROW(SigUserIncP,                SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                           SigUserIncP,                   NO_ALT),

    KOVA_ROW(SigUserXdiHP,               SIG_XDI_USER_REJECTED_ACK,        ALWAYS,    (HUP_IND, UNBIND, RC_OK, DELIVER_RNR),                             VornSigAssigned,               VornSigAssignedRNR),
    KOVA_ROW(SigUserXdiHP,               SIG_XDI_USER_REJECTED_NACK,       ALWAYS,    (HUP_IND, UNBIND, RC_2, DELIVER_RNR),                              VornSigAssigned,               VornSigAssignedRNR),
    KOVA_ROW(SigUserXdiHP,               SIG_XDI_CALL_IND,                 ALWAYS,    (ACK),                                                             SigUserXdiHP,                  NO_ALT),
    KOVA_ROW(SigUserXdiHP,               SIG_XDI_HANGUP_USER,              ALWAYS,    (ACK),                                                             SigUserXdiHP,                  NO_ALT),
    KOVA_ROW(SigUserXdiHP,               SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUserXdiHP,                  NO_ALT),

    KOVA_ROW(SigUserIncPA,               SIG_XDI_USER_ALERTED_ACK,         ALWAYS,    (RC_OK),                                                           SigUserIncP,                   NO_ALT),
    KOVA_ROW(SigUserIncPA,               SIG_XDI_USER_ALERTED_NACK,        ALWAYS,    (RC_2),                                                            SigUserIncP,                   NO_ALT),
    KOVA_ROW(SigUserIncPA,               SIG_XDI_HANGUP_USER,              ALWAYS,    (),                                                                SigUserIncPA2H,                NO_ALT),
    KOVA_ROW(SigUserIncPA,               SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                           SigUserIncPA,                  NO_ALT),
    KOVA_ROW(SigUserIncPA2H,             SIG_XDI_USER_ALERTED_ACK,         ALWAYS,    (DROP_NET, HUP_IND, HU_ACK, UNBIND, DELIVER, RC_OK),               VornSigAssigned,               NO_ALT),
    KOVA_ROW(SigUserIncPA2H,             SIG_XDI_USER_ALERTED_NACK,        ALWAYS,    (DROP_NET, HUP_IND, HU_ACK, UNBIND, DELIVER, RC_2),                VornSigAssigned,               NO_ALT),
    KOVA_ROW(SigUserIncPA2H,             SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUserIncPA2H,                NO_ALT),

    KOVA_ROW(SigUserRejectP2R,           SIG_XDI_USER_REJECTED_ACK,        ALWAYS,    (UNBIND, REMOVE_RC),                                               SigUsrRemoved,                 NO_ALT),
    KOVA_ROW(SigUserRejectP2R,           SIG_XDI_USER_REJECTED_NACK,       ALWAYS,    (UNBIND, REMOVE_RC),                                               SigUsrRemoved,                 NO_ALT),
    KOVA_ROW(SigUserRejectP2R,           SIG_XDI_HANGUP_USER,              ALWAYS,    (HU_ACK),                                                          SigUserRejectP2R,              NO_ALT),
    KOVA_ROW(SigUserRejectP2R,           SIG_XDI_CALL_IND,                 ALWAYS,    (ACK),                                                             SigUserRejectP2R,              NO_ALT),
    KOVA_ROW(SigUserRejectP2R,           SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                             SigUserRejectP2R,              NO_ALT),
};
// This set and sig_usr_accepting must be in force together, since each leads into states of the
// other: an accept in SigUserIncP goes to SigUserAcptP, and a REMOVE or hang-up in SigUserCIP
// comes back to SigUserRejectP2R or SigUserXdiHP. An alert that crosses a hang-up shows how a race
// is settled here. SigUserIncPA takes SIG_XDI_HANGUP_USER with no action, not even an
// acknowledgement, and goes to SigUserIncPA2H. The answer to the alert then brings the HANGUP
// indication, the late HU_ACK, the unbinding and Rc OK or Rc 2, and the entity is in
// VornSigAssigned.
const SigUsr_rows sig_usr_offered = KOVA_ROW_SET(offered);

// After an accept several things can be open at once: the object's answer, the start of the
// network ASSIGN, and the call indication or hang-up. Their order is not fixed, so a state stands
// for each combination. A call indication or hang-up that comes before the answer is taken without
// action and acknowledged later by OWNER_ACK or HU_ACK. The client gets the return code of its
// accept before the call indication. Tunnelled indications are passed to the client until a
// hang-up has come or SigUserAcptRejectedWaitHup is reached; from then on they are acknowledged
// and dropped.
static const SigUsr_row accepting[] = {
    /*       state                          message                           guard      actions                                                   next                             alternative */
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_USER_ACCEPTED_ACK,        queued,    (ALLOW_NET, START_NET),                                   SigUserAcceptedNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_USER_ACCEPTED_ACK,        resources, (ALLOW_NET, RC_OK),                                       SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (ALLOW_NET, RC_OK),                                       SigUserCIP,                      NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (REFUSED),                                                SigUserAcptRejectedWaitHup,      NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_USR_CAN_START_NET,            queued,    (ACK, ALLOW_NET, START_NET),                              SigUserAcptPNetAssignP,          NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_USR_CAN_START_NET,            ALWAYS,    (ACK, ALLOW_NET),                                         SigUserAcptP,                    NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_CALL_IND,                 ALWAYS,    (),                                                       SigUserAcptPCIP,                 NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_XDI_HANGUP_USER,              ALWAYS,    (),                                                       SigUserAcptP2H,                  NO_ALT),
    KOVA_ROW(SigUserAcptP,                  SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcptP,                    NO_ALT),

    KOVA_ROW(SigUserAcptPNetAssignP,        NET_USR_START_ASSIGN_ACK,         ALWAYS,    (),                                                       SigUserAcptP,                    NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignP,        SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (),                                                       SigUserAcceptedNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignP,        SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (REFUSED),                                                SigUserAcceptedNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignP,        SIG_XDI_CALL_IND,                 ALWAYS,    (),                                                       SigUserAcptPCIPNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignP,        SIG_XDI_HANGUP_USER,              ALWAYS,    (),                                                       SigUserAcptPNetAssignPHupP,      NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignP,        SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcptPNetAssignP,          NO_ALT),

    KOVA_ROW(SigUserAcptPCIP,               SIG_XDI_USER_ACCEPTED_ACK,        queued,    (ALLOW_NET, START_NET),                                   SigUserAcceptedNetAssignPCIP,    NO_ALT),
    KOVA_ROW(SigUserAcptPCIP,               SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (ALLOW_NET, RC_OK, CALL_IND_DATA, DELIVER, OWNER_ACK),    SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcptPCIP,               SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (RC_2, CALL_IND_DATA, DELIVER, OWNER_ACK),                SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcptPCIP,               SIG_USR_CAN_START_NET,            queued,    (ACK, ALLOW_NET, START_NET),                              SigUserAcptPCIPNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcptPCIP,               SIG_USR_CAN_START_NET,            ALWAYS,    (ACK, ALLOW_NET),                                         SigUserAcptPCIP,                 NO_ALT),
    KOVA_ROW(SigUserAcptPCIP,               SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcptPCIP,                 NO_ALT),

    KOVA_ROW(SigUserAcptPCIPNetAssignP,     SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (),                                                       SigUserAcceptedNetAssignPCIP,    NO_ALT),
    KOVA_ROW(SigUserAcptPCIPNetAssignP,     SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (REFUSED),                                                SigUserAcceptedNetAssignPCIP,    NO_ALT),
    KOVA_ROW(SigUserAcptPCIPNetAssignP,     NET_USR_START_ASSIGN_ACK,         ALWAYS,    (),                                                       SigUserAcptPCIP,                 NO_ALT),
    KOVA_ROW(SigUserAcptPCIPNetAssignP,     SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcptPCIPNetAssignP,       NO_ALT),

    KOVA_ROW(SigUserAcptPNetAssignPHupP,    SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (HUP_IND, HU_ACK, UNBIND, RC_OK, DELIVER),                VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignPHupP,    SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (HUP_IND, HU_ACK, UNBIND, RC_2, DELIVER),                 VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignPHupP,    NET_USR_START_ASSIGN_ACK,         ALWAYS,    (),                                                       SigUserAcptP2H,                  NO_ALT),
    KOVA_ROW(SigUserAcptPNetAssignPHupP,    SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                    SigUserAcptPNetAssignPHupP,      NO_ALT),

    KOVA_ROW(SigUserAcptP2H,                SIG_XDI_USER_ACCEPTED_ACK,        queued,    (REJECT_NET),                                             SigUserAcptP2HWaitNetRejected,   NO_ALT),
    KOVA_ROW(SigUserAcptP2H,                SIG_XDI_USER_ACCEPTED_ACK,        ALWAYS,    (HUP_IND, HU_ACK, UNBIND, RC_OK, DELIVER),                VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptP2H,                SIG_XDI_USER_ACCEPTED_NACK,       queued,    (REFUSED, REJECT_NET),                                    SigUserAcptP2HWaitNetRejected,   NO_ALT),
    KOVA_ROW(SigUserAcptP2H,                SIG_XDI_USER_ACCEPTED_NACK,       ALWAYS,    (HUP_IND, HU_ACK, UNBIND, RC_2, DELIVER),                 VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptP2H,                SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                    SigUserAcptP2H,                  NO_ALT),
    KOVA_ROW(SigUserAcptP2H,                SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcptP2H,                  NO_ALT),

    KOVA_ROW(SigUserCIP,                    SIG_XDI_CALL_IND,                 ALWAYS,    (CALL_IND_DATA, DELIVER, ACK),                            SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_USR_TUNNELING_REQ,            ALWAYS,    (sig_usr_log_user_request),                               SigUserCIPURSaved,               NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_USR_REMOVE_REQ,               ALWAYS,    (REJECT),                                                 SigUserRejectP2R,                NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_USR_HANGUP_REQ,               ALWAYS,    (SVC_OFF, REJECT),                                        SigUserXdiHP,                    NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_XDI_HANGUP_USER,              ALWAYS,    (HUP_IND, HU_ACK, UNBIND, DELIVER),                       VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserCIP,                      NO_ALT),
    KOVA_ROW(SigUserCIP,                    SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserCIP,                      NO_ALT),

    KOVA_ROW(SigUserCIPURSaved,             SIG_XDI_CALL_IND,                 ALWAYS,    (CALL_IND_DATA, DELIVER, ACK_PRIO, sig_usr_tunnel_request), SigUserConnectedRcP,           NO_ALT),
    KOVA_ROW(SigUserCIPURSaved,             SIG_XDI_HANGUP_USER,              ALWAYS,    (RC_OK, HUP_IND, HU_ACK, UNBIND, DELIVER_RNR),            VornSigAssigned,                 VornSigAssignedRNR),
    KOVA_ROW(SigUserCIPURSaved,             SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserCIPURSaved,               NO_ALT),
    KOVA_ROW(SigUserCIPURSaved,             SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserCIPURSaved,               NO_ALT),

    /* The client's network ASSIGN goes to the card; the return code waits for it. */
    KOVA_ROW(SigUserAcceptedNetAssignP,     NET_USR_START_ASSIGN_ACK,         refused,   (),                                                       SigUserAcptRejectedWaitHup,      NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP,     NET_USR_START_ASSIGN_ACK,         resources, (RC_OK),                                                  SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP,     NET_USR_START_ASSIGN_ACK,         ALWAYS,    (RC_OK),                                                  SigUserCIP,                      NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP,     SIG_XDI_HANGUP_USER,              ALWAYS,    (),                                                       SigUserAcceptedNetAssignP2H,     NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP,     SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcceptedNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP,     SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcceptedNetAssignP,       NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignPCIP,  NET_USR_START_ASSIGN_ACK,         refused,   (RC_2, CALL_IND_DATA, DELIVER, OWNER_ACK),                SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignPCIP,  NET_USR_START_ASSIGN_ACK,         ALWAYS,    (RC_OK, CALL_IND_DATA, DELIVER, OWNER_ACK),               SigUserConnected,                NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignPCIP,  SIG_USR_TUNNELING_IND,            ALWAYS,    (CUR_IND, DELIVER, ACK),                                  SigUserAcceptedNetAssignPCIP,    NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignPCIP,  SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcceptedNetAssignPCIP,    NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP2H,   NET_USR_START_ASSIGN_ACK,         refused,   (HUP_IND, RC_2, HU_ACK, UNBIND, DELIVER),                 VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP2H,   NET_USR_START_ASSIGN_ACK,         ALWAYS,    (HUP_IND, RC_OK, HU_ACK, UNBIND, DELIVER),                VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP2H,   SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                    SigUserAcceptedNetAssignP2H,     NO_ALT),
    KOVA_ROW(SigUserAcceptedNetAssignP2H,   SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcceptedNetAssignP2H,     NO_ALT),
    KOVA_ROW(SigUserAcptP2HWaitNetRejected, NET_USR_REJECT_QUEUED_ASSIGN_ACK, refused,   (RC_2, HUP_IND, DELIVER, HU_ACK, UNBIND),                 VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptP2HWaitNetRejected, NET_USR_REJECT_QUEUED_ASSIGN_ACK, ALWAYS,    (RC_OK, HUP_IND, DELIVER, HU_ACK, UNBIND),                VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptP2HWaitNetRejected, SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                    SigUserAcptP2HWaitNetRejected,   NO_ALT),
    KOVA_ROW(SigUserAcptP2HWaitNetRejected, SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcptP2HWaitNetRejected,   NO_ALT),

    /* Another client won the call. */
    KOVA_ROW(SigUserAcptRejectedWaitHup,    SIG_XDI_HANGUP_USER,              queued,    (REJECT_NET),                                             SigUserAcptP2HWaitNetRejected,   NO_ALT),
    KOVA_ROW(SigUserAcptRejectedWaitHup,    SIG_XDI_HANGUP_USER,              ALWAYS,    (HUP_IND, HU_ACK, UNBIND, RC_2, DELIVER),                 VornSigAssigned,                 NO_ALT),
    KOVA_ROW(SigUserAcptRejectedWaitHup,    SIG_XDI_CALL_IND,                 ALWAYS,    (ACK),                                                    SigUserAcptRejectedWaitHup,      NO_ALT),
    KOVA_ROW(SigUserAcptRejectedWaitHup,    SIG_USR_TUNNELING_IND,            ALWAYS,    (ACK),                                                    SigUserAcptRejectedWaitHup,      NO_ALT),
    KOVA_ROW(SigUserAcptRejectedWaitHup,    SIG_USR_CAN_START_NET,            ALWAYS,    (ACK),                                                    SigUserAcptRejectedWaitHup,      NO_ALT),
};
// Example with a queued ASSIGN: SIG_USR_CAN_START_NET takes SigUserAcptP to
// SigUserAcptPNetAssignP, SIG_XDI_CALL_IND to SigUserAcptPCIPNetAssignP, SIG_XDI_USER_ACCEPTED_ACK
// to SigUserAcceptedNetAssignPCIP, and NET_USR_START_ASSIGN_ACK then gives Rc OK, the call
// indication and OWNER_ACK and ends in SigUserConnected. If the network acknowledgement overtakes
// the object's answer, the entity goes back to SigUserAcptPCIP and that answer completes the call
// from there. Each state with rows in this table has one for SIG_USR_TUNNELING_IND that
// acknowledges it, and a new state needs one too, because these indications can come at any point
// of the accept.
const SigUsr_rows sig_usr_accepting = KOVA_ROW_SET(accepting);
