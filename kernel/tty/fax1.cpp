/* Fax class 1: the application runs T.30; the port switches the card to each modulation with a
 * control element, and carries HDLC frames and page data with DLE framing at the tty. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "vorn_dbg.h"

// Runs the class-1 commands as a phase machine over one card channel. A command becomes a
// modulation word that fax1Reconfig sends to the card, and the port then waits for carrier or for
// clear to send. The card's events arrive through fax1Recv in fax1Kick, which moves on to
// receiving or sending and reports CONNECT. Received data go to the tty with DLE framing, and
// frames that come while no command waits are queued for fax1CmdRH. fax1Write removes the framing
// again. fax1Up must prepare the work area first, and fax1Deconfig is the common way back to idle.
static_assert(sizeof(Fax1Work) <= sizeof(Port::framing), "class 1 runs in the framing work area");

// Receiving goes from PH_DCD to PH_RECV, sending from PH_CTS through PH_XMIT to PH_TERM. Both end
// in PH_IDLE.
enum { PH_IDLE, PH_DCD, PH_CTS, PH_XMIT, PH_RECV, PH_TERM };
// One timer serves all three purposes; the kind stored beside it decides what its expiry does.
enum { T_NONE, T_RECEIVE, T_WATCHDOG, T_NEXT_FRAME };
// The card puts one of these in the last byte of each received block.
enum { IND_DATA, IND_FLUSHED_DATA, IND_HDLC, IND_ABORTED_HDLC, IND_WRONG_CRC_HDLC, IND_FLUSHED_HDLC };
enum { KICK_RX_END = 0, KICK_CARRIER = 2, KICK_TX_END = 3, KICK_CTS = 4 };

// Flags in the 16-bit modulation word, whose low six bits hold the card's own number for the
// modulation.
#define MOD_TRANSMIT 0x8000
#define MOD_HDLC 0x1000
#define MOD_IDLE 0x0800
#define DLE 0x10
#define ETX 0x03
#define FINAL_BIT 0x10
#define RECEIVE_TIMEOUT_MS 60000
#define WATCHDOG_MS 5000
#define MIN_TURNAROUND_MS 75

static const char* const Phases[] = {"IDLE", "DCD ", "CTS ", "XMIT", "RECV", "TERM"};

static const char* fax1Phase(int phase, char* scratch) {
  if (phase >= 0 && phase <= PH_TERM)
    return Phases[phase];
  vorn_snprintf(scratch, 16, "ILL_PHASE(%02x)", phase);
  return scratch;
}

static const char* fax1DataInd(int code, char* scratch) {
  static const char* const names[] = {"DATA", "FLUSHED_DATA", "HDLC", "ABORTED_HDLC", "WRONG_CRC_HDLC", "FLUSHED_HDLC"};
  if (code >= 0 && code <= IND_FLUSHED_HDLC)
    return names[code];
  vorn_snprintf(scratch, 16, "ILL_DATA(%02x)", code);
  return scratch;
}

// Maps the number given in a command to the card's value. Bits 0x40 and 0x80 of that value are
// flags which fax1XlateMod moves up into the modulation word.
struct mod_pair {
  vorn_u8 number;
  vorn_u8 card;
};
static const mod_pair ProTab[] = {{3, 0x02},  {24, 0x43}, {48, 0x44},  {72, 0x05},  {73, 0x49},
                                  {74, 0xC9}, {96, 0x06}, {97, 0x4A},  {98, 0xCA},  {121, 0x4B},
                                  {122, 0xCB}, {145, 0x4C}, {146, 0xCC}};
static const mod_pair LowTab[] = {{3, 0x02}, {24, 0x43}, {48, 0x44}, {72, 0x05}, {96, 0x06}};

// Bytes 3 and 4 hold the modulation word low byte first, here 0x0800, which is MOD_IDLE.
static const vorn_u8 Idle[6] = {0x00, 0x00, 0x00, 0x00, 0x08, 0x00};
static const vorn_u8 DleEtx[2] = {DLE, ETX};

static Fax1Work* work(Port* p) { return reinterpret_cast<Fax1Work*>(p->framing); }
/* One clock for every delay of class 1: milliseconds of the driver's tick. */
static vorn_u32 now_ms(void) { return (vorn_u32)sysTimerTicks() * (1000 / HZ_TICKS); }

