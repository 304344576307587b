/* NetXdi's data flow: the owner's requests to the card with the channel mapped, the card's return
 * codes and indications back with the user channel, and the retry of an indication the client
 * refused, on every tick. */
#include <string.h>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

#define NET_XDI_SITE_RC_NO_CHANNEL 501
#define NET_XDI_SITE_WRONG_IND_CH 502
#define NET_XDI_SITE_FAX_DISC 503
#define NET_XDI_SITE_SAVED_CMD 504
#define NET_XDI_FAX_L3 6
/* The connections a redirect's extra frame is shown on: their layer 2 and 3 bytes. */
#define NET_XDI_EXTRA_FRAME_L2 3
#define NET_XDI_EXTRA_FRAME_L3 4
#define NET_XDI_REFUSALS_IN_RELEASE 10
#define NET_XDI_CMD_SAVE 0x11
#define NET_XDI_CMD_FORGET 0x12

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

static void count_up(vorn_kova_xdi_entity* object) {
  object->net_pend_ipc_cnt++;
  DBG_TRC(("KOVA(%d) NetXdi ++ipc_count:%d [%p]", number(object), (int)object->net_pend_ipc_cnt, (void*)object));
}

void net_xdi_send_to_owner(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, vorn_u32 message, vorn_u32 p1,
                           vorn_u32 p2, int counted) {
  if (counted)
    count_up(object);
  vorn_kova_send_ipc(object->adapter, slot, vorn_kova_ipc_net_usr_ipc_input, vorn_kova_ipc_net_xdi_ipc_ack,
                     object->owner, object, message, p1, p2);
}

/* A return code the client gets on its own: the final code after a 0xFC, or one the card gave
 * without a request waiting. A connection's codes queue behind the one still on its way. */
void net_xdi_send_rc(vorn_kova_xdi_entity* object, vorn_u8 rc) {
  vorn_kova_net_channel* c = object->current_channel;
  if (c) {
    if (c->state & NET_CH_RC_IPC) {
      if (c->final_count == KOVA_NET_FINALS)
        DBG_FTL(("KOVA(%d) NetXdi return code %02x lost Ch(%02x:%02x) [%p]", number(object), rc, c->xdi_ch, c->usr_ch,
                 (void*)object));
      else
        c->finals[c->final_count++] = rc;
      return;
    }
    c->state |= NET_CH_RC_IPC;
    net_xdi_send_to_owner(object, &c->rc_ipc, NET_USR_TUNNELING_RC, c->usr_ch, rc, 1);
    return;
  }
  net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_RC_NO_CHANNEL);
  DBG_ERR(("KOVA(%d) NetXdi exception send RC - no channel [%p]", number(object), (void*)object));
  if (object->net_rc_in_use) {
    DBG_FTL(("KOVA(%d) NetXdi can't send RC - no channel [%p]", number(object), (void*)object));
    return;
  }
  object->net_rc_in_use = 1;
  net_xdi_send_to_owner(object, &object->net_outg_ipc, NET_USR_TUNNELING_RC, 0, rc, 1);
}

/* The owner's N_UDATA commands on a connection that could be redirected. */
static void watch_n_udata(vorn_kova_xdi_entity* object, vorn_entity* e) {
  if ((object->L2 != 2 && object->L2 != 3) || object->L3 != 4 || (e->Req & N_CODE_MASK) != N_UDATA || !e->XNum ||
      !e->X || !e->X[0].length || !e->X[0].data)
    return;
  vorn_u8 type = e->X[0].data[0];
  if (type == NET_XDI_CMD_SAVE) {
    int length = vorn_copy_xdescr(object->saved_net_cmd.data, KOVA_IE_LIST_SIZE, e);
    if (length < 0) {
      net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_SAVED_CMD);
      return;
    }
    object->saved_net_cmd_code = e->Req;
    object->saved_net_cmd.length = (vorn_u16)length;
  } else if (type == NET_XDI_CMD_FORGET) {
    object->saved_net_cmd_code = 0;
    object->saved_net_cmd.length = 0;
  } else if ((type >= 0x18 && type <= 0x1D) || type == 0x24) {
    object->redirect_blocked = 1;
  }
}

