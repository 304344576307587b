/* EctAppl's tables: both signalling ASSIGNs, the take-over of the two calls (with the retrieve
 * of a held one), RESOURCES, both network ASSIGNs, the line-interconnect endpoints, the
 * activations, the mixer, the removal of the network entities, then the joined calls until a
 * hang-up or a disconnect. Every failure turns indications off and removes what was assigned,
 * network entities first, after the outstanding return codes. */
#include "ect_appl_actions.h"

#define VORN_KOVA_FSM_PREFIX "EctAppl::"

// A successful ASSIGN is not expected as this message: the states that wait for an ASSIGN accept
// success through RCF with OK_, and go on from RCOK to the same state as from a refusal. Elsewhere
// it answers one outstanding request, and the state steps down by one, as from EctApplLIReqPending
// to EctApplOneLIReqPending.
#define RCOK SIG_XDI_RC_OK
// While an ASSIGN is outstanding this message carries both outcomes: ASSIGN_OK is 0xEF and not OK,
// 0xFF, so the guard OK_ has to tell an assigned entity from a refused one. Rows for one state and
// message are listed from the narrowest guard down to KOVA_ALWAYS; keep that order when adding
// one. In the other states RCF is a real failure, but it still uses up one outstanding return
// code.
#define RCF SIG_XDI_RC_FAILED
// A hang-up answers no request, so the number of outstanding return codes stays as it was. From
// EctApplLIReqPending, where two are outstanding, RCF leads to EctApplOneReqP2NetRemove but HUP to
// EctApplTwoReqP2NetRemove. A next state with the wrong count would start the removal too early,
// or wait for a return code that does not come.
#define HUP SIG_XDI_HANGUP_IND
// Line-interconnect results come as this indication, apart from the return codes and in no fixed
// order with them. Each of the three steps (endpoints, activation, mixer) therefore takes it with
// two return codes outstanding, with one, and with none. While the network entities are being
// removed on the way to EctApplConnected, a late one is accepted without any action.
#define LI NET_USR_TUNNELING_IND
// Has rows in the retrieve states alone, where ACK_ and REJ_ look for the answer to the retrieve.
// In EctSigRetrieveAckPending an indication that is neither leaves the machine waiting.
#define SIGIND SIG_USR_TUNNELING_IND
// Has rows only in EctApplConnected and EctApplVSwitchActive. A disconnect requested before that
// is found by ect_appl_is_disconnect_requested when the second network REMOVE is answered; that
// guard comes ahead of a saved request and of going idle, so the disconnect wins.
#define DISC ECT_APPLICATION_DISCONNECT
// In EctSigOneAssignPending this guard is the third choice: the variants for both calls held and
// for one call held stand before it, so there it means that both ASSIGNs succeeded and no retrieve
// is needed.
#define OK_ ect_appl_assign_ok
// Runs before the machine enters the states that only wait and remove, because those have rows for
// return codes and none for indications. A failed signalling ASSIGN does without it. It can run
// twice on one path: a refused first network ASSIGN runs it on the way to EctNetAssignFailed, and
// DROP_BOTH runs it again if the second is refused too. It must therefore stay harmless when
// repeated.
#define DIS ect_appl_disable
// Starts two REMOVEs, one for each signalling entity, so its next state is always
// EctApplSigAssignedTwoRcP2Del. It runs only when no earlier return code is outstanding; otherwise
// an old answer would be counted as that of a REMOVE, and the application would be freed too soon.
#define SIG_RM ect_appl_sig_remove
// Removes both network entities and so leaves two return codes to wait for:
// EctApplSigAssignedTwoRcP2Remove when the calls are given up, EctApplNetRemovePending2Connected
// when they have been joined. As with SIG_RM, all earlier requests must have been answered first.
#define NET_RM ect_appl_net_remove
// For the case where only the other network ASSIGN succeeded: the failing return code belongs to
// the current instance, so the entity to remove is the peer's. One REMOVE is sent, hence the next
// state EctApplSigAssignedOneRcP2Remove. The reverse case, a first ASSIGN refused and the second
// good, is served in EctNetAssignFailed by the remove to the current instance.
#define NET_RM_PEER ect_appl_send_net_remove_to_peer_instance
// Stores what one indication reports; the step is complete once both endpoints are known and both
// requests are answered. If the second return code comes last, ect_appl_both_endpoints lets it
// start the activation. If an endpoint comes last, the row of EctApplWaitLIEndpointInfo stores it
// first and checks with ect_appl_need_both_endpoints afterwards, so the one just received counts;
// while one is still missing, the alternative KOVA_SAME keeps the state.
#define ENDPOINT ect_appl_save_li_endpoint_info
// The activation's result, not the return code of its request, lets the machine go on: with both
// return codes in but a result missing, it waits in EctApplWaitLIResult. There the result is
// recorded before ect_appl_need_both_li_results looks, so the action order in that row matters.
#define LI_RC ect_appl_set_li_return_code
// Same scheme as LI_RC for the mixer step. It needs its own action because the message is the same
// LI, and only the state tells which request a result belongs to.
#define MIX_RC ect_appl_set_mixer_return_code
// The acknowledgement of a retrieve may overtake the return codes. It is then only marked, the
// state stays, and ect_appl_any_retrieve_acknowledged finds the mark when the second return code
// arrives.
#define ACK_ ect_appl_retrieve_acknowledged
// A rejected retrieve ends the attempt at once, and the next state depends on what is still
// outstanding: two return codes in EctSigRetrieve2RcPending, one in EctSigRetrievePending. In
// EctSigRetrieveAckPending there is none, so SIG_RM runs in the same row.
#define REJ_ ect_appl_retrieve_rejected
// Issued once both endpoints are known. It leaves two return codes outstanding, which
// EctApplLIReqPending and EctApplOneLIReqPending count down.
#define ACTIVATE ect_appl_activate_li
// Issued only after both activation results are in; two return codes and two results follow. When
// all four have arrived, in whatever order, NET_RM starts the removal of the network entities.
#define MIXER ect_appl_send_set_mixer_coefficients
// Makes up for the RESOURCES that the held call could not get together with the active one. It
// leaves one return code outstanding, so both rows that use it join the common path at
// EctApplSigAssignedRcP2NetAssign, which waits for exactly one before the network ASSIGNs.
#define RES_RETRIEVED ect_appl_change_resources_for_retrieved_sig_xdi
// Marks a refused REMOVE, whose row otherwise leads to the same state as the row for RCOK: the
// return code is used up either way, and stopping there would leave the machine stuck.
#define NOTE ect_appl_note_exception
// Gives up both calls at once, for states where nothing is outstanding any more when the message
// has been taken: the last return code has just arrived, or, for HUP in EctSigRetrieveAckPending,
// there was none to wait for. With a return code still outstanding, use DIS alone and one of the
// P2Remove states instead, which run SIG_RM later.
#define DROP_BOTH(state, message) KOVA_ROW(state, message, KOVA_ALWAYS, (DIS, SIG_RM), EctApplSigAssignedTwoRcP2Del, KOVA_NO_ALT)

