/* Call set-up of the ISDN layer: dialling, accepting and answering, the signalling and network
 * connect indications, and the data path both ways once the B channel is up. */
#include <string.h>

#include "fax.h"
#include "isdn_protocols.h"
#include "isdn_trace.h"
#include "sys.h"
#include "tty_module.h"

// Header byte that isdnXmit puts before each protocol 6 frame. Its top bit is set, which is what
// the receive side in isdnNetDataInd looks for as the end of the header.
static const vorn_u8 Head_V120 = 0x83;

// A channel qualifies when its signalling entity is assigned, its network entity is not, and
// nothing is queued or awaiting a return code. A leftover request would otherwise mix with those
// of the new call.
static int channel_free(const isdn_channel* ch) {
  return ch->state == C_IDLE && ch->sig.Id && ch->net.Id == NET_ID_UNASSIGNED && !ch->sig_busy && !ch->net_busy &&
         !ch->net_rc && !ch->xQ.count && !ch->sQ.count;
}

// One feature bit in common is enough, and a row without features fits every adapter.
static int adapter_has(const isdn_adapter* a, int features) { return !features || (a->features & features); }

// Returns the first suitable channel in table order, or null when none is free.
static isdn_channel* free_channel(const CallParms* parms, const protocol_row* row) {
  isdn_channel* first = Machine.channels;
  isdn_channel* end = Machine.channels_end;
  // Adapter numbers start at 1, so 2 selects adapters[1]. Zero or a number out of range searches
  // the channels of all adapters.
  if (parms->adapter >= 1 && parms->adapter <= Machine.adapter_count) {
    first = Machine.adapters[parms->adapter - 1].first;
    end = Machine.adapters[parms->adapter - 1].end;
  }
  for (isdn_channel* ch = first; ch < end; ch++)
    if (channel_free(ch) && adapter_has(ch->adapter, row->features))
      return ch;
  return nullptr;
}

/* The port name element: the name without its first two characters. */
static int put_port_name(vorn_u8* cursor, isdn_channel* ch, Port* port) {
  const char* name = Machine.ops->portName(ch, port);
  // A null name or one under four characters is replaced whole. The four-character name "ab12"
  // yields "12", and the element then takes 4 bytes.
  if (!name || str_len(name) < 4)
    name = "Port?";
  else
    name += 2;
  int n = str_len(name);
  if (n > 20)
    n = 20;
  cursor[0] = 0x2D;
  cursor[1] = (vorn_u8)n;
  memcpy(cursor + 2, name, n);
  return 2 + n;
}

// Writes code, length, head and digits, and returns the bytes used. An empty number writes
// nothing, so its element is left out. A one-byte head with "1234" gets length 5 and takes 7
// bytes.
static int put_number(vorn_u8* cursor, vorn_u8 code, const vorn_u8* head, int head_length, const char* digits) {
  int n = str_len(digits);
  if (!n)
    return 0;
  cursor[0] = code;
  cursor[1] = (vorn_u8)(head_length + n);
  memcpy(cursor + 2, head, head_length);
  memcpy(cursor + 2 + head_length, digits, n);
  return 2 + head_length + n;
}

