/*
 * Serves read, write and execute requests of a management client against the tree at root and
 * reports the result through the client's own entity. A request is copied and decoded, then the
 * tree engine runs it; for a read the engine calls back to collect elements in man->answer. A
 * collected answer is delivered as an indication, in one or two callbacks, and the return code
 * follows it. Removal must answer the client before the entity is freed, since freeing clears
 * man_e.
 */
#include "man_usr_actions.h"

#include <string.h>

#include "kova_diag.h"
#include "kova_machines.h"
#include "vorn_dbg.h"

static void deliver_rc(vorn_kova_usr_entity* user, vorn_u8 rc) {
  vorn_kova_deliver_rc(user->adapter, user->man_e, rc, "M");
}

void man_usr_delivery_rc_ok(vorn_kova_usr_entity* user) { deliver_rc(user, OK); }

void man_usr_delivery_rc_wrong_request(vorn_kova_usr_entity* user) { deliver_rc(user, WRONG_COMMAND); }

int vorn_man_add_ie(const vorn_u8* element, void*, void* context) {
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)context;
  vorn_kova_man_usr* man = user->man;
  if (!element) {
    man_usr_exception_w_line(MAN_USR_READ_REQ, user, 3331);
    return 0;
  }
  // The second byte is the content length; 2 more cover the code and length bytes, so an element
  // with 5 content bytes takes 7.
  int n = element[1] + 2;
  // An element that does not fit is left out whole, and the answer so far stays intact. The limit
  // does not count the closing zero that man_usr_process_req appends, so the buffer needs one byte
  // beyond it.
  if (man->answer_length + n > KOVA_MAN_ANSWER_LIMIT) {
    man_usr_exception_w_line(MAN_USR_READ_REQ, user, 3328);
    return 0;
  }
  memcpy(man->answer + man->answer_length, element, n);
  man->answer_length = (vorn_u16)(man->answer_length + n);
  return n;
}

void man_usr_delivery_ind(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_man_usr* man = user->man;
  vorn_kova_adapter* adapter = user->adapter;
  vorn_entity* e = user->man_e;
  int n = man->answer_length;
  int ahead = n < VORN_LOOKAHEAD_MAX ? n : VORN_LOOKAHEAD_MAX;
  vorn_u8 lookahead[2 + VORN_LOOKAHEAD_MAX];
  // The lookahead starts with its length, low byte first: 260 would be stored as 4, 1.
  lookahead[0] = (vorn_u8)ahead;
  lookahead[1] = (vorn_u8)(ahead >> 8);
  memcpy(lookahead + 2, man->answer, ahead);

  DBG_TRC(("ManUsr: Ind:%02x, IndCh:%02x, length=%d", man->indication, 0, n));
  e->Ind = man->indication;
  e->IndCh = 0;
  e->RLength = (vorn_u16)n;
  e->RNum = 0;
  e->RNR = 0;
  // Tells the client whether the lookahead already holds the full answer or only its beginning.
  e->complete = n <= VORN_LOOKAHEAD_MAX ? COMPLETE_PHASE1_WHOLE : COMPLETE_PHASE1_PARTIAL;
  // The lookahead lives on this stack frame, so its contents are valid for the client only until
  // this function returns.
  e->RBuffer = lookahead;
  __kova_xlog_ind(adapter->logical_number, vorn_entity_id(e), 0, man->indication, "M", e, 0);
  e->callback(e);
  DBG_TRC(("ManUsr: RNR=%d, RNum=%d", e->RNR, e->RNum));
  // The client declined the indication. The flag is cleared and the answer is not offered again
  // here.
  if (e->RNR) {
    __kova_xlog_ind(adapter->logical_number, vorn_entity_id(e), 0, man->indication, "M-RNR", e, e->RNR);
    e->RNR = 0;
    return;
  }
  // No receive buffers were supplied, so there is nothing to copy and no second callback.
  if (!e->RNum) {
    __kova_xlog_ind(adapter->logical_number, vorn_entity_id(e), 0, man->indication, "M", e, 1);
    return;
  }
  e->Ind = man->indication;
  // Copies the answer from its first byte, not just the part beyond the lookahead.
  vorn_copy_ind_to_user(e, man->answer, n);
  e->complete = COMPLETE_PHASE2;
  __kova_xlog_ind(adapter->logical_number, vorn_entity_id(e), 0, man->indication, "M", e, 2);
  e->callback(e);
}