static void fax1RspNumber(Port* p, int code) {
  atRsp(p, code);
  atRspFlush(p);
}

/* Class 1 ends: its timer with it, before its flag or its work area serve anything else. */
void fax1Stop(Port* p) {
  // The flag shows that the framing area holds class-1 values. Without it the bytes at the timer's
  // place may belong to another protocol.
  if (p->at.s.fax.class1)
    sysCancelTimer(&work(p)->timer);
  p->at.s.fax.class1 = 0;
}

// Back to idle and command mode. Queued frames and collected silences are lost, so a caller that
// needs them reads them first; rx_end_ms and rx_mod are kept.
static void fax1Deconfig(Port* p) {
  Fax1Work* w = work(p);
  sysCancelTimer(&w->timer);
  queueReset(&w->frames);
  w->tx_length = 0;
  w->rx_count = 0;
  w->rx_silence = w->tx_silence = 0;
  w->cfg_delay = w->cfg_mod = 0;
  w->phase = PH_IDLE;
  w->timer_kind = T_NONE;
  w->dle = 0;
  atSetState(p, AT_ESCAPE);
}

static int send_element(Port* p, const vorn_u8* element) { return portXmit(p, element, 6, N_UDATA); }

static int fax1XlateMod(Port* p, int number, int direction) {
  if (!p->at.s.fax.class1 || !p->at.call)
    return -1;
  if ((direction & MOD_HDLC) && number != 3)
    return -1;
  const mod_pair* table = p->at.s.fax.level == 2 ? ProTab : LowTab;
  int rows = p->at.s.fax.level == 2 ? (int)(sizeof(ProTab) / sizeof(ProTab[0])) : (int)(sizeof(LowTab) / sizeof(LowTab[0]));
  for (int i = 0; i < rows; i++) {
    if (table[i].number != number)
      continue;
    vorn_u8 b = table[i].card;
    // With the card value 0xC9 and MOD_TRANSMIT the word is 0x8000 | 0x09 | 0x2000 | 0x4000 =
    // 0xE009.
    return direction | (b & 0x3F) | (b & 0x40 ? 0x2000 : 0) | (b & 0x80 ? 0x4000 : 0);
  }
  return -1;
}

// Success returns AT_LATER, because the CONNECT or NO CARRIER follows from an event or the timer.
// A negative modulation from fax1XlateMod becomes ERROR here.
static int fax1Reconfig(Port* p, int modulation, int delay, int value) {
  if (modulation < 0)
    return AT_ERROR;
  Fax1Work* w = work(p);
  vorn_u32 rx_end = w->rx_end_ms;
  fax1Deconfig(p);
  int sent_modulation = modulation;
  // The card is sent number 1 as it is, but 2 is stored, the card's number for modulation 3. A
  // later +FRH=3 then matches the reception already running. This case also skips the minimum
  // turnaround.
  if ((modulation & 0x3F) == 1) {
    modulation = (modulation & ~0x3F) | 2;
  } else if (modulation & MOD_TRANSMIT) {
    if (delay < MIN_TURNAROUND_MS)
      delay = MIN_TURNAROUND_MS;
    if (rx_end) {
      // The delay counts from the end of the last reception. If that was at 1000 with 75 due, 45
      // ms remain at 1030 and none after 1075. The signed difference stays right when the clock
      // wraps.
      int left = (int)(rx_end + (vorn_u32)delay - now_ms());
      delay = left > 0 ? left : 0;
    }
  }
  // The element carries eighths of a millisecond in 16 bits, so 8191 ms, or 65528 eighths, is the
  // longest delay.
  if (delay > 0xFFFF / 8)
    delay = 0xFFFF / 8;
  // The end of a reception delays only one transmission.
  w->rx_end_ms = 0;
  vorn_u16 eighths = (vorn_u16)(delay * 8);
  vorn_u8 element[6] = {0, (vorn_u8)eighths, (vorn_u8)(eighths >> 8), (vorn_u8)sent_modulation,
                        (vorn_u8)(sent_modulation >> 8), (vorn_u8)value};
  // On failure the phase stays PH_IDLE, as fax1Deconfig left it.
  if (!send_element(p, element))
    return AT_ERROR;
  w->cfg_delay = (vorn_u16)delay;
  w->cfg_mod = (vorn_u16)modulation;
  if (modulation & MOD_TRANSMIT) {
    w->phase = PH_CTS;
  } else {
    w->phase = PH_DCD;
    w->timer_kind = T_RECEIVE;
    sysStartTimer(&w->timer, RECEIVE_TIMEOUT_MS);
  }
  char scratch[16];
  DBG_TRC(("[%p:%s] fax1Reconfig: mod=%04x delay=%d value=%d %s", p, p->name, modulation, delay, value,
           fax1Phase(w->phase, scratch)));
  atSetState(p, AT_DATA);
  return AT_LATER;
}