/* The CALL_REQ element list of a dial (at most about 200 bytes). */
static int build_call_req(vorn_u8* list, isdn_channel* ch, Port* port, const CallParms* parms,
                          const protocol_row* row) {
  // Each helper returns the number of bytes it wrote, so n is both the length so far and the place
  // of the next element.
  int n = put_port_name(list, ch, port);
  n += putcai(list + n, row, parms->protocol, parms->rate, parms->block_size, parms->modem_options);
  // The screening byte is sent only when it is nonzero; otherwise the head is the number type
  // alone.
  vorn_u8 calling_head[2] = {parms->calling_type, parms->screening};
  n += put_number(list + n, 0x6C, calling_head, parms->screening ? 2 : 1, parms->calling);
  // The first byte of calling_sub is its length. It is limited to 23, and zero omits the element.
  vorn_u8 calling_sub_length = parms->calling_sub[0] < 24 ? parms->calling_sub[0] : 23;
  if (calling_sub_length) {
    list[n++] = 0x6D;
    list[n++] = calling_sub_length;
    memcpy(list + n, parms->calling_sub + 1, calling_sub_length);
    n += calling_sub_length;
  }
  n += put_number(list + n, 0x70, &parms->called_type, 1, parms->called);
  static const vorn_u8 sub_type = 0xFF;
  n += put_number(list + n, 0x71, &sub_type, 1, parms->called_sub);
  // A b_channel of 0 asks for no particular channel and adds nothing; 3 gives 0x43 in the last
  // byte.
  if (parms->b_channel) {
    const vorn_u8 channel[] = {0x7F, 0x02, 0x18, (vorn_u8)(parms->b_channel | 0x40)};
    memcpy(list + n, channel, sizeof(channel));
    n += sizeof(channel);
  }
  // bc and llc carry their own length byte, hence the + 1 in the copies: bc[0] = 3 adds five bytes
  // with the element code. llc is sent only together with a valid bc. Without one, service and
  // add_info describe the call.
  if (parms->bc[0] && parms->bc[0] <= 12) {
    list[n++] = 0x04;
    memcpy(list + n, parms->bc, parms->bc[0] + 1);
    n += parms->bc[0] + 1;
    if (parms->llc[0] && parms->llc[0] <= 18) {
      list[n++] = 0x7C;
      memcpy(list + n, parms->llc, parms->llc[0] + 1);
      n += parms->llc[0] + 1;
    }
  } else {
    const vorn_u8 service[] = {0x96, 0x01, 0x02, parms->service, parms->add_info};
    memcpy(list + n, service, sizeof(service));
    n += sizeof(service);
  }
  return n;
}

/* The fax protocol a fax parameter block asks for: 17 class 2, 16 class 1, 0 none. */
static int fax_protocol(const vorn_u8* fax) {
  if (!fax)
    return 0;
  return fax[6] == 1 ? 17 : fax[6] == 2 ? 16 : 0;
}

// Starts an outgoing call and returns its channel, or null. Only the lack of a free channel sets
// ISDN_ALL_BUSY in parms->result; the other failures leave ISDN_NO_CAUSE there. The call then
// advances through s_call_con, s_info_ind and n_conn_ind.
isdn_channel* isdnDial(Port* port, CallParms* parms, vorn_u8* fax) {
  parms->result = ISDN_NO_CAUSE;
  const protocol_row* row = protocol_row_of(parms->protocol);
  if (!row) {
    ISDN_ERR(("A: Dial: bad P=%d", parms->protocol));
    return nullptr;
  }
  if (row->features && !(Machine.features & row->features)) {
    ISDN_ERR(("A: Dial: %s (P=%d) not supported", row->short_name, parms->protocol));
    return nullptr;
  }
  // Protocol 7 stands for fax in general. The parameter block turns it into 17 or 16 in the
  // caller's parms, before these are copied to the channel, while row stays that of protocol 7.
  if (row->id == 7) {
    if (!fax_protocol(fax)) {
      ISDN_ERR(("A: Dial: invalid fax parameters"));
      return nullptr;
    }
    parms->protocol = (vorn_u8)fax_protocol(fax);
  }
  isdn_channel* ch = free_channel(parms, row);
  if (!ch) {
    ISDN_ERR(("A: Dial: no channel"));
    parms->result = ISDN_ALL_BUSY;
    return nullptr;
  }
  vorn_u8 list[256];
  int n = build_call_req(list, ch, port, parms, row);
  ch->parms = *parms;
  ISDN_TRC(("[%p:%s] Dial(%s): sig Id=%04x", ch, ch->name, parms->called, vorn_entity_id(&ch->sig)));
  ch->cause_to_send = 0;
  ch->net_cause = 0;
  // This puts the request in the queue; the isdnPutReq at the end of the function starts the
  // sending, once port and state are set.
  if (!isdnEnq(ch, MSG_SIG_REQ, CALL_REQ, list, n)) {
    ISDN_ERR(("A: [%p:%s] ISDN DIAL QUEUE FULL", ch, ch->name));
    return nullptr;
  }
  ch->detect_mode = 0;
  ch->protocol = parms->protocol;
  // CALL_REQ is already queued at this point, so on failure the channel first gets its port and
  // the dialling state, and is then shut down as a call under way.
  if (!netassign(ch, parms->protocol, row, fax, 1)) {
    ISDN_ERR(("A: [%p:%s] Dial: NetASSIGN Failed", ch, ch->name));
    ch->port = port;
    isdn_set_state(ch, C_CALL_DIAL);
    shut_link(ch, ISDN_DROPPED);
    return nullptr;
  }
  ch->port = port;
  ch->modem_up = 0;
  isdn_set_state(ch, C_CALL_DIAL);
  ch->net_up = 0;
  ch->rate = parms->rate;
  ch->detection = 0;
  ISDN_TRC(("[%p:%s] Dial, SigId=%04x, NetId=%04x", ch, ch->name, vorn_entity_id(&ch->sig), vorn_entity_id(&ch->net)));
  isdnPutReq(ch);
  return ch;
}

