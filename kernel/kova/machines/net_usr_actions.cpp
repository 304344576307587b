/* NetUsr's actions: its messages to the call object's NetXdi, the answers it gives, the return
 * codes of the client's network entity, the N_RESET watch and the end of a dummy entity. */
#include "net_usr_actions.h"

#include "kova_diag.h"
#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_xdi_actions.h"
#include "sig_xdi_actions.h"
#include "vorn_dbg.h"

// Carries out the actions of NetUsr's rows for one user entity: requests of the client leave as
// messages to the call object, return codes go back through the client's own entity block, and
// messages from the call object are answered or put aside. A message enters through step(), which
// keeps its slot in net_current_ipc while the machine runs, and the actions read it from there. An
// indication put off waits in net_saved_ind until a later row answers it. A REMOVE ends in
// net_usr_end, where an ordinary entity and a dummy take different ways out.
#define NET_USR_SITE_SAVED_TWICE 436
#define NET_USR_SITE_NOTHING_TO_SAVE 433
#define NET_USR_SITE_NO_SAVED_ACK 450
#define NET_USR_SITE_NO_SAVED_NACK 461
#define NET_USR_SITE_NOT_A_DUMMY 494

static int number(vorn_kova_usr_entity* user) { return (int)user->adapter->logical_number; }

// The record is filled before the log line is written, because the line prints the state and
// message names from the record. The site number tells apart callers that report the same message.
void net_usr_exception_w_line(vorn_u32 message, vorn_kova_usr_entity* user, vorn_i32 site) {
  vorn_kova_fsm_exception* x = &user->net_usr_exception;
  VORN_KOVA_FSM_NOTE(NetUsr, user->net_usr, x, message, site);
  DBG_ERR(("KOVA(%d) NetUsr exception (%s -> %s) [%p]", number(user), x->state, x->message, (void*)user));
}

// Returns KOVA_GO_ON, so recording an exception does not by itself send a row to its alternative
// state.
int net_usr_exception(vorn_u32 message, vorn_kova_usr_entity* user) {
  net_usr_exception_w_line(message, user, NET_USR_EXCEPTION_SITE);
  return KOVA_GO_ON;
}

void net_usr_set_idle(vorn_kova_usr_entity* user) { user->net_idle = 1; }

// N_REMOVE gets a message of its own because NetXdi's table has separate rows for it; other codes,
// N_DISC or N_XON for instance, all travel as NET_USR_TUNNELING_REQ.
vorn_u32 net_usr_remap_idi_request(vorn_u8 code) { return code == N_REMOVE ? NET_USR_REMOVE : NET_USR_TUNNELING_REQ; }

static void step(vorn_kova_usr_entity* user, vorn_kova_ipc* slot, const char* tag) {
  user->net_current_ipc = slot;
  vorn_kova_fsm_step(user->adapter, &NetUsr_ops, user->net_usr, slot->msg, tag, user, 1, 1);
  // Cleared so that an action run later without a message finds null and reports it, rather than
  // answering an old slot. This writes to the entity after the row's actions, so the entity must
  // outlive the step.
  user->net_current_ipc = nullptr;
}

void vorn_kova_ipc_net_usr_ipc_input(vorn_kova_ipc* slot) { step((vorn_kova_usr_entity*)slot->destination, slot, "NetUsr"); }

// An answer comes back in the slot this entity sent, so the entity is the source here and the
// destination in the input handler.
void vorn_kova_ipc_net_usr_ipc_ack(vorn_kova_ipc* slot) { step((vorn_kova_usr_entity*)slot->source, slot, "NetUsrAck"); }

static void send(vorn_kova_usr_entity* user, vorn_u32 message) {
  // The user is passed as source because the answer handler casts that field back to find the
  // entity.
  vorn_kova_send_ipc(user->adapter, &user->net_ipc, vorn_kova_net_xdi_ipc_input, vorn_kova_ipc_net_usr_ipc_ack,
                     user->xdi, user, message, 0, 0);
}

int net_usr_set_wait_start_assign(vorn_u32, vorn_kova_usr_entity* user) {
  user->net_assign_queued = 1;
  return KOVA_GO_ON;
}

