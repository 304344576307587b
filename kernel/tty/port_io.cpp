/* The port's data: the receive byte ring and frame ring, the transmit ring with pacing, and
 * the read, write and event notifications. */
#include <string.h>

#include "framing.h"
#include "port.h"
#include "vorn_dbg.h"

// Moves data between the application and the ISDN layer and tells the application when to read or
// write. Received data enter through portRxEnqueue, as bytes in a ring or as whole frames in
// rx_msgs, and leave through PortRead. PortWrite chooses a converter by mode, and its output
// reaches portXmit, which sends directly or queues behind what waits. Queued units leave oldest
// first, and tx_count follows their payload. Notifications share one guard per port, so a callback
// that calls back into the port does not start another.
static const vorn_u8 ByteSizeMasks[9] = {0x7F, 0x7F, 0x7F, 0x7F, 0x0F, 0x1F, 0x3F, 0x7F, 0xFF};

static int ones(vorn_u8 b) {
  int n = 0;
  // Each pass clears the lowest set bit: 0x0B becomes 0x0A, 0x08, then 0, so n is 3.
  for (; b; b &= (vorn_u8)(b - 1))
    n++;
  return n;
}

static vorn_u8 with_parity(const Dcb& dcb, vorn_u8 b) {
  // byte_size indexes a table of nine entries, so it must be 0 to 8.
  vorn_u8 v = b & ByteSizeMasks[dcb.byte_size];
  // Parity 1 is odd and 2 is even, with the parity bit always in bit 7. With 7-bit bytes, 0x41 has
  // two ones: odd parity makes it 0xC1, even parity leaves it 0x41.
  if (dcb.parity == 1 && !(ones(v) & 1))
    v |= 0x80;
  else if (dcb.parity == 2 && (ones(v) & 1))
    v |= 0x80;
  return v;
}

/* Runs fn unless a notification of this port is already running. */
#define GUARDED(p, call)   \
  do {                     \
    if ((p)->guard++ == 0) \
      call;                \
    (p)->guard--;          \
  } while (0)

void portEvNotify(Port* p) {
  *p->pEvents &= p->ev_mask;
  vorn_u32 ev = *p->pEvents;
  // State bits alone do not call the application: 0x0400 is silent, while 0x0408 (CTS changed and
  // is on) is reported.
  if (ev && p->ev_fn && (ev & ~(vorn_u32)EV_STATE_BITS))
    GUARDED(p, p->ev_fn(p, p->ev_ref, CN_EVENT, ev));
}

void portRxNotify(Port* p) {
  // While the timer runs, notifications are held back; PortRead starts it after a short read so
  // that small arrivals are gathered.
  if (!p->rd_fn || sysTimerPending(&p->rx_notify_timer))
    return;
  if ((int)p->QInCount < p->rd_threshold && !(p->timer_logic && p->QInCount > 0))
    return;
  GUARDED(p, p->rd_fn(p, p->rd_ref, CN_RECEIVE, 0));
}

void portRxNotifyTimer(void* port) {
  Port* p = static_cast<Port*>(port);
  if (p->at.state != AT_IDLE)
    portRxNotify(p);
}

void portRxRestartRead(void* port) {
  Port* p = static_cast<Port*>(port);
  // Passes 1 instead of 0 and ignores the threshold, unlike portRxNotify.
  if (p->at.state != AT_IDLE && p->rd_fn)
    GUARDED(p, p->rd_fn(p, p->rd_ref, CN_RECEIVE, 1));
}

void portTxNotifyTimer(void* port) {
  Port* p = static_cast<Port*>(port);
  if (p->wr_fn)
    GUARDED(p, p->wr_fn(p, p->wr_ref, CN_TRANSMIT, 0));
}

void portTxRestartWrite(void* port) {
  Port* p = static_cast<Port*>(port);
  if (p->at.state == AT_IDLE || !p->wr_fn)
    return;
  if ((p->wr_armed && (int)p->tx_count < p->wr_threshold) || p->tx_ring.count <= 255) {
    // Cleared before the call, because the callback may write and arm it again; clearing it
    // afterwards would lose that.
    p->wr_armed = 0;
    GUARDED(p, p->wr_fn(p, p->wr_ref, CN_TRANSMIT, 0));
  }
  // Tested after the callback, which may have queued new data; only a ring that is still empty
  // raises EV_TXEMPTY.
  if (p->tx_ring.count == 0) {
    p->tx_count = 0;
    *p->pEvents |= EV_TXEMPTY;
    portEvNotify(p);
  }
}

