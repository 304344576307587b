/* Where a call object's network entity meets its card and its peers: the card callback, which
 * only keeps what the card gave and wakes the worker, the entry points of every message to the
 * NetXdi machine, the held card indication (one record of a combined one at a time) and what
 * the owner's NetUsr reads of it. */
#include <string.h>

#include "kova_machines.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "net_usr_actions.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

#define NET_XDI_SITE_NO_CURRENT_IND 401
#define NET_XDI_SITE_NO_REPLAY_IND 402
#define NET_XDI_RECORD_HEAD 4 /* code, card channel, u16 length */

static int number(vorn_kova_xdi_entity* object) { return (int)object->adapter->logical_number; }

/* A free one of the two wake-up slots; the handler of a busy one still runs or is queued. */
static vorn_kova_ipc* free_slot(vorn_kova_ipc* pair) { return pair[0].busy == KOVA_IPC_FREE ? &pair[0] : &pair[1]; }

static void wake(vorn_kova_xdi_entity* object, vorn_kova_ipc* pair, vorn_u32 message, vorn_u8 ch) {
  vorn_kova_send_ipc(object->adapter, free_slot(pair), vorn_kova_net_xdi_ipc_input, nullptr, object, object, message,
                     ch, 0);
}

/* The card's return codes wait in a ring for the worker, so that a final code following a 0xFC
 * at once is not refused while the first one's message is still on its way. */
static void keep_rc(vorn_kova_xdi_entity* object, vorn_entity* e) {
  vorn_kova_adapter* adapter = object->adapter;
  int post = 0;
  vorn_kova_lock(adapter, "net_xdi_rc");
  if (object->net_rc_count == KOVA_NET_RC_RING) {
    DBG_FTL(("KOVA(%d) NetXdi return code %02x lost Ch:%02x [%p]", number(object), e->Rc, e->RcCh, (void*)object));
  } else {
    vorn_kova_net_rc* rc = &object->net_rc_ring[(object->net_rc_read + object->net_rc_count) % KOVA_NET_RC_RING];
    rc->rc = e->Rc;
    rc->ch = e->RcCh;
    rc->removed = e->Req == REMOVE && e->Id == 0;
    object->net_rc_count++;
    post = !object->net_rc_posted;
    object->net_rc_posted = 1;
  }
  vorn_kova_unlock(adapter, "net_xdi_rc");
  if (post)
    wake(object, object->net_rc_ipc, SIG_XDI_RC_OK, 0);
}

/* Takes the record of the combined buffer at combi_at as the current indication; 0 when what is
 * left holds none, or one that runs past the buffer or would not fit the indication buffer. */
static int take_record(vorn_kova_xdi_entity* object) {
  if (object->combi_remaining < NET_XDI_RECORD_HEAD)
    return 0;
  const vorn_u8* at = object->net_combi + object->combi_at;
  int length = at[2] | at[3] << 8;
  if (length > object->combi_remaining - NET_XDI_RECORD_HEAD || length > KOVA_NET_IND_SIZE) {
    DBG_ERR(("KOVA(%d) NetXdi combined record of %d bytes dropped [%p]", number(object), length, (void*)object));
    return 0;
  }
  object->net_cur_ind = at[0];
  object->net_cur_ind_ch = at[1];
  object->net_cur_ind_length = (vorn_u16)length;
  memcpy(object->net_ind_data, at + NET_XDI_RECORD_HEAD, length);
  return 1;
}

/* The second phase: the indication, or the first record of a combined one, is held; of what the
 * card says it wrote, no more than the room it was given. */
static void hold_indication(vorn_kova_xdi_entity* object, vorn_entity* e) {
  int combined = e->R == &object->net_combi_descr;
  int room = combined ? KOVA_NET_COMBI_SIZE : KOVA_NET_IND_SIZE;
  int length = e->RNum ? e->R[0].length : 0; /* an empty indication fills no buffer */
  if (length > room)
    length = room;
  if (combined) {
    object->combi_remaining = length;
    object->combi_at = 0;
    object->combi_walk = 1;
    if (!take_record(object)) {
      object->combi_walk = 0;
      return;
    }
  } else {
    object->net_cur_ind_length = (vorn_u16)length;
  }
  object->net_ind_busy = 1;
  wake(object, object->net_ind_ipc, NET_USR_TUNNELING_IND, object->net_cur_ind_ch);
}

void net_xdi_entity_callback(vorn_entity* e) {
  vorn_kova_xdi_entity* object = VORN_Q_RECORD(e, vorn_kova_xdi_entity, net_e);
  if (e->complete == COMPLETE_RC) {
    /* The answer to a request sent before the REMOVE. */
    if (!(e->Req == REMOVE && e->Rc == OK && e->Id))
      keep_rc(object, e);
    e->Rc = 0;
    return;
  }
  if (object->net_discard_ind) {
    e->RNum = 0;
    e->RNR = RNR_DISCARD;
  } else if (object->net_ind_busy) {
    e->RNum = 0;
    e->RNR = RNR_NOT_READY;
  } else if (e->complete != COMPLETE_PHASE2) {
    object->net_cur_ind = e->Ind;
    object->net_cur_ind_ch = e->IndCh;
    object->combi_walk = 0;
    if ((e->Ind & N_CODE_MASK) == N_CDATA) {
      object->net_combi_descr.length = KOVA_NET_COMBI_SIZE;
      object->net_combi_descr.data = object->net_combi;
      e->R = &object->net_combi_descr;
    } else {
      object->net_rcv_descr.length = KOVA_NET_IND_SIZE;
      object->net_rcv_descr.data = object->net_ind_data;
      e->R = &object->net_rcv_descr;
    }
    e->RNum = 1;
    e->RNR = RNR_TAKEN;
  } else {
    hold_indication(object, e);
  }
  e->Ind = 0;
}

