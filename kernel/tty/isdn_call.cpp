/* Call clearing of the ISDN layer: the network's hang-up, local drops, the data connection's
 * disconnect, and the mapping of network causes to port result codes. An incoming call that
 * no port takes is refused here. */
#include <string.h>

#include "fax.h"
#include "isdn_protocols.h"
#include "isdn_trace.h"
#include "sys.h"
#include "tty_module.h"

// Clears calls and evaluates offered ones, with ch->state recording how far each has come. A
// connected data link is ended first with N_DISC; its acknowledgement leads to disc_link, which
// removes the network entity and hangs up the signalling side. The port learns of the end through
// link_down and is let go at the latest by link_idle. s_ring_ind goes the other way: it decodes
// the offer into ch->parms, asks the port layer for a port, and alerts or refuses. Most functions
// here only queue their requests; isdnDrop also sends them with isdnPutReq.
static const vorn_u8 causemap[][2] = {
    {0x01, ISDN_UNREACHABLE}, {0x02, ISDN_UNREACHABLE}, {0x03, ISDN_UNREACHABLE}, {0x16, ISDN_UNREACHABLE},
    {0x1C, ISDN_UNREACHABLE}, {0x35, ISDN_UNREACHABLE},
    {0x04, ISDN_NETWORK_REFUSED}, {0x05, ISDN_NETWORK_REFUSED}, {0x06, ISDN_NETWORK_REFUSED},
    {0x07, ISDN_NETWORK_REFUSED}, {0x1E, ISDN_NETWORK_REFUSED}, {0x37, ISDN_NETWORK_REFUSED},
    {0x7F, ISDN_NETWORK_REFUSED},
    {0x10, ISDN_CLEARED},
    {0x11, ISDN_USER_BUSY},
    {0x12, ISDN_NO_ANSWER}, {0x13, ISDN_NO_ANSWER},
    {0x15, ISDN_REJECTED},
    {0x1A, ISDN_OTHER_USER},
    {0x1B, ISDN_OUT_OF_ORDER},
    {0x1D, ISDN_NOT_AVAILABLE}, {0x31, ISDN_NOT_AVAILABLE}, {0x32, ISDN_NOT_AVAILABLE}, {0x39, ISDN_NOT_AVAILABLE},
    {0x3A, ISDN_NOT_AVAILABLE}, {0x3E, ISDN_NOT_AVAILABLE}, {0x3F, ISDN_NOT_AVAILABLE}, {0x41, ISDN_NOT_AVAILABLE},
    {0x42, ISDN_NOT_AVAILABLE}, {0x45, ISDN_NOT_AVAILABLE}, {0x46, ISDN_NOT_AVAILABLE}, {0x4F, ISDN_NOT_AVAILABLE},
    {0x1F, ISDN_HUNG_UP},
    {0x22, ISDN_NO_CIRCUIT}, {0x26, ISDN_NO_CIRCUIT}, {0x29, ISDN_NO_CIRCUIT}, {0x2A, ISDN_NO_CIRCUIT},
    {0x2B, ISDN_NO_CIRCUIT}, {0x2C, ISDN_NO_CIRCUIT}, {0x2F, ISDN_NO_CIRCUIT},
    {0x51, ISDN_NO_CAUSE}, {0x52, ISDN_NO_CAUSE}, {0x53, ISDN_NO_CAUSE}, {0x54, ISDN_NO_CAUSE},
    {0x55, ISDN_NO_CAUSE}, {0x56, ISDN_NO_CAUSE}, {0x57, ISDN_NO_CAUSE}, {0x58, ISDN_NO_CAUSE},
    {0x5A, ISDN_NO_CAUSE}, {0x5B, ISDN_NO_CAUSE}, {0x5F, ISDN_NO_CAUSE}, {0x60, ISDN_NO_CAUSE},
    {0x61, ISDN_NO_CAUSE}, {0x62, ISDN_NO_CAUSE}, {0x63, ISDN_NO_CAUSE}, {0x64, ISDN_NO_CAUSE},
    {0x65, ISDN_NO_CAUSE}, {0x66, ISDN_NO_CAUSE}, {0x67, ISDN_NO_CAUSE}, {0x6E, ISDN_NO_CAUSE},
    {0x6F, ISDN_NO_CAUSE},
    {0, 0}};