int net_usr_clear_wait_start_assign(vorn_u32, vorn_kova_usr_entity* user) {
  user->net_assign_queued = 0;
  return KOVA_GO_ON;
}

// A dummy may assign without waiting for can_start_net_assign.
int net_usr_assign_allowed(vorn_u32, vorn_kova_usr_entity* user) { return user->can_start_net_assign || user->dummy; }

int net_usr_send_assign(vorn_u32, vorn_kova_usr_entity* user) {
  send(user, NET_XDI_ASSIGN_REQUEST);
  return KOVA_GO_ON;
}

// Passes on the code that triggered the row unchanged, while net_usr_forward_current_request
// derives the code from the client's block and therefore needs net_e to be set.
int net_usr_forward_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  send(user, message);
  return KOVA_GO_ON;
}

int net_usr_forward_current_request(vorn_u32, vorn_kova_usr_entity* user) {
  send(user, net_usr_remap_idi_request(user->net_e->Req));
  return KOVA_GO_ON;
}

/* The message being answered keeps its own code; an answer carries the answer bits. */

static int answer(vorn_u32 message, vorn_kova_usr_entity* user, vorn_kova_ipc* slot, int positive) {
  // Without a slot there is nobody to answer, so the case is only recorded.
  if (!slot)
    return net_usr_exception(message, user);
  vorn_kova_answer_ipc(user->adapter, slot, VORN_KOVA_PLAIN(slot->msg), positive);
  return KOVA_GO_ON;
}

int net_usr_ack_current_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer(message, user, user->net_current_ipc, 1);
}

int net_usr_nack_current_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  return answer(message, user, user->net_current_ipc, 0);
}

// Keeps the slot by pointer and leaves it unanswered, so its sender is still owed an answer. There
// is room for one: a second message leaves the first in place and is recorded as an exception.
int net_usr_save_current_ind_message(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!user->net_current_ipc)
    net_usr_exception_w_line(message, user, NET_USR_SITE_NOTHING_TO_SAVE);
  else if (user->net_saved_ind)
    net_usr_exception_w_line(message, user, NET_USR_SITE_SAVED_TWICE);
  else
    user->net_saved_ind = user->net_current_ipc;
  return KOVA_GO_ON;
}

static int answer_saved(vorn_u32 message, vorn_kova_usr_entity* user, int positive) {
  vorn_kova_ipc* slot = user->net_saved_ind;
  if (!slot) {
    net_usr_exception_w_line(message, user, positive ? NET_USR_SITE_NO_SAVED_ACK : NET_USR_SITE_NO_SAVED_NACK);
    return KOVA_GO_ON;
  }
  // Emptied before the answer goes out, so the same slot cannot be answered twice and the field is
  // free for the next indication.
  user->net_saved_ind = nullptr;
  return answer(message, user, slot, positive);
}

int net_usr_ack_net_message(vorn_u32 message, vorn_kova_usr_entity* user) { return answer_saved(message, user, 1); }

int net_usr_nack_net_message(vorn_u32 message, vorn_kova_usr_entity* user) { return answer_saved(message, user, 0); }

static void clear_wide_channels(vorn_entity* e) {
  if (e->Id != WIDE_ID)
    return;
  e->wide_req_ch_high = e->wide_req_ch_low = 0;
  e->wide_rc_ch = 0;
  e->wide_ind_ch = 0;
}

int net_usr_delivery_rc_assign_ok(vorn_u32, vorn_kova_usr_entity* user) {
  clear_wide_channels(user->net_e);
  vorn_kova_deliver_rc(user->adapter, user->net_e, ASSIGN_OK, "N-ASSIGN");
  return KOVA_GO_ON;
}

/* The client's network id goes back to the pool: its block is the client's again. */
static void release_id(vorn_kova_usr_entity* user, vorn_u8 id, vorn_u8 high, vorn_u8 low) {
  // An id of 0 or NL_ID is not an id of the client's own, so there is nothing to give back to the
  // pool.
  if (id && id != NL_ID)
    vorn_kova_free_id(user->adapter, user->net_e, NL_ID, user->id_pool, id, high, low);
  user->net_e = nullptr;
}

