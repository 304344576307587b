/* SigXdi rows of the member watchdog: ASSIGN, then LAW_REQ, S_SUPPORTED and STATUS_REQ (each
 * answered by a return code and an indication, in either order), 1000 ticks of rest, again;
 * SIG_CTRL in between when a client switched layer 1. */
#include "sig_xdi_rows.h"
#include "sig_xdi_wathdog_actions.h"

/* A tick that brings the counter to the timeout; the row below it takes the others. */
static int tick_times_out(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Counts the tick before testing, so the current tick is included. The guard therefore has a
  // side effect: it must be tried once at most for each tick, which is why a state has a single
  // row with it. In SXdiWathdogWaitTimeout a tick taken by an earlier row is not counted.
  sig_xdi_inc_wathdog(message, object);
  // A result of zero sends the tick on to the next row, and the count stays raised, so waiting
  // adds up over ticks until a row runs CLEAR.
  return sig_xdi_wathdog_timeout(message, object);
}

/* The member went (management disabled it, or it left) and nothing else of it is left. */
static int member_finished(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Both conditions must hold: an enabled member keeps its watchdog even when no other object is
  // left, and a disabled one keeps it until the other objects have gone. While the member is
  // enabled the second call is not made.
  return !sig_xdi_adapter_enabled(message, object) && sig_xdi_last_xdi_entity(message, object);
}

/* The orderly end: the member that management disabled goes with its last object. */
static int remove_finished_member(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Asked again when the REMOVE is confirmed, because SXdiWathdogRemoveP is also reached through
  // SIG_XDI_GRACEFUL_SHUTDOWN, where neither condition was tested. It has to run before
  // sig_xdi_move_to_cleanup_list and sig_xdi_delete, while the object is still in place.
  if (member_finished(message, object))
    sig_xdi_issue_internal_adapter_removed_ok(message, object);
  // The same result in both cases, so that the cleanup and the deletion that follow in the row
  // happen even if the member is not finished.
  return KOVA_GO_ON;
}

// Gives the next step its full time. A shutdown that arrives during a request changes the state
// with an empty action list, so the pending answer keeps the ticks it has already used.
#define CLEAR sig_xdi_clear_wathdog
// Each row for CARD_IND runs it, and after the store or process action where there is one, so the
// indication's data is read before the card gets its acknowledgement.
#define RELEASE sig_xdi_ack_xdi_indication
// Has no brackets of its own, so rows write (REMOVE_STEPS). The timer is left running on purpose:
// SXdiWathdogRemoveP still needs ticks to notice a REMOVE that is not answered, and the cleared
// counter gives that wait its full length.
#define REMOVE_STEPS sig_xdi_clear_wathdog, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove
// For a request the card refused. It leads to SXdiWathdogRemoveP2AdapterDel, where the member is
// reported as removed even if the REMOVE succeeds. The error is recorded here, so the return code
// OK and timeout rows of that state do not record it again.
#define ERROR_REMOVE (sig_xdi_clear_wathdog, sig_xdi_error_info, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove)
// For a card that does not answer or whose entity cannot be used: no REMOVE is sent, and the
// member's removal is issued from here. The timer stops first and the deletion comes last, since
// the steps between still work on the object.
#define DEAD (sig_xdi_stop_timer, sig_xdi_error_info, sig_xdi_issue_internal_adapter_removed, sig_xdi_move_to_cleanup_list, sig_xdi_delete)
// Answers SIG_XDI_ADAPTER_REMOVED, so unlike DEAD it issues no removal of its own and records no
// error.
#define GONE (sig_xdi_move_to_cleanup_list, sig_xdi_stop_timer, sig_xdi_delete)
// The message does not say which indication it is; the state does. The same message is stored as
// the law profile in SXdiWathdogLawReqP, as supported services in SXdiWathdogSuppSrvReqP, and
// processed as status in SXdiWathdogStatusReqP.
#define CARD_IND SIG_USR_TUNNELING_IND
/* What every watchdog state does with its member's removal and with a tick. */
#define WATHDOG_GONE(s) KOVA_ROW(s, SIG_XDI_ADAPTER_REMOVED, KOVA_ALWAYS, GONE, SigXdiDeleted, KOVA_NO_ALT)
// Has to follow the tick_times_out row of the same state, because it accepts any tick and would
// keep the counting guard from being tried. It does not count by itself.
#define WATHDOG_TICK(s) KOVA_ROW(s, IDI_RNR_TO, KOVA_ALWAYS, (), s, KOVA_NO_ALT)
// Expands to three rows for the state s, with the timeout row ahead of the plain tick.
// SXdiWathdogWaitTimeout does without it because a timeout there starts the next round, and
// SXdiWathdogRemoveP2AdapterDel because its timeout records no second error.
#define WATHDOG_COMMON(s)                                                      \
  WATHDOG_GONE(s), KOVA_ROW(s, IDI_RNR_TO, tick_times_out, DEAD, SigXdiDeleted, KOVA_NO_ALT), \
  WATHDOG_TICK(s)