// A code with bit 0x80 is taken as a port result already and passes unchanged. Others go through
// the table: 0x11 becomes ISDN_USER_BUSY, while 0 or an unlisted value such as 0x08 becomes
// ISDN_NO_CAUSE.
static int mappedcause(int code) {
  if (code & 0x80)
    return code;
  for (int i = 0; causemap[i][0]; i++)
    if (causemap[i][0] == code)
      return causemap[i][1];
  return ISDN_NO_CAUSE;
}

static void detach_port(isdn_channel* ch) { ch->port = nullptr; }

// The port decides whether it lets go: a result of 0 from portDown detaches it, anything else
// leaves it attached until link_idle.
void link_down(isdn_channel* ch, int code) {
  if (ch->port && Machine.ops->portDown(ch, ch->port, mappedcause(code), ch->net_cause) == 0)
    detach_port(ch);
}

// Detaches whatever the port layer does, so a later link_down or link_idle for the same call does
// nothing.
void link_idle(isdn_channel* ch) {
  if (!ch->port)
    return;
  Machine.ops->portIdle(ch, ch->port);
  detach_port(ch);
}

/* Empties xQ, or cuts it to its head while a request is with the card. */
static void cut_xq(isdn_channel* ch) {
  if (!ch->net_busy && !ch->net_rc) {
    queueReset(&ch->xQ);
    return;
  }
  vorn_u32 length;
  // The head message may be the one the card is working on, so it has to stay in place; only what
  // waits behind it is dropped.
  if (!queuePeekMsg(&ch->xQ, &length))
    return;
  queueFreeTail(&ch->xQ, &length);
}

void disc_net(isdn_channel* ch, int code) {
  ISDN_TRC(("[%p:%s] disc_net", ch, ch->name));
  // With no entity and no return code outstanding there is nothing to disconnect, so dropping the
  // waiting data is enough.
  if (ch->net.Id == NET_ID_UNASSIGNED && !ch->net_rc) {
    queueReset(&ch->xQ);
    return;
  }
  cut_xq(ch);
  isdnNetCtlEnq(ch, code, nullptr, 0);
}

// Queues the removal of the network entity before the hang-up. The reject flag has an effect only
// when there is a cause to send; without one a plain HANGUP goes out.
static void disc_link(isdn_channel* ch, int reject) {
  isdn_set_state(ch, C_CALL_DISC_X);
  disc_net(ch, N_REMOVE);
  if (!ch->cause_to_send) {
    isdnSigEnq(ch, HANGUP, nullptr, 0);
    return;
  }
  // An escaped cause element: its length 3 covers the code 0x08, the cause and a closing zero.
  // Cause 0x11 gives 7F 03 08 91 00.
  vorn_u8 cause[] = {0x7F, 0x03, 0x08, (vorn_u8)(ch->cause_to_send | 0x80), 0x00};
  isdnSigEnq(ch, reject ? REJECT : HANGUP, cause, sizeof(cause));
}

// Relies on the numeric order of the states. The two disconnecting states lie outside what is
// meant here, and callers handle them separately.
static int calling_or_connected(int state) {
  return (state >= C_CALL_DIAL && state <= C_CALL_UP) || (state >= C_DATA_CONN_X && state <= C_DATA_XFER);
}

// Clears from any state with a call. If a disconnect is already under way no second one is queued,
// but the port is still told and released; in the remaining states nothing happens, not even to
// the port.
void shut_link(isdn_channel* ch, int code) {
  if (calling_or_connected(ch->state))
    disc_link(ch, 0);
  else if (ch->state != C_CALL_DISC_X && ch->state != C_DATA_DISC_X)
    return;
  link_down(ch, code);
  link_idle(ch);
}

