/* The card's callbacks: return codes and indications of a channel's entities become events in its
 * adapter's ring (or are refused, held or discarded there), and the event loop runs. */
#include <string.h>

#include "isdn_trace.h"
#include "port.h"
#include "sys.h"

/* Puts an event into the adapter's ring: null when it does not fit. */
static isdn_msg* event_alloc(isdn_channel* ch, int kind, int code, int rc, int length) {
  // Reserves room without handing the event on: the caller fills data and then calls
  // queueCommitMsg. For a data indication that arrives in two phases, that commit waits until the
  // card has written the rest.
  isdn_msg* m = static_cast<isdn_msg*>(queueAllocMsg(&ch->adapter->eQueue, ISDN_MSG_HEADER + length));
  if (!m)
    return nullptr;
  m->channel = isdn_channel_number(ch);
  m->tag = ch->tag;
  m->kind = (vorn_u8)kind;
  m->code = (vorn_u8)code;
  m->rc = (vorn_u8)rc;
  return m;
}

// RBuffer starts with a two-byte length, low byte first, and the data follows at byte 2. Bytes 05
// 01 give 5 | 256 = 261; a null RBuffer counts as empty.
static int rbuffer_length(const vorn_entity* e) { return e->RBuffer ? e->RBuffer[0] | (e->RBuffer[1] << 8) : 0; }

static int in_data_states(const isdn_channel* ch) {
  return ch->state == C_DATA_CONN_X || ch->state == C_DATA_WAIT || ch->state == C_DATA_XFER;
}

// Handles a completion of the signalling entity. Both the return code and the indication path end
// in isdnEvent and isdnPutReq, so new events are processed and the next queued request gets its
// chance.
static void sync_isdnSigCallback(isdn_channel* ch) {
  vorn_entity* e = &ch->sig;
  if (e->complete == COMPLETE_RC) {
    vorn_u8 rc = e->Rc;
    e->Rc = 0;
    // The request stayed in sQ while it was outstanding; its return code is what releases it.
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
      // A HANGUP refused below can come in again, so the cause is taken from the first one.
      if (!ch->hup_seen) {
        ch->hup_seen = 1;
        int cause_length = 0;
        const vorn_u8* cause = isdn_find_ie(data, length, 0x08, ESC, &cause_length);
        // The top bit is forced on, so a stored cause is nonzero even for a zero byte: 0x10
        // becomes 0x90.
        if (cause && cause_length > 0)
          ch->net_cause = cause[0] | 0x80;
      }
      // While the data path is up, HANGUP is refused so that the network side can disconnect
      // first. Each refusal uses up one of hup_hold: with 2 left, two are refused and the third is
      // taken.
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
        // A full ring refuses the indication as not ready, and no event is made from it.
        e->RNR = RNR_NOT_READY;
      }
    }
    e->RNum = 0;
    e->Ind = 0;
  } else {
    ISDN_ERR(("A: [%p:%s] DISCARD_IND", ch, ch->name));
    isdn_discard_indication(e);
  }
  isdnEvent(ch->adapter);
  isdnPutReq(ch);
}

static void net_finish(isdn_channel* ch) {
  // The request must be freed before net_busy is cleared, because that flag tells whether xQ still
  // holds a request in progress.
  if (ch->net_busy)
    queueFreeMsg(&ch->xQ);
  ch->net_busy = 0;
  if (ch->net_rc > 0)
    ch->net_rc--;
}

// Puts the network entity back to unassigned, which channel_free requires before the channel can
// be dialled on again. The DMA descriptor is counted in dma_use and goes back when the last use
// ends; a count already at zero is left alone.
static void net_entity_gone(isdn_channel* ch) {
  ch->net.Id = NET_ID_UNASSIGNED;
  ch->net.wide_id_high = ch->net.wide_id_low = 0;
  ch->net.ReqCh = ch->net.RcCh = ch->net.IndCh = 0;
  if (ch->dma_use > 0 && --ch->dma_use == 0) {
    vorn_free_dma_descriptor(ch, ch->dma_number);
    ch->dma_number = -1;
  }
}