int net_usr_delivery_rc_assign_failed(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_entity* e = user->net_e;
  // Copied first because the block's Id is overwritten before the code is delivered, and
  // release_id needs the old value afterwards. The id stays taken until the client has its answer.
  vorn_u8 id = e->Id, high = e->wide_id_high, low = e->wide_id_low;
  user->wide_net_id = 0;
  e->Id = NL_ID;
  vorn_kova_deliver_rc(user->adapter, e, ASSIGN_RC + OUT_OF_RESOURCES, "N-ASSIGN");
  release_id(user, id, high, low);
  return KOVA_GO_ON;
}

int net_usr_delivery_remove_rc_ok(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_entity* e = user->net_e;
  vorn_u8 id = e->Id, high = e->wide_id_high, low = e->wide_id_low;
  user->wide_net_id = 0;
  e->Id = 0;
  e->RcCh = 0;
  // Tests the copy, since e->Id has just been set to 0 and no longer tells a wide block from a
  // narrow one.
  if (id == WIDE_ID) {
    e->wide_rc_ch = 0;
    e->wide_ind_ch = 0;
  }
  vorn_kova_deliver_rc(user->adapter, e, OK, "N");
  release_id(user, id, high, low);
  return KOVA_GO_ON;
}

int net_usr_delivery_rc_failed(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_deliver_rc(user->adapter, user->net_e, WRONG_ID, "N");
  return KOVA_GO_ON;
}

/* A local answer on the channel the client named. */
static void rc_on_req_ch(vorn_kova_usr_entity* user, vorn_u8 rc) {
  vorn_entity* e = user->net_e;
  // A wide block carries the request channel in two bytes: high 0x01 and low 0x2C give wide_rc_ch
  // 0x012C, which is 300. A narrow block has one byte, copied as it is.
  if (e->Id == WIDE_ID)
    e->wide_rc_ch = (vorn_u16)(e->wide_req_ch_high << 8 | e->wide_req_ch_low);
  else
    e->RcCh = e->ReqCh;
  vorn_kova_deliver_rc(user->adapter, e, rc, "N");
}

int net_usr_reject_request(vorn_u32, vorn_kova_usr_entity* user) {
  rc_on_req_ch(user, WRONG_ID);
  return KOVA_GO_ON;
}

// Answers the client without sending anything to the call object; the failing twin differs only in
// giving WRONG_CH.
int net_usr_delivery_simulated_rc_ok(vorn_u32, vorn_kova_usr_entity* user) {
  rc_on_req_ch(user, OK);
  return KOVA_GO_ON;
}

int net_usr_delivery_simulated_rc_failed(vorn_u32, vorn_kova_usr_entity* user) {
  rc_on_req_ch(user, WRONG_CH);
  return KOVA_GO_ON;
}

/* The card's code for the client, on the user channel NetXdi named (0 means the default). */
static int rc_from_message(vorn_u32 message, vorn_kova_usr_entity* user, vorn_u8 zero_means) {
  vorn_kova_ipc* slot = user->net_current_ipc;
  if (!slot)
    return net_usr_exception(message, user);
  vorn_entity* e = user->net_e;
  // param2 carries the code and param1 the channel. With param2 at 0 the caller's default is used,
  // so the same empty message reads as OK in one action and as WRONG_CH in the other.
  vorn_u8 rc = slot->param2 ? (vorn_u8)slot->param2 : zero_means;
  if (e->Id == WIDE_ID)
    e->wide_rc_ch = (vorn_u16)slot->param1;
  else
    e->RcCh = (vorn_u8)slot->param1;
  vorn_kova_deliver_rc(user->adapter, e, rc, "N");
  return KOVA_GO_ON;
}

int net_usr_delivery_rc_w_channel(vorn_u32 message, vorn_kova_usr_entity* user) {
  return rc_from_message(message, user, OK);
}

int net_usr_delivery_rc_failed_w_channel(vorn_u32 message, vorn_kova_usr_entity* user) {
  return rc_from_message(message, user, WRONG_CH);
}