static void step(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot, vorn_u32 message, const char* tag) {
  object->net_current_ipc = slot;
  object->current_channel = nullptr;
  vorn_kova_fsm_step(object->adapter, &NetXdi_ops, object->net_xdi, message, tag, object, 0, 1);
  object->net_current_ipc = nullptr;
}

/* Every return code the ring holds, in order; the ring is left empty with no wake-up pending. */
static void run_return_codes(vorn_kova_xdi_entity* object, vorn_kova_ipc* slot) {
  vorn_kova_adapter* adapter = object->adapter;
  for (;;) {
    vorn_kova_lock(adapter, "net_xdi_rc");
    if (!object->net_rc_count) {
      object->net_rc_posted = 0;
      vorn_kova_unlock(adapter, "net_xdi_rc");
      return;
    }
    vorn_kova_net_rc rc = object->net_rc_ring[object->net_rc_read];
    object->net_rc_read = (object->net_rc_read + 1) % KOVA_NET_RC_RING;
    object->net_rc_count--;
    vorn_kova_unlock(adapter, "net_xdi_rc");
    slot->msg = rc.rc == OK ? SIG_XDI_RC_OK : rc.rc == OK_FC ? SIG_XDI_RC_OK_FC : SIG_XDI_RC_FAILED;
    slot->param1 = rc.ch;
    slot->param2 = rc.rc;
    object->remove_rc = rc.removed;
    step(object, slot, slot->msg, "NetXdiMsg");
  }
}

void vorn_kova_net_xdi_ipc_input(vorn_kova_ipc* slot) {
  vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)slot->destination;
  if (slot == &object->net_rc_ipc[0] || slot == &object->net_rc_ipc[1]) {
    run_return_codes(object, slot);
  } else if (slot == &object->net_ind_ipc[0] || slot == &object->net_ind_ipc[1]) {
    /* The next record of a combined indication let go meanwhile runs in the same turn. */
    object->net_in_ind_input = 1;
    do {
      object->net_ind_again = 0;
      slot->param1 = object->net_cur_ind_ch;
      step(object, slot, NET_USR_TUNNELING_IND, "NetXdiMsg");
    } while (object->net_ind_again);
    object->net_in_ind_input = 0;
  } else {
    step(object, slot, slot->msg, "NetXdiMsg");
  }
}

void vorn_kova_ipc_net_xdi_ipc_ack(vorn_kova_ipc* slot) {
  vorn_kova_xdi_entity* object = (vorn_kova_xdi_entity*)slot->source;
  step(object, slot, slot->msg, "NetXdiAck");
}

void net_xdi_ack_idi_indication(vorn_kova_xdi_entity* object) {
  object->net_ind_waiting = 0;
  if (object->net_ind_busy && !object->net_discard_ind && object->combi_walk) {
    int used = object->net_cur_ind_length + NET_XDI_RECORD_HEAD;
    object->combi_remaining -= used;
    object->combi_at += used;
    if (object->combi_remaining > NET_XDI_RECORD_HEAD - 1 && take_record(object)) {
      if (object->net_in_ind_input)
        object->net_ind_again = 1;
      else
        wake(object, object->net_ind_ipc, NET_USR_TUNNELING_IND, object->net_cur_ind_ch);
      return;
    }
    object->combi_walk = 0;
  }
  object->net_ind_busy = 0;
}

vorn_kova_net_channel* net_xdi_channel_of_ind(vorn_kova_xdi_entity* object, const vorn_kova_ipc* slot) {
  for (int i = 0; i < KOVA_NET_CHANNELS; i++)
    if (slot == &object->channels[i].ind_ipc)
      return &object->channels[i];
  return nullptr;
}

int net_xdi_get_current_ind(vorn_kova_xdi_entity* object, const vorn_kova_ipc* message, vorn_u8* code,
                            vorn_u16* usr_ch, const vorn_u8** data) {
  static const vorn_u8 nothing[1] = {0};
  *data = nothing;
  if (object->simulated_conn_state) {
    vorn_kova_net_channel* c = net_xdi_channel_of_ind(object, message);
    if (!c || c->cur_sim_ind >= c->sim_ind_cnt) {
      net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_NO_REPLAY_IND);
      *code = N_DISC;
      *usr_ch = 0;
      return 0;
    }
    const vorn_kova_saved_net_ind* saved = &c->saved[c->cur_sim_ind];
    *code = saved->ind;
    *usr_ch = c->usr_ch;
    *data = saved->data;
    return saved->length;
  }
  vorn_kova_net_channel* c = object->net_ind_busy ? get_kova_channel_from_xdi_channel(object, object->net_cur_ind_ch)
                                                  : nullptr;
  if (!c && object->net_ind_busy && (object->channels[0].state & NET_CH_IND_IPC))
    c = &object->channels[0];
  if (!c) {
    net_xdi_exception_w_line(KOVA_NONE, object, NET_XDI_SITE_NO_CURRENT_IND);
    *code = 0;
    *usr_ch = 0;
    return 0;
  }
  *code = object->net_cur_ind;
  *usr_ch = c == &object->channels[0] ? 0 : c->usr_ch;
  *data = object->net_ind_data;
  return object->net_cur_ind_length;
}
