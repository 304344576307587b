/* The request rings of a channel and their pump: one request at a time per entity goes to the
 * card, the next when the card gave the return code of the last. */
#include <string.h>

#include "isdn_trace.h"

// Copies requests into two rings per channel, signalling into sQ and network control and data into
// xQ, and passes the head of each ring to the card through ch->request. A message that was sent
// stays at the head, because the entity's buffer descriptor points into it; the pump itself frees
// only messages it discards. It sets sig_busy and net_busy and raises net_rc but never lowers
// them, so the next request has to wait until they are reset elsewhere.
static const vorn_u8 sigparms[] = {0x2C, 0x04, 'V', 'O', 'P', '0', 0x6C, 0x01, 0xFD, 0x10, 0x01, 0xC0,
                                   0x96, 0x01, 0x02, 0x00, 0x00};
// The bytes of sigparms with four more at the end; sigassign sends this list when
// vorn_wide_id_detected is set.
static const vorn_u8 sigparms_wide_id[] = {0x2C, 0x04, 'V', 'O', 'P', '0', 0x6C, 0x01, 0xFD, 0x10, 0x01,
                                           0xC0, 0x96, 0x01, 0x02, 0x00, 0x00, 0x19, 0x02, 0x02, 0x06};

// Every kind but MSG_SIG_REQ goes to xQ, so network control and data keep their order. The data is
// copied, so callers may pass a buffer on their stack; a full ring gives 0 and queues nothing.
int isdnEnq(isdn_channel* ch, int kind, int code, const void* data, int length) {
  vorn_msg_queue* q = kind == MSG_SIG_REQ ? &ch->sQ : &ch->xQ;
  isdn_msg* m = static_cast<isdn_msg*>(queueAllocMsg(q, ISDN_MSG_HEADER + length));
  if (!m)
    return 0;
  m->channel = isdn_channel_number(ch);
  m->tag = ch->tag;
  m->kind = (vorn_u8)kind;
  m->code = (vorn_u8)code;
  m->rc = 0;
  if (length)
    memcpy(m->data, data, length);
  queueCommitMsg(q, m);
  return 1;
}

/* A control request: no data is sent as an empty element list; a full ring is logged. */
static int control_enq(isdn_channel* ch, int kind, int code, const void* data, int length) {
  static const vorn_u8 empty_list[1] = {0};
  // The one zero byte makes send_request set XNum to 1, where a length of 0 would give 0.
  if (!data || !length) {
    data = empty_list;
    length = 1;
  }
  if (isdnEnq(ch, kind, code, data, length))
    return 1;
  ISDN_ERR((kind == MSG_SIG_REQ ? "A: [%p:%s] Squeue overrun" : "A: [%p:%s] Xqueue overrun", ch, ch->name));
  return 0;
}

int isdnSigEnq(isdn_channel* ch, int code, const void* data, int length) {
  return control_enq(ch, MSG_SIG_REQ, code, data, length);
}

int isdnNetCtlEnq(isdn_channel* ch, int code, const void* data, int length) {
  return control_enq(ch, MSG_NET_CTL_REQ, code, data, length);
}

void sigassign(isdn_channel* ch) {
  ch->cause_to_send = 0;
  ch->net_cause = 0;
  if (vorn_wide_id_detected)
    isdnSigEnq(ch, ASSIGN, sigparms_wide_id, sizeof(sigparms_wide_id));
  else
    isdnSigEnq(ch, ASSIGN, sigparms, sizeof(sigparms));
}

static void send_request(vorn_entity* e, vorn_buffer_descr* x, isdn_msg* m, vorn_u32 length) {
  vorn_u32 data_length = length - ISDN_MSG_HEADER;
  e->Req = m->code;
  e->ReqCh = 0;
  x->length = (vorn_u16)data_length;
  x->data = m->data;
  e->X = x;
  e->XNum = data_length ? 1 : 0;
}

