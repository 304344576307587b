/* SigXdi rows every role shares: a suspend request refused wherever a state does not take it,
 * the states that ignore what they do not list, and the common end states. */
#include "kova_xdi_entity.h"
#include "sig_xdi_rows.h"
#include "sig_xdi_row_names.h"

/* A message from a peer, not a step the core runs itself (as for the watchdog). */
static int sent_as_message(vorn_u32, vorn_kova_xdi_entity* object) { return object->current_ipc != nullptr; }

static const SigXdi_row common[] = {
    /*       state           message                  guard        actions                          next      alternative */
    KOVA_ROW(KOVA_ANY_STATE, SIG_XDI_SUSPEND_ENTITY, KOVA_ALWAYS, (sig_xdi_nack_current_message), KOVA_SAME, KOVA_NO_ALT),
    /* A shutdown sent to a listener that stopped listening on its way is answered wherever it
     * lands: the pool's shutdown and a member's removal wait for that answer. */
    KOVA_ROW(KOVA_ANY_STATE, SIG_XDI_GRACEFUL_SHUTDOWN, sent_as_message, (sig_xdi_ack_current_message), KOVA_SAME, KOVA_NO_ALT),
    /* Listener and end states ignore what they do not list. */
    KOVA_ROW(SigXdiIdle,       KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SigNoXdiWAck,     KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXWAssignRc2Rm,   KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SigXdiLstnActive, KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXLstnNfyPending, KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXGLNfyAckP2Del,  KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXLstnNfyP2LstnActive, KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SigXdiDeleted,    KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXRemP2Del,       KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
    KOVA_ROW(SXRcP2Remove,     KOVA_ANY_MESSAGE, KOVA_ALWAYS, (), KOVA_SAME, KOVA_NO_ALT),
};
const SigXdi_rows sig_xdi_common = KOVA_ROW_SET(common);

#define TO_CLEANUP_DELETE (sig_xdi_move_to_cleanup_list, sig_xdi_delete)

static const SigXdi_row end[] = {
    /*       state         message                   guard        actions                                                 next           alternative */
    KOVA_ROW(SXRemP2Del,   SIG_XDI_RC_OK,            KOVA_ALWAYS, TO_CLEANUP_DELETE,                                      SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXRemP2Del,   SIG_XDI_RC_FAILED,        KOVA_ALWAYS, TO_CLEANUP_DELETE,                                      SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXRemP2Del,   SIG_XDI_ADAPTER_REMOVED,  KOVA_ALWAYS, TO_CLEANUP_DELETE,                                      SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXRcP2Remove, SIG_XDI_RC_OK,            KOVA_ALWAYS, (sig_xdi_remove),                                       SXRemP2Del,    KOVA_NO_ALT),
    KOVA_ROW(SXRcP2Remove, SIG_XDI_RC_FAILED,        KOVA_ALWAYS, (sig_xdi_remove),                                       SXRemP2Del,    KOVA_NO_ALT),
    KOVA_ROW(SXRcP2Remove, SIG_XDI_ADAPTER_REMOVED,  KOVA_ALWAYS, TO_CLEANUP_DELETE,                                      SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXHupP2Rem,   SIG_XDI_RC_OK,            KOVA_ALWAYS, (WAIT),                                                 SXHupIP2R,     KOVA_NO_ALT),
    KOVA_ROW(SXHupP2Rem,   SIG_XDI_RC_FAILED,        KOVA_ALWAYS, (sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove),     SXRemP2Del,    KOVA_NO_ALT),
    KOVA_ROW(SXHupP2Rem,   SIG_XDI_HANGUP_IND,       KOVA_ALWAYS, (sig_xdi_ack_xdi_indication, sig_xdi_set_discard_xdi_ind_flag), SXRcP2Remove, KOVA_NO_ALT),
    KOVA_ROW(SXHupP2Rem,   SIG_USR_TUNNELING_IND,    KOVA_ALWAYS, (sig_xdi_ack_xdi_indication),                           SXHupP2Rem,    KOVA_NO_ALT),
    KOVA_ROW(SXHupP2Rem,   SIG_XDI_ADAPTER_REMOVED,  KOVA_ALWAYS, TO_CLEANUP_DELETE,                                      SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXHupIP2R,    SIG_XDI_HANGUP_IND,       KOVA_ALWAYS, (WAITED, sig_xdi_ack_xdi_indication, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SXHupIP2R,    SIG_USR_TUNNELING_IND,    KOVA_ALWAYS, (sig_xdi_ack_xdi_indication),                           SXHupIP2R,     KOVA_NO_ALT),
    KOVA_ROW(SXHupIP2R,    SIG_XDI_ADAPTER_REMOVED,  KOVA_ALWAYS, (WAITED, sig_xdi_move_to_cleanup_list, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    /* A card that never indicates the HANGUP it took is told REMOVE. */
    KOVA_ROW(SXHupIP2R,    IDI_RNR_TO,               sig_xdi_hangup_awaited, (),                                          SXHupIP2R,     KOVA_NO_ALT),
    KOVA_ROW(SXHupIP2R,    IDI_RNR_TO,               KOVA_ALWAYS, (WAITED, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del,   KOVA_NO_ALT),
};
const SigXdi_rows sig_xdi_end_states = KOVA_ROW_SET(end);
