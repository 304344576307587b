/* Call clearing of the ISDN layer: the network's hang-up, local drops, the data connection's
 * disconnect, and the mapping of network causes to port result codes. An incoming call that
 * no port takes is refused here. */
#include <string.h>

#include "isdn_trace.h"
#include "tty_module.h"

vorn_call_filter_table vorn_tty_call_filter;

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

static int mappedcause(int code) {
  if (code & 0x80)
    return code;
  for (int i = 0; causemap[i][0]; i++)
    if (causemap[i][0] == code)
      return causemap[i][1];
  return ISDN_NO_CAUSE;
}

static void detach_port(isdn_channel* ch) { ch->port = nullptr; }

void link_down(isdn_channel* ch, int code) {
  if (ch->port && Machine.ops->portDown(ch, ch->port, mappedcause(code), ch->net_cause) == 0)
    detach_port(ch);
}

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
  if (!queuePeekMsg(&ch->xQ, &length))
    return;
  queueFreeTail(&ch->xQ, &length);
}

void disc_net(isdn_channel* ch, int code) {
  ISDN_TRC(("[%p:%s] disc_net", ch, ch->name));
  if (ch->net.Id == NET_ID_UNASSIGNED && !ch->net_rc) {
    queueReset(&ch->xQ);
    return;
  }
  cut_xq(ch);
  isdnNetCtlEnq(ch, code, nullptr, 0);
}

static void disc_link(isdn_channel* ch, int reject) {
  isdn_set_state(ch, C_CALL_DISC_X);
  disc_net(ch, N_REMOVE);
  if (!ch->cause_to_send) {
    isdnSigEnq(ch, HANGUP, nullptr, 0);
    return;
  }
  vorn_u8 cause[] = {0x7F, 0x03, 0x08, (vorn_u8)(ch->cause_to_send | 0x80), 0x00};
  isdnSigEnq(ch, reject ? REJECT : HANGUP, cause, sizeof(cause));
}

static int calling_or_connected(int state) {
  return (state >= C_CALL_DIAL && state <= C_CALL_UP) || (state >= C_DATA_CONN_X && state <= C_DATA_XFER);
}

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
  int code = cause && n == 2 ? (cause[0] & 0x7F) : (ch->state == C_CALL_DIAL ? ISDN_NO_CAUSE : ISDN_HUNG_UP);
  ISDN_TRC(("[%p:%s] HANGUP IND State=%d", ch, ch->name, ch->state));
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
    isdn_set_state(ch, C_IDLE);
    disc_net(ch, N_REMOVE);
    link_down(ch, code);
    link_idle(ch);
    isdn_set_state(ch, C_INIT);
  }
  if (ch->state == C_INIT) {
    if (!ch->sig_remove_sent) {
      ch->sig_remove_sent = 1;
      isdnSigEnq(ch, REMOVE, nullptr, 0);
    }
    return;
  }
  ISDN_TRC(("[%p:%s] s_hup_info, idle net_rc=%d", ch, ch->name, ch->net_rc));
}

void n_disc_ind(isdn_channel* ch, vorn_u8*, int) {
  ISDN_TRC(("[%p:%s] net_rc=%d", ch, ch->name, ch->net_rc));
  if (ch->state < C_DATA_CONN_X || ch->state > C_DATA_DISC_X) {
    shut_link(ch, ISDN_UNEXPECTED);
    return;
  }
  ISDN_TRC(("[%p:%s] n_disc_ind:", ch, ch->name));
  if (!vorns_tty_wait_sig_disc || ch->hup_seen)
    link_down(ch, vorns_tty_wait_sig_disc && ch->net_cause ? (ch->net_cause & 0x7F) : ISDN_CLEARED);
  else
    ISDN_TRC(("[%p:%s] n_disc_ind: delayed link down after", ch, ch->name));
  disc_link(ch, 0);
}

void n_disc_ack(isdn_channel* ch, vorn_u8*, int) {
  ISDN_TRC(("[%p:%s] n_disc_ack, State=%d", ch, ch->name, ch->state));
  ISDN_TRC(("[%p:%s] net_rc=%d", ch, ch->name, ch->net_rc));
  if (ch->state == C_INIT && !ch->port)
    disc_net(ch, N_REMOVE);
  else if (ch->state == C_DATA_DISC_X)
    disc_link(ch, 0);
}

