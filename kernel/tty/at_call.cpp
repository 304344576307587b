/* The call side of the modem as far as the port's own state goes: hang-up, DTR drop, back
 * online, the escape detector, and the ISDN layer's call indications. */
#include <string.h>

#include "at.h"
#include "framing.h"
#include "port.h"
#include "vorn_dbg.h"

// Indexed by the low two bits of &D plus four times the low two bits of &Q: &D2 with &Q1 gives 2 +
// 4 = 6, 'C'. 'N' has no case in atDtrOff, so nothing happens; &D3 gives 'D' in each row.
static const char DtrOffAction[] = "NBCDABCDCCCDCCCD";

static int atDialError(int cause) {
  switch (cause) {
    case ISDN_CLEARED: case ISDN_REJECTED: case ISDN_NOT_AVAILABLE: case ISDN_OTHER_USER: case ISDN_HUNG_UP:
    case ISDN_NETWORK_REFUSED:
      return AT_NO_CARRIER;
    case ISDN_USER_BUSY: case ISDN_NO_CIRCUIT: case ISDN_ALL_BUSY: return AT_BUSY;
    case ISDN_OUT_OF_ORDER: case ISDN_NO_ANSWER: case ISDN_UNREACHABLE: return AT_NO_ANSWER;
    case ISDN_NO_CAUSE: return AT_NO_DIALTONE;
    default: return AT_ERROR;
  }
}

// Leaves at.call set; atClearCon forgets it afterwards, so this has to run first. Without a call
// it does nothing.
static void drop_call(Port* p, int cause) {
  if (!p->at.call)
    return;
  // Bit 7 of S253 marks its low seven bits as a cause to send: 0x90 sends 0x10, while 0x10 alone
  // sends 0. portDown stores received causes with bit 7 clear, so they are not sent back.
  vorn_u8 s253 = p->at.s.p[P_S253];
  PortDriver.requests->isdnDrop(p, p->at.call, cause, 1, s253 & 0x80 ? s253 & 0x7F : 0);
}

static void atRingOff(Port* p) {
  *p->pMsr &= (vorn_u8)~(MS_RING_ON | 0x04);
  *p->pEvents &= ~(vorn_u32)(EV_RING | EV_RINGTE);
  sysCancelTimer(&p->at.ring_timer);
}

static void atClearCon(Port* p) {
  atUnTimeout(p);
  atRingOff(p);
  p->at.call = nullptr;
  atSetState(p, AT_COMMAND);
  p->at.direction = 0;
  portTxPurge(p);
}

static int connected(const Port* p) {
  return p->at.state == AT_CONNECTED || p->at.state == AT_DATA || p->at.state == AT_ESCAPE;
}

// The code goes out only if carrier was on. A dial that fails before that has had its own code
// from portDown and gets no second one.
static void atLinkDown(Port* p, int report, int code) {
  atClearCon(p);
  if (*p->pMsr & MS_RLSD_ON) {
    portSetMsr(p, MS_RLSD_ON, 0);
    portEvNotify(p);
    if (report)
      atRsp(p, code);
  }
}

// Clears carrier and its pending events directly, with neither a notification nor a result code;
// atDrop goes through portSetMsr and portEvNotify instead.
void atShut(Port* p, int cause) {
  drop_call(p, cause);
  atClearCon(p);
  *p->pMsr &= (vorn_u8)~(MS_RLSD_ON | 0x08);
  *p->pEvents &= ~(vorn_u32)(EV_RLSD | EV_RLSDS);
}

void atDrop(Port* p, int cause) {
  drop_call(p, cause);
  atLinkDown(p, 0, AT_NO_CARRIER);
}

int atHangup(Port* p, const char** c) {
  int n = atNumArg(c);
  if (n == 1 || n == 2)
    return AT_OK;
  if (n > 2)
    return AT_ERROR;
  sysCancelDpc(&p->at.auto_answer);
  sysCancelTimer(&p->at.esc_timer);
  if (p->at.mode == 2 && connected(p))
    faxHangup(p);
  // With bit 0 of S254 clear, a call that is still ringing is left alone, though its automatic
  // answer was cancelled above; the command still returns OK.
  if ((p->at.s.p[P_S254] & 0x01) || p->at.state != AT_OFFERED)
    atShut(p, ISDN_LOCAL_HANGUP);
  return AT_OK;
}

