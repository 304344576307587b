/* SigXdi rows of a listener while it is one of the pool's idle listeners: its ASSIGN, its
 * listen request, and its end when the pool shuts it down or its member goes. */
#include "kova_xdi_entity.h"
#include "sig_xdi_rows.h"

// Takes a signalling entity through ASSIGN and then INDICATE_REQ to SigXdiLstnActive, and tears it
// down again from wherever it stands when a shutdown or an adapter removal comes. Both request
// functions fill the object's one req_data list and send it to the card, whose answer comes back
// later as a message that the table matches by state, message and guard. The order is fixed: the
// listen request goes out only after the ASSIGN was answered well, and an entity the card accepted
// is normally given up with a REMOVE before its object is deleted.
static const vorn_u8 listener_sending_complete[] = {0xFD};
// Four characters without a closing zero. The element length is taken with sizeof, so a string
// literal here would add a fifth byte to the KEY element.
static const vorn_u8 listener_key[] = {'K', 'O', 'V', 'A'};
static const vorn_u8 listener_cai[] = {0xC0};
static const vorn_u8 listener_name[] = {'K', 'o', 'v', 'a', '2', '0'};
static const vorn_u8 listener_lli[] = {0xC4};
static const vorn_u8 listener_service[] = {0x00, 0x00};
#define SIG_XDI_ESC_CHANNEL 0x18

/* The listener's ASSIGN; answers whether the member's entry point took it. */
static int sig_xdi_assign_listen(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_entity* e = &object->sig_e;
  // A return code or indication left from earlier must not be taken for the answer to the ASSIGN
  // sent below.
  e->Rc = e->Ind = e->ReqCh = e->IndCh = 0;
  e->Id = DSIG_ID;
  e->wide_id_high = 0;
  object->redirect_key = 0;
  vorn_kova_ie_list* list = &object->req_data;
  // Setting the length is what empties the list: the elements below are appended from the start,
  // and without this the leftovers of an earlier request would go out with them.
  list->length = 0;
  add_ie(list, OAD, listener_sending_complete, sizeof(listener_sending_complete));
  add_ie(list, KEY, listener_key, sizeof(listener_key));
  add_ie(list, CAI, listener_cai, sizeof(listener_cai));
  add_ie(list, UID, listener_name, sizeof(listener_name));
  add_ie(list, LLI, listener_lli, sizeof(listener_lli));
  // The shift carries no data, hence the null pointer and zero length. It has to stand ahead of
  // SERVICE_INDICATOR, because a shift changes how the elements after it are read.
  add_ie(list, SHIFT_CODESET6, nullptr, 0);
  add_ie(list, SERVICE_INDICATOR, listener_service, sizeof(listener_service));
  // Needs the finished list, so it comes after CAI was added and before the listen request reuses
  // req_data.
  save_effective_cai(object, list);
  sig_xdi_send_card_request(object, ASSIGN);
  // This function stands in the guard column, so its result picks the row: non-zero moves to
  // SigXdiAssignPend, zero falls to the next row, which deletes the object. The ASSIGN is already
  // sent by then, so the guard must be evaluated once per message.
  return sig_xdi_assign_req_accepted(0, object);
}

// Runs as the action of an accepted ASSIGN and overwrites that request's elements in req_data. It
// does not report how the send went; SXIndicatePend waits for the card's return code.
static int sig_xdi_indicate_req(vorn_u32, vorn_kova_xdi_entity* object) {
  static const vorn_u8 any_channel[] = {SIG_XDI_ESC_CHANNEL, 0x00};
  object->req_data.length = 0;
  add_ie(&object->req_data, ESC, any_channel, sizeof(any_channel));
  sig_xdi_send_card_request(object, INDICATE_REQ);
  return KOVA_GO_ON;
}

/* Answers the shutdown to whoever sent it (the Listen machine or a member's chain). */
static int sig_xdi_ack_graceful_shutdown_ipc(vorn_u32 message, vorn_kova_xdi_entity* object) {
  // Without a current message there is nobody to answer, and the row still goes on with its
  // remaining actions.
  if (object->current_ipc)
    sig_xdi_ack_current_message(message, object);
  return KOVA_GO_ON;
}

#define ERROR_DELETE (sig_xdi_error_info, sig_xdi_move_to_cleanup_list, sig_xdi_delete)