// Sends the alert for an offered call without answering it. The port must own the channel.
// Afterwards the call is in C_CALL_ACCEPT, from which isdnAnswer can still take it.
int isdnAccept(Port* port, isdn_channel* ch) {
  if (!ch || ch->port != port) {
    ISDN_ERR(("A: [%p:] Accept: link?, (%p)(%p)", ch, port, ch ? ch->port : nullptr));
    return 0;
  }
  if (ch->state != C_CALL_OFFER) {
    ISDN_ERR(("A: [%p:%s] Accept: state=%d ?", ch, ch->name, ch->state));
    return 0;
  }
  isdnSigEnq(ch, CALL_ALERT, nullptr, 0);
  isdn_set_state(ch, C_CALL_ACCEPT);
  isdnPutReq(ch);
  return 1;
}

// Answers an offered call, whether or not isdnAccept came first. It returns 1 once the network
// entity is being assigned and CALL_RES is queued. The C_CALL_ANSWER state set here is the one
// s_call_ind insists on.
int isdnAnswer(Port* port, isdn_channel* ch, int block_size, vorn_u8* fax, CallParms* parms) {
  if (!ch || ch->port != port) {
    ISDN_ERR(("A: [%p:] Answer: link?, (%p)(%p)", ch, port, ch ? ch->port : nullptr));
    return 0;
  }
  if (ch->state != C_CALL_OFFER && ch->state != C_CALL_ACCEPT) {
    ISDN_ERR(("A: [%p:%s] Answer: state=%d ?", ch, ch->name, ch->state));
    return 0;
  }
  // A fax parameter block overrides the channel's protocol with 7, which is resolved to 17 or 16
  // below.
  int protocol = fax ? 7 : ch->protocol;
  const protocol_row* row = protocol_row_of(protocol);
  if (!row || (row->id == 7 && !fax_protocol(fax))) {
    ISDN_ERR(("A: [%p:%s] Answer: bad P=%d", ch, ch->name, protocol));
    return 0;
  }
  if (row->id == 7) {
    protocol = fax_protocol(fax);
    // Fax calls given no block size get 256; other protocols keep the 0.
    if (!block_size)
      block_size = 256;
  }
  if (!adapter_has(ch->adapter, row->features)) {
    ISDN_TRC(("[%p:%s] Answer: %s (P=%d) not supported", ch, ch->name, row->short_name, ch->protocol));
    return 0;
  }
  // Of the caller's parms only the modem options are taken over; the rest stays as the channel has
  // it.
  if (parms)
    memcpy(ch->parms.modem_options, parms->modem_options, sizeof(ch->parms.modem_options));
  ch->parms.block_size = (vorn_u16)block_size;
  // The assignment comes before CALL_RES, so a call whose network entity cannot be set up is not
  // answered.
  if (!netassign(ch, protocol, row, fax, 0))
    return 0;
  vorn_u8 list[64];
  int n = put_port_name(list, ch, port);
  n += putcai(list + n, row, ch->protocol, ch->rate, block_size, ch->parms.modem_options);
  if (!isdnEnq(ch, MSG_SIG_REQ, CALL_RES, list, n))
    return 0;
  ISDN_TRC(("[%p:%s] Answer: sig Id=%04x", ch, ch->name, vorn_entity_id(&ch->sig)));
  isdn_set_state(ch, C_CALL_ANSWER);
  isdnPutReq(ch);
  return 1;
}

