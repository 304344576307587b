/* SigUsr rows while the redirector runs for the client's connected call: the client's requests
 * held, the call's end waiting for the redirector's stop; and of the trigger given back to the
 * card when the redirector failed (the internal request), until the call object answers it. */
#include "kova_usr_entity.h"
#include "rdr_appl.h"
#include "sig_usr_actions.h"
#include "sig_usr_appl_actions.h"
#include "sig_usr_call_actions.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

// Stands in the rows where the first reason to end the redirector turns up: the client's remove or
// hang-up, or the call object's hang-up. Each of them leads to a state that waits for STOPPED. A
// second reason arriving there, such as SIG_XDI_HANGUP_USER in SigUserApplStartedHupReqPStopP,
// only changes the state, as the stop has already been asked for.
#define STOP_APPL sig_usr_stop_appl
// Opens every STOPPED row, and follows ACK in the two FAILED rows that leave the redirector. The
// steps after it then see an entity without an application. That matters for the connected call
// that goes on: sig_usr_can_start_application refuses while the pointer is set, so a later trigger
// could not start another redirector if this step were left out.
#define RELEASE sig_usr_release_application
// Clears the stop mark and frees no memory, despite its name. It is in every STOPPED row and in no
// FAILED row: the FAILED rows that end the redirector start from SigUserConnectedApplicationStartP
// and SigUserApplStartedReqP, which are entered in this table without a stop. Where a held request
// is restarted, it runs before RESTART, so the mark is gone when that request is handled.
#define FREE_APPL sig_usr_free_appl_ipc
// Gives the saved trigger to the card once the redirector has been released. A client request held
// at that moment is not sent along with it: the row goes to SigUserConnectedInternalRcPUReqSaved,
// and the request follows only after the card's side has answered the trigger. This keeps one
// request at a time under way and the trigger first.
#define APPL_ERROR sig_usr_send_appl_error
// Set in the two FAILED rows that send the trigger back, right after APPL_ERROR. Both rows lead
// into the states of the second table, so in these rows the flag stands for as long as that
// request is unanswered.
#define INTERNAL_ON sig_usr_set_internal_req_flag
// Belongs to every ANSWERED and REFUSED row of the second table; a new state that waits for the
// internal request needs it in both, or the flag would outlive the request. It comes before
// TUNNEL, so that the client's held request goes out with the flag already clear and its answer,
// awaited in SigUserConnectedRcP, is taken as the client's own.
#define INTERNAL_OFF sig_usr_clear_internal_req_flag
// Means that the redirector is done, whether or not a stop was asked for:
// SigUserConnectedApplicationStartP and SigUserApplStartedReqP take it too, and go back to
// SigUserConnected. In the other states it releases what was waiting, which is the client's
// hang-up or remove, the call object's hang-up, or both.
#define STOPPED STOP_APPLICATION_ACK
// Has two meanings by state. While no stop has been asked for, it ends the redirector and sends
// the trigger to the card. Once a stop is awaited, the row only acknowledges it and keeps the
// state, because the call is ending anyway and STOPPED is still what moves it on. Giving the
// trigger back there would start a new request on a call that is being let go.
#define FAILED APPLICATION_END_ERROR
// Each state that waits for the internal request has this row beside ANSWERED, with the same
// actions and the same next state. The client did not send that request, so its refusal is not
// reported and the call goes on as after a success. A change to one row of such a pair is needed
// in the other as well.
#define REFUSED SIG_USR_TUNNELING_REQ_NACK

