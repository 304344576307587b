/* The ISDN layer's core: attach, the request rings and their pump, the card callbacks, the
 * per-adapter event loop, listening, the signalling entity's assign and remove cycle. */
#include <string.h>

#include "isdn_trace.h"
#include "sys.h"
#include "tty_module.h"
#include "port.h"
#include "vorn_ie.h"

// Carries requests to the card and brings its answers back to the handlers. Requests wait in each
// channel's two rings, sQ for signalling and xQ for the network side, and isdnPutReq offers the
// card the head of each when no earlier one is outstanding. The callbacks settle network return
// codes on the spot and turn signalling return codes and indications into events in the adapter's
// eQueue, which isdnEvent drains before it pumps the channels again. The adapter's busy bits keep
// both loops from re-entering. isdnBind comes first, since isdnAttach builds the rings.
isdn_machine Machine;
int vorn_wide_id_detected;
int vorn_tty_shutdown;
vorn_u32 vorns_tty_debug_sig = 1;
vorn_u32 vorns_tty_debug_net = 1;
vorn_u32 vorns_tty_debug_net_data = 0;
static Requests isdn_requests;

static const vorn_u8 sigparms[] = {0x2C, 0x04, 'V', 'O', 'P', '0', 0x6C, 0x01, 0xFD, 0x10, 0x01, 0xC0,
                                   0x96, 0x01, 0x02, 0x00, 0x00};
// The same bytes as sigparms with four more at the end, so a change to the common part has to be
// made in both. sigassign picks this one once vorn_wide_id_detected is set.
static const vorn_u8 sigparms_wide_id[] = {0x2C, 0x04, 'V', 'O', 'P', '0', 0x6C, 0x01, 0xFD, 0x10, 0x01,
                                           0xC0, 0x96, 0x01, 0x02, 0x00, 0x00, 0x19, 0x02, 0x02, 0x06};

static void isdnSigCallback(vorn_entity* e);
static void isdnNetCallback(vorn_entity* e);

// Only queues the request; it reaches the card when isdnPutReq runs. Returns 0 when the ring has
// no room, and nothing is stored then.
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
  // One zero byte instead of no data, so that send_request sees a data length of 1 and sets XNum
  // to 1.
  static const vorn_u8 empty_list[1] = {0};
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

// Queues the ASSIGN that brings the signalling entity up; isdnSigRc moves the channel to C_IDLE
// when ASSIGN_OK comes back. The caller has to pump afterwards, or leave that to the end of
// isdnEvent when it runs in a handler.
void sigassign(isdn_channel* ch) {
  ch->cause_to_send = 0;
  ch->net_cause = 0;
  if (vorn_wide_id_detected)
    isdnSigEnq(ch, ASSIGN, sigparms_wide_id, sizeof(sigparms_wide_id));
  else
    isdnSigEnq(ch, ASSIGN, sigparms, sizeof(sigparms));
}

// Points the entity at the data inside the ring without copying it. The message must therefore
// stay at the head until the card has answered, which is why the pumps only peek and the return
// code paths free.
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
  // Loops only past messages that are dropped; at most one request is sent per call.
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
    // The REMOVE stays at the head of sQ, and everything behind it waits too, until
    // net_entity_gone has set net.Id back to NET_ID_UNASSIGNED.
    if (m->code == REMOVE && ch->net.Id != NET_ID_UNASSIGNED)
      return;  // the network entity goes first
    send_request(&ch->sig, &ch->sig_x, m, length);
    SIG_TRC(("[%p:%s] PutSigReq=%s REQ(%d) Id=%04x", ch, ch->name,
             m->code == ASSIGN && ch->state == C_INIT ? "S-ASSIGN" : sig_name(m->code, 1), m->code,
             vorn_entity_id(&ch->sig)));
    // Set before the call, so that a return code delivered from within request() finds the flag,
    // frees the message and clears it. Set afterwards, the flag would stay up with no answer left
    // to clear it.
    ch->sig_busy = 1;
    ch->request(&ch->sig);
    return;
  }
}

