/* SigUsr rows for the client requests a state names no row for: every client request gets
 * exactly one return code. Where the client has no request outstanding, such a request is
 * refused at once (Rc 2); while the client refuses the HANGUP indication of an ended call, it
 * waits and runs again once the indication was taken, as the requests of an idle client do. */
#include "kova_usr_entity.h"
#include "sig_usr_delivery.h"
#include "sig_usr_rows.h"
#include "sig_usr_row_names.h"

/* The states in which the client has no request of its own outstanding. */
static int no_request_outstanding(vorn_u32, vorn_kova_usr_entity* user) {
  switch (user->sig_usr->state) {
    case VornSigAssigned:
    case SigUsrListenOn:
    case SigUserIncLP:
    case SigUserIncP:
    case SigUserCIP:
    case SigUserConnected:
    case SigUserConnectedRNR:
    case SigUserConnectedApplicationStartP:
    case SigUserApplStartedHupIndPStopP:
    case SigUserConnectedInternalRcP:
    case SigUserConnectedInternalRcP2Hup:
    case SigUserConnectedECTFailedRNR:
    case SigUserConnectedXdiSuspendPending:
    case SigUserConnectedXdiSuspendPendingHupIP:
    case VornSigAssignedRNRHupISaved:
      return 1;
    default:
      return 0;
  }
}

#define FREE no_request_outstanding

static const SigUsr_row requests[] = {
    /*       state               message                   guard   actions  next                    alternative */
    KOVA_ROW(SigUserIncP,        SIG_USR_INDICATE_REQ,     ALWAYS, (RC_OK), SigUserIncP,            NO_ALT),
    KOVA_ROW(VornSigAssignedRNR, SIG_USR_LAW_REQ,          ALWAYS, (),      VornSigAssignedRNRReqP, NO_ALT),
    KOVA_ROW(VornSigAssignedRNR, SIG_USR_IDI_ALERT_REQ,    ALWAYS, (),      VornSigAssignedRNRReqP, NO_ALT),
    KOVA_ROW(VornSigAssignedRNR, SIG_USR_IDI_CALL_RES_REQ, ALWAYS, (),      VornSigAssignedRNRReqP, NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_INDICATE_REQ,     FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_TUNNELING_REQ,    FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_LAW_REQ,          FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_IDI_ALERT_REQ,    FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_IDI_CALL_RES_REQ, FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
    KOVA_ROW(KOVA_ANY_STATE,     SIG_USR_CALL_REQ,         FREE,   (RC_2),  KOVA_SAME,              NO_ALT),
};
const SigUsr_rows sig_usr_unlisted_requests = KOVA_ROW_SET(requests);
