/* The actions of NetXdi's life cycle: answers to the owner's NetUsr and to SigXdi, the ASSIGN,
 * the REMOVE, the release, the forced disconnect and the member going away. */
#include "net_xdi_actions.h"

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "vorn_dbg.h"

#define NET_XDI_SITE_NO_MESSAGE 101
#define NET_XDI_SITE_NO_REQUEST 102
#define NET_XDI_SITE_NO_SIG_MESSAGE 103
#define NET_XDI_SITE_PLACEHOLDER 104
#define NET_XDI_PLACEHOLDER_CH 0xFE
#define NET_XDI_FAX_L3 6

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

void net_xdi_exception_w_line(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_i32 site) {
  if (message == IDI_RNR_TO)
    return;
  vorn_kova_fsm_exception* x = &object->net_xdi_exception;
  VORN_KOVA_FSM_NOTE(NetXdi, object->net_xdi, x, message, site);
  DBG_ERR(("KOVA(%d) NetXdi exception(%s : %s)(%s,%s) %d [%p]", number(object), x->state, x->message, x->prev_state,
           x->prev_message, (int)site, (void*)object));
}

int net_xdi_exception(vorn_u32 message, vorn_kova_xdi_entity* object) {
  net_xdi_exception_w_line(message, object, NET_XDI_EXCEPTION_SITE);
  return KOVA_GO_ON;
}

int net_xdi_ignore(vorn_u32, vorn_kova_xdi_entity*) { return KOVA_GO_ON; }

/* Only the owner's network entity goes on the card, and not once the object told the owner to
 * drop the call. An offered client that lost the race may see its answer taken and start its
 * network entity before it is withdrawn: on the card it would stand on the winner's call. */
int net_xdi_not_the_owners(vorn_u32, vorn_kova_xdi_entity* object) {
  const vorn_kova_ipc* slot = object->net_current_ipc;
  return object->owner_let_go || !slot || slot->source != object->owner;
}

/* The message being answered keeps its own code; an answer carries the answer bits. */

/* Answers a request of the owner's NetUsr: param1 the channel, param2 the card's code (0: the
 * NetUsr reports its own). */
static void answer(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, int positive, vorn_u32 ch, vorn_u32 rc,
                   int priority) {
  slot->param1 = ch;
  slot->param2 = rc;
  slot->priority_answer = priority;
  vorn_kova_answer_ipc(object->adapter, slot, VORN_KOVA_PLAIN(slot->msg), positive);
}

static int answer_current(vorn_u32 message, vorn_kova_xdi_entity* object, int positive) {
  if (!object->net_current_ipc)
    net_xdi_exception_w_line(message, object, NET_XDI_SITE_NO_MESSAGE);
  else
    answer(object, object->net_current_ipc, positive, net_xdi_owner_req_ch(object), 0, 0);
  return KOVA_GO_ON;
}

int net_xdi_ack_current_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_current(message, object, 1);
}

int net_xdi_nack_current_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return answer_current(message, object, 0);
}

/* The request that went to the card gets its answer. */
void net_xdi_answer_pending(vorn_kova_xdi_entity* object, int positive, vorn_u32 ch, vorn_u32 rc, int priority) {
  vorn_kova_ipc* slot = object->net_pending_req;
  if (!slot) {
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_NO_REQUEST);
    return;
  }
  object->net_pending_req = nullptr;
  answer(object, slot, positive, ch, rc, priority);
}

int net_xdi_ack_pending_request(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_answer_pending(object, 1, 0, 0, 0);
  return KOVA_GO_ON;
}

int net_xdi_nack_pending_request(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_answer_pending(object, 0, 0, 0, 0);
  return KOVA_GO_ON;
}

int net_xdi_ack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->net_current_ipc)
    net_xdi_exception_w_line(message, object, NET_XDI_SITE_NO_MESSAGE);
  else
    vorn_kova_ack_ipc(object->adapter, object->net_current_ipc, VORN_KOVA_PLAIN(object->net_current_ipc->msg));
  return KOVA_GO_ON;
}

int net_xdi_nack_current_message(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->net_current_ipc)
    net_xdi_exception_w_line(message, object, NET_XDI_SITE_NO_MESSAGE);
  else
    vorn_kova_nack_ipc(object->adapter, object->net_current_ipc, VORN_KOVA_PLAIN(object->net_current_ipc->msg));
  return KOVA_GO_ON;
}