int net_usr_set_idle_action(vorn_u32, vorn_kova_usr_entity* user) {
  net_usr_set_idle(user);
  return KOVA_GO_ON;
}

int net_usr_erase_idle(vorn_u32, vorn_kova_usr_entity* user) {
  user->net_idle = 0;
  return KOVA_GO_ON;
}

int net_usr_set_n_reset_pending(vorn_u32, vorn_kova_usr_entity* user) {
  user->n_reset_pending = 1;
  DBG_TRC(("KOVA(%d) NetUsr N_RESET pending [%p]", number(user), (void*)user));
  return KOVA_GO_ON;
}

// Does nothing when no reset is pending, so it may run for a reset acknowledge that nobody waited
// for.
int net_usr_clear_n_reset_pending(vorn_u32, vorn_kova_usr_entity* user) {
  if (user->n_reset_pending) {
    user->n_reset_pending = 0;
    DBG_TRC(("KOVA(%d) NetUsr N_RESET_ACK [%p]", number(user), (void*)user));
  }
  return KOVA_GO_ON;
}

// These request guards answer 0 when net_e is null, so they can be asked after the client's block
// has been let go.
int net_usr_is_xon_req(vorn_u32, vorn_kova_usr_entity* user) { return user->net_e && user->net_e->Req == N_XON; }

int net_usr_is_n_reset_req(vorn_u32, vorn_kova_usr_entity* user) { return user->net_e && user->net_e->Req == N_RESET; }

int net_usr_is_disc_related_request(vorn_u32, vorn_kova_usr_entity* user) {
  return user->net_e && (user->net_e->Req == N_DISC || user->net_e->Req == N_DISC_ACK);
}


// The sync message goes to the adapter, but its answer returns to NetUsr's own handler with the
// user as source. The entity must therefore stay allocated until that answer has arrived.
int net_usr_schedule_x31_entity_removal(vorn_u32, vorn_kova_usr_entity* user) {
  vorn_kova_send_ipc(user->adapter, &user->net_ipc, vorn_kova_sync_ipc_input, vorn_kova_ipc_net_usr_ipc_ack,
                     user->adapter, user, KOVA_SYNC, 0, 0);
  return KOVA_GO_ON;
}

int net_usr_delete_x31_entity(vorn_u32 message, vorn_kova_usr_entity* user) {
  if (!user->dummy) {
    net_usr_exception_w_line(message, user, NET_USR_SITE_NOT_A_DUMMY);
    return KOVA_GO_ON;
  }
  // Kept in a local for the list, record and free calls that follow. The call object is deleted
  // first and its pointer cleared, so the entity is not left pointing at it.
  vorn_kova_adapter* adapter = user->adapter;
  if (user->xdi) {
    sig_xdi_move_to_cleanup_list(message, user->xdi);
    sig_xdi_delete(message, user->xdi);
    user->xdi = nullptr;
  }
  // The same link is handed to the deferred free below, so it has to leave the adapter's list
  // first.
  vorn_q_remove(&adapter->usr_entities, &user->link);
  vorn_kova_fsm_exception* x = &user->net_usr_exception;
  // Copies the last exception to the adapter while the entity that holds it still exists.
  vorn_kova_save_exception(adapter, "NetUsr", x->state, x->prev_state, x->message, x->prev_message, user, x->line);
  // Deferred because step() still writes net_current_ipc after the row's actions return.
  vorn_kova_defer_free(adapter, &user->link);
  return KOVA_GO_ON;
}

/* REMOVE answered; a dummy goes through the Sync barrier (diverts to its end state). */
int net_usr_end(vorn_u32 message, vorn_kova_usr_entity* user) {
  // Must come first: it answers the client and clears net_e, after which the entity may be freed.
  net_usr_delivery_remove_rc_ok(message, user);
  // An ordinary entity is kept while sig_e is set, because the signalling side still uses the
  // record.
  if (!user->dummy) {
    if (!user->sig_e)  /* the signalling entity went first: the record goes now */
      vorn_kova_free_user_entity(user);
    return KOVA_GO_ON;
  }
  net_usr_schedule_x31_entity_removal(message, user);
  return KOVA_DIVERT;
}