/* Into the byte ring at its write position: at most two blocks, the second from the ring's start;
 * bytes of fewer than 8 bits are masked. */
static void rx_ring_put(Port* p, const vorn_u8* data, vorn_u32 length) {
  vorn_u32 at = p->rx_write;
  // The caller must have checked the room, as nothing here protects unread bytes. With a QInSize
  // of 4096 and a write position of 4090, 10 bytes go in as 6 and 4, and the position becomes 4.
  vorn_u32 first = length < p->QInSize - at ? length : p->QInSize - at;
  memcpy(p->rx_buffer + at, data, first);
  memcpy(p->rx_buffer, data + first, length - first);
  p->rx_write = (at + length) % p->QInSize;
  if (p->dcb.byte_size < 8) {
    vorn_u8 mask = ByteSizeMasks[p->dcb.byte_size];
    for (vorn_u32 i = 0; i < length; i++)
      p->rx_buffer[(at + i) % p->QInSize] &= mask;
  }
}

void portRxEnqueue(Port* p, const vorn_u8* data, int length, int framed) {
  if (!data || length <= 0)
    return;
  *p->pLastRx = p->last_rx_time = (vorn_u32)sysTimerTicks();
  if (p->at.mode != 4) {
    *p->pEvents |= EV_RXCHAR;
    // The data are scanned only if the application asked for the event; a zero byte never matches,
    // so an event character of 0 means none.
    if (p->ev_mask & EV_RXFLAG) {
      for (int i = 0; i < length; i++) {
        if (data[i] && (data[i] == p->dcb.event_char1 || data[i] == p->dcb.event_char2)) {
          *p->pEvents |= EV_RXFLAG;
          break;
        }
      }
    }
  }
  if (framed) {
    // Queued as one message so that the frame's boundaries survive until PortRead.
    if (!queueWriteMsg(&p->rx_msgs, data, (vorn_u32)length)) {
      DBG_TRC(("I: at %d overrun\n", length));
      p->errors |= CE_RXOVER;
    }
  } else if (p->QInCount + (vorn_u32)length > p->QInSize) {
    DBG_TRC(("I: at %d overrun, QInSize=%d, QInCount=%d, sizeData=%d\n", length, (int)p->QInSize,
             (int)p->QInCount, length));
    // A block that does not fit is dropped whole; the ring never takes part of one.
    p->errors |= CE_RXOVER;
  } else {
    p->QInCount += (vorn_u32)length;
    rx_ring_put(p, data, (vorn_u32)length);
  }
  portEvNotify(p);
  portRxNotify(p);
}

int PortReadSize(Port* p) {
  if (!p || p->at.state == AT_IDLE)
    return 0;
  // For frames PortRead uses this only as a sign that something waits and takes the length from
  // the frame itself.
  return p->QInCount ? (int)p->QInCount : (int)p->rx_msgs.count;
}

int PortRead(Port* p, vorn_u8* buffer, int length, int* read) {
  *read = 0;
  int readable = PortReadSize(p);
  if (!length || readable <= 0)
    return 1;
  p->activity = PortDriver.watchdog_count;
  if (p->QInCount) {
    // A read that leaves bytes behind starts the timer, at 2 if rd_delay is 0, and its expiry can
    // report the rest.
    if (length < readable && p->at.state == AT_DATA && length < p->rd_limit && !sysTimerPending(&p->rx_notify_timer))
      sysStartTimer(&p->rx_notify_timer, p->rd_delay ? p->rd_delay : 2);
    vorn_u32 n = (vorn_u32)(length < readable ? length : readable);
    // At most two copies around the ring's end: with a QInSize of 4096, reading 200 bytes from
    // position 4000 takes 96, then 104, and leaves rx_read at 104.
    vorn_u32 first = n < p->QInSize - p->rx_read ? n : p->QInSize - p->rx_read;
    memcpy(buffer, p->rx_buffer + p->rx_read, first);
    memcpy(buffer + first, p->rx_buffer, n - first);
    p->rx_read = (p->rx_read + n) % p->QInSize;
    p->QInCount -= n;
    *read = (int)n;
    return 1;
  }
  vorn_u32 frame_length;
  vorn_u8* frame = static_cast<vorn_u8*>(queuePeekMsg(&p->rx_msgs, &frame_length));
  if (!frame)
    return 1;
  int n = (int)frame_length;
  // One read takes one frame, and the frame is freed whole below, so a shorter buffer loses its
  // tail.
  if (n > length) {
    DBG_TRC(("I: Frame Buffer Overflow"));
    n = length;
  }
  memcpy(buffer, frame, n);
  queueFreeMsg(&p->rx_msgs);
  *read = n;
  return 1;
}

