/* SigXdi rows of a call-out object and of a service object: the client's ASSIGN on one member
 * after the other, the line status of a small member, the client's request with the card until
 * the call progresses (the call then goes on as an owned call) or no member is left. */
#include "kova_xdi_entity.h"
#include "sig_xdi_call_actions.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_wathdog_actions.h"
#include "sig_xdi_row_names.h"

// The card's acceptance of an ASSIGN arrives under SIG_XDI_RC_FAILED, not SIG_XDI_RC_OK, and
// sig_xdi_is_assign_ok tells it from a real refusal. That is why both AssignP states send the
// client's request on from an RC_FAILED row, while RC_OK there leads to the next member or to
// giving up.
static int assigned(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_is_assign_ok(m, o); }
// Narrower than assigned: the member took the ASSIGN and its line status has to be asked before
// the call is placed. The && consults the status rule only once the ASSIGN is known to be good.
// Its row has to stand above the assigned row, which would also match and would send the request
// without the status check.
static int small_member(vorn_u32 m, vorn_kova_xdi_entity* o) {
  return sig_xdi_is_assign_ok(m, o) && sig_xdi_callout_should_check_adapter_status(m, o);
}
// Runs under two different messages: the status indication itself in SigXdiCalloutStatusIndP, and
// the return code in SigXdiCalloutStatusIndReqP, where the indication came first. The verdict
// therefore can't depend on m being the indication. A zero result removes the entity from this
// member, and the next one is tried once the removal is confirmed.
static int status_usable(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_check_callout_adapter_status(m, o); }
// Separates indications that mean the call is moving from those that don't. On 1 the indication
// goes to the client and the object continues in a connected state; on 0 the row only does REL and
// the state stays, so the client sees nothing of it.
static int progress(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_is_call_con_or_related_ind(m, o); }
// Picks between two hang-up rows that differ only in sig_xdi_abort_callout and share the next
// state, so the entity is removed from the card either way. Its row must come first, as the ALWAYS
// row below it would take every hang-up.
static int final_cause(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_final_callout_cause(m, o); }
// A guard that does work: it forwards the owner's ASSIGN, moving on past members whose entry point
// does not take it, and returns 1 once one did. The idle rows using it thus have an empty action
// list, and the ALWAYS row after each is reached only when no member took the ASSIGN.
static int forwarded(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_forward_assign_request_and_move(m, o); }
// Also a guard with an effect: it moves the object to the next member and sends the ASSIGN there,
// so it must be tested only when the present member is finished with. In the AssignP states it
// stands below assigned, or an accepted entity would be abandoned; after a request was sent it is
// used only on the RC_OK of a removal. SIG_XDI_ADAPTER_REMOVED never leads to it.
static int retried(vorn_u32 m, vorn_kova_xdi_entity* o) { return sig_xdi_retry_on_next_adapter(m, o); }

// The common end when no member is left or the adapter goes: the client's request is refused, then
// a made-up hang-up is set before the owner is disconnected. Each row using it goes to
// SXdiOwnedDiscP2Del. It is a bare list without parentheses so that it can follow other actions in
// a row. SigXdiCalloutIdleARem spells out the last three only, because CLEANUP ran on the way into
// that state.
#define GIVE_UP sig_xdi_move_to_cleanup_list, sig_xdi_nack_sent_request, sig_xdi_set_internal_hangup_ind, sig_xdi_disconnect_owner