static void send_net_req(isdn_channel* ch, isdn_msg* m, vorn_u32 length) {
  // net_rc counts the return codes still owed. A request sent under flow control is owed two: the
  // counter goes from 0 to 2, the first OK frees the message and leaves 1, and the second brings
  // it to 0 so that put_net_req sends again.
  ch->net_rc += ch->NetFC ? 2 : 1;
  // put_net_req lets nothing but ASSIGN through while there is no entity, so this marks an ASSIGN,
  // and net_rc() judges the next return code by it.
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
    // The one case that sends with a return code still owed. An N_DISC sent under flow control
    // raises net_rc to 2, and an OK_FC answer takes it to 1 with NetFC still set. Once disc_sent
    // is 0 again, the N_REMOVE need not wait for the second code, since its completion resets the
    // counter.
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
    // Without a network entity only an ASSIGN can be sent, so requests left over from a removed
    // one are dropped instead of blocking the ring.
    if (ch->net.Id == NET_ID_UNASSIGNED && m->code != ASSIGN) {
      queueFreeMsg(&ch->xQ);
      continue;
    }
    // Data stays at the head until flow control lifts. The ring is worked strictly in order, so
    // control requests queued behind it wait as well.
    if (m->kind == MSG_NET_DATA_REQ && ch->NetFC)
      return;
    // disc_sent holds back a later N_REMOVE until isdnNetCtlInd has handled an N_DISC or
    // N_DISC_ACK indication and cleared it.
    if (m->kind == MSG_NET_CTL_REQ && m->code == N_DISC)
      ch->disc_sent = 1;
    else if (m->kind == MSG_NET_CTL_REQ && m->code == N_REMOVE && ch->disc_sent)
      return;
    send_net_req(ch, m, length);
    return;
  }
}

// Does nothing while the adapter's event loop runs; isdnEvent calls it for every channel of the
// adapter at its end, so requests queued by handlers go out then. The bits belong to the adapter,
// so a pump on one channel also keeps out its neighbours.
void isdnPutReq(isdn_channel* ch) {
  isdn_adapter* a = ch->adapter;
  if (a->busy & (ADAPTER_BUSY_EVENT | ADAPTER_BUSY_PUMP))
    return;
  a->busy |= ADAPTER_BUSY_PUMP;
  put_sig_req(ch);
  put_net_req(ch);
  a->busy &= ~ADAPTER_BUSY_PUMP;
}

/* Puts an event into the adapter's ring: null when it does not fit. */
static isdn_msg* event_alloc(isdn_channel* ch, int kind, int code, int rc, int length) {
  isdn_msg* m = static_cast<isdn_msg*>(queueAllocMsg(&ch->adapter->eQueue, ISDN_MSG_HEADER + length));
  if (!m)
    return nullptr;
  m->channel = isdn_channel_number(ch);
  m->tag = ch->tag;
  m->kind = (vorn_u8)kind;
  m->code = (vorn_u8)code;
  m->rc = (vorn_u8)rc;
  // Not committed yet: the caller fills in the data first, and for a partial data indication the
  // commit waits for COMPLETE_PHASE2.
  return m;
}

// The receive buffer starts with its length, low byte first, and the data follows at offset 2:
// bytes 0x34 0x01 give 0x0134, which is 308. A missing buffer counts as length 0.
static int rbuffer_length(const vorn_entity* e) { return e->RBuffer ? e->RBuffer[0] | (e->RBuffer[1] << 8) : 0; }

static int in_data_states(const isdn_channel* ch) {
  return ch->state == C_DATA_CONN_X || ch->state == C_DATA_WAIT || ch->state == C_DATA_XFER;
}