int net_xdi_forward_request(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = net_xdi_process_req(object);
  if (!c)
    return net_xdi_nack_current_request(message, object);
  vorn_entity* client = object->owner->net_e;
  vorn_entity* e = &object->net_e;
  object->net_pending_req = object->net_current_ipc;
  watch_n_udata(object, client);
  e->Req = client->Req;
  e->ReqCh = c->xdi_ch == 0xFF ? 0 : c->xdi_ch;
  e->XNum = client->XNum;
  e->X = client->X;
  if (object->card_request)
    object->card_request(e);
  return KOVA_GO_ON;
}

/* Answers the request waiting for this code, or sends the code on its own. */
static void answer_case(vorn_kova_xdi_entity* object, vorn_u32 message, vorn_u8 rc) {
  vorn_kova_net_channel* c = object->current_channel;
  vorn_u32 ch = c ? c->usr_ch : 0;
  if (!object->net_pending_req) {
    net_xdi_send_rc(object, rc);  /* no request waits: the code is not lost */
    return;
  }
  if (message == SIG_XDI_RC_FAILED) {
    net_xdi_answer_pending(object, 0, ch, rc, 0);
    return;
  }
  net_xdi_answer_pending(object, 1, ch, rc, 1);
  if (message == SIG_XDI_RC_OK)
    net_xdi_check_free_channel(object);
}

int net_xdi_process_rc(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_u8 ch = (vorn_u8)object->net_current_ipc->param1;
  vorn_u8 rc = (vorn_u8)object->net_current_ipc->param2;
  vorn_kova_net_channel* zero = &object->channels[0];
  object->current_channel = nullptr;
  if (ch) {
    vorn_kova_net_channel* c = get_kova_channel_from_xdi_channel(object, ch);
    if (zero->state & NET_CH_RC_PENDING) {
      zero->state &= ~NET_CH_RC_PENDING;
      object->current_channel = zero;
    } else if (c) {
      object->current_channel = c;
      int final_of_earlier = rc != OK_FC && c->fc_pending;
      if (object->n_conn_pending && &object->channels[object->n_conn_pending] != c && !final_of_earlier) {
        /* The owner's N_CONNECT crossed the card's on this connection, and the card took it as the
         * answer: the connection is the one the owner was shown, the slot kept for the request goes. */
        clear_net_channel(object, &object->channels[object->n_conn_pending]);
        object->n_conn_pending = 0;
      }
      if (rc == OK_FC) {
        c->fc_pending++;
        c->state = (c->state | NET_CH_RC_FC) & ~NET_CH_RC_PENDING;
      } else if (c->fc_pending) {
        /* The final code of an earlier request answered 0xFC. */
        if (--c->fc_pending == 0)
          c->state &= ~NET_CH_RC_FC;
        net_xdi_send_rc(object, rc);
        return KOVA_GO_ON;
      } else {
        c->state &= ~NET_CH_RC_PENDING;
      }
    } else if (object->n_conn_pending) {
      c = &object->channels[object->n_conn_pending];
      c->xdi_ch = ch;
      object->n_conn_pending = 0;
      c->state &= ~NET_CH_RC_PENDING;
      if (rc == OK_FC) {
        c->fc_pending++;
        c->state |= NET_CH_RC_FC;
      }
      object->current_channel = c;
    } else {
      DBG_FTL(("KOVA(%d) NetXdi user channel ? XdiId:%02x XdiCh:%02x [%p]", number(object), object->net_e.Id, ch,
               (void*)object));
      net_xdi_send_rc(object, rc);
      return KOVA_GO_ON;
    }
  } else if (object->n_conn_pending) {
    /* The N_CONNECT got no connection: its own answer carries the code without a channel, so
     * that the NetUsr's request does not stay open. */
    DBG_ERR(("KOVA(%d) NetXdi N_CONNECT failed [%p]", number(object), (void*)object));
    clear_net_channel(object, &object->channels[object->n_conn_pending]);
    object->n_conn_pending = 0;
  } else if (zero->state & NET_CH_RC_PENDING) {
    zero->state &= ~NET_CH_RC_PENDING;
    object->current_channel = zero;
  } else {
    DBG_FTL(("KOVA(%d) NetXdi Xdi channel ? XdiId:%02x XdiCh:%02x [%p]", number(object), object->net_e.Id, ch,
             (void*)object));
    net_xdi_send_rc(object, rc);
    return KOVA_GO_ON;
  }
  answer_case(object, message, rc);
  return KOVA_GO_ON;
}

