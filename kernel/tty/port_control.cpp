/* Port control: the device control block, event mask, notifications, modem status, escape
 * functions, purges and the data indications of the ISDN layer. */
#include <string.h>

#include "framing.h"
#include "port.h"
#include "vorn_dbg.h"

// Applies an application's settings to a port and serves the ISDN layer's calls for its channel.
// The setters store the control block, event mask, callbacks and shadow pointers; events and modem
// status are reached through pEvents and pMsr, so they live either in the port or in memory the
// caller supplied. Through PortIndications the ISDN layer asks portWant for room, delivers through
// portRecv and controls output with portStop and portGo. These four act only while the port still
// belongs to the calling channel. portGo also restarts queued output, at once or at the pacing
// deadline.
int PortSetCommState(Port* p, const Dcb* dcb, vorn_u32 mask) {
  Dcb& d = p->dcb;
  if (mask & 0x1) d.baud = dcb->baud;
  if (mask & 0x2) d.flags = dcb->flags;
  if (mask & 0x4) d.xon_limit = dcb->xon_limit;
  if (mask & 0x8) d.xoff_limit = dcb->xoff_limit;
  // Any one of these three bits copies size, parity and stop bits together, so the caller must
  // fill in all three.
  if (mask & 0x70) {
    d.byte_size = dcb->byte_size;
    d.parity = dcb->parity;
    d.stop_bits = dcb->stop_bits;
  }
  if (mask & 0x80) d.xon_char = dcb->xon_char;
  if (mask & 0x100) d.xoff_char = dcb->xoff_char;
  if (mask & 0x200) d.error_char = dcb->error_char;
  if (mask & 0x400) d.eof_char = dcb->eof_char;
  if (mask & 0x800) d.event_char1 = dcb->event_char1;
  if (mask & 0x1000) d.event_char2 = dcb->event_char2;
  if (mask & 0x2000) d.rlsd_timeout = dcb->rlsd_timeout;
  if (mask & 0x4000) d.cts_timeout = dcb->cts_timeout;
  if (mask & 0x8000) d.dsr_timeout = dcb->dsr_timeout;
  if (mask & 0x10000) d.tx_delay = dcb->tx_delay;
  if ((mask & 0x2) && (dcb->flags & 0x80))
    atDtrOff(p);
  return 1;
}

int PortSetEventMask(Port* p, vorn_u32 mask, vorn_u32* word) {
  vorn_u32 old = *p->pEvents;
  // The state bits come from state_bits, not from the old word, and are filtered by the old mask,
  // which must therefore still be in place here.
  vorn_u32 events = ((old & ~(vorn_u32)EV_STATE_BITS) | p->state_bits) & p->ev_mask;
  vorn_u8 msr = *p->pMsr;
  if (msr & 0x01) events |= EV_CTS;
  if (msr & 0x02) events |= EV_DSR;
  if (msr & 0x04) events |= EV_RING;
  if (msr & 0x08) events |= EV_RLSD;
  // A caller's word stays in use after the return, so it must remain valid until another call
  // replaces it; null goes back to the port's own field.
  p->pEvents = word ? word : &p->events;
  *p->pEvents = events;
  p->ev_mask = mask;
  // Trims the word to the new mask and reports at once what is already pending.
  portEvNotify(p);
  return 1;
}

int PortEnableNotification(Port* p, PortNotifyFn function, void* reference) {
  p->ev_fn = function;
  if (function) {
    p->ev_ref = reference;
    portEvNotify(p);
  }
  return 1;
}

int PortSetReadCallBack(Port* p, int threshold, PortNotifyFn function, void* reference) {
  if (threshold < 0 || !function) {
    p->rd_fn = nullptr;
    p->rd_threshold = -1;
  } else {
    p->rd_fn = function;
    p->rd_ref = reference;
    // Capped at the ring size, since QInCount can never exceed it and a higher threshold would
    // never be reached.
    p->rd_threshold = threshold < (int)p->QInSize ? threshold : (int)p->QInSize;
  }
  if (!p->QInCount)
    *p->pLastRx = 0;
  if (p->at.state != AT_DATA)
    portRxNotify(p);
  return 1;
}

int PortSetWriteCallBack(Port* p, int threshold, PortNotifyFn function, void* reference) {
  if (threshold > 0 && function) {
    p->wr_fn = function;
    p->wr_ref = reference;
    p->wr_threshold = threshold < 4096 ? threshold : 4096;
    // Armed at once if the queue already stands at the threshold, so that its later fall below it
    // is reported.
    p->wr_armed = (int)p->tx_count >= p->wr_threshold;
  } else {
    p->wr_fn = nullptr;
    p->wr_threshold = 0;
    p->wr_armed = 0;
  }
  return 1;
}