// Two signalling ASSIGNs are outstanding at the start, and their answers are judged as a pair.
// Both refused: the application is freed without any REMOVE. One refused: the good entity is
// removed, the current instance's if the second ASSIGN succeeded and the peer's if the first did,
// and one return code is awaited in EctApplWaitOneRc2Del. Both good: the calls are moved over and
// the held-call guards choose the path. With no retrieve needed, two RESOURCES return codes lead
// through EctApplSigAssignedRcP2NetAssign to the network ASSIGNs.
static const EctAppl_row assign[] = {
    /*       state                                  message  guard                          actions                                                                  next                                   alternative */
    KOVA_ROW(EctSigAssignPending,                   RCF,     OK_,                           (),                                                                      EctSigOneAssignPending,                KOVA_NO_ALT),
    KOVA_ROW(EctSigAssignPending,                   RCF,     KOVA_ALWAYS,                   (),                                                                      EctSigAssignPendingOneFailed,          KOVA_NO_ALT),
    KOVA_ROW(EctSigAssignPending,                   RCOK,    KOVA_ALWAYS,                   (),                                                                      EctSigAssignPendingOneFailed,          KOVA_NO_ALT),
    KOVA_ROW(EctSigAssignPendingOneFailed,          RCF,     OK_,                           (ect_appl_send_sig_remove_to_current_instance),                          EctApplWaitOneRc2Del,                  KOVA_NO_ALT),
    KOVA_ROW(EctSigAssignPendingOneFailed,          RCF,     KOVA_ALWAYS,                   (ect_appl_free),                                                         EctApplDeleted,                        KOVA_NO_ALT),
    KOVA_ROW(EctSigAssignPendingOneFailed,          RCOK,    KOVA_ALWAYS,                   (ect_appl_free),                                                         EctApplDeleted,                        KOVA_NO_ALT),
    /* Both calls held: there is no active call to change and one retrieve would leave the
     * machine waiting for a second return code for ever; both calls are cleared instead. */
    KOVA_ROW(EctSigOneAssignPending,                RCF,     ect_appl_assign_ok_both_held,  (ect_appl_move_sig_usr_to_connected_state, ect_appl_note_both_held, DIS, ect_appl_send_disconnect), EctApplSigAssignedTwoRcP2Remove, KOVA_NO_ALT),
    KOVA_ROW(EctSigOneAssignPending,                RCF,     ect_appl_assign_ok_one_held,   (ect_appl_move_sig_usr_to_connected_state, ect_appl_change_resources_for_active_sig_xdi, ect_appl_send_retrieve_to_sig_xdi), EctSigRetrieve2RcPending, KOVA_NO_ALT),
    KOVA_ROW(EctSigOneAssignPending,                RCF,     OK_,                           (ect_appl_move_sig_usr_to_connected_state, ect_appl_change_resources),   EctApplSigAssignedResourceReqPending,  KOVA_NO_ALT),
    KOVA_ROW(EctSigOneAssignPending,                RCF,     KOVA_ALWAYS,                   (ect_appl_send_sig_remove_to_peer_instance),                             EctApplWaitOneRc2Del,                  KOVA_NO_ALT),
    KOVA_ROW(EctSigOneAssignPending,                RCOK,    KOVA_ALWAYS,                   (ect_appl_send_sig_remove_to_peer_instance),                             EctApplWaitOneRc2Del,                  KOVA_NO_ALT),
    /* RESOURCES on both calls */
    KOVA_ROW(EctApplSigAssignedResourceReqPending,  RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedResourceReqPending,  HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedResourceReqPending,  RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplSigAssignedRcP2NetAssign,       KOVA_NO_ALT),
    DROP_BOTH(EctApplSigAssignedRcP2NetAssign,      RCF),
    KOVA_ROW(EctApplSigAssignedRcP2NetAssign,       HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedRcP2NetAssign,       RCOK,    KOVA_ALWAYS,                   (ect_appl_net_assign),                                                   EctApplNetAssignPending,               KOVA_NO_ALT),
};