static void sync_isdnSigCallback(isdn_channel* ch) {
  vorn_entity* e = &ch->sig;
  if (e->complete == COMPLETE_RC) {
    vorn_u8 rc = e->Rc;
    e->Rc = 0;
    // The answered request is still the head of sQ, because only one is out at a time, so it can
    // be released without looking at it.
    if (ch->sig_busy)
      queueFreeMsg(&ch->sQ);
    if (e->Req) {
      SIG_TRC(("[%p:%s] SigRc=%s Id=%04x Rc=%02x", ch, ch->name, sig_name(e->Req, 1), vorn_entity_id(e), rc));
      isdn_msg* m = event_alloc(ch, MSG_SIG_RC, e->Req, rc, 0);
      if (m)
        queueCommitMsg(&ch->adapter->eQueue, m);
      else
        ISDN_ERR(("A: [%p:%s] eQueue OV SigRc(%02x)", ch, ch->name, rc));
    } else {
      ISDN_ERR(("A: [%p:%s] SigRc and !Req, Id=%04x", ch, ch->name, vorn_entity_id(e)));
    }
    ch->sig_busy = 0;
  } else if (e->complete == COMPLETE_PHASE1_WHOLE) {
    int length = rbuffer_length(e);
    vorn_u8* data = e->RBuffer + 2;
    if (e->Ind != INFO_IND)
      SIG_TRC(("[%p:%s] SigInd=%s Id=%04x", ch, ch->name, sig_name(e->Ind, 0), vorn_entity_id(e)));
    if (e->Ind == INFO_IND && !ch->port && ch->state == C_IDLE && length >= 64)
      vorn_process_profile_change_notification(data, length, nullptr);
    int take = 1;
    if (e->Ind == HANGUP) {
      // Only the first HANGUP supplies the cause, as a refused one may be seen again. Bit 7 is
      // forced on, so a cause byte of 0x10 is kept as 0x90.
      if (!ch->hup_seen) {
        ch->hup_seen = 1;
        int cause_length = 0;
        const vorn_u8* cause = isdn_find_ie(data, length, 0x08, ESC, &cause_length);
        if (cause && cause_length > 0)
          ch->net_cause = cause[0] | 0x80;
      }
      // In the data states a HANGUP is refused as long as hup_hold lasts, one less each time, so
      // that the N_DISC can come first. With hup_hold at 2, the third HANGUP is taken.
      if (in_data_states(ch) && ch->hup_hold > 0) {
        ch->hup_hold--;
        e->RNR = RNR_NOT_READY;
        ch->sig_hup_rnr = 1;
        ISDN_TRC(("[%p:%s] delay HANGUP until N_DISC", ch, ch->name));
        take = 0;
      }
    }
    if (take) {
      ch->sig_hup_rnr = 0;
      isdn_msg* m = event_alloc(ch, MSG_SIG_IND, e->Ind, 0, length);
      if (m) {
        memcpy(m->data, data, length);
        queueCommitMsg(&ch->adapter->eQueue, m);
      } else {
        // With no room in the event ring the indication is refused as not ready, not accepted and
        // lost.
        e->RNR = RNR_NOT_READY;
      }
    }
    e->RNum = 0;
    e->Ind = 0;
  } else {
    ISDN_ERR(("A: [%p:%s] DISCARD_IND", ch, ch->name));
    isdn_discard_indication(e);
  }
  // Events first, then the pump, because the handlers may queue new requests. When this callback
  // came from inside the event loop both calls return at once, and the running loop picks up the
  // event and the requests.
  isdnEvent(ch->adapter);
  isdnPutReq(ch);
}

// Also runs for the second return code of a request sent under flow control. net_busy is 0 by
// then, so no further message is freed and only the counter drops.
static void net_finish(isdn_channel* ch) {
  if (ch->net_busy)
    queueFreeMsg(&ch->xQ);
  ch->net_busy = 0;
  if (ch->net_rc > 0)
    ch->net_rc--;
}

// Setting Id to NET_ID_UNASSIGNED lets a waiting signalling REMOVE go, and a new ASSIGN. dma_use
// counts the users of the descriptor, which is freed when the last one goes; dma_number is -1
// while there is none.
static void net_entity_gone(isdn_channel* ch) {
  ch->net.Id = NET_ID_UNASSIGNED;
  ch->net.wide_id_high = ch->net.wide_id_low = 0;
  ch->net.ReqCh = ch->net.RcCh = ch->net.IndCh = 0;
  if (ch->dma_use > 0 && --ch->dma_use == 0) {
    vorn_free_dma_descriptor(ch, ch->dma_number);
    ch->dma_number = -1;
  }
}