void man_usr_process_req(vorn_u32 message, vorn_kova_usr_entity* user) {
  vorn_kova_man_usr* man = user->man;
  man_request request;
  int length = vorn_copy_xdescr(man->request, sizeof(man->request), user->man_e);
  // A request that cannot be copied or decoded is answered at once, before the tree is touched.
  if (length < 0 || man_decode_request(man->request, length, &request) != 0) {
    man_usr_delivery_rc_wrong_request(user);
    return;
  }
  man->request_length = (vorn_u16)length;
  switch (message) {
    case MAN_USR_WRITE_REQ:
      deliver_rc(user, man_write(root, request.path, request.value, NULL, user, request.context, &request.depth)
                           ? OK
                           : WRONG_COMMAND);
      return;
    case MAN_USR_EXECUTE_REQ:
      // The outcome of an execute is not examined; the client gets OK in each case.
      man_execute(root, request.path, NULL, user, request.context, &request.depth);
      deliver_rc(user, OK);
      return;
    default:
      break;
  }
  // vorn_man_add_ie appends at this length, so it must be 0 before the read. If it is still 0
  // afterwards, nothing was collected and the read is refused.
  man->answer_length = 0;
  man_read(root, request.path, vorn_man_add_ie, NULL, user, request.context, &request.depth);
  if (!man->answer_length) {
    man_usr_delivery_rc_wrong_request(user);
    return;
  }
  man->indication = MAN_INFO_IND;
  // A zero byte closes the element list and is counted in the delivered length.
  man->answer[man->answer_length++] = 0;
  // The data goes out before the return code.
  man_usr_delivery_ind(message, user);
  man->indication = 0;
  man_usr_delivery_rc_ok(user);
}

void man_usr_delivery_rc_remove_ok(vorn_kova_usr_entity* user) {
  vorn_entity* e = user->man_e;
  // Cleared before the delivery, so the client already finds the id gone when it gets the return
  // code.
  e->Id = 0;
  deliver_rc(user, OK);
}

void man_usr_free_entity(vorn_kova_usr_entity* user) {
  vorn_kova_adapter* adapter = user->adapter;
  // The id is released while man_e still points to the client's entity, hence before the pointer
  // is cleared.
  vorn_kova_free_id(adapter, user->man_e, MAN_ID, user->id_pool, KOVA_MANAGEMENT_ID, 0, 0);
  user->man_e = NULL;
  vorn_q_remove(&adapter->usr_entities, &user->link);
  // Freeing is deferred because the call comes from a handler of this user's own machine, which
  // has yet to return its next state.
  vorn_kova_defer_free(adapter, &user->link);
}

/* Notes the current state, the message, the line and the previous state and message. */
static const vorn_kova_fsm_exception* note_exception(vorn_kova_usr_entity* user, vorn_u32 message, vorn_i32 line) {
  vorn_kova_fsm* fsm = user->man_usr;
  vorn_kova_fsm_note_exception(&user->man_usr_exception, ManagementUsr_sdl_fsm_debug_get_state_name(fsm),
                               ManagementUsr_sdl_fsm_debug_get_message_name(message), line,
                               ManagementUsr_sdl_fsm_debug_get_last_state_name(fsm),
                               ManagementUsr_sdl_fsm_debug_get_message_name(fsm->last_message));
  return &user->man_usr_exception;
}

void man_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 line) {
  const vorn_kova_fsm_exception* x = note_exception(user, message, line);
  DBG_ERR(("KOVA(%d) ManUsr exception (%s : %s)(%s,%s) at %d [%p]", (int)user->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (int)line, (void*)user));
}

/* An unexpected message; the log line is spelled as the field knows it. */
void man_usr_exception(vorn_kova_fsm* fsm) {
  vorn_kova_usr_entity* user = vorn_kova_usr_entity_of(fsm);
  // The 52 is kept in the exception record but, unlike the line in man_usr_exception_w_line, does
  // not appear in the log text.
  const vorn_kova_fsm_exception* x = note_exception(user, fsm->current_message, 52);
  DBG_ERR(("KOVA(%d) ManUSr exception (%s : %s)(%s,%s) [%p]", (int)user->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (void*)user));
}
