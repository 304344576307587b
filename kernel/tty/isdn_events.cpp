/* The adapter's event loop: each event of the ring goes to the call handlers of its channel, then
 * the channels that finished a transmission are told and every ring is pumped. The signalling
 * entity's assign and remove cycle runs here. */
#include "isdn_trace.h"
#include "port.h"

// Drives each channel's signalling entity through its life and hands the adapter's queued events
// to the call layer. ASSIGN_OK takes a channel from C_INIT to C_IDLE, and a completed REMOVE
// clears the entity and starts over with sigassign, except during shutdown. Requests that handlers
// queue while the ring is drained stay queued, because isdnPutReq returns at once while
// ADAPTER_BUSY_EVENT is set. The closing loop of isdnEvent, run after that bit is cleared, gets
// them moving.
void isdnSigRc(isdn_channel* ch, isdn_msg* m) {
  SIG_TRC(("[%p:%s] ESigRc=%s Id=%04x Rc=%02x", ch, ch->name, sig_name(m->code, 1), vorn_entity_id(&ch->sig), m->rc));
  if (ch->state == C_INIT && m->code == ASSIGN && m->rc == ASSIGN_OK) {
    if (vorn_tty_shutdown) {
      /* assigned while the module goes away: removed again at once */
      ch->sig_remove_sent = 1;
      isdnSigEnq(ch, REMOVE, nullptr, 0);
      return;
    }
    isdn_set_state(ch, C_IDLE);
    if (Machine.listen_count > 0)
      isdnSigEnq(ch, INDICATE_REQ, nullptr, 0);
  } else if (m->rc == OK || (m->code == REMOVE && !vorn_entity_id(&ch->sig))) {
    /* a REMOVE answered with the Id cleared took the entity, whatever the code says */
    if (m->code != REMOVE)
      return;
    // All state of the old entity goes before sigassign queues the next ASSIGN; C_INIT in
    // particular is the only state in which ASSIGN_OK is accepted above.
    ch->sig.Id = 0;
    ch->sig.wide_id_high = ch->sig.wide_id_low = 0;
    ch->sig.ReqCh = ch->sig.RcCh = ch->sig.IndCh = 0;
    ch->sig_remove_sent = 0;
    ch->sig_hup_rnr = 0;
    ch->hup_seen = 0;
    isdn_set_state(ch, C_INIT);
    ch->modem_up = 0;
    ch->detection = 0;
    if (!vorn_tty_shutdown)
      sigassign(ch);
  } else {
    ISDN_ERR(("A: [%p:%s] SigRc=%02x", ch, ch->name, m->rc));
    // Any other return code is treated as a hangup without elements, hence the null data and zero
    // length.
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
    // Clearing disc_sent here and for N_DISC_ACK releases an N_REMOVE that put_net_req holds back
    // while a disconnect is pending.
    case N_DISC: ch->disc_sent = 0; ch->net_connected = 0; n_disc_ind(ch, m->data, length); break;
    case N_DISC_ACK: ch->disc_sent = 0; ch->net_connected = 0; n_disc_ack(ch, m->data, length); break;
    default: break;
  }
}

static void isdnNetRc(isdn_channel* ch, vorn_u32 flags) {
  if (!ch->port || ch->state != C_DATA_XFER)
    return;
  // Bit 0x1 restarts the port in any protocol; bit 0x2 does so only for protocol 16, and only once
  // no request is left in xQ.
  if ((flags & 0x1) || ((flags & 0x2) && ch->protocol == 16 && ch->xQ.count == 0))
    Machine.ops->portGo(ch, ch->port);
}

void isdnEvent(isdn_adapter* a) {
  // A nested call returns here, so the message being handled is not peeked and freed a second
  // time.
  if (Machine.state == 0 || (a->busy & ADAPTER_BUSY_EVENT))
    return;
  a->busy |= ADAPTER_BUSY_EVENT;
  vorn_u32 length;
  isdn_msg* m;
  while ((m = static_cast<isdn_msg*>(queuePeekMsg(&a->eQueue, &length)))) {
    isdn_channel* ch = isdn_channel_of(m->channel);
    int data_length = (int)(length - ISDN_MSG_HEADER);
    // isdn_channel_of gives null for number 0 or one above channel_count; such a message is logged
    // and still freed below, or the loop would see it forever.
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
    // Freed only after the handler returned, since the handlers got m->data as a pointer into the
    // message.
    queueFreeMsg(&a->eQueue);
  }
  a->busy &= ~ADAPTER_BUSY_EVENT;
  for (isdn_channel* ch = a->first; ch < a->end; ch++) {
    if (ch->xmit_done) {
      // The flags are copied and cleared before the call, so a bit set while isdnNetRc runs is
      // kept for the next round.
      vorn_u32 flags = ch->xmit_done;
      ch->xmit_done = 0;
      isdnNetRc(ch, flags);
    }
    isdnPutReq(ch);
  }
}