// The state is the memory of this table: a row with empty actions holds a client request just by
// moving to a state that stands for it, and such a state takes no further client request here.
// Once the client has asked to hang up or be removed, indications are acknowledged but no longer
// delivered. SIG_XDI_HANGUP_USER is left unacknowledged when it arrives; the STOPPED row pays it
// later with HU_ACK, before UNBIND lets the call object go. The alternative state is filled only
// in rows that end with DELIVER_RNR.
static const SigUsr_row application[] = {
    /*       state                                 message                   guard   actions                                                      next                                  alternative */
    KOVA_ROW(SigUserConnectedApplicationStartP,    STOPPED,                  ALWAYS, (RELEASE, FREE_APPL),                                        SigUserConnected,                     NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    FAILED,                   ALWAYS, (ACK, RELEASE, APPL_ERROR, INTERNAL_ON),                     SigUserConnectedInternalRcP,          NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_USR_REMOVE_REQ,       ALWAYS, (STOP_APPL),                                                 SigUserApplStartedRemoveReqP,         NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_USR_HANGUP_REQ,       ALWAYS, (SVC_OFF, STOP_APPL),                                        SigUserApplStartedHupReqPStopP,       NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_USR_TUNNELING_REQ,    ALWAYS, (),                                                          SigUserApplStartedReqP,               NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_USR_IDI_CALL_RES_REQ, ALWAYS, (),                                                          SigUserApplStartedReqP,               NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND, STOP_APPL),                                        SigUserApplStartedHupIndPStopP,       NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_XDI_CALL_IND,         ALWAYS, (CALL_IND_DATA, DELIVER, ACK),                               SigUserConnectedApplicationStartP,    NO_ALT),
    KOVA_ROW(SigUserConnectedApplicationStartP,    SIG_USR_TUNNELING_IND,    ALWAYS, (CUR_IND, DELIVER, ACK),                                     SigUserConnectedApplicationStartP,    NO_ALT),
    /* The client hung up: its HANGUP goes to the call object once the redirector stopped. */
    KOVA_ROW(SigUserApplStartedHupReqPStopP,       STOPPED,                  ALWAYS, (RELEASE, REJECT, FREE_APPL),                                SigUserXdiHP,                         NO_ALT),
    KOVA_ROW(SigUserApplStartedHupReqPStopP,       SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND),                                                   SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    KOVA_ROW(SigUserApplStartedHupReqPStopP,       SIG_XDI_CALL_IND,         ALWAYS, (ACK),                                                       SigUserApplStartedHupReqPStopP,       NO_ALT),
    KOVA_ROW(SigUserApplStartedHupReqPStopP,       SIG_USR_TUNNELING_IND,    ALWAYS, (ACK),                                                       SigUserApplStartedHupReqPStopP,       NO_ALT),
    KOVA_ROW(SigUserApplStartedHupReqPStopP,       FAILED,                   ALWAYS, (ACK),                                                       SigUserApplStartedHupReqPStopP,       NO_ALT),
    /* The call object let go: the client hears it once the redirector stopped. */
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       STOPPED,                  ALWAYS, (RELEASE, HU_ACK, UNBIND, HUP_IND, FREE_APPL, DELIVER_RNR),  VornSigAssigned,                      VornSigAssignedRNR),
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       SIG_USR_REMOVE_REQ,       ALWAYS, (),                                                          SigUserApplStartedRemoveReqPHupIndP,  NO_ALT),
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       SIG_USR_HANGUP_REQ,       ALWAYS, (SVC_OFF),                                                   SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       SIG_USR_TUNNELING_REQ,    ALWAYS, (),                                                          SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       SIG_USR_IDI_CALL_RES_REQ, ALWAYS, (),                                                          SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    KOVA_ROW(SigUserApplStartedHupIndPStopP,       FAILED,                   ALWAYS, (ACK),                                                       SigUserApplStartedHupIndPStopP,       NO_ALT),
    KOVA_ROW(SigUserApplStartedHupIndPReqPStopP,   STOPPED,                  ALWAYS, (RELEASE, HU_ACK, UNBIND, RC_OK, HUP_IND, FREE_APPL, DELIVER_RNR), VornSigAssigned,                VornSigAssignedRNR),
    KOVA_ROW(SigUserApplStartedHupIndPReqPStopP,   FAILED,                   ALWAYS, (ACK),                                                       SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    /* A request held: it runs once the redirector is done (on the new call), or goes to the
     * card behind the trigger given back. */
    KOVA_ROW(SigUserApplStartedReqP,               STOPPED,                  ALWAYS, (RELEASE, FREE_APPL, RESTART),                               SigUserConnected,                     NO_ALT),
    KOVA_ROW(SigUserApplStartedReqP,               FAILED,                   ALWAYS, (ACK, RELEASE, APPL_ERROR, INTERNAL_ON),                     SigUserConnectedInternalRcPUReqSaved, NO_ALT),
    KOVA_ROW(SigUserApplStartedReqP,               SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND, STOP_APPL),                                        SigUserApplStartedHupIndPReqPStopP,   NO_ALT),
    KOVA_ROW(SigUserApplStartedReqP,               SIG_XDI_CALL_IND,         ALWAYS, (CALL_IND_DATA, DELIVER, ACK),                               SigUserApplStartedReqP,               NO_ALT),
    KOVA_ROW(SigUserApplStartedReqP,               SIG_USR_TUNNELING_IND,    ALWAYS, (CUR_IND, DELIVER, ACK),                                     SigUserApplStartedReqP,               NO_ALT),
    /* The client removed its entity. */
    KOVA_ROW(SigUserApplStartedRemoveReqP,         STOPPED,                  ALWAYS, (RELEASE, REJECT, FREE_APPL),                                SigUserRejectP2R,                     NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqP,         SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND),                                                   SigUserApplStartedRemoveReqPHupIndP,  NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqP,         SIG_XDI_CALL_IND,         ALWAYS, (ACK),                                                       SigUserApplStartedRemoveReqP,         NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqP,         SIG_USR_TUNNELING_IND,    ALWAYS, (ACK),                                                       SigUserApplStartedRemoveReqP,         NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqP,         FAILED,                   ALWAYS, (ACK),                                                       SigUserApplStartedRemoveReqP,         NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqPHupIndP,  STOPPED,                  ALWAYS, (RELEASE, FREE_APPL, HU_ACK, UNBIND, REMOVE_RC),             SigUsrRemoved,                        NO_ALT),
    KOVA_ROW(SigUserApplStartedRemoveReqPHupIndP,  FAILED,                   ALWAYS, (ACK),                                                       SigUserApplStartedRemoveReqPHupIndP,  NO_ALT),
};
// An example through the rows: in state 45 a client's tunneling request arrives, nothing is run
// and the state is 49. The call object then hangs up, so HUP_IND and STOP_APPL run and the state
// is 48. A FAILED is merely acknowledged there. STOPPED releases the redirector, acknowledges the
// hang-up, unbinds the object and answers the held request with RC_OK before the HANGUP indication
// is made and delivered. The entity ends in state 0, or in 42 when the row takes its alternative.
const SigUsr_rows sig_usr_application = KOVA_ROW_SET(application);