// A successful ASSIGN arrives as SIG_XDI_RC_FAILED, told apart by sig_xdi_is_assign_ok;
// SIG_XDI_RC_OK counts as an error there. For the later queries, ReqP waits for both answers, IndP
// has the return code, and IndReqP has the indication. Example: in SXdiWathdogLawReqP the
// indication comes first, giving SXdiWathdogLawIndReqP, and the return code then sends the next
// query. A shutdown removes at once only when no return code is due; otherwise a P2R or P2Remove
// state waits for it. A refused supported services query does not end the watchdog.
static const SigXdi_row wathdog[] = {
    /*       state                          message                    guard                  actions                                                   next                          alternative */
    KOVA_ROW(SXdiWathdogAssignP,            SIG_XDI_RC_FAILED,         sig_xdi_is_assign_ok,  (CLEAR, sig_xdi_send_internal_law_req),                    SXdiWathdogLawReqP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAssignP,            SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAssignP,            SIG_XDI_RC_OK,             KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAssignP,            SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogAssignP2R,         KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogAssignP),
    KOVA_ROW(SXdiWathdogLawReqP,            SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR),                                                  SXdiWathdogLawIndP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawReqP,            SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawReqP,            CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_store_law_profile_ind, RELEASE),          SXdiWathdogLawIndReqP,        KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawReqP,            SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogLawReqP),
    KOVA_ROW(SXdiWathdogLawIndP,            CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_store_law_profile_ind, RELEASE, sig_xdi_send_get_supported_services), SXdiWathdogSuppSrvReqP, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawIndP,            SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogLawIndP),
    KOVA_ROW(SXdiWathdogLawIndReqP,         SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR, sig_xdi_send_get_supported_services),             SXdiWathdogSuppSrvReqP,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawIndReqP,         SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawIndReqP,         SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogLawIndReqP),
    KOVA_ROW(SXdiWathdogRemoveP2AdapterDel, SIG_XDI_RC_OK,             KOVA_ALWAYS,           (sig_xdi_stop_timer, sig_xdi_issue_internal_adapter_removed, sig_xdi_move_to_cleanup_list, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogRemoveP2AdapterDel, SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogRemoveP2AdapterDel, IDI_RNR_TO,                tick_times_out,        (sig_xdi_stop_timer, sig_xdi_issue_internal_adapter_removed, sig_xdi_move_to_cleanup_list, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogRemoveP2AdapterDel, SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    WATHDOG_GONE(SXdiWathdogRemoveP2AdapterDel),
    WATHDOG_TICK(SXdiWathdogRemoveP2AdapterDel),
    KOVA_ROW(SXdiWathdogSuppSrvReqP,        SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR),                                                  SXdiWathdogSuppSrvIndP,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvReqP,        SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           (sig_xdi_clear_supp_srv_ind, CLEAR, sig_xdi_send_internal_status_request), SXdiWathdogStatusReqP, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvReqP,        CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_store_supp_srv_ind, RELEASE),             SXdiWathdogSuppSrvIndReqP,    KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvReqP,        SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogSuppSrvReqP),
    KOVA_ROW(SXdiWathdogSuppSrvIndP,        CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_store_supp_srv_ind, RELEASE, sig_xdi_send_internal_status_request), SXdiWathdogStatusReqP, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvIndP,        SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogSuppSrvIndP),
    KOVA_ROW(SXdiWathdogSuppSrvIndReqP,     SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR, sig_xdi_send_internal_status_request),            SXdiWathdogStatusReqP,        KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvIndReqP,     SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogSuppSrvIndReqP,     SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogSuppSrvIndReqP),
    KOVA_ROW(SXdiWathdogStatusReqP,         SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR),                                                  SXdiWathdogStatusIndP,        KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusReqP,         SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusReqP,         CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_process_status_ind, RELEASE),             SXdiWathdogStatusIndReqP,     KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusReqP,         SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogStatusReqP),
    KOVA_ROW(SXdiWathdogStatusIndP,         CARD_IND,                  KOVA_ALWAYS,           (CLEAR, sig_xdi_process_status_ind, RELEASE),             SXdiWathdogWaitTimeout,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusIndP,         SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogStatusIndP),
    KOVA_ROW(SXdiWathdogStatusIndReqP,      SIG_XDI_RC_OK,             KOVA_ALWAYS,           (CLEAR),                                                  SXdiWathdogWaitTimeout,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusIndReqP,      SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogStatusIndReqP,      SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogStatusIndReqP),
    KOVA_ROW(SXdiWathdogWaitTimeout,        IDI_RNR_TO,                member_finished,       (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogWaitTimeout,        IDI_RNR_TO,                sig_xdi_layer1_state_change_requested, (CLEAR, sig_xdi_send_internal_layer1_fty_req), SXdiWathdogAnyReqP,     KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogWaitTimeout,        IDI_RNR_TO,                tick_times_out,        (CLEAR, sig_xdi_send_internal_law_req),                   SXdiWathdogLawReqP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogWaitTimeout,        IDI_RNR_TO,                KOVA_ALWAYS,           (),                                                       SXdiWathdogWaitTimeout,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogWaitTimeout,        SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogWaitTimeout,        SIG_XDI_ADAPTER_REMOVED,   KOVA_ALWAYS,           GONE,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAnyReqP,            SIG_XDI_RC_OK,             KOVA_ALWAYS,           (sig_xdi_update_layer1_state, CLEAR),                     SXdiWathdogWaitTimeout,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAnyReqP,            SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           (sig_xdi_update_layer1_state, CLEAR),                     SXdiWathdogWaitTimeout,       KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAnyReqP,            CARD_IND,                  KOVA_ALWAYS,           (RELEASE),                                                SXdiWathdogAnyReqP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAnyReqP,            SIG_XDI_GRACEFUL_SHUTDOWN, KOVA_ALWAYS,           (),                                                       SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogAnyReqP),
    KOVA_ROW(SXdiWathdogRemoveP,            SIG_XDI_RC_OK,             KOVA_ALWAYS,           (sig_xdi_stop_timer, remove_finished_member, sig_xdi_move_to_cleanup_list, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogRemoveP,            SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogRemoveP),
    KOVA_ROW(SXdiWathdogAssignP2R,          SIG_XDI_RC_FAILED,         sig_xdi_is_assign_ok,  (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAssignP2R,          SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogAssignP2R,          SIG_XDI_RC_OK,             KOVA_ALWAYS,           DEAD,                                                     SigXdiDeleted,                KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogAssignP2R),
    KOVA_ROW(SXdiWathdogLawReqP2Remove,     SIG_XDI_RC_OK,             KOVA_ALWAYS,           (REMOVE_STEPS),                                           SXdiWathdogRemoveP,           KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawReqP2Remove,     SIG_XDI_RC_FAILED,         KOVA_ALWAYS,           ERROR_REMOVE,                                             SXdiWathdogRemoveP2AdapterDel, KOVA_NO_ALT),
    KOVA_ROW(SXdiWathdogLawReqP2Remove,     CARD_IND,                  KOVA_ALWAYS,           (RELEASE),                                                SXdiWathdogLawReqP2Remove,    KOVA_NO_ALT),
    WATHDOG_COMMON(SXdiWathdogLawReqP2Remove),
};
// Makes the static table available to the machine under the name declared extern in
// sig_xdi_rows.h. Within the set the order of rows matters: in SXdiWathdogWaitTimeout a finished
// member goes before a layer 1 change, and that before the next round.
const SigXdi_rows sig_xdi_wathdog = KOVA_ROW_SET(wathdog);