void s_hup_ind(isdn_channel* ch, vorn_u8* data, int length) {
  int n = 0;
  const vorn_u8* cause = isdn_find_ie(data, length, 0x08, ESC, &n);
  // Only a cause element of exactly 2 bytes counts. Without one, the result is ISDN_NO_CAUSE while
  // still dialling and ISDN_HUNG_UP otherwise.
  int code = cause && n == 2 ? (cause[0] & 0x7F) : (ch->state == C_CALL_DIAL ? ISDN_NO_CAUSE : ISDN_HUNG_UP);
  ISDN_TRC(("[%p:%s] HANGUP IND State=%d", ch, ch->name, ch->state));
  // A connected data link is taken down in order first: n_disc_ack finds C_DATA_DISC_X and goes on
  // to hang up.
  if (ch->state >= C_DATA_CONN_X && ch->state <= C_DATA_XFER && ch->net_connected) {
    isdn_set_state(ch, C_DATA_DISC_X);
    cut_xq(ch);
    isdnNetCtlEnq(ch, N_DISC, nullptr, 0);
    return;
  }
  if ((ch->state >= C_CALL_DIAL && ch->state <= C_DATA_XFER) || ch->state == C_DATA_DISC_X) {
    if (cause && n == 2)
      ISDN_TRC(("[%p:%s] hangup: Q931=%x(%x) 1TR6=%x(%x) charges=%s", ch, ch->name, cause[0] & 0x7F, cause[0],
                cause[1] & 0x7F, cause[1], "unknown"));
    else
      ISDN_TRC(("[%p:%s] hangup: cause=unavail", ch, ch->name));
    // The state is C_IDLE while the port is told, so an isdnDrop made from within portDown only
    // detaches the port and queues nothing. C_INIT is set afterwards to reach the REMOVE below.
    isdn_set_state(ch, C_IDLE);
    /* the call is gone and the data connection with it: an N_DISC of ours is never answered */
    ch->disc_sent = 0;
    ch->net_connected = 0;
    disc_net(ch, N_REMOVE);
    link_down(ch, code);
    link_idle(ch);
    isdn_set_state(ch, C_INIT);
  }
  if (ch->state == C_INIT) {
    // The flag keeps a repeated hang-up indication from queuing a second REMOVE for the same
    // entity; the arrival of an adapter clears it.
    if (!ch->sig_remove_sent) {
      ch->sig_remove_sent = 1;
      isdnSigEnq(ch, REMOVE, nullptr, 0);
    }
    return;
  }
  ISDN_TRC(("[%p:%s] s_hup_info, idle net_rc=%d", ch, ch->name, ch->net_rc));
}

void n_disc_ind(isdn_channel* ch, vorn_u8* data, int length) {
  ISDN_TRC(("[%p:%s] net_rc=%d", ch, ch->name, ch->net_rc));
  // A disconnect outside the data states does not fit the call, which is therefore cleared as a
  // whole.
  if (ch->state < C_DATA_CONN_X || ch->state > C_DATA_DISC_X) {
    shut_link(ch, ISDN_UNEXPECTED);
    return;
  }
  ISDN_TRC(("[%p:%s] n_disc_ind:", ch, ch->name));
  // The fax code needs the port, so it gets the data before link_down may detach it.
  if (ch->protocol == 17 && ch->port && data && length > 0)
    fax2RcvNDISC(ch->port, data, length);
  // With vorns_tty_wait_sig_disc set, the port hears of the end only once the signalling hang-up
  // has been seen, so that the network's cause can be reported: a net_cause of 0x90 becomes 0x10
  // and is mapped to ISDN_CLEARED. The link is cleared below in both cases.
  if (!vorns_tty_wait_sig_disc || ch->hup_seen)
    link_down(ch, vorns_tty_wait_sig_disc && ch->net_cause ? (ch->net_cause & 0x7F) : ISDN_CLEARED);
  else
    ISDN_TRC(("[%p:%s] n_disc_ind: delayed link down after", ch, ch->name));
  disc_link(ch, 0);
}