// The order of the tests matters: a failed ASSIGN and both outcomes of N_REMOVE must be caught
// before the general OK_FC and OK branches, which would merely count the request as done.
static void net_rc(isdn_channel* ch) {
  vorn_entity* e = &ch->net;
  vorn_u8 rc = e->Rc;
  e->Rc = 0;
  if (!e->Req)
    ISDN_ERR(("A: [%p:%s] Req==0???", ch, ch->name));
  NET_TRC(e->Req, ("[%p:%s] NetRc=%s %s Id=%04x Rc=%02x", ch, ch->name, net_name(e->Req), "", vorn_entity_id(e), rc));
  if (e->Req == ASSIGN && rc == ASSIGN_OK && ch->assign_sent) {
    net_finish(ch);
    ch->NetFC = 0;
    ch->assign_sent = 0;
  } else if (ch->assign_sent) {
    ch->net_busy = 0;
    if (ch->net_rc > 0)
      ch->net_rc--;
    ch->NetFC = 0;
    ch->assign_sent = 0;
    queueFreeMsg(&ch->xQ);
    net_entity_gone(ch);
    ISDN_ERR(("A: [%p:%s] ASSIGN FAILED(%02x)", ch, ch->name, rc));
    shut_link(ch, 0xC3);
  } else if (e->Req == N_REMOVE && vorn_entity_id(e) == 0) {
    ch->NetFC = 0;
    ch->disc_sent = 0;
    ch->net_connected = 0;
    if (ch->net_busy)
      queueFreeMsg(&ch->xQ);
    ch->net_busy = 0;
    // Zeroed rather than decremented, because it can stand at 3 here: 1 left over from the N_DISC
    // plus 2 for an N_REMOVE sent under flow control.
    ch->net_rc = 0;
    net_entity_gone(ch);
  } else if (e->Req == N_REMOVE && rc == OK) {
    ISDN_TRC(("[%p:%s] A: IGNORE FAKED RC, Id=%04x", ch, ch->name, vorn_entity_id(e)));
    // The entity still has its Id, so the removal is not finished. The message and net_busy stay
    // as they are, and neither events nor requests are run.
    return;
  } else if (rc == OK_FC) {
    if (ch->net_busy)
      queueFreeMsg(&ch->xQ);
    ch->NetFC = 1;
    if (!(ch->net_rc == 1 && (e->Req & N_CODE_MASK) == N_DISC)) {
      ch->net_busy = 0;
      if (ch->net_rc > 0)
        ch->net_rc--;
    }
  } else if (rc == OK) {
    net_finish(ch);
    ch->NetFC = 0;
    // Clears bits 4 to 6, so 0x48 compares as 0x08, while bit 7 still counts. The xmit_done bits
    // are only collected here; isdnEvent acts on them after its loop.
    int code = e->Req & ~0x70;
    if (code == 0 || code == N_DATA || code == N_EDATA || code == N_UDATA || code == N_BDATA)
      ch->xmit_done |= 0x1;
    if (e->Req == N_CONNECT_ACK)
      ch->xmit_done |= 0x2;
  } else {
    net_finish(ch);
    ch->NetFC = 0;
    ISDN_ERR(("A: [%p:%s] NET RC=%02x", ch, ch->name, rc));
  }
  isdnEvent(ch->adapter);
  isdnPutReq(ch);
}

