/*
 * Carries out the requests of a client management entity. A read, write or execute runs through
 * the management engine over the tree at root, which calls back to append elements to the entity's
 * answer buffer; a filled buffer goes out as an indication, followed by the return code. Removal
 * answers first and then releases the entity. Unexpected messages and answer problems are noted in
 * the entity's exception record and logged.
 */
#include "man_usr_actions.h"

#include <string.h>

#include "kova_diag.h"
#include "kova_machines.h"
#include "vorn_dbg.h"
#include "vorn_man_serve.h"

static void deliver_rc(vorn_kova_usr_entity* user, vorn_u8 rc) {
  vorn_kova_deliver_rc(user->adapter, user->man_e, rc, "M");
}

int man_usr_delivery_rc_wrong_request(vorn_u32, vorn_kova_usr_entity* user) {
  deliver_rc(user, WRONG_COMMAND);
  return KOVA_GO_ON;
}

// Returns the number of bytes appended, or 0 with a noted exception when there is no element or no
// room for it.
int vorn_man_add_ie(const vorn_u8* element, void*, void* context) {
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)context;
  vorn_kova_man_usr* man = user->man;
  if (!element) {
    man_usr_exception_w_line(MAN_USR_READ_REQ, user, MAN_USR_SITE_NO_ELEMENT);
    return 0;
  }
  // Byte 1 holds the payload length, and the two leading bytes come on top: a length of 5 makes 7
  // bytes.
  int n = element[1] + 2;
  // The limit is 2151 of 2152 bytes. With 2146 used, an element of 5 bytes still fits and one of 6
  // does not.
  if (man->answer_length + n > KOVA_MAN_ANSWER_LIMIT) {
    man_usr_exception_w_line(MAN_USR_READ_REQ, user, MAN_USR_SITE_ANSWER_FULL);
    return 0;
  }
  memcpy(man->answer + man->answer_length, element, n);
  man->answer_length = (vorn_u16)(man->answer_length + n);
  return n;
}

static void trace_phase(void* context, vorn_entity* e, const char* kind, int number) {
  vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)context;
  __kova_xlog_ind(user->adapter->logical_number, vorn_entity_id(e), 0, user->man->indication, kind, e, number);
}

void man_usr_delivery_ind(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_man_usr* man = user->man;
  const man_ind_observer observer = {trace_phase, user, 1};
  man_deliver_indication(user->man_e, man->indication, man->answer, man->answer_length, &observer);
}

/* The engine's request codes of the machine's messages. */
static vorn_u8 man_request_code(vorn_u32 message) {
  switch (message) {
    case MAN_USR_WRITE_REQ:
      return MAN_WRITE;
    case MAN_USR_EXECUTE_REQ:
      return MAN_EXECUTE;
    default:
      return MAN_READ;
  }
}

int man_usr_process_req(vorn_u32 message, vorn_kova_usr_entity* user) {
  vorn_kova_man_usr* man = user->man;
  man_request request;
  int length = 0;
  // Must be reset before the run, since elements are appended at this position and the length
  // later decides the result.
  man->answer_length = 0;
  vorn_u8 rc = man_run_request(root, man_request_code(message), user->man_e, man->request, sizeof(man->request),
                               &length, &request, vorn_man_add_ie, user);
  // A negative length leaves the request length of the earlier request in place.
  if (length >= 0)
    man->request_length = (vorn_u16)length;
  // A zero result from the engine leaves the decision to the answer: OK if any element was added,
  // WRONG_COMMAND if none was.
  if (!rc)
    rc = man->answer_length ? OK : WRONG_COMMAND;
  if (rc == OK && man->answer_length) {
    // Set before the delivery, which passes it on and traces it, and cleared right after.
    man->indication = MAN_INFO_IND;
    // Always fits, because vorn_man_add_ie keeps the last byte free.
    man->answer[man->answer_length++] = 0;
    man_usr_delivery_ind(message, user);
    man->indication = 0;
  }
  deliver_rc(user, rc);
  return KOVA_GO_ON;
}

int man_usr_delivery_rc_remove_ok(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_entity* e = user->man_e;
  // Cleared before the return code goes out, so the client finds its Id already 0 when it gets the
  // OK.
  e->Id = 0;
  deliver_rc(user, OK);
  return KOVA_GO_ON;
}

int man_usr_free_entity(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_adapter* adapter = user->adapter;
  // Needs man_e, so the pointer is cleared only afterwards.
  vorn_kova_free_id(adapter, user->man_e, MAN_ID, user->id_pool, KOVA_MANAGEMENT_ID, 0, 0);
  user->man_e = nullptr;
  vorn_q_remove(&adapter->usr_entities, &user->link);
  // The entity leaves the adapter's queue first because the same link is handed on here. The
  // release is deferred since the machine is still working on this entity.
  vorn_kova_defer_free(adapter, &user->link);
  return KOVA_GO_ON;
}

/* Notes the current state, the message, the site and the previous state and message. */
static const vorn_kova_fsm_exception* note_exception(vorn_kova_usr_entity* user, vorn_u32 message, vorn_i32 site) {
  VORN_KOVA_FSM_NOTE(ManagementUsr, user->man_usr, &user->man_usr_exception, message, site);
  return &user->man_usr_exception;
}

// Records the caller's site in place of the fixed one, so the log tells a missing element from a
// full answer.
void man_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 line) {
  const vorn_kova_fsm_exception* x = note_exception(user, message, line);
  DBG_ERR(("KOVA(%d) ManUsr exception (%s : %s)(%s,%s) at %d [%p]", (int)user->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (int)line, (void*)user));
}

/* An unexpected message; the log line is spelled as the field knows it. */
int man_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user) {
  const vorn_kova_fsm_exception* x = note_exception(user, message, MAN_USR_EXCEPTION_SITE);
  DBG_ERR(("KOVA(%d) ManUSr exception (%s : %s)(%s,%s) [%p]", (int)user->adapter->logical_number, x->state,
           x->message, x->prev_state, x->prev_message, (void*)user));
  return KOVA_GO_ON;
}
