/* Protocol detection on an answered data call whose bearer named no protocol. The card first
 * carries the call transparent (raw detection) or as plain HDLC; the first frame, or the raw
 * bits, tell which protocol the caller speaks, and the card is then switched to it. */
#include <string.h>

#include "isdn_protocols.h"
#include "isdn_trace.h"
#include "ppp.h"

// Finds out which protocol a caller speaks and moves the channel over to it. isdnDetStart chooses
// raw or HDLC detection, and isdnDetProt then examines the incoming data, either as ready frames
// or through the HDLC, PIAFS and V.110 receivers. A hit goes through switch_protocol, which
// replaces the network entity. The detection field steers the rest: 1 means raw search, 2 means
// up_info is already filled in, so isdnDetConnected leaves it alone.
#define FEATURE_V120 0x0010

void isdnDetStart(isdn_channel* ch, vorn_u32 detection_mode) {
  switch (detection_mode) {
    case 1: ISDN_TRC(("[%p:%s] use safe BT detection", ch, ch->name)); break;
    case 2: case 3:
      // Protocol 5 is left as it is. Otherwise the call is made to look unspecified, with protocol
      // 0 and service 7, so that it passes the test below.
      if (ch->protocol == 5)
        break;
      ch->protocol = 0;
      ch->rate = 0xFF;
      ch->parms.service = 7;
      if (detection_mode == 2)
        ISDN_TRC(("[%p:%s] use forced digital BT detection", ch, ch->name));
      else
        ISDN_TRC(("[%p:%s] use forced BT detection", ch, ch->name));
      break;
    default: break;
  }
  if (ch->protocol || ch->parms.service != 7 || !(ch->adapter->features & FEATURE_V120))
    return;
  ch->detect_mode = 1;
  memset(&ch->det, 0, sizeof(ch->det));
  ch->det.v110_rate = -1;
  if (detection_mode) {
    ch->protocol = 8;
    ch->detection = 1;
    vorn_init_hdlc_rx_process(&ch->det.hdlc, ch, ch->name);
    vorn_init_v110_detector(ch, ch->name, ch->det.v110);
    init_piafs_detectors(ch->det.piafs, ch, ch->name);
    ISDN_TRC(("[%p:%s] s_ring_ind, use VOICE Detection", ch, ch->name));
  } else {
    ch->protocol = 9;
    ch->detection = 0;
    ISDN_TRC(("[%p:%s] s_ring_ind, use RAW Detection", ch, ch->name));
  }
}

// Walks groups made of an ID byte, a two-byte length with the high byte first, and the data.
// Returns 1 only when group 0xF0 turns up: in 80 00 02 AA BB F0 00 the first group is skipped by 3
// + 2 bytes and F0 is found at offset 5.
int isdnDetX75v42(isdn_channel* ch, const vorn_u8* field, int length) {
  if (length <= 0) {
    ISDN_TRC(("[%p:%s] Empty XID received!", ch, ch->name));
    return 0;
  }
  ISDN_TRC(("[%p:%s] XID received, length:%d", ch, ch->name, length));
  int i = 0;
  while (length - i > 1) {
    switch (field[i]) {
      case 0x80: ISDN_TRC(("[%s] parse XID - parameter negotion group ID found", ch->name)); break;
      case 0xF0: ISDN_TRC(("[%s] parse XID - private parameter negotion group ID found", ch->name)); return 1;
      case 0xFF: ISDN_TRC(("[%s] parse XID - user data subfield ID found", ch->name)); break;
      default: ISDN_TRC(("[%s] parse XID - unknown group ID", ch->name)); break;
    }
    if (length - i < 3)
      break; /* no room for the group length */
    int group = (field[i + 1] << 8) | field[i + 2];
    if (!group)
      break;
    i += 3;
    if (length - i >= group)
      i += group;
  }
  return 0;
}

static void store_up_info(isdn_channel* ch, int protocol, int mode, vorn_u32 rate) {
  UpInfo* up = &ch->up_info;
  memset(up, 0, sizeof(*up));
  up->protocol = (vorn_u8)protocol;
  up->mode = (vorn_u8)mode;
  up->block_size = 2048;
  up->rx_rate = up->tx_rate = rate;
}

static vorn_u32 line_rate(const isdn_channel* ch) { return ch->rate == 9 ? 56000 : 64000; }

/* The card is told the detected protocol: the network entity is built anew for it. */
static int switch_protocol(isdn_channel* ch, int protocol) {
  const protocol_row* row = protocol_row_of(protocol);
  if (!row)
    return 1;
  ch->detect_mode = 2;
  ch->protocol = (vorn_u8)protocol;
  // The removal is queued ahead of the new assignment, as xQ is worked in order. Inside the event
  // loop isdnPutReq returns at once, and both wait for the loop's end.
  isdnNetCtlEnq(ch, N_REMOVE, nullptr, 0);
  if (ch->detection)
    resources(ch, protocol);
  netassign(ch, protocol, row, nullptr, 0);
  isdnPutReq(ch);
  return 1;
}