static void isdnUpData(isdn_channel* ch, const char* name, UpInfo* info) {
  ISDN_TRC(("[%p:%s] %s: signal Up", ch, ch->name, name));
  // The state changes before the port is told, because isdnXmit refuses data outside C_DATA_XFER
  // and the port may want to send from within portUp. Held data follows last, when the port knows
  // the call is up.
  isdn_set_state(ch, C_DATA_XFER);
  if (ch->port)
    Machine.ops->portUp(ch, ch->port, info);
  isdnDetDeliverHeld(ch);
}

/* Protocols that announce their connection wait for it; the others go up at once. */
static void isdnUp(isdn_channel* ch, const char* name) {
  // Protocols 13 to 15 and 19 report their connection in an N_UDATA block, and detect_mode 1 has
  // to see data first. These must not be reported up yet.
  int announced = (ch->protocol >= 13 && ch->protocol <= 15) || ch->protocol == 19 || ch->detect_mode == 1;
  if (!announced) {
    isdnUpData(ch, name, nullptr);
    return;
  }
  // The modem's connect information came before the link was ready; modem_connect_info kept it in
  // up_info, so there is nothing left to wait for.
  if (ch->protocol == 19 && ch->modem_up) {
    ISDN_TRC(("[%p:%s] %s: delayed modem Up", ch, ch->name, name));
    isdnUpData(ch, "NetDataInd[DCD]", &ch->up_info);
    return;
  }
  ISDN_TRC(("[%p:%s] %s: delay Up", ch, ch->name, name));
  // From here the call goes up through modem_connect_info, piafs_connect_info or protocol
  // detection.
  isdn_set_state(ch, C_DATA_WAIT);
}

/* Connects the network entity: 0 when the ring is full (the call is shut). */
static int net_connect(isdn_channel* ch) {
  if (isdnNetCtlEnq(ch, N_CONNECT, nullptr, 0))
    return 1;
  ISDN_ERR(("A: [%p:%s] SHUT LINK after N_CONNECT", ch, ch->name));
  shut_link(ch, ISDN_NO_CAUSE);
  return 0;
}

// The dialled call was answered. Without net_up the data link is connected now; with net_up still
// in C_CALL_DIAL, n_conn_ind came first and the call can go up directly.
void s_call_con(isdn_channel* ch, vorn_u8*, int) {
  if (ch->state == C_CALL_DIAL && !ch->net_up) {
    isdn_set_state(ch, C_CALL_UP);
    // Protocol 11 goes up without an N_CONNECT.
    if (ch->protocol == 11) {
      isdnUpData(ch, "s_call_con[EXT]", nullptr);
      return;
    }
    if (!net_connect(ch))
      return;
    // Protocol 17 goes up without waiting for the acknowledgement, which n_conn_ack later hands to
    // the port as data. The others wait for it in C_DATA_CONN_X.
    if (ch->protocol == 17)
      isdnUp(ch, "s_call_con");
    else
      isdn_set_state(ch, C_DATA_CONN_X);
  } else if (ch->state == C_CALL_DIAL) {
    ISDN_TRC(("[%p:%s] NetUp before CALL_CON", ch, ch->name));
    isdnUp(ch, "s_call_con");
  } else if (ch->state >= C_CALL_DISC_X && ch->net_up) {
    ISDN_TRC(("[%p:%s] s_call_con: late ?", ch, ch->name));
  } else {
    ISDN_ERR(("A: [%p:%s] s_call_con: state?=%d", ch, ch->name, ch->state));
    shut_link(ch, ISDN_UNEXPECTED);
  }
}