int PortSetModemStatusShadow(Port* p, vorn_u8* shadow) {
  // The current status is read before the pointer moves, so the new location starts with the same
  // line levels.
  vorn_u8 current = *p->pMsr;
  p->pMsr = shadow ? shadow : &p->msr;
  *p->pMsr = current;
  return 1;
}

// `line` selects the modem lines by their MS_ bits and `value` gives their new levels. Beside the
// levels, the low four bits record changes: raising CTS from 0x00 stores 0x10 | (0x10 >> 4) =
// 0x11, and PortSetEventMask turns the 0x01 into EV_CTS. The callback is not run here; that is
// left to a later portEvNotify.
void portSetMsr(Port* p, vorn_u8 line, vorn_u8 value) {
  vorn_u8 old = *p->pMsr;
  vorn_u8 now = (vorn_u8)(value | (old & ~line));
  if (now == old)
    return;
  *p->pMsr = (vorn_u8)(now | (line >> 4));
  static const struct { vorn_u8 line; vorn_u32 event; vorn_u32 state; } lines[] = {
      {MS_CTS_ON, EV_CTS, EV_CTSS}, {MS_DSR_ON, EV_DSR, EV_DSRS}, {MS_RING_ON, EV_RING, EV_RINGTE},
      {MS_RLSD_ON, EV_RLSD, EV_RLSDS}};
  for (const auto& l : lines) {
    // Once anything has changed, each line named in `line` gets its event, while its state bit
    // follows the new level.
    if (!(line & l.line))
      continue;
    *p->pEvents &= ~(l.event | l.state);
    p->state_bits &= ~l.state;
    *p->pEvents |= l.event;
    if (now & l.line) {
      *p->pEvents |= l.state;
      p->state_bits |= l.state;
    }
  }
  p->state_bits &= EV_STATE_BITS;
}

int PortEscapeFunction(Port* p, int code, vorn_u32 argument, vorn_u32* out) {
  switch (code) {
    case 1: p->tx_held = 1; break;
    case 2: p->tx_held = 0; break;
    case 6: atDtrOff(p); break;
    case 10: case 11: if (out) *out = 0; break;
    case 16: p->timer_logic = 0; break;
    case 19: p->pLastRx = argument ? reinterpret_cast<vorn_u32*>((uintptr_t)argument) : &p->last_rx_time; break;
    // With timer_logic set, a single waiting byte is enough for portRxNotify, so bytes held below
    // the threshold are reported now.
    case 21: p->timer_logic = 1; portRxNotify(p); break;
    default: break;
  }
  portEvNotify(p);
  return 1;
}

int PortPurge(Port* p, int receive) {
  if (!receive) {
    p->tx_held = 0;
    p->pace_deadline = 0;
    sysCancelTimer(&p->defer_timer);
    queueReset(&p->tx_ring);
    // tx_count mirrors the payload in the ring, so the two must be cleared together.
    p->tx_count = 0;
    sysScheduleDpc(&p->tx_dpc);
  } else {
    sysCancelTimer(&p->rx_notify_timer);
    queueReset(&p->rx_msgs);
    p->QInCount = p->rx_read = p->rx_write = 0;
  }
  return 1;
}

void portTxPurge(Port* p) { PortPurge(p, 0); }

void portUnTimeout(Port* p) {
  sysCancelTimer(&p->rx_notify_timer);
  sysCancelTimer(&p->tx_notify_timer);
  sysCancelTimer(&p->defer_timer);
}

void portFlowOutX(Port* p, int stop) {
  portSetMsr(p, MS_CTS_ON, stop ? 0 : MS_CTS_ON);
  // 0x13 is XOFF and 0x11 is XON; in data mode the character joins the received data, otherwise it
  // goes out as an AT response.
  vorn_u8 c = stop ? 0x13 : 0x11;
  if (p->at.state == AT_DATA) {
    portRxEnqueue(p, &c, 1, 0);
  } else {
    char text[2] = {(char)c, 0};
    atRspStr(p, text);
  }
}

void portFaxXon(Port* p) {
  if (p->dcb.flags & 0x100) {
    portFlowOutX(p, 0);
  } else {
    static const char xon[] = {0x11, 0};
    atRspStr(p, xon);
  }
}

void portTxFlow(Port* p, int stop) {
  if (p->at.s.p[P_AMP_K] < 4 || stop == p->tx_held)
    return;
  portFlowOutX(p, stop);
}

void vorn_port_add_pending_data(isdn_channel* channel, Port* p, int delta) {
  if (!p || p->at.call != channel || (p->at.state != AT_DATA && p->at.mode != 2))
    return;
  // Computed signed and held at zero: 100 pending with a delta of -150 gives 0, not a huge
  // unsigned count that would make portWant refuse everything.
  int pending = (int)p->pending + delta;
  p->pending = pending > 0 ? (vorn_u32)pending : 0;
}