int atOnline(Port* p, const char** c) {
  int n = atNumArg(c);
  if (n > 1 || (p->at.state != AT_CONNECTED && p->at.state != AT_ESCAPE))
    return AT_ERROR;
  atSetState(p, AT_DATA);
  return AT_OK;
}

int atAnswer(Port* p) {
  // Ringing stops before the state is checked, so even a failed answer silences it.
  atRingOff(p);
  if (p->at.state != AT_OFFERED || !p->at.call) {
    DBG_TRC(("A: [%s] ANSWER: fail\n", p->name));
    return AT_ERROR;
  }
  CallParms parms;
  memset(&parms, 0, sizeof(parms));
  memcpy(parms.modem_options, p->at.s.p + P_OPTIONS, sizeof(parms.modem_options));
  vorn_u8* fax = p->at.mode == 2 ? faxConnect(p) : nullptr;
  if (PortDriver.requests->isdnAnswer(p, p->at.call, p->at.s.iL, fax, &parms)) {
    atSetState(p, AT_ANSWERED);
    return AT_LATER;
  }
  atShut(p, ISDN_DROPPED);
  DBG_TRC(("A: [%s] ANSWER: fail\n", p->name));
  atSetState(p, AT_COMMAND);
  return AT_ERROR;
}

// The test for NUL comes first so that the terminator is in neither class and the loop in atDial
// ends with the text.
static int is_dial_char(char c) { return c && str_chr("#*0123456789abcd", c); }
static int is_skip_char(char c) { return c && str_chr("pt!'w@$&,-()", c); }

/* The bindings, bearer and calling subaddress of the settings into an outgoing call. */
static void bind_call(CallParms* parms, const vorn_u8* s) {
  vorn_u32 adapter = s[P_ADAPTER_OUT] | (s[P_ADAPTER_OUT + 1] << 8);
  parms->adapter = (vorn_u8)adapter;
  // Adapter 0 means no binding, so a stored channel is ignored without one.
  parms->b_channel = adapter ? s[P_CHANNEL_OUT] | (s[P_CHANNEL_OUT + 1] << 8) : 0;
  // A zero first octet counts as not set, and the low layer compatibility is sent only along with
  // a bearer capability.
  if (s[P_BC]) {
    memcpy(parms->bc, s + P_BC, sizeof(parms->bc));
    if (s[P_LLC])
      memcpy(parms->llc, s + P_LLC, sizeof(parms->llc));
  }
  memcpy(parms->calling_sub, s + P_CALLING_SUB, 24);
}

void atAdjustCall(Port* p, const AtSettings* s, int protocol, int online) {
  // Results go to the port's own settings, as `s` may be the temporary copy made by atDial.
  p->at.s.call_protocol = (vorn_u8)(protocol ? protocol : s->p[P_PROTOCOL]);
  p->at.s.online_copy = (vorn_u8)(p->at.mode == 2 ? 0 : online);
  p->pace_rate = s->iY;
  // Cleared first, so modes without a case below run with no delay, limit or frame size left from
  // an earlier call.
  p->rd_delay = p->rd_limit = p->max_frame = 0;
  switch (p->at.mode) {
    case 1:
      p->max_frame = s->iZ ? s->iZ : p->at.s.call_protocol == 6 ? 256 : 2048;
      p->rd_delay = s->iW;
      p->rd_limit = s->iX;
      break;
    case 2: case 3:
      p->max_frame = s->iZ;
      p->rd_delay = s->iW;
      p->rd_limit = s->iX;
      break;
    case 4:
      rnaSetOptions(p, s->p[P_FRAMING], s->iG);
      break;
    default:
      break;
  }
}

/* What may follow the number: subaddresses "|..." (the last one counts; one of 23 characters or
 * more is none), caret options (^56k: rate code 9), +i options and +p=btx (other "+" options are
 * skipped). `sub` gets the called subaddress in its IA5 form ('P' and the characters) or "". */
