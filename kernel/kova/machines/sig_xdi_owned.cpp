/* SigXdi rows of an owned call: the owner's answer with the card while its network entity may
 * start, the wait for the card's CALL_IND, and the connected call, in which the object passes
 * one request and one indication at a time each way. */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_row_names.h"

// Guard that holds while the object's network entity is in use. With one exception, the rows that
// pass it run DISC_NET and leave TELL_OWNER to a later step, because sig_xdi_disconnect_owner
// refuses to tell the owner while the entity is in use. The exception is the USER_REJECTED row of
// SXdiWaitCallIndAckARem, which holds DISC_NET back until the indication is answered. Each row
// with TELL_OWNER stands below a net row for the same state and message, so keep that order when
// adding rows.
static int net(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_net_pending(m, o); }
// Guard that holds when the request in the object's entity block is RESOURCES. It is read after
// the request went out, at the card's RC_OK or at SIG_USR_CAN_START_NET_ACK, so sig_e.Req must
// still hold the owner's request by then. With RESOURCES there is no CALL_IND to wait for and the
// row goes straight to SXdiConnected with RESUME. With another request, such as CALL_RES, the
// ALWAYS row below it goes to SXdiWaitCallInd.
static int resources(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_is_resources_req(m, o); }

// Stands first in each row that uses it, so the indication is stored before it is passed to the
// owner or held for later. None of these rows has REL beside it: the release comes when the owner
// acknowledges the indication, or when the stored one is dropped. That keeps a second indication
// from overtaking the first.
#define SAVE_CALL_IND sig_xdi_save_call_ind