static void save_for_replay(vorn_kova_net_channel* c, vorn_u8 code, const vorn_u8* data, int length) {
  if (c->sim_ind_cnt >= KOVA_SAVED_NET_INDS)
    return;
  vorn_kova_saved_net_ind* saved = &c->saved[c->sim_ind_cnt++];
  saved->ind = code;
  saved->length = (vorn_u16)(length > KOVA_ASSIGN_DATA_SIZE ? KOVA_ASSIGN_DATA_SIZE : length);
  memcpy(saved->data, data, saved->length);
}

/* Hands the held card indication to the owner's NetUsr through the connection's slot. */
static void forward_indication(vorn_kova_xdi_entity* object, vorn_kova_net_channel* c) {
  c->state |= NET_CH_IND_IPC;
  object->current_channel = c;
  net_xdi_send_to_owner(object, &c->ind_ipc, NET_USR_TUNNELING_IND, object->net_cur_ind_ch, 0, 1);
}

int net_xdi_process_indication(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_u8 code = object->net_cur_ind & N_CODE_MASK;
  vorn_u8 ch = object->net_cur_ind_ch;
  vorn_kova_net_channel* c = get_kova_channel_from_xdi_channel(object, ch);
  if (!c) {
    int slot = 0;
    if (code == N_CONNECT) {
      slot = alloc_net_channel(object, ch);
      if (!slot)
        DBG_FTL(("KOVA(%d) NetXdi N_CONNECT IND discarded XdiId:%02x XdiCh:%02x [%p]", number(object),
                 object->net_e.Id, ch, (void*)object));
      else
        c = &object->channels[slot];
    } else if (code == N_UDATA && (object->L3 == 4 || object->L3 == NET_XDI_FAX_L3)) {
      c = &object->channels[0];
    } else if (code == N_DISC && object->L3 == NET_XDI_FAX_L3) {
      slot = alloc_net_channel(object, ch);
      if (!slot)
        net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_FAX_DISC);
      else
        c = &object->channels[slot];
    } else {
      DBG_FTL(("WRONG IND CH: %d Ch:%02x Id:%02x Prot:%d [%p]", code, ch, object->net_e.Id, object->L3,
               (void*)object));
      net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_WRONG_IND_CH);
    }
  }
  if (!c || !object->owner) {
    net_xdi_ack_idi_indication(object);
    return KOVA_GO_ON;
  }
  if (code == N_CONNECT) {
    c->sim_ind_cnt = 0;
    c->cur_sim_ind = 0;
    save_for_replay(c, object->net_cur_ind, object->net_ind_data, object->net_cur_ind_length);
  } else if (code == N_UDATA && c != &object->channels[0]) {
    save_for_replay(c, object->net_cur_ind, object->net_ind_data, object->net_cur_ind_length);
  } else if (code == N_DISC) {
    c->state |= NET_CH_XDI_DISC;
  } else if (code == N_DISC_ACK) {
    c->state |= NET_CH_XDI_DISC_ACK;
  }
  forward_indication(object, c);
  return KOVA_GO_ON;
}