static void net_ind(isdn_channel* ch) {
  vorn_entity* e = &ch->net;
  int code = e->Ind & 0x0F;
  int data_ind = code >= N_DATA && code <= N_BDATA;
  NET_TRC(e->Ind, ("[%p:%s] NetInd=%s %s Id=%04x", ch, ch->name, net_name(e->Ind), "", vorn_entity_id(e)));
  if (e->complete == COMPLETE_PHASE2) {
    /* the card wrote the rest of a data indication into its event */
    isdn_msg* m = reinterpret_cast<isdn_msg*>(e->R[0].data - ISDN_MSG_HEADER);
    queueCommitMsg(&ch->adapter->eQueue, m);
  } else if (!data_ind) {
    if (e->complete == COMPLETE_PHASE1_WHOLE) {
      int length = rbuffer_length(e);
      isdn_msg* m = event_alloc(ch, MSG_NET_CTL_IND, e->Ind, 0, length);
      if (m) {
        memcpy(m->data, e->RBuffer + 2, length);
        queueCommitMsg(&ch->adapter->eQueue, m);
      } else {
        e->RNR = RNR_NOT_READY;
      }
    } else {
      e->RNR = RNR_DISCARD;
    }
    e->RNum = 0;
    e->Ind = 0;
  } else if (e->complete == COMPLETE_PHASE1_WHOLE || e->complete == COMPLETE_PHASE1_PARTIAL) {
    int length = e->complete == COMPLETE_PHASE1_WHOLE ? rbuffer_length(e) : e->RLength;
    int want = ch->port ? Machine.ops->portWant(ch, ch->port, length) : -1;
    if (!ch->port) {
      e->RNR = RNR_DISCARD;
      e->RNum = 0;
    } else if (want > 0 || ch->state == C_DATA_WAIT || code == N_UDATA) {
      isdn_msg* m = event_alloc(ch, MSG_NET_DATA_IND, e->Ind, 0, length);
      if (!m) {
        e->RNR = RNR_NOT_READY;
        e->RNum = 0;
      } else if (e->complete == COMPLETE_PHASE1_WHOLE) {
        memcpy(m->data, e->RBuffer + 2, length);
        // isdnEvent subtracts the same length once the data is delivered, so the two calls must
        // stay paired.
        vorn_port_add_pending_data(ch, ch->port, length);
        queueCommitMsg(&ch->adapter->eQueue, m);
        e->RNum = 0;
      } else {
        // The full length is already reserved in the ring, and the card is given that space to
        // write into directly. The event is committed only in the second phase, when the data is
        // there.
        ch->net_r[0].length = (vorn_u16)length;
        ch->net_r[0].data = m->data;
        e->R = ch->net_r;
        e->RNum = 1;
        vorn_port_add_pending_data(ch, ch->port, length);
      }
    } else {
      e->RNum = 0;
      // portWant's answer becomes the refusal code: 0 gives 1 and -1 gives 2. After a HANGUP the
      // data is discarded instead of being held off.
      e->RNR = ch->hup_seen ? (vorn_u8)RNR_DISCARD : (vorn_u8)(1 - want);
    }
    e->Ind = 0;
  } else {
    isdn_discard_indication(e);
  }
  isdnEvent(ch->adapter);
  isdnPutReq(ch);
}

static void sync_isdnNetCallback(isdn_channel* ch) {
  if (ch->net.complete == COMPLETE_RC)
    net_rc(ch);
  else
    net_ind(ch);
}

// Valid only for a pointer to the sig member of a channel, because the member's offset is
// subtracted to reach the channel around it. isdnSigCallback must therefore be set on no other
// entity.
static isdn_channel* channel_of_sig(vorn_entity* e) {
  return reinterpret_cast<isdn_channel*>(reinterpret_cast<char*>(e) - offsetof(isdn_channel, sig));
}
static isdn_channel* channel_of_net(vorn_entity* e) {
  return reinterpret_cast<isdn_channel*>(reinterpret_cast<char*>(e) - offsetof(isdn_channel, net));
}

// The interrupt level stays raised for the whole completion, including the events and requests it
// sets off. isdnAttach brackets its own queueing and pumping in the same way.
static void isdnSigCallback(vorn_entity* e) {
  unsigned long saved = quarn_splimp();
  sync_isdnSigCallback(channel_of_sig(e));
  quarn_splx(saved);
}

static void isdnNetCallback(vorn_entity* e) {
  unsigned long saved = quarn_splimp();
  sync_isdnNetCallback(channel_of_net(e));
  quarn_splx(saved);
}

void isdnSigRc(isdn_channel* ch, isdn_msg* m) {
  SIG_TRC(("[%p:%s] ESigRc=%s Id=%04x Rc=%02x", ch, ch->name, sig_name(m->code, 1), vorn_entity_id(&ch->sig), m->rc));
  if (ch->state == C_INIT && m->code == ASSIGN && m->rc == ASSIGN_OK) {
    if (vorn_tty_shutdown) {
      /* assigned while the module goes away: removed again at once */
      ch->sig_remove_sent = 1;
      isdnSigEnq(ch, REMOVE, nullptr, 0);
      return;
    }
    ch->state = C_IDLE;
    // isdnListen skips channels that are not idle, so a listen made before this point is caught up
    // here.
    if (Machine.listen_count > 0)
      isdnSigEnq(ch, INDICATE_REQ, nullptr, 0);
  } else if (m->rc == OK) {
    if (m->code != REMOVE)
      return;
    ch->sig.Id = 0;
    ch->sig.wide_id_high = ch->sig.wide_id_low = 0;
    ch->sig.ReqCh = ch->sig.RcCh = ch->sig.IndCh = 0;
    ch->sig_remove_sent = 0;
    ch->sig_hup_rnr = 0;
    ch->hup_seen = 0;
    // Back to C_INIT before the new ASSIGN, because the branch above accepts ASSIGN_OK in that
    // state alone. During shutdown no ASSIGN follows and the channel rests here.
    ch->state = C_INIT;
    ch->modem_up = 0;
    ch->detection = 0;
    if (!vorn_tty_shutdown)
      sigassign(ch);
  } else {
    ISDN_ERR(("A: [%p:%s] SigRc=%02x", ch, ch->name, m->rc));
    // A return code other than OK, or an ASSIGN_OK in the wrong state, is treated like a hangup
    // that carries no data.
    s_hup_ind(ch, nullptr, 0);
  }
}