// Completes a call that isdnAnswer took; in another state the link is shut. The answering side
// sends no N_CONNECT itself: it goes to C_CALL_UP and waits for n_conn_ind, unless that already
// came or the protocol is 11.
void s_call_ind(isdn_channel* ch, vorn_u8*, int) {
  if (ch->state != C_CALL_ANSWER) {
    ISDN_ERR(("A: [%p:%s] s_call_ind: state=%d?", ch, ch->name, ch->state));
    shut_link(ch, ISDN_UNEXPECTED);
    return;
  }
  ISDN_TRC(("[%p:%s] s_call_ind, state=%d, prot=%d", ch, ch->name, ch->state, ch->protocol));
  if (ch->net_up) {
    ISDN_TRC(("[%p:%s] NetIsUp?", ch, ch->name));
    isdnUp(ch, "s_call_ind");
    return;
  }
  isdn_set_state(ch, C_CALL_UP);
  if (ch->protocol == 11)
    isdnUpData(ch, "s_call_ind[EXT]", nullptr);
}

/* The network through-connects the B channel before the answer (in-band information of a call that
 * is not ISDN end to end): the calls that can use it connect their data link at once. */
static int early_b_channel(const vorn_u8* data, int length) {
  // The all-zero entry ends the list of elements to find.
  isdn_info info[] = {{0, 0x08, 0, 0, nullptr}, {0, 0x1E, 0, 0, nullptr}, {0, 0, 0, 0, nullptr}};
  findinfo(info, data, length);
  const isdn_info& cause = info[0];
  const isdn_info& progress = info[1];
  // Presence and length are checked before content is read. Apart from the low half of the first
  // cause byte, the values must match exactly: a cause of 82 F2 with a progress of 82 81 passes.
  return cause.length != ISDN_INFO_ABSENT && cause.length >= 2 && (cause.content[0] & 0xF0) == 0x80 &&
         cause.content[1] == 0xF2 && progress.length == 2 && progress.content[0] == 0x82 &&
         progress.content[1] == 0x81;
}

// Applies to a call still being dialled with protocol 11, 16, 17 or 19 and no link yet; other
// information is ignored without shutting anything.
void s_info_ind(isdn_channel* ch, vorn_u8* data, int length) {
  int p = ch->protocol;
  if (ch->state != C_CALL_DIAL || ch->net_up || (p != 11 && p != 16 && p != 17 && p != 19) ||
      !early_b_channel(data, length))
    return;
  ISDN_TRC(("[%p:%s] s_info_ind: early B_CONNECT", ch, ch->name));
  ISDN_TRC(("[%p:%s] Net.Id=%04x, Net.Req=%d", ch, ch->name, vorn_entity_id(&ch->net), ch->net.Req));
  // Set before connecting, so that neither a further indication nor s_call_con issues a second
  // N_CONNECT.
  ch->net_up = 1;
  if (p == 11) {
    isdnUpData(ch, "s_info_ind[EXT]", nullptr);
    return;
  }
  if (!net_connect(ch))
    return;
  if (p == 17)
    isdnUp(ch, "s_info_ind");
  else
    isdn_set_state(ch, C_DATA_CONN_X);
}

// The far end connects the data link. In C_CALL_DIAL or C_CALL_ANSWER only net_up is recorded, and
// s_call_con or s_call_ind brings the call up later.
void n_conn_ind(isdn_channel* ch, vorn_u8*, int) {
  int st = ch->state;
  int takes = st == C_CALL_DIAL || st == C_CALL_ANSWER || st == C_CALL_UP || st == C_DATA_CONN_X ||
              st == C_DATA_WAIT || st == C_DATA_XFER;
  // The acknowledgement is queued by the last term, so it is attempted only when there is a port
  // and the state fits. A full queue shuts the link like a wrong state does.
  if (!ch->port || !takes || !isdnNetCtlEnq(ch, N_CONNECT_ACK, nullptr, 0)) {
    ISDN_TRC(("[%p:%s] n_conn_ind: state?", ch, ch->name));
    shut_link(ch, ISDN_NO_CAUSE);
    return;
  }
  ch->net_up = 1;
  if (st == C_CALL_UP) {
    isdnUp(ch, "n_conn_ind");
  } else if (st == C_DATA_WAIT && ch->detect_mode == 2) {
    isdnDetConnected(ch);
    if (ch->protocol < 13 || ch->protocol > 15)
      isdnUpData(ch, ch->protocol == 6 ? "n_conn_ind[V.120 DET]" : "n_conn_ind[DET]", &ch->up_info);
  }
}