// Settles the outstanding network request. The order of the tests matters: a pending assignment is
// decided first, then removal, then flow control, and plain OK comes after them.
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
    // While an assignment is pending, a return code that is not its success counts as failure: the
    // queued request and the entity are given up before the link is shut.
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
    // With the Id at zero the removal is complete, so outstanding return codes are written off by
    // setting net_rc to 0.
    shut_link(ch, ISDN_DROPPED);
  } else if (e->Req == N_REMOVE && vorn_entity_id(e) == 0) {
    ch->NetFC = 0;
    ch->disc_sent = 0;
    ch->net_connected = 0;
    if (ch->net_busy)
      queueFreeMsg(&ch->xQ);
    ch->net_busy = 0;
    ch->net_rc = 0;
    net_entity_gone(ch);
  } else if (e->Req == N_REMOVE && rc == OK) {
    ISDN_TRC(("[%p:%s] A: IGNORE FAKED RC, Id=%04x", ch, ch->name, vorn_entity_id(e)));
    return;
  } else if (rc == OK_FC) {
    if (ch->net_busy)
      queueFreeMsg(&ch->xQ);
    // The request was accepted but the card asks for a pause; NetFC keeps isdnXmit from starting
    // the next request until a later return code clears it.
    ch->NetFC = 1;
    // When an N_DISC is the last request outstanding, net_busy and net_rc stay set, so the channel
    // still counts as busy.
    if (!(ch->net_rc == 1 && (e->Req & N_CODE_MASK) == N_DISC)) {
      ch->net_busy = 0;
      if (ch->net_rc > 0)
        ch->net_rc--;
    }
  } else if (rc == OK) {
    net_finish(ch);
    ch->NetFC = 0;
    // Bits 4 to 6 are masked off to leave the bare request code. In xmit_done, bit 0 then records
    // finished data and bit 1 a finished N_CONNECT_ACK.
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
      // Control indications are taken only when they are complete in RBuffer.
      e->RNR = RNR_DISCARD;
    }
    e->RNum = 0;
    e->Ind = 0;
  } else if (e->complete == COMPLETE_PHASE1_WHOLE || e->complete == COMPLETE_PHASE1_PARTIAL) {
    int length = e->complete == COMPLETE_PHASE1_WHOLE ? rbuffer_length(e) : e->RLength;
    int want = ch->port ? Machine.ops->portWant(ch, ch->port, length) : -1;
    if (!ch->port) {
      e->RNR = RNR_DISCARD;
      // Data is taken when the port wants it, and regardless of that in C_DATA_WAIT or for
      // N_UDATA, which can carry the connect information the call is waiting for.
      e->RNum = 0;
    } else if (want > 0 || ch->state == C_DATA_WAIT || code == N_UDATA) {
      isdn_msg* m = event_alloc(ch, MSG_NET_DATA_IND, e->Ind, 0, length);
      if (!m) {
        e->RNR = RNR_NOT_READY;
        e->RNum = 0;
      } else if (e->complete == COMPLETE_PHASE1_WHOLE) {
        memcpy(m->data, e->RBuffer + 2, length);
        vorn_port_add_pending_data(ch, ch->port, length);
        queueCommitMsg(&ch->adapter->eQueue, m);
        e->RNum = 0;
      } else {
        // Just the start of the data is here, so the card gets the event's own memory as receive
        // buffer. The event is committed on COMPLETE_PHASE2.
        ch->net_r[0].length = (vorn_u16)length;
        ch->net_r[0].data = m->data;
        e->R = ch->net_r;
        e->RNum = 1;
        vorn_port_add_pending_data(ch, ch->port, length);
      }
    } else {
      e->RNum = 0;
      // The port's refusal selects the answer: want 0 gives 1, want -1 gives 2. After a HANGUP the
      // data is discarded instead.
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

// The entity is embedded in its channel, so subtracting the member's offset yields the channel.
// This holds only for a pointer to a channel's sig member.
static isdn_channel* channel_of_sig(vorn_entity* e) {
  return reinterpret_cast<isdn_channel*>(reinterpret_cast<char*>(e) - offsetof(isdn_channel, sig));
}
static isdn_channel* channel_of_net(vorn_entity* e) {
  return reinterpret_cast<isdn_channel*>(reinterpret_cast<char*>(e) - offsetof(isdn_channel, net));
}

// Entry point for the signalling entity: the handling runs between quarn_splimp and quarn_splx,
// which puts the saved level back.
void isdnSigCallback(vorn_entity* e) {
  unsigned long saved = quarn_splimp();
  sync_isdnSigCallback(channel_of_sig(e));
  quarn_splx(saved);
}

void isdnNetCallback(vorn_entity* e) {
  unsigned long saved = quarn_splimp();
  sync_isdnNetCallback(channel_of_net(e));
  quarn_splx(saved);
}