static void put_sig_req(isdn_channel* ch) {
  vorn_u32 length;
  isdn_msg* m;
  while (!ch->sig_busy && (m = static_cast<isdn_msg*>(queuePeekMsg(&ch->sQ, &length)))) {
    if (m->channel != isdn_channel_number(ch)) {
      ISDN_ERR(("A: [%p:%s] PutReq: sQ linkage", ch, ch->name));
      queueFreeMsg(&ch->sQ);
      continue;
    }
    if (m->kind != MSG_SIG_REQ) {
      ISDN_ERR(("A: [%p:%s] PutReq: sQ garbled", ch, ch->name));
      queueFreeMsg(&ch->sQ);
      continue;
    }
    // The REMOVE is left at the head of sQ, so it and everything behind it wait until a later pump
    // finds the network Id unassigned.
    if (m->code == REMOVE && ch->net.Id != NET_ID_UNASSIGNED)
      return;  // the network entity goes first
    send_request(&ch->sig, &ch->sig_x, m, length);
    SIG_TRC(("[%p:%s] PutSigReq=%s REQ(%d) Id=%04x", ch, ch->name,
             m->code == ASSIGN && ch->state == C_INIT ? "S-ASSIGN" : sig_name(m->code, 1), m->code,
             vorn_entity_id(&ch->sig)));
    // Set before the call, so that a return code handled inside ch->request would not have its
    // result overwritten.
    ch->sig_busy = 1;
    ch->request(&ch->sig);
    return;
  }
}

static void send_net_req(isdn_channel* ch, isdn_msg* m, vorn_u32 length) {
  // While NetFC is set the request counts twice; put_net_req normally holds the ring until net_rc
  // is back at 0.
  ch->net_rc += ch->NetFC ? 2 : 1;
  if (ch->net.Id == NET_ID_UNASSIGNED)
    ch->assign_sent = 1;
  send_request(&ch->net, &ch->net_x, m, length);
  ch->last_net_req = m->code;
  NET_TRC(m->code, ("[%p:%s] PutNetReq=%s REQ Id=%04x", ch, ch->name,
                    ch->assign_sent && m->code == ASSIGN ? "N-ASSIGN" : net_name(m->code), vorn_entity_id(&ch->net)));
  ch->net_busy = 1;
  ch->request(&ch->net);
}

static void put_net_req(isdn_channel* ch) {
  vorn_u32 length;
  isdn_msg* m = static_cast<isdn_msg*>(queuePeekMsg(&ch->xQ, &length));
  if (!m || ch->net_busy || ch->net_rc) {
    int last = ch->last_net_req & N_CODE_MASK;
    // The one way past a nonzero net_rc: under flow control with a count of 1, an N_REMOVE may
    // still go if the last request was a disconnect or its acknowledgement and no disconnect is
    // pending. Otherwise the entity could not be removed while flow control lasts.
    if (m && !ch->net_busy && ch->net_rc == 1 && ch->NetFC && m->kind == MSG_NET_CTL_REQ && m->code == N_REMOVE &&
        !ch->disc_sent && (last == N_DISC || last == N_DISC_ACK)) {
      ISDN_ERR(("A: [%p:%s] REMOVE in OK_FC", ch, ch->name));
      send_net_req(ch, m, length);
    }
    return;
  }
  while ((m = static_cast<isdn_msg*>(queuePeekMsg(&ch->xQ, &length)))) {
    if (m->channel != isdn_channel_number(ch)) {
      ISDN_ERR(("A: [%p:%s] PutReq: xQ linkage", ch, ch->name));
      queueFreeMsg(&ch->xQ);
      continue;
    }
    if (m->kind != MSG_NET_CTL_REQ && m->kind != MSG_NET_DATA_REQ) {
      ISDN_ERR(("A: PutReq: [%p:%s] xQ garbled", ch, ch->name));
      queueFreeMsg(&ch->xQ);
      continue;
    }
    // Without an entity only ASSIGN can be sent; data or disconnects left over from an ended link
    // are dropped.
    if (ch->net.Id == NET_ID_UNASSIGNED && m->code != ASSIGN) {
      queueFreeMsg(&ch->xQ);
      continue;
    }
    // Data waits at the head under flow control, and control requests behind it wait too, which
    // keeps the order.
    if (m->kind == MSG_NET_DATA_REQ && ch->NetFC)
      return;
    // From here an N_REMOVE is held until isdnNetCtlInd sees N_DISC or N_DISC_ACK and clears
    // disc_sent.
    if (m->kind == MSG_NET_CTL_REQ && m->code == N_DISC)
      ch->disc_sent = 1;
    else if (m->kind == MSG_NET_CTL_REQ && m->code == N_REMOVE && ch->disc_sent)
      return;
    send_net_req(ch, m, length);
    return;
  }
}

void isdnPutReq(isdn_channel* ch) {
  isdn_adapter* a = ch->adapter;
  // The busy bits belong to the adapter, so a call made from within ch->request returns here even
  // for another channel.
  if (a->busy & (ADAPTER_BUSY_EVENT | ADAPTER_BUSY_PUMP))
    return;
  a->busy |= ADAPTER_BUSY_PUMP;
  put_sig_req(ch);
  put_net_req(ch);
  a->busy &= ~ADAPTER_BUSY_PUMP;
}