/* A protocol recognised from raw bits: its rate goes to the port with the connection. */
static int switch_raw(isdn_channel* ch, int protocol, vorn_u8 rate_code, vorn_u32 rate) {
  ch->rate = rate_code;
  ch->detection = 2;
  store_up_info(ch, protocol, ch->parms.port_mode, rate);
  ch->up_info.block_size = ch->parms.block_size;
  return switch_protocol(ch, protocol);
}

/* What the first frame says about the caller's protocol. */
static int analyse_frame(isdn_channel* ch, const vorn_u8* d, int n) {
  // Tested first because the 0xAF checks below ignore such a frame; only one with the private
  // group selects protocol 12.
  if (n >= 5 && (d[1] == 0xAF || d[1] == 0xBF) && isdnDetX75v42(ch, d + 2, n - 2)) {
    ISDN_TRC(("[%p:%s] X75V42 Detected", ch, ch->name));
    return switch_protocol(ch, 12);
  }
  if (n >= 2 && d[0] == 0x01) {
    if (d[1] == 0x3F)
      return switch_protocol(ch, 1);
    if (d[1] == 0xAF)
      return -1;
  }
  if (n >= 3 && d[0] == 0x08 && d[1] == 0x01) {
    if (d[2] == 0x7F)
      return switch_protocol(ch, 6);
    if (d[2] == 0xAF)
      return -1;
  }
  int ppp = pppSyncLcpFrame(d, n);
  store_up_info(ch, 9, ppp, line_rate(ch));
  // Without raw detection the card already runs protocol 9, so the port comes up at once and 0
  // lets this same frame be delivered as data.
  if (!ch->detection) {
    ch->detect_mode = 0;
    ISDN_TRC(("[%p:%s] %s: signal Up", ch, ch->name, ppp ? "NetDataInd[PPP]" : "NetDataInd[HDLC]"));
    isdn_set_state(ch, C_DATA_XFER);
    Machine.ops->portUp(ch, ch->port, &ch->up_info);
    return 0;
  }
  ch->detection = 2;
  // Only the pointer is kept, so the bytes must stay untouched until isdnDetDeliverHeld. Once the
  // protocol is 9, isdnDetProt no longer feeds the HDLC receiver.
  ch->det.held = d;
  ch->det.held_length = n;
  return switch_protocol(ch, 9);
}

int isdnDetProt(isdn_channel* ch, vorn_u8* data, int length) {
  if (ch->detection != 1 || ch->protocol != 8)
    return analyse_frame(ch, data, length);
  const vorn_u8* frame = nullptr;
  int n = 0, fed = 0;
  // Stops at the first complete frame; the rest of the block is then not examined. The PIAFS and
  // V.110 receivers see the block only if no frame came out.
  while (fed < length && !frame)
    frame = vorn_hdlc_rx_process(&ch->det.hdlc, data[fed++], &n);
  ch->det.bytes += (vorn_u32)fed;
  if (frame) {
    ISDN_TRC(("[%p:%s] HDLC(%d) detected after %ld bytes", ch, ch->name, n, (long)ch->det.bytes));
    DBG_BLK((frame, (unsigned long)(n < 64 ? n : 64)));
    return analyse_frame(ch, frame, n);
  }
  vorn_u32 rate = 0;
  vorn_u8 rate_code = 0;
  int protocol = piafs_detector_process(ch->det.piafs, data, length, &rate, &rate_code);
  if (protocol) {
    ISDN_TRC(("[%p:%s] PIAFS(%d) detected after %ld bytes", ch, ch->name, protocol, (long)ch->det.bytes));
    return switch_raw(ch, protocol, rate_code, rate);
  }
  int v110 = vorn_v110_detector_process(ch->det.v110, data, length, &rate, &ch->det.v110_rate);
  if (v110) {
    ISDN_TRC(("[%p:%s] V110(%d) detected after %ld bytes", ch, ch->name, v110, (long)ch->det.bytes));
    return switch_raw(ch, 3, (vorn_u8)v110, rate);
  }
  // At 64000 bit/s, or 8000 bytes a second, the limit is reached after about 308 seconds, and the
  // call is then ended as a hangup.
  if (ch->det.bytes > DETECTION_BYTES_MAX) {
    ISDN_TRC(("[%p:%s] bittp detection to", ch, ch->name));
    s_hup_ind(ch, nullptr, 0);
  }
  return 1;
}

void isdnDetConnected(isdn_channel* ch) {
  ch->detect_mode = 0;
  if (ch->detection == 2) {
    ISDN_TRC(("[%p:%s] n_conn_ind, use transparent info", ch, ch->name));
  } else {
    store_up_info(ch, ch->protocol, 0, line_rate(ch));
    if (ch->protocol == 6)
      ch->up_info.block_size = 256;
  }
}

void isdnDetDeliverHeld(isdn_channel* ch) {
  if (!ch->det.held)
    return;
  const vorn_u8* frame = ch->det.held;
  int n = ch->det.held_length;
  // Cleared before portRecv, so a nested call cannot deliver the frame twice. Without a port the
  // frame is dropped.
  ch->det.held = nullptr;
  ch->det.held_length = 0;
  if (ch->port && n > 0)
    Machine.ops->portRecv(ch, ch->port, const_cast<vorn_u8*>(frame), n, N_DATA);
}