/* Once per call object, a redirect's extra frame follows the new owner's N_CONNECT on a
 * connection of layers 3 and 4, as an N_DATA in place of the card's indication, which stays held
 * until that one is taken too. */
static int send_extra_frame(vorn_u32 message, vorn_kova_xdi_entity* object, vorn_kova_net_channel* c) {
  const vorn_kova_ie_list* frame = &object->extra_net_frame;
  if (!frame->length || object->extra_frame_sent || !c || c == &object->channels[0] || object->combi_walk ||
      (object->net_cur_ind & N_CODE_MASK) != N_CONNECT || object->L2 != NET_XDI_EXTRA_FRAME_L2 ||
      object->L3 != NET_XDI_EXTRA_FRAME_L3)
    return 0;
  object->net_cur_ind = N_DATA;
  memcpy(object->net_ind_data, frame->data, frame->length);
  object->net_cur_ind_length = frame->length;
  object->extra_frame_sent = 1;
  DBG_TRC(("KOVA(%d) NetXdi send extra frame [%p]", number(object), (void*)object));
  DBG_BLK(((char*)frame->data, frame->length));
  net_xdi_process_indication(message, object);
  return 1;
}

int net_xdi_ind_accepted(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  net_xdi_count_down(message, object);
  if (c && c != &object->channels[0])
    object->current_channel = c;
  net_xdi_check_free_channel(object);
  if (!send_extra_frame(message, object, c))
    net_xdi_ack_idi_indication(object);
  return KOVA_GO_ON;
}

static void start_retry(vorn_kova_xdi_entity* object) {
  if (!object->net_xdi_rnr_flag) {
    object->net_xdi_rnr_flag = 1;
    vorn_q_add_tail(&object->adapter->net_xdi_timers, &object->net_xdi_timer.link);
  }
}

int net_xdi_ind_refused(vorn_u32 message, vorn_kova_xdi_entity* object) {
  net_xdi_count_down(message, object);
  start_retry(object);
  return KOVA_GO_ON;
}

/* While the entity is released a client that never takes the indication cannot hold it. */
int net_xdi_ind_refused_in_release(vorn_u32 message, vorn_kova_xdi_entity* object) {
  vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, object->net_current_ipc);
  if (c && ++c->refusal_count > NET_XDI_REFUSALS_IN_RELEASE) {
    c->refusal_count = 0;
    net_xdi_stop_rnr(message, object);
    return net_xdi_ind_accepted(message, object);
  }
  return net_xdi_ind_refused(message, object);
}

int net_xdi_retry_ind(vorn_u32 message, vorn_kova_xdi_entity* object) {
  if (!object->net_xdi_rnr_flag)
    return KOVA_GO_ON;
  net_xdi_stop_rnr(message, object);
  vorn_kova_net_channel* c = get_kova_channel_from_xdi_channel(object, object->net_cur_ind_ch);
  forward_indication(object, c ? c : &object->channels[0]);
  return KOVA_GO_ON;
}

/* The answer to a return code sent on its own; a connection's next final code follows it. */
int net_xdi_rc_answered(vorn_u32, vorn_kova_xdi_entity* object) {
  vorn_kova_ipc* slot = object->net_current_ipc;
  vorn_kova_net_channel* c = nullptr;
  for (int i = 0; i < KOVA_NET_CHANNELS && !c; i++)
    if (slot == &object->channels[i].rc_ipc)
      c = &object->channels[i];
  if (object->net_pend_ipc_cnt > 0)
    object->net_pend_ipc_cnt--;
  if (!c) {
    object->net_rc_in_use = 0;
    return KOVA_GO_ON;
  }
  c->state &= ~NET_CH_RC_IPC;
  object->current_channel = c;
  if (c->final_count) {
    vorn_u8 rc = c->finals[0];
    memmove(c->finals, c->finals + 1, --c->final_count);
    net_xdi_send_rc(object, rc);
    return KOVA_GO_ON;
  }
  net_xdi_check_free_channel(object);
  return KOVA_GO_ON;
}