// Returns -1 when the port cannot take data at all, 0 when there is no room now and 1 when there
// is.
static int portWant(isdn_channel* channel, Port* p, int length) {
  if (!p || p->at.call != channel || (p->at.state != AT_DATA && p->at.mode != 2) || !p->rx_alloc)
    return -1;
  vorn_u32 wanted = ((vorn_u32)length + p->pending) & 0xFFFF;
  if (p->at.mode == 6)
    return queueSpace(&p->rx_msgs, wanted + 64);
  if (p->at.mode == 2) {
    /* what fax data become; data that could never fit are let into an empty queue */
    wanted = (vorn_u32)faxRxRoom(p, (int)wanted);
    if (wanted > p->QInSize)
      wanted = p->QInSize;
  }
  // Pending bytes count as if already received: with a QInSize of 4096, 4000 queued, 20 pending
  // and 80 offered need 4100, so the answer is 0.
  return p->QInCount + wanted <= p->QInSize ? 1 : 0;
}

static int portRecv(isdn_channel* channel, Port* p, vorn_u8* data, int length, int type) {
  if (!p || p->at.call != channel || !p->rx_alloc) {
    DBG_ERR(("<<recv>> link?"));
    return 0;
  }
  if (p->at.state != AT_DATA && p->at.mode != 2) {
    DBG_TRC(("[%s] <<recv>> %s ?", p->name, atState(p->at.state)));
    return 0;
  }
  // Fax comes before the argument check, so faxRecv also sees calls without data, together with
  // their type.
  if (p->at.mode == 2) {
    const vorn_u8* cursor = data;
    faxRecv(p, &cursor, length, p->work, sizeof(p->work), type);
    return 1;
  }
  if (!data || length <= 0) {
    DBG_TRC(("[%s] <<Recv>> args?", p->name));
    return 1;
  }
  // These converters may redirect `data` and return a new length; zero or less means there is
  // nothing to queue yet.
  if (p->at.mode == 4)
    length = rnaRecv(p, &data, length, p->work, sizeof(p->work));
  else if (p->at.mode == 5)
    length = btxRecv(p, &data, length, p->work, sizeof(p->work));
  if (length > 0)
    portRxEnqueue(p, data, length, p->at.mode == 6);
  return 1;
}

static void portStop(isdn_channel* channel, Port* p) {
  if (p && p->at.call == channel && (p->at.state == AT_DATA || p->at.state == AT_ESCAPE))
    portTxFlow(p, 1);
}

static void portGo(isdn_channel* channel, Port* p) {
  if (!p || p->at.call != channel || (p->at.state != AT_DATA && p->at.state != AT_ESCAPE))
    return;
  portTxFlow(p, 0);
  if (p->pace_deadline) {
    if (!sysTimerPending(&p->defer_timer)) {
      // Unsigned on purpose: a deadline already past wraps to a huge value and falls into the
      // send-now branch. A deadline of 1050 at tick 1000 gives 50 ticks, a timer of 500 ms.
      vorn_u32 ahead = p->pace_deadline - (vorn_u32)sysTimerTicks();
      if (ahead >= 2 && ahead <= 1999)
        sysStartTimer(&p->defer_timer, ahead * (1000 / HZ_TICKS));
      else
        portTxDeferTimer(p);
    }
  } else {
    vorn_u32 length;
    vorn_u8* unit = static_cast<vorn_u8*>(queuePeekMsg(&p->tx_ring, &length));
    if (unit) {
      // The first two bytes of a unit are its code, low byte first; only the rest is payload. A
      // result of -1 leaves the unit queued for the next portGo.
      int r = PortDriver.requests->isdnXmit(p, channel, unit + 2, (int)length - 2, unit[0] | (unit[1] << 8));
      if (r == 0) {
        portTxPurge(p);
      } else if (r != -1) {
        portTxDeq(p, length - 2);
      }
    }
  }
  sysScheduleDpc(&p->tx_dpc);
}

static const char* portName(isdn_channel*, Port* p) { return get_port_name(p); }

extern Port* portRing(isdn_channel* channel, CallParms* parms);
extern int portUp(isdn_channel* channel, Port* port, UpInfo* info);
extern int portDown(isdn_channel* channel, Port* port, int cause, int net_cause);
extern void portIdle(isdn_channel* channel, Port* port);

// The initialiser is positional, so the handlers must stay in the order of the fields of
// Indications.
Indications PortIndications = {portWant, portRecv, portStop, portGo, portRing, portName, portUp, portDown, portIdle};