static int fax1QueryMod(Port* p, int form, int data_modulation) {
  if (!p->at.s.fax.level)
    return AT_ERROR;
  if (form == 2 && data_modulation)
    faxRsp(p, p->at.s.fax.level == 2 ? "3,24,48,72,73,74,96,97,98,121,122,145,146" : "3,24,48,72,96");
  else
    faxRsp(p, "3");
  atRspFlush(p);
  return AT_OK;
}

static int fax1Silence(Port* p, int form, int value, int transmit) {
  if (!p->at.s.fax.level)
    return AT_ERROR;
  if (form == 2) {
    faxRsp(p, "0-255");
    return AT_OK;
  }
  if (form != 0)
    return AT_OK;
  if (!p->at.s.fax.class1 || !p->at.call)
    return AT_ERROR;
  Fax1Work* w = work(p);
  if (transmit) {
    // Nothing waits here: the silence adds up in milliseconds and becomes the delay of the next
    // modulation command. A value of 8 adds 80 ms. Silence collected for the other direction is
    // forgotten.
    w->tx_silence = (vorn_u16)(w->tx_silence + value * 10);
    w->rx_silence = 0;
  } else {
    w->rx_silence = (vorn_u16)(w->rx_silence + value * 10);
    w->tx_silence = 0;
  }
  return AT_OK;
}

int fax1CmdTS(Port* p, int form, int value, const char**) { return fax1Silence(p, form, value, 1); }
int fax1CmdRS(Port* p, int form, int value, const char**) { return fax1Silence(p, form, value, 0); }

int fax1CmdTH(Port* p, int form, int value, const char**) {
  if (form != 0)
    return fax1QueryMod(p, form, 0);
  int mod = fax1XlateMod(p, value, MOD_TRANSMIT | MOD_HDLC);
  // The sign is tested before the work area is read, since a negative result can mean that no
  // class-1 call is up.
  return fax1Reconfig(p, mod, mod < 0 ? 0 : work(p)->tx_silence, value == 3 ? 37 : 1);
}

int fax1CmdRH(Port* p, int form, int value, const char**) {
  if (form != 0)
    return fax1QueryMod(p, form, 0);
  int mod = fax1XlateMod(p, value, MOD_HDLC);
  if (mod < 0)
    return AT_ERROR;
  Fax1Work* w = work(p);
  vorn_u32 length;
  vorn_u8* frame = static_cast<vorn_u8*>(queuePeekMsg(&w->frames, &length));
  // A queued frame already carries its DLE ETX and result text, so only the CONNECT is put in
  // front of it.
  if (frame && mod == w->rx_mod) {
    fax1RspNumber(p, AT_CONNECT);
    portRxEnqueue(p, frame, (int)length, 0);
    // A final frame ends the reception, and fax1Deconfig empties the queue with it. Other frames
    // are removed singly so that the next one can be fetched.
    if (length > 1 && (frame[1] & FINAL_BIT))
      fax1Deconfig(p);
    else
      queueFreeMsg(&w->frames);
    atSetState(p, AT_ESCAPE);
    return AT_LATER;
  }
  queueReset(&w->frames);
  // The card is still receiving with this modulation, so the command only has to wait for the next
  // frame; reconfiguring would interrupt it.
  if (w->phase == PH_RECV && mod == w->rx_mod) {
    fax1RspNumber(p, AT_CONNECT);
    atSetState(p, AT_DATA);
    return AT_LATER;
  }
  return fax1Reconfig(p, mod, w->rx_silence, 0);
}