static void isdnSigInd(isdn_channel* ch, isdn_msg* m, int length) {
  SIG_TRC(("[%p:%s] ESigInd=%s Id=%04x", ch, ch->name, sig_name(m->code, 0), vorn_entity_id(&ch->sig)));
  switch (m->code) {
    case CALL_CON: s_call_con(ch, m->data, length); break;
    case CALL_IND: s_call_ind(ch, m->data, length); break;
    case HANGUP: s_hup_ind(ch, m->data, length); break;
    case INDICATE_IND: s_ring_ind(ch, m->data, length); break;
    case INFO_IND: s_info_ind(ch, m->data, length); break;
    case SUSPEND: case RESUME: case SUSPEND_REJ: case USER_DATA: case CONGESTION: case TEL_CTRL:
    case FAC_REG_ACK: case FAC_REG_REJ:
      ISDN_ERR(("A: [%p:%s] SigInd: %x ?", ch, ch->name, m->code));
      break;
    default: break;
  }
}

static void isdnNetCtlInd(isdn_channel* ch, isdn_msg* m, int length) {
  NET_TRC(m->code, ("[%p:%s] ENetCtrlInd=%s %s Id=%04x", ch, ch->name, net_name(m->code), "", vorn_entity_id(&ch->net)));
  switch (m->code & N_CODE_MASK) {
    case N_CONNECT: ch->net_connected = 1; n_conn_ind(ch, m->data, length); break;
    case N_CONNECT_ACK: ch->net_connected = 1; n_conn_ack(ch, m->data, length); break;
    case N_DISC: ch->disc_sent = 0; ch->net_connected = 0; n_disc_ind(ch, m->data, length); break;
    case N_DISC_ACK: ch->disc_sent = 0; ch->net_connected = 0; n_disc_ack(ch, m->data, length); break;
    default: break;
  }
}

// Tells the port it may send more. Bit 0x1, a finished data request, is enough; bit 0x2, a
// finished N_CONNECT_ACK, counts only for protocol 16 with xQ empty.
static void isdnNetRc(isdn_channel* ch, vorn_u32 flags) {
  if (!ch->port || ch->state != C_DATA_XFER)
    return;
  if ((flags & 0x1) || ((flags & 0x2) && ch->protocol == 16 && ch->xQ.count == 0))
    Machine.ops->portGo(ch, ch->port);
}