int isdnDrop(Port* port, isdn_channel* ch, int code, int detach, int cause) {
  (void)cause;
  if (!ch || ch->port != port) {
    ISDN_ERR(("A: [%p:] Drop: link? (%p)(%p)", ch, port, ch ? ch->port : nullptr));
    return 1;
  }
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
      ch->cause_to_send = (vorn_u8)code;
      if (ch->net.Id != NET_ID_UNASSIGNED && code != ISDN_DROPPED && ch->net_connected) {
        isdn_set_state(ch, C_DATA_DISC_X);
        isdnNetCtlEnq(ch, N_DISC, nullptr, 0);
        break;
      }
      disc_link(ch, 0);
      break;
    default:
      ch->cause_to_send = (vorn_u8)code;
      disc_link(ch, ch->state == C_CALL_ACCEPT);
      break;
  }
  isdnPutReq(ch);
  return 0;
}

/* An offered call: with no port taking it, it is refused as the configuration says. */
void s_ring_ind(isdn_channel* ch, vorn_u8*, int) {
  if (ch->state != C_IDLE || !ch->sig.Id || ch->net.Id != NET_ID_UNASSIGNED || ch->sig_busy || ch->net_busy ||
      ch->net_rc || ch->xQ.count || ch->sQ.count) {
    ISDN_ERR(("A: [%p:%s] inc call collision", ch, ch->name));
    return;
  }
  ch->cause_to_send = 0;
  ch->net_cause = 0;
  memset(&ch->parms, 0, sizeof(ch->parms));
  ch->parms.adapter = (vorn_u8)(ch->adapter - Machine.adapters + 1);
  ch->parms.rate = 0xFF;
  ch->detect_mode = 0;
  isdn_set_state(ch, C_CALL_OFFER);
  ch->net_up = ch->modem_up = 0;
  Port* port = Machine.ops->portRing(ch, &ch->parms);
  if (port) {
    ch->port = port;
    isdn_set_state(ch, C_CALL_ACCEPT);
    isdnSigEnq(ch, CALL_ALERT, nullptr, 0);
    return;
  }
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

/* Call set-up and the data path come with dialling and answering: until then no channel leaves
 * the idle and clearing states, and these events are unexpected wherever they arrive. */
void s_call_con(isdn_channel* ch, vorn_u8*, int) {
  ISDN_ERR(("A: [%p:%s] s_call_con: state?=%d", ch, ch->name, ch->state));
  shut_link(ch, ISDN_UNEXPECTED);
}

void s_call_ind(isdn_channel* ch, vorn_u8*, int) {
  ISDN_ERR(("A: [%p:%s] s_call_ind: state=%d?", ch, ch->name, ch->state));
  shut_link(ch, ISDN_UNEXPECTED);
}

void s_info_ind(isdn_channel*, vorn_u8*, int) {}

void n_conn_ind(isdn_channel* ch, vorn_u8*, int) {
  ISDN_TRC(("[%p:%s] n_conn_ind: state?", ch, ch->name));
  shut_link(ch, ISDN_NO_CAUSE);
}

void n_conn_ack(isdn_channel* ch, vorn_u8*, int) {
  ISDN_ERR(("A: [%p:%s] n_conn_ack: state=%d", ch, ch->name, ch->state));
}

void isdnNetDataInd(isdn_channel*, int, vorn_u8*, int) {}

int isdnXmit(Port*, isdn_channel*, vorn_u8*, int, int) { return 0; }

isdn_channel* isdnDial(Port*, CallParms* parms, vorn_u8*) {
  parms->result = ISDN_NO_CAUSE;
  ISDN_ERR(("A: Dial: bad P=%d", parms->protocol));
  return nullptr;
}

int isdnAccept(Port*, isdn_channel*) { return 0; }

int isdnAnswer(Port*, isdn_channel*, int, vorn_u8*, CallParms*) { return 0; }

/* The long names of the protocol table's rows, in row order (the row index is what a call filter
 * stores); a row without a long name cannot be chosen. */
const char* vorn_tty_isdn_get_protocol_name(int index) {
  static const char* const long_names[] = {
      "HDLC",       /* 9 transparent HDLC */
      "X.75",       /* 1 */
      "",           /* 4 modem */
      "MODEM",      /* 5 */
      "",           /* 2 V.110 synchronous */
      "V.110",      /* 3 V.110 asynchronous */
      "",           /* 8 voice */
      "V.120",      /* 6 */
      "",           /* 10 BTX */
      "",           /* 7 fax */
      "",           /* 11 EXT */
      "X.75v42bis", /* 12 */
      "PIAFS32K",   /* 13 */
      "PIAFS64KFIX", /* 14 */
      "PIAFS64KVAR", /* 15 */
  };
  return index >= 0 && index < (int)(sizeof(long_names) / sizeof(long_names[0])) ? long_names[index] : nullptr;
}