// Two answers are awaited at once in SXdiCALL_RES_P, the card's return code and the owner's
// SIG_USR_CAN_START_NET_ACK, and they may come in either order. Until the second arrives the
// owner's message stays unanswered and the state remembers the first. RC_OK first gives
// SXdiWaitCallInd_WaitNet, RC_FAILED first gives SXdiFailedWaitCallInd_WaitNet, and the ack first
// gives SXdiCALL_RES_P_NET_OK. For a CALL_RES, RC_OK and then the ack run ACK_OWNER and reach
// SXdiWaitCallInd; the ack and then RC_OK do the same. CALL_IND leads on to SXdiWaitCallIndAck,
// and its ack to SXdiConnected.
static const SigXdi_row answer[] = {
    /*       state                              message                    guard      actions                                         next                               alternative */
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_RC_OK,             ALWAYS,    (),                                             SXdiWaitCallInd_WaitNet,           NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_USR_CAN_START_NET_ACK, ALWAYS,    (),                                             SXdiCALL_RES_P_NET_OK,             NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_RC_FAILED,         ALWAYS,    (),                                             SXdiFailedWaitCallInd_WaitNet,     NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL),                                 SXdiCALL_RES_P_HupP_WaitNet,       NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND),                                SXdiOwnedCallResPCallIndPNetP,     NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_USR_TUNNELING_IND,     ALWAYS,    (REL),                                          SXdiCALL_RES_P,                    NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,    (sig_xdi_notify_bcast_ack),                     SXdiCALL_RES_P,                    NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P,                     SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_RC_OK,             resources, (ACK_OWNER, RESUME),                            SXdiConnected,                     NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_RC_OK,             ALWAYS,    (ACK_OWNER),                                    SXdiWaitCallInd,                   NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER),                                   SXdiWaitCallInd,                   NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL),                                 SXdiCALL_RES_PHupP,                NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND, sig_xdi_forward_ind),           SXdiOwnedCallResPCallIndP,         NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_USR_TUNNELING_IND,     ALWAYS,    (REL),                                          SXdiCALL_RES_P_NET_OK,             NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, NACK_OWNER, DISC_NET),                SXdiOwnedDiscP2DelWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NET_OK,              SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER, LOST_HUP, TELL_OWNER),    SXdiOwnedDiscP2Del,                NO_ALT),

    KOVA_ROW(SXdiCALL_RES_P_NETP_ARem,           SIG_USR_CAN_START_NET_ACK, net,       (NACK_OWNER, DISC_NET),                         SXdiOwnedDiscP2DelWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NETP_ARem,           SIG_USR_CAN_START_NET_ACK, ALWAYS,    (NACK_OWNER, LOST_HUP, TELL_OWNER),             SXdiOwnedDiscP2Del,                NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_NETP_ARem,           SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,    (sig_xdi_notify_bcast_ack),                     SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiCALL_RES_P_HupP_WaitNet,        SIG_XDI_RC_OK,             ALWAYS,    (),                                             SXdiHupP_WaitNet,                  NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_HupP_WaitNet,        SIG_XDI_RC_FAILED,         ALWAYS,    (),                                             SXdiHupP_WaitNet,                  NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_HupP_WaitNet,        SIG_USR_CAN_START_NET_ACK, ALWAYS,    (),                                             SXdiCALL_RES_PHupP,                NO_ALT),
    KOVA_ROW(SXdiCALL_RES_P_HupP_WaitNet,        SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiHupP_WaitNet,                   SIG_USR_CAN_START_NET_ACK, net,       (DISC_NET),                                     SXdiOwnedHupIPNetDiscP,            NO_ALT),
    KOVA_ROW(SXdiHupP_WaitNet,                   SIG_USR_CAN_START_NET_ACK, ALWAYS,    (NACK_OWNER, TELL_OWNER),                       SXdiDiscOwnerP2Rem,                NO_ALT),
    KOVA_ROW(SXdiHupP_WaitNet,                   SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_USR_CAN_START_NET_ACK, resources, (ACK_OWNER, RESUME),                            SXdiConnected,                     NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_USR_CAN_START_NET_ACK, ALWAYS,    (ACK_OWNER),                                    SXdiWaitCallInd,                   NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND),                                SXdiWaitNet2CallIndP,              NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL),                                 SXdiHupP_WaitNet,                  NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_USR_TUNNELING_IND,     ALWAYS,    (REL),                                          SXdiWaitCallInd_WaitNet,           NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,    (sig_xdi_notify_bcast_ack),                     SXdiWaitCallInd_WaitNet,           NO_ALT),
    KOVA_ROW(SXdiWaitCallInd_WaitNet,            SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiWaitNet2CallIndP,               SIG_USR_CAN_START_NET_ACK, ALWAYS,    (ACK_OWNER, sig_xdi_send_call_ind),             SXdiWaitCallIndAck,                NO_ALT),
    KOVA_ROW(SXdiWaitNet2CallIndP,               SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiFailedWaitCallInd_WaitNet,      SIG_USR_CAN_START_NET_ACK, net,       (NACK_OWNER, DISCARD, REL, DISC_NET),           SXdiDiscOwnerP2RemWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiFailedWaitCallInd_WaitNet,      SIG_USR_CAN_START_NET_ACK, ALWAYS,    (NACK_OWNER, DISCARD, REL, TELL_OWNER),         SXdiDiscOwnerP2Rem,                NO_ALT),
    KOVA_ROW(SXdiFailedWaitCallInd_WaitNet,      SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL),                                 SXdiHupP_WaitNet,                  NO_ALT),
    KOVA_ROW(SXdiFailedWaitCallInd_WaitNet,      SIG_USR_TUNNELING_IND,     ALWAYS,    (REL),                                          SXdiFailedWaitCallInd_WaitNet,     NO_ALT),
    KOVA_ROW(SXdiFailedWaitCallInd_WaitNet,      SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiOwnedCallResFailedCallIndPNetP, SIG_USR_CAN_START_NET_ACK, net,       (DISCARD, REL, LOST_HUP, DISC_NET),             SXdiOwnedHupIPNetDiscP2Nak,        NO_ALT),
    KOVA_ROW(SXdiOwnedCallResFailedCallIndPNetP, SIG_USR_CAN_START_NET_ACK, ALWAYS,    (DISCARD, REL, LOST_HUP, NACK_OWNER, TELL_OWNER), SXdiDiscOwnerP2Rem,              NO_ALT),
    KOVA_ROW(SXdiOwnedCallResFailedCallIndPNetP, SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_RC_OK,             net,       (DISC_NET),                                     SXdiOwnedHupIPNetDiscP,            NO_ALT),
    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_RC_OK,             ALWAYS,    (ACK_OWNER, TELL_OWNER),                        SXdiDiscOwnerP2Rem,                NO_ALT),
    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_RC_FAILED,         net,       (DISC_NET),                                     SXdiOwnedHupIPNetDiscP2Nak,        NO_ALT),
    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER, TELL_OWNER),                       SXdiDiscOwnerP2Rem,                NO_ALT),
    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, NACK_OWNER, DISC_NET),                SXdiOwnedDiscP2DelWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiCALL_RES_PHupP,                 SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER, TELL_OWNER),              SXdiOwnedDiscP2Del,                NO_ALT),

    KOVA_ROW(SXdiOwnedCallResPCallIndP,          SIG_XDI_CALL_IND_ACK,      ALWAYS,    (REL),                                          SXdiConnectedReqP,                 NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndP,          SIG_XDI_RC_OK,             ALWAYS,    (ACK_OWNER),                                    SXdiWaitCallIndAck,                NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndP,          SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER),                                   SXdiWaitCallIndAck,                NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndP,          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER),                          SXdiWaitCallIndAckARem,            NO_ALT),

    KOVA_ROW(SXdiOwnedCallResPCallIndPNetP,      SIG_USR_CAN_START_NET_ACK, ALWAYS,    (sig_xdi_send_call_ind),                        SXdiOwnedCallResPCallIndP,         NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndPNetP,      SIG_XDI_RC_OK,             ALWAYS,    (),                                             SXdiWaitNet2CallIndP,              NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndPNetP,      SIG_XDI_RC_FAILED,         ALWAYS,    (),                                             SXdiOwnedCallResFailedCallIndPNetP, NO_ALT),
    KOVA_ROW(SXdiOwnedCallResPCallIndPNetP,      SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiCALL_RES_P_NETP_ARem,          NO_ALT),

    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND, sig_xdi_forward_ind),           SXdiWaitCallIndAck,                NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_USER_REJECTED,     ALWAYS,    (HANGUP_FROM_OWNER),                            SXdiOwnedHupRP,                    NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_HANGUP_IND,        net,       (DISCARD, REL, DISC_NET),                       SXdiDiscOwnerP2RemWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL, TELL_OWNER),                     SXdiDiscOwnerP2Rem,                NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_USR_TUNNELING_IND,     ALWAYS,    (REL),                                          SXdiWaitCallInd,                   NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_BCAST_SETUP_ACK,   ALWAYS,    (sig_xdi_notify_bcast_ack),                     SXdiWaitCallInd,                   NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, DISC_NET),                            SXdiOwnedDiscP2DelWaitDiscNetAck,  NO_ALT),
    KOVA_ROW(SXdiWaitCallInd,                    SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, LOST_HUP, TELL_OWNER),                SXdiOwnedDiscP2Del,                NO_ALT),

    KOVA_ROW(SXdiWaitCallIndAck,                 SIG_XDI_CALL_IND_ACK,      ALWAYS,    (sig_xdi_clear_early_b3_flag, REL, RESUME),     SXdiConnected,                     NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAck,                 SIG_XDI_USER_REJECTED,     ALWAYS,    (HANGUP_FROM_OWNER),                            SXdiIndAckPHupRP,                  NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAck,                 SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                      SXdiWaitCallIndAckARem,            NO_ALT),
};
// A CALL_IND may come before the return code. If the owner's ack is still due, it is saved and
// goes out with sig_xdi_send_call_ind when the ack comes, but if RC_FAILED arrives first it is
// dropped. Once forwarded, it is left to the owner to acknowledge even after RC_FAILED. If the
// owner acknowledges before the return code, the call counts as connected with a request pending,
// SXdiConnectedReqP. An adapter removed while the owner's ack is due leads from each such state to
// SXdiCALL_RES_P_NETP_ARem, which waits for that ack and then runs NACK_OWNER.
const SigXdi_rows sig_xdi_answer = KOVA_ROW_SET(answer);