// For protocol 17 the call is already up, so the data of the acknowledgement goes to the port,
// marked with code 0x8003. For the others this is the event that ends C_DATA_CONN_X.
void n_conn_ack(isdn_channel* ch, vorn_u8* data, int length) {
  if (ch->protocol == 17 && ch->state == C_DATA_XFER && ch->port) {
    Machine.ops->portRecv(ch, ch->port, data, length, 0x8003);
    return;
  }
  if (ch->state == C_DATA_CONN_X && ch->port) {
    isdnUp(ch, "n_conn_ack");
    return;
  }
  ISDN_ERR(("A: [%p:%s] n_conn_ack: state=%d", ch, ch->name, ch->state));
}

/* The data bytes waiting in xQ, without the requests' headers. */
static vorn_u32 xq_data(isdn_channel* ch) { return ch->xQ.count - queueMsgCount(&ch->xQ) * ISDN_MSG_HEADER; }

// Queues data for sending: 1 means queued, 0 that the call cannot take it, and -1 that the queue
// is too full at present and the data was not taken.
int isdnXmit(Port* port, isdn_channel* ch, vorn_u8* data, int length, int code) {
  if (!ch || ch->port != port)
    return 0;
  if (ch->state != C_DATA_XFER || ch->hup_seen) {
    if (!ch->net_busy)
      isdnPutReq(ch);
    // After a HANGUP an incoming class 2 fax may still send while the state is C_DATA_XFER; other
    // calls are turned away.
    if (!(ch->protocol == 17 && ch->state == C_DATA_XFER && fax2DirectionIn(port)))
      return 0;
    ISDN_TRC(("[%p:%s] EDATA in DISC (fax class 2 in)", ch, ch->name));
  }
  // Fax keeps little data queued. Two waiting requests of 130 bytes make 260, so the next is put
  // off; at exactly 256 it is still accepted.
  if ((ch->protocol == 16 || ch->protocol == 17) && xq_data(ch) > 256) {
    ISDN_TRC(("[%p:%s] Xmit: Q busy (fax class)", ch, ch->name));
    return -1;
  }
  int queued;
  if (ch->protocol == 6) {
    vorn_u8 frame[2049];
    // The frame buffer holds the header byte and up to 2048 data bytes, so the copy is limited to
    // that.
    int n = length < 2048 ? length : 2048;
    frame[0] = Head_V120;
    memcpy(frame + 1, data, n);
    queued = isdnEnq(ch, MSG_NET_DATA_REQ, code, frame, n + 1);
  } else {
    queued = isdnEnq(ch, MSG_NET_DATA_REQ, code, data, length);
  }
  if (!queued) {
    ISDN_TRC(("[%p:%s] Xmit: Q full", ch, ch->name));
    isdnPutReq(ch);
    return -1;
  }
  // With a request outstanding or the card pausing, nothing is started here; net_rc calls
  // isdnPutReq when the return code arrives.
  if (!ch->net_busy && !ch->net_rc && !ch->NetFC)
    isdnPutReq(ch);
  return 1;
}

// Reads four bytes, lowest first, at any alignment: 80 25 00 00 gives 0x2580 = 9600. The casts
// come before the shifts so that a high top byte does not shift into a sign bit.
static vorn_u32 le32_at(const vorn_u8* p) {
  return (vorn_u32)p[0] | ((vorn_u32)p[1] << 8) | ((vorn_u32)p[2] << 16) | ((vorn_u32)p[3] << 24);
}