// A nested call returns at once and loses nothing: the running loop peeks again after each event
// and finds what was added meanwhile.
void isdnEvent(isdn_adapter* a) {
  if (Machine.state == 0 || (a->busy & ADAPTER_BUSY_EVENT))
    return;
  a->busy |= ADAPTER_BUSY_EVENT;
  vorn_u32 length;
  isdn_msg* m;
  while ((m = static_cast<isdn_msg*>(queuePeekMsg(&a->eQueue, &length)))) {
    isdn_channel* ch = isdn_channel_of(m->channel);
    int data_length = (int)(length - ISDN_MSG_HEADER);
    if (!ch) {
      ISDN_ERR(("A: EvCHANNEL ???"));
    } else {
      switch (m->kind) {
        case MSG_SIG_RC: isdnSigRc(ch, m); break;
        case MSG_SIG_IND: isdnSigInd(ch, m, data_length); break;
        case MSG_NET_CTL_IND: isdnNetCtlInd(ch, m, data_length); break;
        case MSG_NET_DATA_IND:
          NET_TRC(m->code, ("[%p:%s] ENetDataInd=%s %s Id=%04x", ch, ch->name, net_name(m->code), "", vorn_entity_id(&ch->net)));
          isdnNetDataInd(ch, m->code, m->data, data_length);
          if (ch->port)
            vorn_port_add_pending_data(ch, ch->port, -data_length);
          break;
        default: ISDN_ERR(("A: [%p:%s] Event: kind=%x ?", ch, ch->name, m->kind)); break;
      }
    }
    // Freed only after the handler, which works on the data in place inside the ring.
    queueFreeMsg(&a->eQueue);
  }
  // The bit has to be down before the pass below, or isdnPutReq would return without sending what
  // the handlers queued.
  a->busy &= ~ADAPTER_BUSY_EVENT;
  for (isdn_channel* ch = a->first; ch < a->end; ch++) {
    if (ch->xmit_done) {
      vorn_u32 flags = ch->xmit_done;
      // Cleared before portGo runs, so that a bit set by a return code arriving during that call
      // is not wiped out.
      ch->xmit_done = 0;
      isdnNetRc(ch, flags);
    }
    isdnPutReq(ch);
  }
}

// Counts listeners and tells the card only at the edges: 0 to 1 sends INDICATE_REQ, 1 to 2 and
// back send nothing, 1 to 0 sends HANGUP. Turning it off at 0 leaves the count at 0.
int isdnListen(int on) {
  int old = Machine.listen_count;
  if (on)
    Machine.listen_count++;
  else if (Machine.listen_count > 0)
    Machine.listen_count--;
  ISDN_TRC(("Listen: %d -> %d ", old, Machine.listen_count));
  int start = old == 0 && Machine.listen_count == 1;
  int stop = old == 1 && Machine.listen_count == 0;
  if (start || stop) {
    for (isdn_channel* ch = Machine.channels; ch && ch < Machine.channels_end; ch++) {
      if (ch->state != C_IDLE)
        continue;
      isdnSigEnq(ch, start ? INDICATE_REQ : HANGUP, nullptr, 0);
      isdnPutReq(ch);
    }
  }
  return Machine.listen_count;
}

/* The same selection in the count pass and the build pass, so that both agree on the set. */
static int attach_takes(vorn_u8 type) {
  return vorn_kova_adapter_detected ? type == IDI_KADAPTER : type >= IDI_ADAPTER_FIRST && type <= IDI_ADAPTER_LAST;
}