static int portTxEnq(Port* p, const vorn_u8* data, int length, int code) {
  // Two extra bytes hold the code in front of the payload; tx_count leaves them out, so portTxDeq
  // must be given the payload length too.
  vorn_u8* unit = static_cast<vorn_u8*>(queueAllocMsg(&p->tx_ring, (vorn_u32)length + 2));
  if (!unit)
    return 0;
  unit[0] = (vorn_u8)code;
  unit[1] = (vorn_u8)(code >> 8);
  memcpy(unit + 2, data, length);
  queueCommitMsg(&p->tx_ring, unit);
  p->tx_count += (vorn_u32)length;
  return 1;
}

void portTxDeq(Port* p, vorn_u32 length) {
  queueFreeMsg(&p->tx_ring);
  // An empty ring forces tx_count to 0, which keeps the count from drifting or going below zero.
  if (p->tx_ring.count && length < p->tx_count) {
    p->tx_count -= length;
  } else {
    p->tx_count = 0;
    if (p->at.mode == 2)
      faxTxEmpty(p);
  }
}

/* Offers the oldest queued unit to the ISDN layer: 1 sent or kept, 0 refused (and purged). */
static int send_queued_unit(Port* p) {
  vorn_u32 length;
  vorn_u8* unit = static_cast<vorn_u8*>(queuePeekMsg(&p->tx_ring, &length));
  if (!unit)
    return 1;
  // Read before portTxDeq frees the unit, because the pacing below still needs the code.
  int code = unit[0] | (unit[1] << 8);
  int r = PortDriver.requests->isdnXmit(p, p->at.call, unit + 2, (int)length - 2, code);
  // -1 means the layer is busy: the unit stays the oldest and the caller sees success.
  if (r == -1)
    return 1;
  if (r == 0) {
    portTxPurge(p);
    return 0;
  }
  portTxDeq(p, length - 2);
  if (p->pace_rate && code == N_DATA)
    p->pace_deadline = (vorn_u32)sysTimerTicks() + (length - 2) * 8 * HZ_TICKS / p->pace_rate;
  return 1;
}

/* Queues the data in units of at most `frame` bytes: all of them, or none when the ring cannot
 * take them all (what waits stays). */
static int queue_units(Port* p, const vorn_u8* data, int length, int code, int frame) {
  // Checked for all units in advance, each with its 2 code bytes, so the results of portTxEnq
  // below need no check. 5000 bytes with a frame of 2048 become units of 2048, 2048 and 904.
  if (!queueSpaceUnits(&p->tx_ring, (vorn_u32)length, (vorn_u32)frame, 2))
    return 0;
  for (int at = 0; at < length; at += frame)
    portTxEnq(p, data + at, length - at < frame ? length - at : frame, code);
  return 1;
}

int portXmit(Port* p, const vorn_u8* data, int length, int code) {
  int frame = p->max_frame ? p->max_frame : 2048;
  // Sending directly while anything is held, paced or queued would overtake older data.
  if (p->tx_held || p->pace_deadline || p->tx_ring.count)
    return queue_units(p, data, length, code, frame); /* behind what waits */
  if (length > frame)
    return queue_units(p, data, length, code, frame) && send_queued_unit(p);
  int r = PortDriver.requests->isdnXmit(p, p->at.call, const_cast<vorn_u8*>(data), length, code);
  if (r == -1)
    return portTxEnq(p, data, length, code);
  if (r == 0)
    return 0;
  if (p->pace_rate && code == N_DATA)
    p->pace_deadline = (vorn_u32)sysTimerTicks() + (vorn_u32)length * 8 * HZ_TICKS / p->pace_rate;
  return 1;
}

void portTxDeferTimer(void* port) {
  Port* p = static_cast<Port*>(port);
  // An empty ring ends the pacing, and portXmit may send directly again; otherwise one unit goes
  // out per call.
  if (!p->tx_ring.count)
    p->pace_deadline = 0;
  else
    send_queued_unit(p);
  sysScheduleDpc(&p->tx_dpc);
}

/* Data mode: the data goes out in pieces of the transmit frame with the DCB's parity (8-bit
 * bytes go as they are, without a copy); a piece the port layer cannot send fails the whole
 * write. */