void n_disc_ack(isdn_channel* ch, vorn_u8*, int) {
  ISDN_TRC(("[%p:%s] n_disc_ack, State=%d", ch, ch->name, ch->state));
  ISDN_TRC(("[%p:%s] net_rc=%d", ch, ch->name, ch->net_rc));
  // A channel back in C_INIT without a port only has its network entity left to remove. In
  // C_DATA_DISC_X the answer ends the first half of a clearing, and the hang-up follows.
  if (ch->state == C_INIT && !ch->port)
    disc_net(ch, N_REMOVE);
  else if (ch->state == C_DATA_DISC_X)
    disc_link(ch, 0);
}

/* `code` is the port's reason (0xC3 during data skips the N_DISC); `cause` the user's cause
 * (S253) that goes to the network, 0 for none. */
int isdnDrop(Port* port, isdn_channel* ch, int code, int detach, int cause) {
  // Only the port that owns the channel may drop it. The result is 1 when there is nothing to
  // clear and 0 when clearing has begun or was already running.
  if (!ch || ch->port != port) {
    ISDN_ERR(("A: [%p:] Drop: link? (%p)(%p)", ch, port, ch ? ch->port : nullptr));
    return 1;
  }
  // Detaching at once means that the port gets no further indication about this call while the
  // clearing goes on.
  if (detach) {
    ISDN_TRC(("[%p:%s] Drop DetachPortDirectly, State=%d Cause=%02x", ch, ch->name, ch->state, code));
    detach_port(ch);
  }
  switch (ch->state) {
    case C_DOWN: case C_INIT: case C_IDLE:
      ISDN_TRC(("[%p:%s] Drop Detach Port on IDLE, nothing to drop", ch, ch->name));
      detach_port(ch);
      return 1;
    case C_CALL_DISC_X: case C_DATA_DISC_X:
      ISDN_TRC(("[%p:%s] DROP: ALREADY DISCONNECTING", ch, ch->name));
      return 0;
    case C_DATA_CONN_X: case C_DATA_WAIT: case C_DATA_XFER:
      // Kept in the channel because disc_link may run much later, when the N_DISC has been
      // acknowledged.
      ch->cause_to_send = (vorn_u8)cause;
      if (ch->net.Id != NET_ID_UNASSIGNED && code != ISDN_DROPPED && ch->net_connected) {
        isdn_set_state(ch, C_DATA_DISC_X);
        isdnNetCtlEnq(ch, N_DISC, nullptr, 0);
        break;
      }
      disc_link(ch, 0);
      break;
    default:
      ch->cause_to_send = (vorn_u8)cause;
      // A call that is alerting but not yet answered is refused with REJECT if the user gave a
      // cause.
      disc_link(ch, ch->state == C_CALL_ACCEPT);
      break;
  }
  isdnPutReq(ch);
  return 0;
}

/* Digits of a number element after its type octets (the first with bit 0x80 ends them). */
static void copy_number(char* out, int room, const vorn_u8* content, int length, const char* prefix) {
  // Content 21 81 35 35 has two type octets, as only the second has bit 0x80; the digits are 55,
  // and the prefix "0" makes them 055. The prefix counts towards the room, and the result is cut
  // to room - 1 characters.
  int i = 0;
  while (i < length && !(content[i++] & 0x80)) {
  }
  int n = 0;
  for (; *prefix && n < room - 1; prefix++)
    out[n++] = *prefix;
  for (; i < length && n < room - 1; i++)
    out[n++] = (char)content[i];
  out[n] = 0;
}

/* A subaddress without its type octet: at most 23 bytes, NUL-terminated. */
static void copy_bytes(char* out, const vorn_u8* content, int length) {
  // The output needs 24 bytes, one of them for the terminator.
  int n = length < 23 ? length : 23;
  memcpy(out, content, n);
  out[n] = 0;
}