// Rows with the same state and message are tried from the top, so guarded ones stand above their
// KOVA_ALWAYS fallback. A good ASSIGN arrives as SIG_XDI_RC_FAILED and is told apart by
// sig_xdi_is_assign_ok; a plain SIG_XDI_RC_OK in SigXdiAssignPend is therefore an error. For the
// INDICATE_REQ that follows, SIG_XDI_RC_OK is the good answer.
static const SigXdi_row listener[] = {
    /*       state             message                           guard                  actions                                                          next              alternative */
    KOVA_ROW(SigXdiIdle,       LSTN_LISTENER_ENTITY_STARTED_ACK, sig_xdi_assign_listen, (),                                                              SigXdiAssignPend, KOVA_NO_ALT),
    KOVA_ROW(SigXdiIdle,       LSTN_LISTENER_ENTITY_STARTED_ACK, KOVA_ALWAYS, (sig_xdi_error_info, sig_xdi_clear_listen_active, sig_xdi_move_to_cleanup_list, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SigXdiIdle,       SIG_XDI_GRACEFUL_SHUTDOWN,        KOVA_ALWAYS, (sig_xdi_ack_graceful_shutdown_ipc, sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active), SigNoXdiWAck, KOVA_NO_ALT),
    KOVA_ROW(SigXdiIdle,       SIG_XDI_ADAPTER_REMOVED,          KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active),      SigNoXdiWAck,     KOVA_NO_ALT),
    KOVA_ROW(SigNoXdiWAck,     LSTN_LISTENER_ENTITY_STARTED_ACK, KOVA_ALWAYS, (sig_xdi_delete),                                                 SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_RC_FAILED,                sig_xdi_is_assign_ok, (sig_xdi_indicate_req),                                   SXIndicatePend,   KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_RC_FAILED,                KOVA_ALWAYS, ERROR_DELETE,                                                     SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_RC_OK,                    KOVA_ALWAYS, ERROR_DELETE,                                                     SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_GRACEFUL_SHUTDOWN,        KOVA_ALWAYS, (sig_xdi_ack_graceful_shutdown_ipc, sig_xdi_clear_listen_active), SXWAssignRc2Rm,   KOVA_NO_ALT),
    /* A member dropped while its card still runs: the card's answer is awaited and what the card
     * took is removed from it before the object goes. */
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_ADAPTER_REMOVED,          sig_xdi_card_reachable, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active), SXWAssignRc2Rm, KOVA_NO_ALT),
    KOVA_ROW(SigXdiAssignPend, SIG_XDI_ADAPTER_REMOVED,          KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_delete),                    SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   SIG_XDI_RC_OK,                    KOVA_ALWAYS, (),                                                              SigXdiLstnActive, KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   SIG_XDI_RC_FAILED,                KOVA_ALWAYS, (sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   SIG_XDI_GRACEFUL_SHUTDOWN,        KOVA_ALWAYS, (sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_ack_graceful_shutdown_ipc), SXRcP2Remove, KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   SIG_XDI_ADAPTER_REMOVED,          sig_xdi_card_answer_due, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag), SXRcP2Remove, KOVA_NO_ALT),
    /* Its listen request went to the member already dropped: no answer comes, the REMOVE goes now. */
    KOVA_ROW(SXIndicatePend,   SIG_XDI_ADAPTER_REMOVED,          sig_xdi_card_reachable, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SXIndicatePend,   SIG_XDI_ADAPTER_REMOVED,          KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
    KOVA_ROW(SXWAssignRc2Rm,   SIG_XDI_RC_FAILED,                sig_xdi_is_assign_ok, (sig_xdi_remove),                                         SXRemP2Del,       KOVA_NO_ALT),
    KOVA_ROW(SXWAssignRc2Rm,   SIG_XDI_RC_FAILED,                KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_delete),                    SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SXWAssignRc2Rm,   SIG_XDI_RC_OK,                    KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_delete),                    SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SXWAssignRc2Rm,   SIG_XDI_ADAPTER_REMOVED,          KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_delete),                    SigXdiDeleted,    KOVA_NO_ALT),
    KOVA_ROW(SigXdiLstnActive, SIG_USR_TUNNELING_IND,            KOVA_ALWAYS, (sig_xdi_ack_xdi_indication),                                     SigXdiLstnActive, KOVA_NO_ALT),
    /* Hung up by its card: no longer one of the pool's listeners. */
    KOVA_ROW(SigXdiLstnActive, SIG_XDI_HANGUP_IND,               KOVA_ALWAYS, (sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SigXdiLstnActive, SIG_XDI_GRACEFUL_SHUTDOWN,        KOVA_ALWAYS, (sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_ack_graceful_shutdown_ipc, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SigXdiLstnActive, SIG_XDI_ADAPTER_REMOVED,          sig_xdi_card_reachable, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active, sig_xdi_set_discard_xdi_ind_flag, sig_xdi_remove), SXRemP2Del, KOVA_NO_ALT),
    KOVA_ROW(SigXdiLstnActive, SIG_XDI_ADAPTER_REMOVED,          KOVA_ALWAYS, (sig_xdi_move_to_cleanup_list, sig_xdi_clear_listen_active, sig_xdi_delete), SigXdiDeleted, KOVA_NO_ALT),
};
// A shutdown in SigXdiAssignPend shows the pattern: it is acknowledged at once, the object waits
// in SXWAssignRc2Rm, and then an accepted ASSIGN leads to sig_xdi_remove, a refused one to
// sig_xdi_delete.
const SigXdi_rows sig_xdi_listener = KOVA_ROW_SET(listener);