/* The trigger is back with the card as request 49; the call object's answer clears the flag. */
static const SigUsr_row internal_request[] = {
    /*       state                                  message                   guard   actions                                          next                                   alternative */
    KOVA_ROW(SigUserConnectedInternalRcP,           ANSWERED,                 ALWAYS, (INTERNAL_OFF),                                  SigUserConnected,                      NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           REFUSED,                  ALWAYS, (INTERNAL_OFF),                                  SigUserConnected,                      NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_USR_REMOVE_REQ,       ALWAYS, (),                                              SigUserConnectedInternalRcPRemoveP,    NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_USR_HANGUP_REQ,       ALWAYS, (SVC_OFF),                                       SigUserConnectedInternalRcPHupP,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_USR_TUNNELING_REQ,    ALWAYS, (),                                              SigUserConnectedInternalRcPUReqSaved,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_USR_IDI_CALL_RES_REQ, ALWAYS, (),                                              SigUserConnectedInternalRcPUReqSaved,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND),                                       SigUserConnectedInternalRcP2Hup,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_XDI_CALL_IND,         ALWAYS, (CALL_IND_DATA, DELIVER, ACK),                   SigUserConnectedInternalRcP,           NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP,           SIG_USR_TUNNELING_IND,    ALWAYS, (CUR_IND, DELIVER, ACK),                         SigUserConnectedInternalRcP,           NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPUReqSaved,  ANSWERED,                 ALWAYS, (INTERNAL_OFF, TUNNEL),                          SigUserConnectedRcP,                   NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPUReqSaved,  REFUSED,                  ALWAYS, (INTERNAL_OFF, TUNNEL),                          SigUserConnectedRcP,                   NO_ALT),
    /* The held request is refused; the client hears the hang-up with the object's answer. */
    KOVA_ROW(SigUserConnectedInternalRcPUReqSaved,  SIG_XDI_HANGUP_USER,      ALWAYS, (RC_2),                                          SigUserConnectedInternalRcP2Hup,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPUReqSaved,  SIG_XDI_CALL_IND,         ALWAYS, (CALL_IND_DATA, DELIVER, ACK),                   SigUserConnectedInternalRcPUReqSaved,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPUReqSaved,  SIG_USR_TUNNELING_IND,    ALWAYS, (CUR_IND, DELIVER, ACK),                         SigUserConnectedInternalRcPUReqSaved,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPRemoveP,    ANSWERED,                 ALWAYS, (INTERNAL_OFF, REJECT),                          SigUserRejectP2R,                      NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPRemoveP,    REFUSED,                  ALWAYS, (INTERNAL_OFF, REJECT),                          SigUserRejectP2R,                      NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPRemoveP,    SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND),                                       SigUserConnectedInternalRcPHupIPRemP,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPRemoveP,    SIG_XDI_CALL_IND,         ALWAYS, (ACK),                                           SigUserConnectedInternalRcPRemoveP,    NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPRemoveP,    SIG_USR_TUNNELING_IND,    ALWAYS, (ACK),                                           SigUserConnectedInternalRcPRemoveP,    NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupP,       ANSWERED,                 ALWAYS, (INTERNAL_OFF, REJECT),                          SigUserXdiHP,                          NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupP,       REFUSED,                  ALWAYS, (INTERNAL_OFF, REJECT),                          SigUserXdiHP,                          NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupP,       SIG_XDI_HANGUP_USER,      ALWAYS, (HUP_IND),                                       SigUserConnectedInternalRcPHupPHupIP,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupP,       SIG_XDI_CALL_IND,         ALWAYS, (ACK),                                           SigUserConnectedInternalRcPHupP,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupP,       SIG_USR_TUNNELING_IND,    ALWAYS, (ACK),                                           SigUserConnectedInternalRcPHupP,       NO_ALT),
    /* The HANGUP indication is made when it is given, whichever road led here. */
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       ANSWERED,                 ALWAYS, (INTERNAL_OFF, HU_ACK, HUP_IND, UNBIND, DELIVER_RNR), VornSigAssigned,                  VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       REFUSED,                  ALWAYS, (INTERNAL_OFF, HU_ACK, HUP_IND, UNBIND, DELIVER_RNR), VornSigAssigned,                  VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       SIG_USR_REMOVE_REQ,       ALWAYS, (),                                              SigUserConnectedInternalRcPHupIPRemP,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       SIG_USR_HANGUP_REQ,       ALWAYS, (SVC_OFF),                                       SigUserConnectedInternalRcPHupPHupIP,  NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       SIG_USR_TUNNELING_REQ,    ALWAYS, (RC_2),                                          SigUserConnectedInternalRcP2Hup,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcP2Hup,       SIG_USR_IDI_CALL_RES_REQ, ALWAYS, (RC_2),                                          SigUserConnectedInternalRcP2Hup,       NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupIPRemP,  ANSWERED,                 ALWAYS, (INTERNAL_OFF, HU_ACK, UNBIND, REMOVE_RC),       SigUsrRemoved,                         NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupIPRemP,  REFUSED,                  ALWAYS, (INTERNAL_OFF, HU_ACK, UNBIND, REMOVE_RC),       SigUsrRemoved,                         NO_ALT),
    KOVA_ROW(SigUserConnectedInternalRcPHupPHupIP,  ANSWERED,                 ALWAYS, (RC_OK, INTERNAL_OFF, HU_ACK, HUP_IND, UNBIND, DELIVER_RNR), VornSigAssigned,           VornSigAssignedRNR),
    KOVA_ROW(SigUserConnectedInternalRcPHupPHupIP,  REFUSED,                  ALWAYS, (RC_OK, INTERNAL_OFF, HU_ACK, HUP_IND, UNBIND, DELIVER_RNR), VornSigAssigned,           VornSigAssignedRNR),
};
// An example: FAILED in state 49 sends the trigger back and leads to 54, with the client's request
// still held. ANSWERED or REFUSED then clears the flag, tunnels that request and goes to 23. If
// the call object hangs up first, the request is refused with RC_2 and the state is 57, where the
// answer to the trigger is still awaited before HU_ACK and UNBIND. New tunneling requests in 57
// get RC_2 at once, unlike state 47 of the first table, which holds them until the redirector has
// stopped.
const SigUsr_rows sig_usr_internal_request = KOVA_ROW_SET(internal_request);