// Works in two passes: the first counts adapters and channels to size one block, the second lays
// the structures and rings out in it. Returns 0 with nothing attached if no descriptor qualifies
// or the allocation fails.
static int isdnAttach(vorn_adapter_descriptor* d, int count) {
  int adapters = 0;
  int channels = 0;
  vorn_u16 features = 0;
  for (int i = 0; i < count; i++) {
    if (!attach_takes(d[i].type)) {
      // Written into the caller's array; the second pass skips the entry by this zero.
      d[i].type = 0;
      continue;
    }
    if (!d[i].channels || !d[i].request) {
      ISDN_ERR(("Attach: bad desc"));
      d[i].type = 0;
      continue;
    }
    adapters++;
    features |= d[i].features;
    channels += d[i].channels;
  }
  if (!adapters) {
    ISDN_TRC(("Attach: no board"));
    return 0;
  }
  Machine.features = features;
  Machine.caps = (features & 0x0001 ? 0x0001 : 0) | (features & 0x0002 ? 0x0002 : 0);
  // Rounded up to a multiple of 8 so that what follows in the block stays aligned: 100 bytes would
  // take 104.
  unsigned long adapter_bytes = (sizeof(isdn_adapter) * adapters + 7) & ~7ul;
  unsigned long channel_bytes = (sizeof(isdn_channel) * channels + 7) & ~7ul;
  unsigned long storage = (unsigned long)channels * (EQUEUE_PER_CHANNEL + XQ_SIZE + SQ_SIZE);
  Machine.total_size = adapter_bytes + channel_bytes + storage;
  vorn_u8* block = static_cast<vorn_u8*>(sysPageAlloc(&Machine.total_size, &Machine.handle));
  if (!block) {
    ISDN_TRC(("isdnAttach:Memory Allocation Failure"));
    return 0;
  }
  Machine.base = block;
  Machine.adapter_count = adapters;
  Machine.adapters = reinterpret_cast<isdn_adapter*>(block);
  Machine.adapters_end = Machine.adapters + adapters;
  Machine.channel_count = channels;
  Machine.channels = reinterpret_cast<isdn_channel*>(block + adapter_bytes);
  Machine.channels_end = Machine.channels + channels;
  vorn_u8* store = block + adapter_bytes + channel_bytes;
  isdn_adapter* a = Machine.adapters;
  isdn_channel* ch = Machine.channels;
  for (int i = 0; i < count; i++) {
    if (!d[i].type || !attach_takes(d[i].type))
      continue;
    a->state = 0;
    a->type = d[i].type;
    a->features = d[i].features;
    a->request = d[i].request;
    a->channel_count = d[i].channels;
    a->first = ch;
    a->end = ch + d[i].channels;
    queueInit(&a->eQueue, store, (vorn_u32)d[i].channels * EQUEUE_PER_CHANNEL);
    store += (unsigned long)d[i].channels * EQUEUE_PER_CHANNEL;
    for (int c = 0; c < d[i].channels; c++, ch++) {
      ch->adapter = a;
      ch->request = a->request;
      ch->features = a->features;
      // Adapter number and two-digit channel number, both from 1: the fifth channel of the second
      // adapter is "205".
      vorn_snprintf(ch->name, sizeof(ch->name), "%d%02d", (int)(a - Machine.adapters) + 1, c + 1);
      ch->sig.X = &ch->sig_x;
      ch->sig.callback = isdnSigCallback;
      ch->sig.Id = DSIG_ID;
      ch->net.X = &ch->net_x;
      ch->net.R = ch->net_r;
      ch->net.callback = isdnNetCallback;
      ch->net.Id = NET_ID_UNASSIGNED;
      ch->dma_number = -1;
      ch->state = C_DOWN;
      queueInit(&ch->xQ, store, XQ_SIZE);
      store += XQ_SIZE;
      queueInit(&ch->sQ, store, SQ_SIZE);
      store += SQ_SIZE;
    }
    a++;
  }
  // All three cursors must land exactly on their ends. A change to the sizes or to either pass has
  // to keep the sum above and the steps here equal, with total_size read as sysPageAlloc left it.
  if (a != Machine.adapters_end || ch != Machine.channels_end || store != block + Machine.total_size) {
    ISDN_ERR(("Attach: logic?"));
    isdn_free_layer();
    return 0;
  }
  // Must be nonzero before the first ASSIGN goes out, because isdnEvent ignores events while the
  // state is 0.
  Machine.state = 1;
  for (a = Machine.adapters; a < Machine.adapters_end; a++) {
    a->state = 1;
    for (ch = a->first; ch < a->end; ch++) {
      unsigned long saved = quarn_splimp();
      ch->state = C_INIT;
      sigassign(ch);
      isdnPutReq(ch);
      quarn_splx(saved);
    }
    a->state = 2;
  }
  Machine.state = 2;
  return 1;
}

static void isdnNothing(void) {}
static int isdnCaps(void) { return Machine.caps; }

// Refuses a second bind while Machine.ops is set. The pointer is stored only after the attach
// worked, so a failed bind can be tried again.
Requests* isdnBind(Indications* ops, vorn_adapter_descriptor* d, int count) {
  ISDN_TRC(("Bind: {"));
  memset(&vorn_tty_call_filter, 0, sizeof(vorn_tty_call_filter));
  if (!ops || Machine.ops)
    return nullptr;
  if (!isdnAttach(d, count))
    return nullptr;
  Machine.ops = ops;
  isdn_requests = {isdnXmit, isdnDial, isdnListen, isdnAccept, isdnAnswer, isdnDrop, isdnNothing, isdnNothing, isdnCaps};
  return &isdn_requests;
}

int isdn_get_num_adapters(void) { return Machine.adapter_count; }

// Adapters are numbered from 1 here; a number out of range gives 0.
int isdn_get_adapter_channel_count(int n) {
  if (n < 1 || n > Machine.adapter_count)
    return 0;
  return Machine.adapters[n - 1].channel_count;
}