// Entered with two return codes outstanding, for the resource change of the active call and the
// retrieve of the held one. The network ASSIGNs need three things first: both return codes, the
// acknowledgement of the retrieve, and then the return code of the resource change for the
// retrieved call. If the acknowledgement comes early, EctSigRetrieveAckPending is skipped; if it
// comes last, that state is where the machine waits for it, with no request outstanding.
static const EctAppl_row retrieve[] = {
    KOVA_ROW(EctSigRetrieve2RcPending,              RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieve2RcPending,              HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieve2RcPending,              SIGIND,  ACK_,                          (ect_appl_mark_retrieve),                                                KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieve2RcPending,              SIGIND,  REJ_,                          (DIS),                                                                   EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieve2RcPending,              RCOK,    KOVA_ALWAYS,                   (),                                                                      EctSigRetrievePending,                 KOVA_NO_ALT),
    DROP_BOTH(EctSigRetrievePending,                RCF),
    KOVA_ROW(EctSigRetrievePending,                 HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrievePending,                 SIGIND,  ACK_,                          (ect_appl_mark_retrieve),                                                KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrievePending,                 SIGIND,  REJ_,                          (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrievePending,                 RCOK,    ect_appl_any_retrieve_acknowledged, (RES_RETRIEVED),                                                    EctApplSigAssignedRcP2NetAssign,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrievePending,                 RCOK,    KOVA_ALWAYS,                   (),                                                                      EctSigRetrieveAckPending,              KOVA_NO_ALT),
    DROP_BOTH(EctSigRetrieveAckPending,             HUP),
    KOVA_ROW(EctSigRetrieveAckPending,              SIGIND,  REJ_,                          (DIS, SIG_RM),                                                           EctApplSigAssignedTwoRcP2Del,          KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieveAckPending,              SIGIND,  ACK_,                          (ect_appl_mark_retrieve, RES_RETRIEVED),                                 EctApplSigAssignedRcP2NetAssign,       KOVA_NO_ALT),
    KOVA_ROW(EctSigRetrieveAckPending,              SIGIND,  KOVA_ALWAYS,                   (),                                                                      KOVA_SAME,                             KOVA_NO_ALT),
};

// An ASSIGN cannot be taken back, so after a hang-up or a refusal the machine still waits for the
// other answer and removes the entity if it was assigned. Example: HUP in EctApplNetAssignPending
// leads to EctApplNetAssignPending2Remove; a good first answer leads to
// EctApplOneNetAssignPending2NetRemove, where a second good one runs NET_RM and a refused one
// NET_RM_PEER. If the first is refused, EctNetAssignFailed handles the second. Each path ends in a
// signalling removal state whose count matches the REMOVEs sent.
static const EctAppl_row network[] = {
    KOVA_ROW(EctApplNetAssignPending,               RCF,     OK_,                           (),                                                                      EctApplOneNetAssignPending,            KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending,               RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctNetAssignFailed,                    KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending,               RCOK,    KOVA_ALWAYS,                   (DIS),                                                                   EctNetAssignFailed,                    KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending,               HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplNetAssignPending2Remove,        KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending,            RCF,     OK_,                           (ech_appl_get_line_interconnect_endpoints),                              EctApplLIEndpointInfoPending,          KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending,            RCF,     KOVA_ALWAYS,                   (DIS, NET_RM_PEER),                                                      EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending,            RCOK,    KOVA_ALWAYS,                   (DIS, NET_RM_PEER),                                                      EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending,            HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneNetAssignPending2NetRemove,  KOVA_NO_ALT),
    KOVA_ROW(EctNetAssignFailed,                    RCF,     OK_,                           (ect_appl_send_net_remove_to_current_instance),                          EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    DROP_BOTH(EctNetAssignFailed,                   RCF),
    DROP_BOTH(EctNetAssignFailed,                   RCOK),
    KOVA_ROW(EctApplOneNetAssignPending2NetRemove,  RCF,     OK_,                           (NET_RM),                                                                EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending2NetRemove,  RCF,     KOVA_ALWAYS,                   (DIS, NET_RM_PEER),                                                      EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetAssignPending2NetRemove,  RCOK,    KOVA_ALWAYS,                   (NET_RM_PEER),                                                           EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending2Remove,        RCF,     OK_,                           (),                                                                      EctApplOneNetAssignPending2NetRemove,  KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending2Remove,        RCF,     KOVA_ALWAYS,                   (),                                                                      EctNetAssignFailed,                    KOVA_NO_ALT),
    KOVA_ROW(EctApplNetAssignPending2Remove,        RCOK,    KOVA_ALWAYS,                   (),                                                                      EctNetAssignFailed,                    KOVA_NO_ALT),
};

/* The line interconnect: endpoints, activations, mixer. */
static const EctAppl_row join[] = {
    KOVA_ROW(EctApplLIEndpointInfoPending,          RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplLIEndpointInfoPending,          HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplTwoReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplLIEndpointInfoPending,          RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplOneLIEndpointInfoPending,       KOVA_NO_ALT),
    KOVA_ROW(EctApplLIEndpointInfoPending,          LI,      KOVA_ALWAYS,                   (ENDPOINT),                                                              KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIEndpointInfoPending,       RCF,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIEndpointInfoPending,       HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIEndpointInfoPending,       RCOK,    ect_appl_both_endpoints,       (ACTIVATE),                                                              EctApplLIReqPending,                   KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIEndpointInfoPending,       RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplWaitLIEndpointInfo,             KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIEndpointInfoPending,       LI,      KOVA_ALWAYS,                   (ENDPOINT),                                                              KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitLIEndpointInfo,             HUP,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitLIEndpointInfo,             LI,      KOVA_ALWAYS,                   (ENDPOINT, ect_appl_need_both_endpoints, ACTIVATE),                      EctApplLIReqPending,                   KOVA_SAME),
    KOVA_ROW(EctApplLIReqPending,                   RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplLIReqPending,                   HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplTwoReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplLIReqPending,                   RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplOneLIReqPending,                KOVA_NO_ALT),
    KOVA_ROW(EctApplLIReqPending,                   LI,      KOVA_ALWAYS,                   (LI_RC),                                                                 KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIReqPending,                RCF,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIReqPending,                HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIReqPending,                RCOK,    ect_appl_both_li_results,      (MIXER),                                                                 EctApplMixerReqPending,                KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIReqPending,                RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplWaitLIResult,                   KOVA_NO_ALT),
    KOVA_ROW(EctApplOneLIReqPending,                LI,      KOVA_ALWAYS,                   (LI_RC),                                                                 KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitLIResult,                   HUP,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitLIResult,                   LI,      KOVA_ALWAYS,                   (LI_RC, ect_appl_need_both_li_results, MIXER),                           EctApplMixerReqPending,                KOVA_SAME),
    KOVA_ROW(EctApplMixerReqPending,                RCF,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplMixerReqPending,                HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplTwoReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplMixerReqPending,                RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplOneMixerReqPending,             KOVA_NO_ALT),
    KOVA_ROW(EctApplMixerReqPending,                LI,      KOVA_ALWAYS,                   (MIX_RC),                                                                KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplOneMixerReqPending,             RCF,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneMixerReqPending,             HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplOneMixerReqPending,             RCOK,    ect_appl_both_mixer_results,   (NET_RM),                                                                EctApplNetRemovePending2Connected,     KOVA_NO_ALT),
    KOVA_ROW(EctApplOneMixerReqPending,             RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplWaitMixerResult,                KOVA_NO_ALT),
    KOVA_ROW(EctApplOneMixerReqPending,             LI,      KOVA_ALWAYS,                   (MIX_RC),                                                                KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitMixerResult,                HUP,     KOVA_ALWAYS,                   (DIS, NET_RM),                                                           EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitMixerResult,                LI,      KOVA_ALWAYS,                   (MIX_RC, ect_appl_need_both_mixer_results, NET_RM),                      EctApplNetRemovePending2Connected,     KOVA_SAME),
    KOVA_ROW(EctApplTwoReqP2NetRemove,              RCF,     KOVA_ALWAYS,                   (),                                                                      EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplTwoReqP2NetRemove,              RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplOneReqP2NetRemove,              KOVA_NO_ALT),
    KOVA_ROW(EctApplOneReqP2NetRemove,              RCF,     KOVA_ALWAYS,                   (NET_RM),                                                                EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneReqP2NetRemove,              RCOK,    KOVA_ALWAYS,                   (NET_RM),                                                                EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
};

/* The network entities go, the signalling entities keep the joined calls. */
static const EctAppl_row joined[] = {
    KOVA_ROW(EctApplNetRemovePending2Connected,     RCF,     KOVA_ALWAYS,                   (NOTE),                                                                  EctApplOneNetRemovePending2Connected,  KOVA_NO_ALT),
    KOVA_ROW(EctApplNetRemovePending2Connected,     RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplOneNetRemovePending2Connected,  KOVA_NO_ALT),
    KOVA_ROW(EctApplNetRemovePending2Connected,     HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplNetRemovePending2Connected,     LI,      KOVA_ALWAYS,                   (),                                                                      KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCF,     ect_appl_is_disconnect_requested, (NOTE, DIS, ect_appl_send_disconnect),                                EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCF,     ect_appl_has_saved_request,    (NOTE, ect_appl_activate_vswitch, ect_appl_start_ect_request),           EctApplVSwitchActive,                  KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCF,     KOVA_ALWAYS,                   (NOTE, ect_appl_set_idle),                                               EctApplConnected,                      KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCOK,    ect_appl_is_disconnect_requested, (DIS, ect_appl_send_disconnect),                                      EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCOK,    ect_appl_has_saved_request,    (ect_appl_activate_vswitch, ect_appl_start_ect_request),                 EctApplVSwitchActive,                  KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  RCOK,    KOVA_ALWAYS,                   (ect_appl_set_idle),                                                     EctApplConnected,                      KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  HUP,     KOVA_ALWAYS,                   (DIS),                                                                   EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplOneNetRemovePending2Connected,  LI,      KOVA_ALWAYS,                   (),                                                                      KOVA_SAME,                             KOVA_NO_ALT),
    KOVA_ROW(EctApplConnected,                      HUP,     KOVA_ALWAYS,                   (ect_appl_clear_idle, DIS, SIG_RM),                                      EctApplSigAssignedTwoRcP2Del,          KOVA_NO_ALT),
    KOVA_ROW(EctApplConnected,                      DISC,    KOVA_ALWAYS,                   (ect_appl_clear_idle, DIS, ect_appl_send_disconnect),                    EctApplSigAssignedTwoRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplVSwitchActive,                  DISC,    KOVA_ALWAYS,                   (ect_appl_deactivate_vswitch, ect_appl_clear_idle, DIS, ect_appl_send_disconnect), EctApplSigAssignedTwoRcP2Remove, KOVA_NO_ALT),
};

/* The removal: wait for what is outstanding, then REMOVE, then free. */
static const EctAppl_row removal[] = {
    KOVA_ROW(EctApplSigAssignedOneRcP2Remove,       RCF,     KOVA_ALWAYS,                   (SIG_RM),                                                                EctApplSigAssignedTwoRcP2Del,          KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedOneRcP2Remove,       RCOK,    KOVA_ALWAYS,                   (SIG_RM),                                                                EctApplSigAssignedTwoRcP2Del,          KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedTwoRcP2Remove,       RCF,     KOVA_ALWAYS,                   (),                                                                      EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedTwoRcP2Remove,       RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplSigAssignedOneRcP2Remove,       KOVA_NO_ALT),
    KOVA_ROW(EctApplSigAssignedTwoRcP2Del,          RCOK,    KOVA_ALWAYS,                   (),                                                                      EctApplWaitOneRc2Del,                  KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitOneRc2Del,                  RCOK,    KOVA_ALWAYS,                   (ect_appl_free),                                                         EctApplDeleted,                        KOVA_NO_ALT),
    /* A refused REMOVE leaves nothing to wait for either: noted, and the application still ends
     * instead of staying on the adapter's list for good. */
    KOVA_ROW(EctApplSigAssignedTwoRcP2Del,          RCF,     KOVA_ALWAYS,                   (NOTE),                                                                  EctApplWaitOneRc2Del,                  KOVA_NO_ALT),
    KOVA_ROW(EctApplWaitOneRc2Del,                  RCF,     KOVA_ALWAYS,                   (NOTE, ect_appl_free),                                                   EctApplDeleted,                        KOVA_NO_ALT),
};

// No state has rows in more than one table, so the order of the sets does not decide which row
// applies. Keep it so: a state's rows depend on their order, which shows only while they stand
// together.
static const EctAppl_rows ect_assign = KOVA_ROW_SET(assign);
static const EctAppl_rows ect_retrieve = KOVA_ROW_SET(retrieve);
// The good end of this set is EctApplLIEndpointInfoPending, reached after the second successful
// ASSIGN has asked for the line-interconnect endpoints.
static const EctAppl_rows ect_network = KOVA_ROW_SET(network);
// The longest way out starts in this set. HUP in EctApplMixerReqPending finds two mixer requests
// outstanding: return code 1 leads to EctApplOneReqP2NetRemove and 2 runs NET_RM; 3 leads to
// EctApplSigAssignedOneRcP2Remove and 4 runs SIG_RM; 5 leads to EctApplWaitOneRc2Del and 6 frees
// the application. Six return codes in all, two for each stage, and a lost one would hold the
// application in its state.
static const EctAppl_rows ect_join = KOVA_ROW_SET(join);
// A HUP during the network removal runs no second NET_RM, as both REMOVEs are already under way;
// it only picks the signalling state for the one or two answers still due. In EctApplConnected
// nothing is outstanding, so HUP runs SIG_RM directly, while DISC sends the disconnects first and
// waits for their two return codes. Both clear the idle mark before anything else.
static const EctAppl_rows ect_joined = KOVA_ROW_SET(joined);
// Every way out after both signalling ASSIGNs succeeded ends here. In the P2Remove states RCF and
// RCOK are treated alike, because only the number of answers matters there and not their outcome.
// EctApplDeleted follows ect_appl_free and has no rows of its own.
static const EctAppl_rows ect_removal = KOVA_ROW_SET(removal);

// Builds the machine from the sets named here, so a new table needs both a KOVA_ROW_SET and a
// place in this list; without the latter its states would have no rows.
VORN_KOVA_FSM_DEFINE(EctAppl, ECT_APPL_STATES, ect_appl_exception, &ect_assign, &ect_retrieve, &ect_network, &ect_join,
                     &ect_joined, &ect_removal)