/* The V.110 user rates of octet 5a to rate codes. */
static int user_rate_code(int rate) {
  switch (rate) {
    case 5: return 4;
    case 8: return 5;
    case 11: return 6;
    case 13: return 7;
    case 14: return 8;
    case 15: return 9;
    default: return 0xFF;
  }
}

/* Octet n (3 = the first content octet) of a bearer capability or low-layer compatibility,
 * counting octet groups as Q.931 does; -1 when absent. */
static int findoctet(const vorn_u8* content, int length, int octet, int sub) {
  // A byte with bit 0x80 closes its group. In 88 90 21 8F, octet 3 is 88, octet 4 is 90, and octet
  // 5 is 21 with 8F as its sub-octet 1.
  int number = 3, index = 0;
  for (int i = 0; i < length && i < 127; i++) {
    if (number == octet && index == sub)
      return content[i];
    if (content[i] & 0x80) {
      number++;
      index = 0;
    } else {
      index++;
    }
  }
  return -1;
}

static void evalLLC(CallParms* parms, const vorn_u8* content, int length) {
  int capability = findoctet(content, length, 3, 0);
  if (capability < 0)
    return;
  capability &= 0x1F;
  // The three values that yield service 7; any other capability, such as 0 from a first byte of
  // 0x80, is service 1 and needs no further look.
  if (capability != 0x08 && capability != 0x09 && capability != 0x11) {
    parms->service = 1;
    parms->add_info = 0;
    return;
  }
  parms->service = 7;
  parms->add_info = 0;
  int layer1 = findoctet(content, length, 5, 0);
  if (layer1 < 0)
    return;
  int rate5a = findoctet(content, length, 5, 1);
  switch (layer1 & 0x1F) {
    case 0x01:
      // A clear bit 0x80 means that octet 5a follows. For 88 90 21 8F its low five bits are 15, so
      // the rate is 9 and the protocol stays as it was; with 4E they are 14, so the rate is 8, and
      // bit 0x40 selects protocol 3.
      if (!(layer1 & 0x80) && rate5a > 0) {
        parms->rate = (vorn_u8)user_rate_code(rate5a & 0x1F);
        if (parms->rate != 9)
          parms->protocol = rate5a & 0x40 ? 3 : 2;
      }
      break;
    // These layer 1 values take back the service 7 set above.
    case 0x02: case 0x03: parms->service = 1; break;
    case 0x08:
      parms->protocol = 6;
      if (!(layer1 & 0x80) && rate5a > 0 && user_rate_code(rate5a & 0x1F) == 9)
        parms->rate = 9;
      break;
    default: break;
  }
}

/* The service indicator: the first element 0x01 while a locking shift to codeset 6 (0x96) holds,
 * which any other single-octet element ends; taken when it has its 2 bytes. */
static int find_service(const vorn_u8* data, int length, vorn_u8* service, vorn_u8* add_info) {
  int codeset6 = 0;
  for (int i = 0; i < length && data[i];) {
    if (data[i] & 0x80) {
      codeset6 = data[i] == 0x96;
      i++;
      continue;
    }
    // The whole element must lie within the data before its content is read. 96 01 02 07 00 gives
    // service 7 and additional info 0.
    if (i + 1 >= length || i + 2 + data[i + 1] > length)
      return 0;
    if (codeset6 && data[i] == 0x01) {
      if (data[i + 1] != 2)
        return 0;
      *service = data[i + 2];
      *add_info = data[i + 3];
      return 1;
    }
    i += 2 + data[i + 1];
  }
  return 0;
}