/* A modem's connect information: the rates and the norm. */
static void modem_connect_info(isdn_channel* ch, const vorn_u8* data, int length) {
  UpInfo* up = &ch->up_info;
  memset(up, 0, sizeof(*up));
  up->protocol = ch->assigned_protocol;
  up->block_size = ch->parms.block_size;
  // The length decides which fields exist. Up to 9 bytes there is no complete rate, so 14400 is
  // assumed; from 10 bytes the one at offset 6 serves both ways; from 20 bytes sending and
  // receiving have their own at 12 and 16.
  if (length <= 9) {
    up->rx_rate = up->tx_rate = 14400;
  } else if (length < 20) {
    up->rx_rate = up->tx_rate = le32_at(data + 6);
    up->modem_options = (vorn_u16)(data[4] | (data[5] << 8));
    up->modem_norm = data[3];
  } else {
    up->rx_rate = le32_at(data + 16);
    up->tx_rate = le32_at(data + 12);
    up->modem_options = (vorn_u16)(data[4] | (data[5] << 8));
    up->modem_norm = data[3];
  }
  // Remembered because the information may come before the link is ready; isdnUp then uses it
  // instead of waiting.
  ch->modem_up = 1;
  ISDN_TRC(("[%p:%s] Modem Norm = %d", ch, ch->name, up->modem_norm));
  if (ch->state == C_DATA_WAIT)
    isdnUpData(ch, "NetDataInd[DCD]", up);
}

/* PIAFS's connect information: the rate (both ways) and the norm. */
static void piafs_connect_info(isdn_channel* ch, const vorn_u8* data) {
  UpInfo* up = &ch->up_info;
  memset(up, 0, sizeof(*up));
  up->protocol = ch->assigned_protocol;
  up->block_size = 2048;
  // The two bytes are taken as the rate itself, low byte first: 00 7D gives 0x7D00 = 32000.
  up->rx_rate = up->tx_rate = (vorn_u32)(data[1] | (data[2] << 8));
  up->modem_norm = data[3];
  ISDN_TRC(("[%p:%s] Modem Norm = %d", ch, ch->name, up->modem_norm));
  isdnUpData(ch, "NetDataInd[DCD]", up);
}

// Takes received data from the event to the port. Connect information and protocol detection are
// filtered out first, since they decide whether the call is up at all.
void isdnNetDataInd(isdn_channel* ch, int code, vorn_u8* data, int length) {
  // Drops bits 4 to 6 so that the comparisons below see the bare code.
  code &= ~0x70;
  if (code == N_UDATA && ch->protocol == 19 && ch->port) {
    // Only the first block of type 2 counts as connect information. N_UDATA of protocol 19 ends
    // here in either case and does not reach the port as received data.
    if (!ch->modem_up && length > 0 && data[0] == 2)
      modem_connect_info(ch, data, length);
    return;
  }
  if (code == N_UDATA && ch->protocol >= 13 && ch->protocol <= 15 && ch->port) {
    // Going up leaves C_DATA_WAIT, so later blocks of this kind are ignored.
    if (ch->state == C_DATA_WAIT && length > 5 && data[0] == 0x80)
      piafs_connect_info(ch, data);
    return;
  }
  if (code != N_UDATA && code != N_DATA && code != N_EDATA && code != N_BDATA)
    return;
  if (!ch->port) {
    ISDN_ERR(("A: [%p:?] NetDataInd: port?", ch));
    return;
  }
  if (ch->state == C_DATA_WAIT && ch->detect_mode == 1) {
    // A nonzero result ends the handling of this block here; with zero the same block goes on to
    // be delivered below.
    if (isdnDetProt(ch, data, length) != 0)
      return;
  } else if (ch->state != C_DATA_XFER) {
    ISDN_ERR(("A: [%p:%s] NetDataInd: state ? State=%d, Prot=%d", ch, ch->name, ch->state, ch->detect_mode));
    return;
  }
  if (ch->protocol == 6) {
    int i = 0;
    // Skips the header, up to and including the first byte with its top bit set: 03 83 41 leaves
    // 41. If no byte has the bit, the length drops to 0 and nothing is delivered.
    while (i < length && !(data[i++] & 0x80)) {
    }
    data += i;
    length -= i;
  }
  if (length > 0)
    Machine.ops->portRecv(ch, ch->port, data, length, code);
}