// Requests and indications are tracked apart, which gives four states: SXdiConnected with neither
// pending, SXdiConnectedReqP with the owner's request at the card, SXdiConnectedTunAckP with an
// indication at the owner, and SXdiConnectedAckPReqP with both. The two states with an indication
// out have no rows for further card indications, because REL runs only on the owner's ack. The two
// with a request out have no row for SIG_XDI_USER_REJECTED, because the owner's own slot is taken
// by that request. A CALL_IND during the call reaches the owner as a tunnelled indication.
static const SigXdi_row connected[] = {
    /*       state                          message                    guard      actions                                                  next                              alternative */
    KOVA_ROW(SXdiConnected,                 SIG_USR_TUNNELING_REQ,     ALWAYS,    (sig_xdi_send_request),                                  SXdiConnectedReqP,                NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_USR_TUNNELING_IND,     ALWAYS,    (sig_xdi_forward_ind),                                   SXdiConnectedTunAckP,             NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND, sig_xdi_tunnel_ind),                     SXdiConnectedTunAckP,             NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_USER_REJECTED,     ALWAYS,    (HANGUP_FROM_OWNER),                                     SXdiOwnedHupRP,                   NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_HANGUP_IND,        net,       (DISCARD, REL, DISC_NET),                                SXdiConnectedDiscNetP2HupI,       NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL, TELL_OWNER),                              SXdiDiscOwnerP2Rem,               NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, LOST_HUP, DISC_NET),                           SXdiConnectedARemDiscNetP,        NO_ALT),
    KOVA_ROW(SXdiConnected,                 SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, LOST_HUP, TELL_OWNER),                         SXdiOwnedDiscP2Del,               NO_ALT),

    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_XDI_CALL_IND_ACK,      net,       (DISC_NET),                                              SXdiWaitCallIndAckARemDiscNetP,   NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_XDI_CALL_IND_ACK,      ALWAYS,    (LOST_HUP, TELL_OWNER),                                  SXdiOwnedDiscP2Del,               NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_USR_TUNNELING_IND_ACK, net,       (DISC_NET),                                              SXdiWaitCallIndAckARemDiscNetP,   NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_USR_TUNNELING_IND_ACK, ALWAYS,    (LOST_HUP, TELL_OWNER),                                  SXdiOwnedDiscP2Del,               NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_USR_TUNNELING_REQ,     ALWAYS,    (ACK_OWNER),                                             SXdiWaitCallIndAckARem,           NO_ALT),
    /* The owner hangs up or removes while its indication is out: the general slot carries that
     * indication, so the network entity's release waits for its answer (sent now it was lost),
     * and the owner is answered with the release. */
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_XDI_USER_REJECTED,     net,       (),                                                      SXdiWaitCallIndAckARem2Del,       NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem,        SIG_XDI_USER_REJECTED,     ALWAYS,    (ACK_OWNER),                                             SXdiWaitCallIndAckARem2Del,       NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem2Del,    SIG_XDI_CALL_IND_ACK,      net,       (DISC_NET),                                              SXdiWaitCallIndAckARemDiscNetPUserHP2Del, NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem2Del,    SIG_XDI_CALL_IND_ACK,      ALWAYS,    (DELETE),                                                SigXdiDeleted,                    NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem2Del,    SIG_USR_TUNNELING_IND_ACK, net,       (DISC_NET),                                              SXdiWaitCallIndAckARemDiscNetPUserHP2Del, NO_ALT),
    KOVA_ROW(SXdiWaitCallIndAckARem2Del,    SIG_USR_TUNNELING_IND_ACK, ALWAYS,    (DELETE),                                                SigXdiDeleted,                    NO_ALT),

    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_RC_OK,             ALWAYS,    (sig_xdi_ack_sent_request_w_priority),                   SXdiConnected,                    NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER),                                            SXdiConnected,                    NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_USR_TUNNELING_IND,     ALWAYS,    (sig_xdi_forward_ind),                                   SXdiConnectedAckPReqP,            NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_CALL_IND,          ALWAYS,    (SAVE_CALL_IND, sig_xdi_tunnel_ind),                     SXdiConnectedAckPReqP,            NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_HANGUP_IND,        ALWAYS,    (DISCARD, REL),                                          SXdiConnectedReqPHupIP,           NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, DISC_NET),                                     SXdiConnectedReqPDiscNetPARem,    NO_ALT),
    KOVA_ROW(SXdiConnectedReqP,             SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER, LOST_HUP, TELL_OWNER),             SXdiOwnedDiscP2Del,               NO_ALT),

    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_RC_OK,             net,       (ACK_OWNER, DISC_NET),                                   SXdiConnectedDiscNetP2HupI,       NO_ALT),
    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_RC_OK,             ALWAYS,    (ACK_OWNER, TELL_OWNER),                                 SXdiDiscOwnerP2Rem,               NO_ALT),
    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_RC_FAILED,         net,       (NACK_OWNER, DISC_NET),                                  SXdiConnectedDiscNetP2HupI,       NO_ALT),
    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER, TELL_OWNER),                                SXdiDiscOwnerP2Rem,               NO_ALT),
    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_ADAPTER_REMOVED,   net,       (CLEANUP, DISC_NET),                                     SXdiConnectedReqPDiscNetPARem,    NO_ALT),
    KOVA_ROW(SXdiConnectedReqPHupIP,        SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER, TELL_OWNER),                       SXdiOwnedDiscP2Del,               NO_ALT),

    KOVA_ROW(SXdiConnectedTunAckP,          SIG_USR_TUNNELING_IND_ACK, ALWAYS,    (REL),                                                   SXdiConnected,                    NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckP,          SIG_USR_TUNNELING_REQ,     ALWAYS,    (sig_xdi_send_request),                                  SXdiConnectedAckPReqP,            NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckP,          SIG_XDI_USER_REJECTED,     ALWAYS,    (HANGUP_FROM_OWNER),                                     SXdiIndAckPHupRP,                 NO_ALT),
    KOVA_ROW(SXdiConnectedTunAckP,          SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP),                                               SXdiWaitCallIndAckARem,           NO_ALT),

    KOVA_ROW(SXdiConnectedAckPReqP,         SIG_USR_TUNNELING_IND_ACK, ALWAYS,    (REL),                                                   SXdiConnectedReqP,                NO_ALT),
    KOVA_ROW(SXdiConnectedAckPReqP,         SIG_XDI_RC_OK,             ALWAYS,    (ACK_OWNER),                                             SXdiConnectedTunAckP,             NO_ALT),
    KOVA_ROW(SXdiConnectedAckPReqP,         SIG_XDI_RC_FAILED,         ALWAYS,    (NACK_OWNER),                                            SXdiConnectedTunAckP,             NO_ALT),
    KOVA_ROW(SXdiConnectedAckPReqP,         SIG_XDI_ADAPTER_REMOVED,   ALWAYS,    (CLEANUP, NACK_OWNER),                                   SXdiWaitCallIndAckARem,           NO_ALT),
};
// A traced crossing: from SXdiConnected the owner's request gives SXdiConnectedReqP, a card
// indication gives SXdiConnectedAckPReqP, RC_OK gives SXdiConnectedTunAckP, and the owner's ack
// gives SXdiConnected again. With the last two swapped, the path runs through SXdiConnectedReqP
// and ends the same. When the adapter goes while an indication is out, SXdiWaitCallIndAckARem
// waits for the owner's answer before DISC_NET or TELL_OWNER. A request that arrives there is
// ended with ACK_OWNER and not sent on, as no card is left to return it.
const SigXdi_rows sig_xdi_connected = KOVA_ROW_SET(connected);