static int dial_options(Port* p, AtSettings* s, const char** c, char* sub) {
  sub[0] = 0;
  while (**c == '|') {
    const char* from = ++*c;
    while (**c && !str_chr("^|+;", **c))
      (*c)++;
    int length = (int)(*c - from);
    sub[0] = 0;
    // 22 characters plus the 'P' and the terminator fill the 24 bytes of atDial's `sub` exactly. A
    // longer one also discards a valid subaddress before it.
    if (length < 23) {
      sub[0] = 'P';
      memcpy(sub + 1, from, length);
      sub[1 + length] = 0;
    }
  }
  // Only the caret of an unknown option is consumed; its text stays at the cursor and makes
  // atDial's final check fail.
  while (**c == '^') {
    (*c)++;
    if (!str_n_cmp(*c, "56k", 3)) {
      s->p[P_RATE] = 9;
      *c += 3;
    } else if (!str_n_cmp(*c, "sp", 2)) {
      *c += 2;
    }
  }
  while (**c == '+') {
    (*c)++;
    if (**c == 'i') {
      (*c)++;
      if (!**c || atPlusI(p, s, c) != AT_OK)
        return AT_ERROR;
    } else if (!str_n_cmp(*c, "p=btx", 5)) {
      *c += 5;
      atProfile(s, 12);
      // The mode is held in the port, not in the copied settings, and atAdjustCall reads it from
      // there.
      p->at.mode = s->p[P_MODE];
    } else {
      while (**c && **c != '+')
        (*c)++;
    }
  }
  return AT_OK;
}

/* D: the number is checked and the call handed to the ISDN layer. */
int atDial(Port* p, const char** c) {
  if (p->at.state != AT_COMMAND) {
    DBG_TRC(("A: [%s] CALL: %s ?\n", p->name, atState(p->at.state)));
    return AT_ERROR;
  }
  // A lone ";" places no call; it only forgets the last dialled number.
  if (**c == ';' && !(*c)[1]) {
    p->at.s.last_dial[0] = 0;
    (*c)++;
    return AT_OK;
  }
  char number[AT_NUMBER_MAX];
  int digits = 0;
  const char* start = *c;
  for (; is_dial_char(**c) || is_skip_char(**c); (*c)++) {
    if (!is_dial_char(**c))
      continue;
    // Room is kept for the terminator: 46 dial characters fit, the 47th is an error. Skipped
    // characters do not count.
    if (digits == AT_NUMBER_MAX - 1) {
      DBG_TRC(("A: [%s] CALL: bad args %s\n", p->name, start));
      return AT_ERROR;
    }
    number[digits++] = **c;
  }
  number[digits] = 0;
  /* options change a copy of the settings, for this call only */
  static AtSettings dial_settings;
  // One copy serves all ports, so nothing may keep a pointer into it after atDial returns.
  AtSettings* s = &dial_settings;
  *s = p->at.s;
  char sub[24];
  if (!digits || dial_options(p, s, c, sub) != AT_OK || (**c && **c != ';')) {
    DBG_TRC(("A: [%s] CALL: bad args %s\n", p->name, start));
    return AT_ERROR;
  }
  CallParms* parms = &p->at.parms;
  memset(parms, 0, sizeof(*parms));
  str_cpy(parms->called, number);
  str_cpy(parms->called_sub, sub);
  parms->called_type = s->p[P_CALLED_TYPE];
  parms->calling_type = s->p[P_CALLING_TYPE];
  str_cpy(parms->calling, s->iO);
  parms->protocol = s->p[P_PROTOCOL];
  parms->service = s->p[P_SERVICE];
  parms->add_info = s->p[P_ADD_INFO];
  parms->rate = s->p[P_RATE];
  parms->block_size = s->iL;
  bind_call(parms, s->p);
  memcpy(parms->modem_options, s->p + P_OPTIONS, sizeof(parms->modem_options));
  // Must precede atAdjustCall, which depends on the mode and protocol chosen here. The &K value
  // goes into the port's settings, not the copy, and so outlasts this call.
  if (p->at.fax_class) {
    p->at.mode = 2;
    parms->protocol = 7;
    if (parms->service > 2) {
      parms->service = 1;
      parms->add_info = 2;
    }
    p->at.s.p[P_AMP_K] = 4;
  }
  // A trailing ";" overrides the profile and keeps the port in command mode at connect.
  atAdjustCall(p, s, parms->protocol, **c == ';' ? 0 : s->p[P_ONLINE]);
  p->at.call_data_valid = 0;
  atSetState(p, AT_DIALING);
  p->at.direction = 1;
  p->dial_stamp = ++PortDriver.call_count;
  isdn_channel* channel = PortDriver.requests->isdnDial(p, parms, p->at.mode == 2 ? faxConnect(p) : nullptr);
  if (channel) {
    p->at.call = channel;
    // Stored only once a channel was found, and without skipped characters or options: "0,123" is
    // kept as "0123".
    str_cpy(p->at.s.last_dial, number);
    return AT_LATER;
  }
  DBG_TRC(("A: [%s] DIAL ERROR, No channel found!", p->name));
  atSetState(p, AT_COMMAND);
  p->at.direction = 0;
  return atDialError(parms->result);
}