static int write_pieces(Port* p, const vorn_u8* data, int length, int* written) {
  int frame = p->max_frame ? p->max_frame : 2048;
  // Bytes with parity are built in p->work, so a piece must not be larger than it.
  if (frame > (int)sizeof(p->work))
    frame = sizeof(p->work);
  *written = 0;
  for (int at = 0; at < length; at += frame) {
    int n = length - at < frame ? length - at : frame;
    const vorn_u8* piece = data + at;
    if (p->dcb.byte_size < 8) {
      for (int i = 0; i < n; i++)
        p->work[i] = with_parity(p->dcb, data[at + i]);
      piece = p->work;
    }
    if (!portXmit(p, piece, n, N_DATA)) {
      p->errors |= CE_TXFULL;
      *written = 0;
      return 0;
    }
    *written += n;
  }
  return 1;
}

/* Fax mode: the fax class converts each piece; what it hands back goes out as data. */
static void write_fax(Port* p, const vorn_u8* data, int length, int* written) {
  *written = 0;
  const vorn_u8* cursor = data;
  while (*written < length) {
    int n = length - *written < 2048 ? length - *written : 2048;
    int code = N_DATA;
    int r = faxWrite(p, &cursor, n, p->work, 2048, &code);
    // 0xFFFF or a negative result is a failure; 0 means the piece was taken but yields nothing to
    // send, and it still counts as written.
    if (r == 0xFFFF || r < 0 || (r > 0 && !portXmit(p, p->work, r, code))) {
      p->errors |= CE_TXFULL;
      return;
    }
    *written += n;
  }
}

/* RNA mode: every frame the converter makes of the data goes out; none of them is lost when
 * one write holds several. */
static void write_rna(Port* p, const vorn_u8* data, int length, int* written) {
  // rnaWrite gets the addresses of both data and length, and the loop ends only when it has
  // brought length down to 0.
  while (length > 0) {
    int n = rnaWrite(p, &data, &length, p->work, PPP_IMPLODE_MAX);
    if (n > 0 && !portXmit(p, p->work, n, N_DATA)) {
      p->errors |= CE_TXFULL;
      *written = 0;
      return;
    }
  }
}

int PortWriteRoom(Port* p, int length) {
  // Leaves 256 bytes for overhead besides the growth of fax data: 1000 bytes with no growth ask
  // for 1256.
  return queueSpace(&p->tx_ring, (vorn_u32)length + 256 + (vorn_u32)fax2Growth(p, length));
}

// Returns 0 only for unusable arguments or an idle port. A failed transmission still returns 1, so
// callers must look at `written`, which starts at the full length and is lowered by the branches
// that fail.
int PortWrite(Port* p, const vorn_u8* data, int length, int* written) {
  if (!p || p->at.state == AT_IDLE || !data || length <= 0 || !written || !p->tx_alloc)
    return 0;
  *written = length;
  p->activity = PortDriver.watchdog_count;
  // Armed before sending: with a threshold of 1000, 300 queued and 800 new bytes arm it, and
  // portTxRestartWrite reports the fall below 1000.
  if (p->wr_threshold > 0 && (int)p->tx_count + length >= p->wr_threshold)
    p->wr_armed = 1;
  if (p->at.state != AT_DATA) {
    atWrite(p, data, length);
  } else {
    // Decides where the escape check stands. At 0 it precedes every mode but fax; otherwise modes
    // 3, 4 and 6 send without it, and it applies only to those after them.
    int ij = p->at.s.p[P_IJ];
    if (p->at.mode == 2) {
      write_fax(p, data, length, written);
    } else if (!ij && atEscape(p, data, length)) {
      portTxPurge(p);
    } else if (p->at.mode == 3 || p->at.mode == 6) {
      if (!portXmit(p, data, length, N_DATA)) {
        *written = 0;
        p->errors |= CE_TXFULL;
      }
    } else if (p->at.mode == 4) {
      write_rna(p, data, length, written);
    } else if (ij && atEscape(p, data, length)) {
      portTxPurge(p);
    } else if (p->at.mode == 5) {
      btxWrite(p, data, length, p->work);
    } else {
      write_pieces(p, data, length, written);
    }
  }
  sysScheduleDpc(&p->tx_dpc);
  return 1;
}

// The layout of framing depends on the mode, so its first byte has this meaning only after the
// test for mode 4.
int PortDoCollectAsync(Port* p) { return p->at.state == AT_DATA && p->at.mode == 4 && p->framing[0] == 1; }