int net_xdi_save_sig_message(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_cleanup_pending = 1;
  object->net_sig_saved = object->net_current_ipc;
  return KOVA_GO_ON;
}

void net_xdi_answer_sig_xdi(vorn_kova_xdi_entity* object, int positive) {
  vorn_kova_ipc* slot = object->net_sig_saved;
  object->net_sig_saved = nullptr;
  if (!slot) {
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_NO_SIG_MESSAGE);
    return;
  }
  vorn_kova_answer_ipc(object->adapter, slot, VORN_KOVA_PLAIN(slot->msg), positive);
}

int net_xdi_start_assign_action(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_pending_req = object->net_current_ipc;
  if (net_xdi_start_assign(object))
    return KOVA_GO_ON;
  net_xdi_answer_pending(object, 0, 0, 0, 0);
  net_xdi_release(object);
  return KOVA_DIVERT;
}

int net_xdi_is_assign_ok(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->net_current_ipc && object->net_current_ipc->param2 == ASSIGN_OK;
}

int net_xdi_is_remove_rc(vorn_u32, vorn_kova_xdi_entity* object) { return object->remove_rc != 0; }

int net_xdi_release_action(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_release(object);
  return KOVA_GO_ON;
}

int net_xdi_discard_ind(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_discard_ind = 1;
  return KOVA_GO_ON;
}

/* A REMOVE the card refused: the entity stays, and so does its traffic. */
int net_xdi_accept_ind_again(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_discard_ind = 0;
  return KOVA_GO_ON;
}

int net_xdi_internal_remove(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_send_internal_remove_req(object);
  return KOVA_GO_ON;
}

int net_xdi_stop_rnr(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->net_xdi_rnr_flag) {
    object->net_xdi_rnr_flag = 0;
    vorn_q_remove(&object->adapter->net_xdi_timers, &object->net_xdi_timer.link);
  }
  return KOVA_GO_ON;
}

/* The owner's REMOVE goes to the card once no message to the NetUsr is unanswered. */
int net_xdi_pass_remove(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_pending_req = object->net_current_ipc;
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  net_xdi_send_internal_remove_req(object);
  return KOVA_GO_ON;
}

int net_xdi_pass_remove_after_answers(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->net_pend_ipc_cnt)
    return KOVA_DIVERT;
  net_xdi_send_internal_remove_req(object);
  return KOVA_GO_ON;
}

int net_xdi_save_pending_request(vorn_u32, vorn_kova_xdi_entity* object) {
  object->net_pending_req = object->net_current_ipc;
  return KOVA_GO_ON;
}

int net_xdi_count_down(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->net_pend_ipc_cnt <= 0) {
    object->net_pend_ipc_cnt = 0;
    DBG_FTL(("KOVA(%d) NetXdi IPC count underrun [%p]", number(object), (void*)object));
  } else {
    object->net_pend_ipc_cnt--;
    DBG_TRC(("KOVA(%d) NetXdi --ipc_count:%d [%p]", number(object), (int)object->net_pend_ipc_cnt, (void*)object));
  }
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  if (c)
    c->state &= ~NET_CH_IND_IPC;
  return KOVA_GO_ON;
}

/* Diverts while messages to the NetUsr are unanswered. */
int net_xdi_wait_for_answers(vorn_u32, vorn_kova_xdi_entity* object) {
  return object->net_pend_ipc_cnt ? KOVA_DIVERT : KOVA_GO_ON;
}

int net_xdi_release_or_wait(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (net_xdi_wait_for_answers(message, object) == KOVA_DIVERT)
    return KOVA_DIVERT;
  net_xdi_release(object);
  return KOVA_GO_ON;
}

/* SigXdi ends the call: with nothing left the NetUsr is told it lost the entity, else the
 * traffic goes on until it is (diverts to the release-pending state). */
int net_xdi_forced_disconnect_or_wait(vorn_u32, vorn_kova_xdi_entity* object) {
  if (net_xdi_read_connected_channels(object) || object->net_pend_ipc_cnt || net_xdi_rc_pending(object))
    return KOVA_DIVERT;
  net_xdi_stop_rnr(0, object);
  net_xdi_send_to_owner(object, &object->net_outg_ipc, NET_USR_FORCED_DISCONNECT, 0, 0, 0);
  return KOVA_GO_ON;
}

/* The release check of the release-pending state: diverts once the NetUsr was let go. */
int net_xdi_forced_disconnect_when_idle(vorn_u32 message, vorn_kova_xdi_entity* object) {
  return net_xdi_forced_disconnect_or_wait(message, object) == KOVA_DIVERT ? KOVA_GO_ON : KOVA_DIVERT;
}