void atDtrOff(Port* p) {
  char action = DtrOffAction[(p->at.s.p[P_AMP_D] & 3) + 4 * (p->at.s.p[P_AMP_Q] & 3)];
  int st = p->at.state;
  switch (action) {
    case 'A': case 'C':
      if (st == AT_DIALING || st == AT_ANSWERED) {
        atDrop(p, ISDN_DROPPED);
        atRsp(p, AT_OK);
      } else if (st == AT_CONNECTED || st == AT_DATA || st == AT_ESCAPE) {
        // Fax ends first, while the call still exists; atDrop clears it.
        if (p->at.mode == 2)
          faxHangup(p);
        atDrop(p, ISDN_LOCAL_HANGUP);
        atRsp(p, AT_OK);
      }
      break;
    case 'B':
      if (st == AT_DATA) {
        atUnTimeout(p);
        atSetState(p, AT_ESCAPE);
        atRsp(p, AT_OK);
      }
      break;
    // Applies in any state: the call is shut and the port set up again from its current profile
    // number, with no result code sent from here.
    case 'D':
      atShut(p, ISDN_LOCAL_HANGUP);
      atSetup(p, p->at.s.p[P_NUMBER]);
      break;
    default:
      break;
  }
}

/* The escape detector: three escape characters with 2 s of silence around them. */
int atEscape(Port* p, const vorn_u8* data, int length) {
  unsigned long previous = p->at.last_write;
  unsigned long now = sysTimerTicks();
  p->at.last_write = now;
  vorn_u8 s2 = p->at.s.p[P_S2];
  if (!length || s2 == 127)
    return 0;
  // With bit 1 of S254 set, only a single write of exactly "+++AT\r" after a pause of at least 3
  // ticks counts, whatever S2 holds. Any other write cancels the timer.
  if (p->at.s.p[P_S254] & 0x02) {
    sysCancelTimer(&p->at.esc_timer);
    if (length == 6 && !memcmp(data, "+++AT\r", 6) && now - previous >= 3)
      sysStartTimer(&p->at.esc_timer, 50);
    return 0;
  }
  // The silence is required only before the first escape character; later ones may come in
  // separate writes at any pace until the timer runs out.
  if (!p->at.esc_count && (data[0] != s2 || now - previous < 200))
    return 0;
  sysCancelTimer(&p->at.esc_timer);
  for (int i = 0; i < length; i++) {
    if (data[i] != s2) {
      p->at.esc_count = 0;
      p->at.s.scan_state = 0;
      return 0;
    }
    p->at.esc_count++;
  }
  // Each write restarts the wait, so "+" and then "++" reach 3 with the timer running. A fourth
  // character resets the count, and the timer stays cancelled.
  if (p->at.esc_count <= 3)
    sysStartTimer(&p->at.esc_timer, 2000);
  else
    p->at.esc_count = 0;
  return 0;
}

int portDown(isdn_channel* channel, Port* p, int cause, int net_cause) {
  // atClearCon nulls at.call, so a late indication for a call already dropped here is ignored.
  if (!p || p->at.call != channel) {
    DBG_TRC(("A: <<DOWN>> link?"));
    return 0;
  }
  p->pending = 0;
  p->at.s.p[P_S253] = (vorn_u8)(net_cause & 0x7F);
  DBG_TRC(("[%p:%s] <<DOWN>> %s\n", p, p->name, atState(p->at.state)));
  int st = p->at.state;
  int report = 1;
  if (st == AT_DIALING || st == AT_ANSWERED)
    atRsp(p, atDialError(cause));
  else if (connected(p) && p->at.mode == 2)
    report = faxHangup(p);
  else if (st != AT_OFFERED && !connected(p)) {
    p->at.call = nullptr;
    return 0;
  }
  atLinkDown(p, report, AT_NO_CARRIER);
  return 0;
}