int fax1CmdTM(Port* p, int form, int value, const char**) {
  if (form != 0)
    return fax1QueryMod(p, form, 1);
  int mod = fax1XlateMod(p, value, MOD_TRANSMIT);
  return fax1Reconfig(p, mod, mod < 0 ? 0 : work(p)->tx_silence, 0);
}

int fax1CmdRM(Port* p, int form, int value, const char**) {
  if (form != 0)
    return fax1QueryMod(p, form, 1);
  int mod = fax1XlateMod(p, value, 0);
  return fax1Reconfig(p, mod, mod < 0 ? 0 : work(p)->rx_silence, 0);
}

static void fax1Timer(void* port) {
  Port* p = static_cast<Port*>(port);
  Fax1Work* w = work(p);
  int kind = w->timer_kind;
  // Cleared before the actions run, and an expiry that finds T_NONE does nothing.
  w->timer_kind = T_NONE;
  switch (kind) {
    case T_RECEIVE:
      fax1Deconfig(p);
      fax1RspNumber(p, AT_NO_CARRIER);
      break;
    case T_WATCHDOG:
      fax1Deconfig(p);
      // The flag falls only after fax1Deconfig has used the work area, and before the call is
      // dropped.
      p->at.s.fax.class1 = 0;
      atDrop(p, ISDN_DROPPED);
      fax1RspNumber(p, AT_ERROR);
      break;
    // The previous frame's estimated sending time is over, so the application may write the next
    // one.
    case T_NEXT_FRAME: fax1RspNumber(p, AT_CONNECT); break;
    default: break;
  }
}

void fax1Up(Port* p) {
  Fax1Work* w = work(p);
  // The timer must stop before the memset wipes it. The flag tells whether it was ever
  // initialised.
  if (p->at.s.fax.class1)
    sysCancelTimer(&w->timer);
  p->at.s.fax.class1 = 1;
  memset(w, 0, sizeof(*w));
  queueInit(&w->frames, w->frame_store, sizeof(w->frame_store));
  sysInitializeTimer(&w->timer, fax1Timer, p);
  // Direction 1 starts by listening for frames; a call rung by portRing has direction 2 and sends
  // first.
  if (p->at.direction == 1)
    fax1Reconfig(p, MOD_HDLC | 1, 0, 0);
  else
    fax1Reconfig(p, MOD_TRANSMIT | MOD_HDLC | 1, 0, 37);
}

static void fax1AbortRecv(Port* p) { portRxEnqueue(p, DleEtx, 2, 0); }

int fax1Hangup(Port* p) {
  if (p->at.s.fax.class1) {
    Fax1Work* w = work(p);
    if (w->phase == PH_DCD || w->phase == PH_RECV)
      fax1AbortRecv(p);
    w->timer_kind = T_NONE;
  }
  fax1Stop(p);
  return 1;
}

static void fax1Kick(Port* p, const vorn_u8* data, int length) {
  if (length < 3)
    return;
  Fax1Work* w = work(p);
  char scratch[16];
  DBG_TRC(("[%p:%s] fax1Kick: event=%d %s", p, p->name, data[0], fax1Phase(w->phase, scratch)));
  switch (data[0]) {
    // Zero means that no reception has ended, so a clock reading of 0 is stored as 1.
    case KICK_RX_END: w->rx_end_ms = now_ms() ? now_ms() : 1; break;
    case KICK_CARRIER:
      // A carrier event that arrives in another phase is stale and must not restart reception.
      if (w->phase != PH_DCD)
        break;
      sysCancelTimer(&w->timer);
      w->timer_kind = T_NONE;
      w->rx_count = 0;
      w->phase = PH_RECV;
      w->rx_mod = w->cfg_mod;
      send_element(p, Idle);
      fax1RspNumber(p, AT_CONNECT);
      break;
    case KICK_TX_END:
      // After DLE ETX the end of sending is expected and gives OK. In PH_XMIT the card stopped
      // before the application closed its data, which gives ERROR.
      if (w->phase == PH_TERM) {
        fax1Deconfig(p);
        fax1RspNumber(p, AT_OK);
      } else if (w->phase == PH_XMIT) {
        fax1Deconfig(p);
        fax1RspNumber(p, AT_ERROR);
      }
      break;
    case KICK_CTS:
      if (w->phase != PH_CTS)
        break;
      w->phase = PH_XMIT;
      // The application has five seconds to write its first data; fax1Write cancels this timer.
      w->timer_kind = T_WATCHDOG;
      sysStartTimer(&w->timer, WATCHDOG_MS);
      fax1RspNumber(p, AT_CONNECT);
      break;
    default: break;
  }
}

