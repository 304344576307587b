/* NetXdi rows of the traffic while the card network entity is assigned, and while it is released
 * with connections or messages still under way. */
#include "net_xdi_actions.h"
#include "net_xdi_rows.h"

// Maps each message to its actions and next state for two states, one with the entity in normal
// use and one with its release waiting for traffic to drain. In NetXdiAssigned no row leaves the
// state. In NetXdiAssignedReleasePending the same traffic goes on, but the rows that settle
// something, a return code or the client's answer, also check whether the object has become idle,
// which opens the way to NetXdiUserDiscForced. Shutdown and the client's REMOVE leave the waiting
// state by rows of their own.
#define RC net_xdi_process_rc
#define IND net_xdi_process_indication
#define REQ net_xdi_forward_request
// Stands last in its rows, after the action that settles the return code or indication, so that
// the check sees the state this message leaves behind. Run first, it would still find the item
// outstanding, and the last message could pass without ending the wait.
#define GONE_WHEN_IDLE net_xdi_forced_disconnect_when_idle

// The guarded row for a replayed connect acknowledge stands before the unconditional one for the
// same message, so that this special case is not forwarded as an ordinary request. All three
// return code messages share one action; run_return_codes leaves the code itself in the slot's
// param2. While the release waits, new requests, indications and the retry timer have no idle
// check, and a refused indication takes an action different from the one used when assigned.
static const NetXdi_row data[] = {
    /*       state                         message                     guard        actions                                             next                          alternative */
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_REQ,      net_xdi_is_replayed_connect_ack, (net_xdi_ack_replayed_connect_ack), KOVA_SAME,     KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_REQ,      KOVA_ALWAYS, (REQ),                                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               SIG_XDI_RC_FAILED,          KOVA_ALWAYS, (RC),                                               KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               SIG_XDI_RC_OK_FC,           KOVA_ALWAYS, (RC),                                               KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               SIG_XDI_RC_OK,              KOVA_ALWAYS, (RC),                                               KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_IND,      KOVA_ALWAYS, (IND),                                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_IND_ACK,  KOVA_ALWAYS, (net_xdi_ind_accepted),                             KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_IND_NACK, KOVA_ALWAYS, (net_xdi_ind_refused),                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               IDI_RNR_TO,                 KOVA_ALWAYS, (net_xdi_retry_ind),                                KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssigned,               NET_USR_TUNNELING_RC_ACK,   KOVA_ALWAYS, (net_xdi_rc_answered),                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_TUNNELING_REQ,      KOVA_ALWAYS, (REQ),                                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_TUNNELING_IND,      KOVA_ALWAYS, (IND),                                              KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedReleasePending, IDI_RNR_TO,                 KOVA_ALWAYS, (net_xdi_retry_ind),                                KOVA_SAME,                    KOVA_NO_ALT),
    KOVA_ROW(NetXdiAssignedReleasePending, SIG_XDI_RC_FAILED,          KOVA_ALWAYS, (RC, GONE_WHEN_IDLE),                               KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, SIG_XDI_RC_OK_FC,           KOVA_ALWAYS, (RC, GONE_WHEN_IDLE),                               KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, SIG_XDI_RC_OK,              KOVA_ALWAYS, (RC, GONE_WHEN_IDLE),                               KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_TUNNELING_RC_ACK,   KOVA_ALWAYS, (net_xdi_rc_answered, GONE_WHEN_IDLE),              KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_TUNNELING_IND_ACK,  KOVA_ALWAYS, (net_xdi_ind_accepted, GONE_WHEN_IDLE),             KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_TUNNELING_IND_NACK, KOVA_ALWAYS, (net_xdi_ind_refused_in_release, GONE_WHEN_IDLE),   KOVA_SAME,                    NetXdiUserDiscForced),
    KOVA_ROW(NetXdiAssignedReleasePending, NET_XDI_ADAPTER_SHUTDOWN,   KOVA_ALWAYS, (net_xdi_stop_rnr, net_xdi_cleanup_rc, net_xdi_simulate_disc), NetXdiAssignedARemSimDiscP, KOVA_NO_ALT),
    /* The client removes the entity meanwhile: its REMOVE goes to the card as when assigned, and
     * the release is answered with the REMOVE's answer. */
    KOVA_ROW(NetXdiAssignedReleasePending, NET_USR_REMOVE,             KOVA_ALWAYS, (net_xdi_discard_ind, net_xdi_stop_rnr, net_xdi_pass_remove), NetXdiAssignedRP, NetXdiAssignedIpcP2R),
};
// The array is private to this file, and other code reaches the rows through this set.
const NetXdi_rows net_xdi_data = KOVA_ROW_SET(data);