int net_xdi_simulate_disc(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_send_to_owner(object, &object->net_outg_ipc, SIG_XDI_NET_SIMULATE_DISC, 0, 0, 1);
  return KOVA_GO_ON;
}

/* After the card went, a request of the NetUsr is answered as if the card had taken it. */
int net_xdi_answer_tunneled_request_locally(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_ipc* slot = object->net_current_ipc;
  if (!slot)
    return net_xdi_exception(message, object);
  vorn_u8 code = object->owner && object->owner->net_e ? object->owner->net_e->Req & N_CODE_MASK : 0;
  if (code == N_CONNECT)
    answer(object, slot, 0, net_xdi_owner_req_ch(object), WRONG_COMMAND, 0);
  else
    answer(object, slot, 1, net_xdi_owner_req_ch(object), OK, 0);
  return KOVA_GO_ON;
}

int net_xdi_let_ind_go(vorn_u32, vorn_kova_xdi_entity* object) {
  net_xdi_ack_idi_indication(object);
  return KOVA_GO_ON;
}

/* The member went with traffic under way: every request at the card is answered as done, also
 * one the client sent on a connection the card had disconnected (it is still the card's). */
int net_xdi_cleanup_rc(vorn_u32, vorn_kova_xdi_entity* object) {
  if (object->n_conn_pending) {
    vorn_kova_net_channel* c = &object->channels[object->n_conn_pending];
    DBG_TRC(("KOVA(%d) NetXdi simulated ack Rc=WRONG_COMMAND Ch(%02x:%02x)[%p]", number(object), c->xdi_ch, c->usr_ch,
             (void*)object));
    clear_net_channel(object, c);
    object->n_conn_pending = 0;
    net_xdi_answer_pending(object, 0, 0, WRONG_COMMAND, 1);
  } else if (object->L3 == NET_XDI_FAX_L3 && !object->channel_freed && !net_xdi_read_connected_channels(object)) {
    int slot = alloc_net_channel(object, NET_XDI_PLACEHOLDER_CH);
    if (!slot)
      net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_PLACEHOLDER);
    else
      DBG_TRC(("KOVA(%d) NetXdi simulated ch alloc Ch(%02x:%02x)[%p]", number(object), NET_XDI_PLACEHOLDER_CH,
               object->channels[slot].usr_ch, (void*)object));
  }
  vorn_kova_net_channel* zero = &object->channels[0];
  if (zero->state & NET_CH_RC_PENDING) {
    zero->state &= ~NET_CH_RC_PENDING;
    DBG_TRC(("KOVA(%d) NetXdi simulated ack Rc=OK_OK Ch(%02x:%02x)[%p]", number(object), 0, 0, (void*)object));
    net_xdi_answer_pending(object, 1, 0, OK, 1);
  }
  for (int i = 1; i < KOVA_NET_CHANNELS; i++) {
    vorn_kova_net_channel* c = &object->channels[i];
    vorn_u32 pending = c->state & (NET_CH_RC_PENDING | NET_CH_RC_FC);
    if (!c->xdi_ch || !pending)
      continue;
    object->current_channel = c;
    c->state &= ~(NET_CH_RC_PENDING | NET_CH_RC_FC);
    c->fc_pending = 0;
    if (pending == (NET_CH_RC_PENDING | NET_CH_RC_FC)) {
      DBG_TRC(("KOVA(%d) NetXdi simulated ack Rc=OK_OK Ch(%02x:%02x)[%p]", number(object), c->xdi_ch, c->usr_ch,
               (void*)object));
      net_xdi_answer_pending(object, 1, c->usr_ch, OK_FC, 1);
      DBG_TRC(("KOVA(%d) NetXdi simulated Rc=OK Ch(%02x:%02x)[%p]", number(object), c->xdi_ch, c->usr_ch,
               (void*)object));
      net_xdi_send_rc(object, OK);
    } else if (pending == NET_CH_RC_FC) {
      net_xdi_send_rc(object, OK);
    } else {
      DBG_TRC(("KOVA(%d) NetXdi simulated ack Rc=OK Ch(%02x:%02x)[%p]", number(object), c->xdi_ch, c->usr_ch,
               (void*)object));
      net_xdi_answer_pending(object, 1, c->usr_ch, OK, 1);
    }
    net_xdi_check_free_channel(object);
  }
  return KOVA_GO_ON;
}