int fax1AddEscape(const vorn_u8* data, int length, vorn_u8* out, int room, int result, int verbose) {
  const char* text = "";
  if (result == AT_OK)
    text = verbose ? "\r\nOK\r\n" : "0\r";
  else if (result == AT_NO_CARRIER)
    text = verbose ? "\r\nNO CARRIER\r\n" : "3\r";
  else if (result == AT_ERROR)
    text = verbose ? "\r\nERROR\r\n" : "4\r";
  // A negative result means that more data follow, so neither DLE ETX nor text is added.
  int suffix = result < 0 ? 0 : 2 + str_len(text);
  int n = 0;
  for (int i = 0; i < length; i++) {
    int need = data[i] == DLE ? 2 : 1;
    // Room for the ending is reserved at each byte, so data that fit can also be closed.
    if (n + need + suffix > room)
      return 0;
    out[n++] = data[i];
    if (data[i] == DLE)
      out[n++] = DLE;
  }
  if (suffix) {
    if (n + suffix > room)
      return 0;
    out[n++] = DLE;
    out[n++] = ETX;
    memcpy(out + n, text, suffix - 2);
    n += suffix - 2;
  }
  return n;
}

/* Data toward the tty in pieces that always fit the work buffer, the result after the last. */
static void deliver_data(Port* p, const vorn_u8* data, int length, int result) {
  int verbose = p->at.s.p[P_VERBOSE];
  // Each byte may double, hence the half. The 32 bytes held back cover the longest ending, DLE ETX
  // with the verbose NO CARRIER, 16 bytes.
  int piece = ((int)sizeof(p->work) - 32) / 2;
  // The body runs once even for no data, so that a result still reaches the tty.
  do {
    int n = length < piece ? length : piece;
    int last = n == length;
    int out = fax1AddEscape(data, n, p->work, sizeof(p->work), last ? result : -1, verbose);
    portRxEnqueue(p, p->work, out, 0);
    data += n;
    length -= n;
  } while (length > 0);
}

/* A received frame with its result: to the tty when it waits for one, else queued for +FRH. */
static void deliver_frame(Port* p, const vorn_u8* frame, int length, int result) {
  Fax1Work* w = work(p);
  vorn_u8 escaped[2 * 512 + 32];
  if (length > 512)
    length = 512;
  int n = fax1AddEscape(frame, length, escaped, sizeof(escaped), result, p->at.s.p[P_VERBOSE]);
  w->rx_count += (vorn_u32)length;
  // The frame brings its own result text, so the port returns to command mode right after it.
  if (p->at.state == AT_DATA) {
    portRxEnqueue(p, escaped, n, 0);
    atSetState(p, AT_ESCAPE);
  } else if (!queueWriteMsg(&w->frames, escaped, (vorn_u32)n)) {
    DBG_TRC(("[%p:%s] fax1: frame queue full, frame dropped", p, p->name));
  }
}

int fax1Recv(Port* p, const vorn_u8* data, int length, int code) {
  if (!p->at.s.fax.class1 || length <= 0)
    return 0;
  if ((code & 0x0F) == N_EDATA) {
    fax1Kick(p, data, length);
    return 0;
  }
  Fax1Work* w = work(p);
  int ind = data[length - 1];
  char scratch[16], scratch2[16];
  DBG_TRC(("[%p:%s] fax1Recv: %s %d %s", p, p->name, fax1DataInd(ind, scratch), length,
           fax1Phase(w->phase, scratch2)));
  // Blocks that arrive after a reception was ended or aborted are ignored.
  if (w->phase != PH_RECV)
    return 0;
  int n = length - 1;
  if (!(w->rx_mod & MOD_HDLC)) {
    if (ind == IND_DATA) {
      w->rx_count += (vorn_u32)n;
      deliver_data(p, data, n, -1);
    } else if (ind == IND_FLUSHED_DATA) {
      fax1Deconfig(p);
      w->rx_mod = 0;
      deliver_data(p, data, n, AT_NO_CARRIER);
    }
    return 0;
  }
  switch (ind) {
    case IND_HDLC:
      // Blocks with fewer than 6 bytes before the indication are ignored. The indication and the
      // byte before it are left off: a block of 10 delivers 8.
      if (n >= 6)
        deliver_frame(p, data, length - 2, AT_OK);
      break;
    case IND_WRONG_CRC_HDLC: deliver_frame(p, data, length >= 2 ? length - 2 : 0, AT_ERROR); break;
    case IND_FLUSHED_HDLC:
      // Without any frame since the carrier the tty has had no ending yet, so it gets a bare DLE
      // ETX.
      if (!w->rx_count)
        fax1AbortRecv(p);
      fax1Deconfig(p);
      w->rx_mod = 0;
      break;
    default: break;
  }
  return 0;
}