// Within one state and message, guarded rows precede the ALWAYS row. Example with two members:
// Idle, ASSIGN forwarded, AssignP; accepted, request sent, CallReqP; RC_OK, CallConP; hang-up,
// REMOVE, RemoveP; RC_OK, retried, AssignP on the second; accepted, RC_OK, then SIG_XDI_CALL_IND
// acknowledges the client's request and tunnels the indication. Return code and indication may
// come in either order, hence the paired states: a hang-up before the return code waits in
// SXdiCalloutReqPHupIP, and REMOVE goes out only after that code. Service rows ask no line status
// and are connected on RC_OK alone.
static const SigXdi_row callout[] = {
    /*       state                     message                  guard          actions                                           next                       alternative */
    KOVA_ROW(SigXdiCalloutIdle,        SIG_USR_TUNNELING_REQ,   forwarded,     (),                                               SigXdiCalloutAssignP,      NO_ALT),
    KOVA_ROW(SigXdiCalloutIdle,        SIG_USR_TUNNELING_REQ,   ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutIdle,        SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (CLEANUP),                                        SigXdiCalloutIdleARem,     NO_ALT),
    KOVA_ROW(SigXdiCalloutIdleARem,    SIG_USR_TUNNELING_REQ,   ALWAYS,        (sig_xdi_nack_sent_request, sig_xdi_set_internal_hangup_ind, sig_xdi_disconnect_owner), SXdiOwnedDiscP2Del, NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_FAILED,       small_member,  (sig_xdi_send_internal_status_request),           SigXdiCalloutStatusReqP,   NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_FAILED,       assigned,      (sig_xdi_send_request),                           SXdiCalloutCallReqP,       NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_FAILED,       retried,       (),                                               SigXdiCalloutAssignP,      NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_FAILED,       ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_OK,           retried,       (),                                               SigXdiCalloutAssignP,      NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_RC_OK,           ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutAssignP,     SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusReqP,  SIG_XDI_RC_OK,           ALWAYS,        (),                                               SigXdiCalloutStatusIndP,   NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusReqP,  SIG_USR_TUNNELING_IND,   ALWAYS,        (),                                               SigXdiCalloutStatusIndReqP, NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusReqP,  SIG_XDI_RC_FAILED,       ALWAYS,        (DISCARD, REMOVE),                                SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusReqP,  SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndP,  SIG_USR_TUNNELING_IND,   status_usable, (REL, sig_xdi_send_request),                      SXdiCalloutCallReqP,       NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndP,  SIG_USR_TUNNELING_IND,   ALWAYS,        (DISCARD, REL, REMOVE),                           SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndP,  SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndReqP, SIG_XDI_RC_OK,         status_usable, (REL, sig_xdi_send_request),                      SXdiCalloutCallReqP,       NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndReqP, SIG_XDI_RC_OK,         ALWAYS,        (DISCARD, REL, REMOVE),                           SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndReqP, SIG_XDI_RC_FAILED,     ALWAYS,        (DISCARD, REL, REMOVE),                           SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SigXdiCalloutStatusIndReqP, SIG_XDI_ADAPTER_REMOVED, ALWAYS,      (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_RC_OK,           ALWAYS,        (),                                               SXdiCalloutCallConP,       NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_RC_FAILED,       ALWAYS,        (DISCARD, REMOVE),                                SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_HANGUP_IND,      final_cause,   (sig_xdi_abort_callout, DISCARD, REL),            SXdiCalloutReqPHupIP,      NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_HANGUP_IND,      ALWAYS,        (DISCARD, REL),                                   SXdiCalloutReqPHupIP,      NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_CALL_IND,        ALWAYS,        (sig_xdi_tunnel_ind),                             SXdiConnectedAckPReqP,     NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_USR_TUNNELING_IND,   progress,      (sig_xdi_forward_ind),                            SXdiConnectedAckPReqP,     NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_USR_TUNNELING_IND,   ALWAYS,        (REL),                                            SXdiCalloutCallReqP,       NO_ALT),
    KOVA_ROW(SXdiCalloutCallReqP,      SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutRemoveP,       SIG_XDI_RC_OK,           retried,       (),                                               SigXdiCalloutAssignP,      NO_ALT),
    KOVA_ROW(SXdiCalloutRemoveP,       SIG_XDI_RC_OK,           ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutRemoveP,       SIG_XDI_RC_FAILED,       ALWAYS,        (sig_xdi_exception, GIVE_UP),                     SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutRemoveP,       SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_USR_TUNNELING_IND,   progress,      (sig_xdi_ack_sent_request, sig_xdi_forward_ind),  SXdiConnectedTunAckP,      NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_USR_TUNNELING_IND,   ALWAYS,        (REL),                                            SXdiCalloutCallConP,       NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_XDI_CALL_IND,        ALWAYS,        (sig_xdi_ack_sent_request, sig_xdi_tunnel_ind),   SXdiConnectedTunAckP,      NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_XDI_HANGUP_IND,      final_cause,   (sig_xdi_abort_callout, DISCARD, REL, REMOVE),    SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_XDI_HANGUP_IND,      ALWAYS,        (DISCARD, REL, REMOVE),                           SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SXdiCalloutCallConP,      SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiCalloutReqPHupIP,     SIG_XDI_RC_OK,           ALWAYS,        (REMOVE),                                         SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SXdiCalloutReqPHupIP,     SIG_XDI_RC_FAILED,       ALWAYS,        (REMOVE),                                         SXdiCalloutRemoveP,        NO_ALT),
    KOVA_ROW(SXdiCalloutReqPHupIP,     SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),

    KOVA_ROW(SXdiServiceIdle,          SIG_USR_TUNNELING_REQ,   forwarded,     (),                                               SigXdiServiceAssignP,      NO_ALT),
    KOVA_ROW(SXdiServiceIdle,          SIG_USR_TUNNELING_REQ,   ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiServiceIdle,          SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (CLEANUP),                                        SigXdiCalloutIdleARem,     NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_RC_FAILED,       assigned,      (sig_xdi_send_request),                           SXdiServiceReqP,           NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_RC_FAILED,       retried,       (),                                               SigXdiServiceAssignP,      NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_RC_FAILED,       ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_RC_OK,           retried,       (),                                               SigXdiServiceAssignP,      NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_RC_OK,           ALWAYS,        (sig_xdi_error_info, GIVE_UP),                    SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SigXdiServiceAssignP,     SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiServiceReqP,          SIG_XDI_RC_OK,           ALWAYS,        (sig_xdi_ack_sent_request_w_priority),            SXdiConnected,             NO_ALT),
    KOVA_ROW(SXdiServiceReqP,          SIG_XDI_RC_FAILED,       ALWAYS,        (DISCARD, REMOVE),                                SXdiServiceRemoveP,        NO_ALT),
    KOVA_ROW(SXdiServiceReqP,          SIG_XDI_HANGUP_IND,      ALWAYS,        (REL),                                            SXdiServiceReqP,           NO_ALT),
    KOVA_ROW(SXdiServiceReqP,          SIG_USR_TUNNELING_IND,   ALWAYS,        (REL),                                            SXdiServiceReqP,           NO_ALT),
    KOVA_ROW(SXdiServiceReqP,          SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiServiceRemoveP,       SIG_XDI_RC_OK,           retried,       (),                                               SigXdiServiceAssignP,      NO_ALT),
    KOVA_ROW(SXdiServiceRemoveP,       SIG_XDI_RC_OK,           ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiServiceRemoveP,       SIG_XDI_RC_FAILED,       ALWAYS,        (sig_xdi_exception, GIVE_UP),                     SXdiOwnedDiscP2Del,        NO_ALT),
    KOVA_ROW(SXdiServiceRemoveP,       SIG_XDI_ADAPTER_REMOVED, ALWAYS,        (GIVE_UP),                                        SXdiOwnedDiscP2Del,        NO_ALT),
};
// One set serves both kinds of object: a service object whose adapter goes while idle continues in
// SigXdiCalloutIdleARem, a call-out state. The connected states and SXdiOwnedDiscP2Del occur above
// only as next states, so these rows end there. A const at namespace scope is internal to its file
// in C++ unless declared extern, so other files reach this name only through such a declaration.
const SigXdi_rows sig_xdi_callout = KOVA_ROW_SET(callout);