static const vorn_u8 speedmap0[16] = {0xFF, 0xFF, 0xFF, 0xFF, 4, 5, 0xFF, 6, 8, 9, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

static void evalSIN(CallParms* parms) {
  if (parms->service != 7)
    return;
  int info = parms->add_info;
  // The low four bits select the rate and the top three the protocol family. 0xC8 gives rate 8
  // with protocol 3, 0xA8 rate 8 with protocol 2, and 0xB9, with bit 0x10 set, protocol 6 with
  // rate 9.
  vorn_u8 rate = speedmap0[info & 0x0F];
  switch (info & 0xE0) {
    case 0xC0: case 0xE0:
      parms->rate = rate;
      if (rate != 9)
        parms->protocol = 3;
      break;
    case 0xA0:
      if (info & 0x10) {
        parms->protocol = 6;
        if (rate == 9)
          parms->rate = 9;
      } else {
        parms->rate = rate;
        if (rate != 9)
          parms->protocol = 2;
      }
      break;
    default: break;
  }
}

/* An element's content equal to a constant given with its length first. */
static int same_element(const vorn_u8* content, int length, const vorn_u8* constant) {
  return content && length == constant[0] && !memcmp(content, constant + 1, length);
}

/* The offered call's numbers, subaddresses and bearer into the channel's call record. */
static void read_offer(isdn_channel* ch, const vorn_u8* data, int length) {
  CallParms* parms = &ch->parms;
  int n = 0;
  const vorn_u8* e = isdn_find_ie(data, length, 0x70, 0, &n);
  if (e)
    copy_number(parms->called, 47, e, n, "");
  e = isdn_find_ie(data, length, 0x6C, 0, &n);
  if (e) {
    // The number type decides the prefix: 0x10 puts 00 and 0x20 puts 0 before the digits, unless
    // the option to ignore it is set.
    int type = e[0] & 0x70;
    const char* prefix = "";
    if (!(global_options & VORN_ISDN_IGNORE_NUMBER_TYPE))
      prefix = type == 0x10 ? "00" : type == 0x20 ? "0" : "";
    copy_number(parms->calling, 47, e, n, prefix);
  }
  e = isdn_find_ie(data, length, 0x71, 0, &n);
  if (e && n > 1)
    copy_bytes(parms->called_sub, e + 1, n - 1);
  e = isdn_find_ie(data, length, 0x6D, 0, &n);
  if (e && n > 1)
    copy_bytes((char*)parms->calling_sub, e + 1, n - 1);
  e = isdn_find_ie(data, length, 0x18, ESC, &n);
  if (e && n >= 1)
    parms->b_channel = e[0] & 0x1F;
  const vorn_u8* bc = isdn_find_ie(data, length, 0x04, 0, &n);
  int bc_length = bc ? n : 0;
  int llc_length = 0;
  const vorn_u8* llc = isdn_find_ie(data, length, 0x7C, 0, &llc_length);
  if (!llc)
    llc_length = 0;
  int has_service = find_service(data, length, &parms->service, &parms->add_info);
  parms->protocol = 0;
  // The protocol is settled by the first rule that applies: the global mode, a fixed protocol for
  // the caller's number, a service indicator without a bearer, and last the bearer elements. The
  // early returns leave parms->bc and parms->llc zeroed.
  if (global_mode) {
    parms->protocol = (vorn_u8)global_mode;
    return;
  }
  int fixed = get_fixed_protocol(parms->calling);
  if (fixed >= 0) {
    parms->protocol = (vorn_u8)fixed;
    ISDN_TRC(("[%p:%s] s_ring_ind: Fixed Prot=%d", ch, ch->name, fixed));
    return;
  }
  if (has_service && !bc) {
    evalSIN(parms);
    ISDN_TRC(("[%p:%s] s_ring_ind: SIN - Prot=%d Baud=%d", ch, ch->name, parms->protocol, parms->rate));
    return;
  }
  // Stored with the length in front, the same form as the constants same_element compares with. An
  // element of any other size is not stored.
  if (bc_length >= 1 && bc_length <= 12) {
    parms->bc[0] = (vorn_u8)bc_length;
    memcpy(parms->bc + 1, bc, bc_length);
  }
  if (llc_length >= 1 && llc_length <= 18) {
    parms->llc[0] = (vorn_u8)llc_length;
    memcpy(parms->llc + 1, llc, llc_length);
  }
  int sa_length = 0;
  const vorn_u8* sa = isdn_find_ie(data, length, 0x6D, 0, &sa_length);
  // The bearer alone identifies the 32K variant. Both 64K variants share one bearer and differ in
  // the caller's subaddress; if neither matches, the general evaluation below applies.
  if (same_element(bc, bc_length, piafs_32K_BC)) {
    parms->protocol = 13;
    parms->rate = 7;
    ISDN_TRC(("[%p:%s] detected PIAFS_32K", ch, ch->name));
  } else if (same_element(bc, bc_length, piafs_64K_BC) && same_element(sa, sa_length, piafs_64K_FIX_OrigSa)) {
    parms->protocol = 14;
    ISDN_TRC(("[%p:%s] detected PIAFS_64K fixed rate", ch, ch->name));
  } else if (same_element(bc, bc_length, piafs_64K_BC) && same_element(sa, sa_length, piafs_64K_VAR_OrigSa)) {
    parms->protocol = 15;
    ISDN_TRC(("[%p:%s] detected PIAFS_64K variable rate", ch, ch->name));
  } else if (llc_length > bc_length) {
    evalLLC(parms, llc, llc_length);
  } else if (bc_length) {
    evalLLC(parms, bc, bc_length);
  }
  ISDN_TRC(("[%p:%s] s_ring_ind(%s): %s - Prot=%d Baud=%d", ch, ch->name, parms->called,
            llc_length > bc_length ? "LLC" : "BC", parms->protocol, parms->rate));
}

/* An offered call: with no port taking it, it is refused as the configuration says. */
void s_ring_ind(isdn_channel* ch, vorn_u8* data, int length) {
  // An offer is taken only on a channel with no request, return code or queued data outstanding;
  // otherwise it is logged and left unanswered.
  if (ch->state != C_IDLE || !ch->sig.Id || ch->net.Id != NET_ID_UNASSIGNED || ch->sig_busy || ch->net_busy ||
      ch->net_rc || ch->xQ.count || ch->sQ.count) {
    ISDN_ERR(("A: [%p:%s] inc call collision", ch, ch->name));
    return;
  }
  ch->cause_to_send = 0;
  ch->net_cause = 0;
  memset(&ch->parms, 0, sizeof(ch->parms));
  ch->parms.adapter = (vorn_u8)(ch->adapter - Machine.adapters + 1);
  // 0xFF stands for no known rate and remains unless the evaluation finds one.
  ch->parms.rate = 0xFF;
  read_offer(ch, data, length);
  ch->detect_mode = 0;
  isdn_set_state(ch, C_CALL_OFFER);
  ch->net_up = ch->modem_up = 0;
  Port* port = Machine.ops->portRing(ch, &ch->parms);
  if (port) {
    // The port layer answers through the same record, so protocol, rate and detection mode are
    // read after portRing returns.
    ch->protocol = ch->parms.protocol;
    ch->rate = ch->parms.rate;
    ch->port = port;
    isdnDetStart(ch, ch->parms.detection_mode);
    isdn_set_state(ch, C_CALL_ACCEPT);
    isdnSigEnq(ch, CALL_ALERT, nullptr, 0);
    return;
  }
  // With all ports busy, the caller gets cause 0x11 with bit 0x80 set. Otherwise the configured
  // cause is sent, or a HANGUP without any cause if that is 0.
  if (ch->parms.result == ISDN_ALL_BUSY) {
    static const vorn_u8 busy[] = {0x7F, 0x03, 0x08, 0x91, 0x00};
    isdnSigEnq(ch, REJECT, busy, sizeof(busy));
  } else if (ports_unavailable_cause) {
    vorn_u8 cause[] = {0x7F, 0x03, 0x08, (vorn_u8)(ports_unavailable_cause | 0x80), 0x00};
    isdnSigEnq(ch, REJECT, cause, sizeof(cause));
  } else {
    isdnSigEnq(ch, HANGUP, nullptr, 0);
  }
  isdn_set_state(ch, C_CALL_DISC_X);
}