static void fax1StopXmit(Port* p) {
  fax1Deconfig(p);
  send_element(p, Idle);
  // Set last because fax1Deconfig resets the phase. The OK follows when the card reports the end
  // of sending.
  work(p)->phase = PH_TERM;
}

static int fax1WriteHdlc(Port* p, const vorn_u8* data, int length) {
  Fax1Work* w = work(p);
  for (int i = 0; i < length; i++) {
    vorn_u8 b = data[i];
    // The DLE flag and the partial frame live in the work area, so a pair or a frame may be split
    // across writes.
    if (w->dle) {
      w->dle = 0;
      if (b == ETX) {
        int n = w->tx_length;
        w->tx_length = 0;
        if (n <= 2)
          continue;
        portXmit(p, w->tx_frame, n, N_DATA);
        if (w->tx_frame[1] & FINAL_BIT) {
          fax1StopXmit(p);
          return 0;
        }
        w->timer_kind = T_NEXT_FRAME;
        // The pause before the next CONNECT grows with the frame: 10 bytes give 378 ms.
        sysStartTimer(&w->timer, (vorn_u32)n * 27 + 108);
        continue;
      }
      // DLE DLE stands for one data byte; DLE with any other byte is dropped as a pair.
      if (b != DLE)
        continue;
    } else if (b == DLE) {
      w->dle = 1;
      continue;
    }
    if (w->tx_length >= sizeof(w->tx_frame))
      return 0; /* the rest of this write is dropped */
    w->tx_frame[w->tx_length++] = b;
  }
  return 0;
}

// Sends each full buffer itself and returns the count of bytes left in it for the caller. After
// DLE ETX the rest has already been sent and 0 is returned.
static int fax1WriteData(Port* p, const vorn_u8* data, int length, vorn_u8* buffer, int capacity) {
  Fax1Work* w = work(p);
  int n = 0;
  for (int i = 0; i < length; i++) {
    vorn_u8 b = data[i];
    if (w->dle) {
      w->dle = 0;
      if (b == ETX) {
        if (n)
          portXmit(p, buffer, n, N_DATA);
        fax1StopXmit(p);
        return 0;
      }
      if (b != DLE)
        continue;
    } else if (b == DLE) {
      w->dle = 1;
      continue;
    }
    buffer[n++] = b;
    if (n == capacity) {
      portXmit(p, buffer, n, N_DATA);
      n = 0;
    }
  }
  return n;
}

int fax1Write(Port* p, const vorn_u8* data, int length, vorn_u8* buffer, int capacity) {
  if (!p->at.s.fax.class1)
    return 0;
  Fax1Work* w = work(p);
  // Any write stops the watchdog and a CONNECT still pending for the next frame.
  sysCancelTimer(&w->timer);
  w->timer_kind = T_NONE;
  if (w->phase != PH_XMIT) {
    // Writing during a reception aborts it: the tty gets DLE ETX and OK, and the written bytes are
    // discarded.
    if (w->phase == PH_DCD || w->phase == PH_RECV) {
      fax1AbortRecv(p);
      fax1Deconfig(p);
      fax1RspNumber(p, AT_OK);
    }
    return 0;
  }
  if (w->cfg_mod & MOD_HDLC)
    return fax1WriteHdlc(p, data, length);
  return fax1WriteData(p, data, length, buffer, capacity);
}
