/* A call coming up: the port goes online and tells the application with CONNECT, in the form
 * X, V and \V choose, with the caller's identification for answered calls as #CID asks. */
#include <string.h>

#include "at.h"
#include "framing.h"
#include "framing.h"
#include "port.h"
#include "vorn_dbg.h"

static const vorn_u16 SpeedMap[64] = {
    14400, 1200,  2400,  4800,  9600,  19200, 38400, 48000, 56000, 64000, 11111, 75,    110,   150,   300,   600,
    1200,  2400,  4800,  7200,  9600,  12000, 14400, 16800, 19200, 21600, 24000, 26400, 28800, 31200, 33600, 36000,
    38400, 40800, 43200, 45600, 48000, 50400, 52800, 55200, 56000, 57600, 60000, 62400, 64000, 28000, 29333, 30666,
    32000, 33333, 34666, 37333, 38666, 40000, 41333, 42666, 44000, 45333, 46666, 49333, 50666, 52000, 53333, 54666};

// Indexed by the rate code when the protocol is 3; code 5, for example, gives 9600.
static const vorn_u32 v110SpeedMap[16] = {300,  600,   1200,  2400,  4800,  9600,  19200, 38400,
                                          48000, 56000, 7200, 14400, 28800, 12000, 75,    75};

/* The speed a call of this protocol and rate code runs at before the card says otherwise. */
static vorn_u32 call_speed(int protocol, int rate) {
  if (protocol == 4 || protocol == 5)
    return 14400;
  if (protocol == 3 && rate <= 15)
    return v110SpeedMap[rate];
  // Codes 2 to 9 sit one place lower in SpeedMap: 2 gives 1200 and 9 gives 56000. Code 1 is kept
  // out because entry 0 holds 14400; it falls through to 64000.
  if (rate >= 2 && rate <= 9)
    return SpeedMap[rate - 1];
  return 64000;
}

// The first match wins where a speed is listed twice: 1200 gives 1, not 16. The index becomes part
// of the numeric CONNECT code, so reordering SpeedMap would change what applications receive.
static int speed_index(vorn_u32 speed) {
  for (int i = 0; i < 64; i++)
    if (SpeedMap[i] == speed)
      return i;
  return -1;
}

// Letters and digits are copied, other octets become four characters such as \x2e. room includes
// the terminator. An octet that does not fit whole ends the text, so an escape is never cut: with
// room 5, the octets "1." give just "1". Returns the length without the terminator.
int write_ascii_address(char* buffer, int room, const vorn_u8* octets, int length) {
  int n = 0;
  if (room <= 0)
    return 0;
  for (int i = 0; i < length; i++) {
    vorn_u8 c = octets[i];
    int alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    int need = alnum ? 1 : 4;
    if (room - n - 1 < need)
      break;
    if (alnum)
      buffer[n++] = (char)c;
    else
      n += vorn_snprintf(buffer + n, room - n, "\\x%02x", c);
  }
  buffer[n] = 0;
  return n;
}

/* "number" or "number/subaddress". */
static void address(char* out, int room, const char* number, const char* sub) {
  int n = vorn_snprintf(out, room, "%s%s", number, sub[0] ? "/" : "");
  // vorn_snprintf may report more than it wrote. The clamp puts the subaddress at the terminator,
  // with room left for nothing else.
  if (n >= room)
    n = room - 1;
  write_ascii_address(out + n, room - n, reinterpret_cast<const vorn_u8*>(sub), str_len(sub));
}

enum cid_form { CID_PLAIN, CID_NUMBER, CID_NUMBER_DAD, CID_NMBR_NAME, CID_SEMICOLON, CID_LINES, CID_SEMICOLON_DAD };

// What a ring message shows for each #CID value; ConnectForm is the same for CONNECT. Value 1 adds
// the number to the ring only, 2 to CONNECT only, 3 to both, and 5 to 7 repeat that pattern with
// the called number added.
static const vorn_u8 RingForm[16] = {CID_PLAIN, CID_NUMBER, CID_PLAIN, CID_NUMBER, CID_PLAIN, CID_NUMBER_DAD,
                                     CID_PLAIN, CID_NUMBER_DAD, CID_NMBR_NAME, CID_SEMICOLON, CID_PLAIN, CID_PLAIN,
                                     CID_PLAIN, CID_PLAIN, CID_LINES, CID_SEMICOLON_DAD};
static const vorn_u8 ConnectForm[16] = {CID_PLAIN, CID_PLAIN, CID_NUMBER, CID_NUMBER, CID_PLAIN, CID_PLAIN,
                                        CID_NUMBER_DAD, CID_NUMBER_DAD, CID_PLAIN, CID_PLAIN, CID_PLAIN, CID_PLAIN,
                                        CID_PLAIN, CID_PLAIN, CID_PLAIN, CID_PLAIN};

int atPrintCID(Port* p, char* buffer, int is_ring, int mode, const char* text, int size) {
  // Ten bytes are held back so that the closing line end fits even after a cut. size therefore has
  // to be above 10.
  int room = size - 10;
  const CallParms* parms = &p->at.parms;
  char cid[80], dad[80];
  address(cid, sizeof(cid), p->at.s.last_ring, reinterpret_cast<const char*>(parms->calling_sub));
  address(dad, sizeof(dad), parms->called, parms->called_sub);
  int form = (is_ring ? RingForm : ConnectForm)[mode & 15];
  int n = 0;
  switch (form) {
    case CID_NUMBER: n = vorn_snprintf(buffer, room, "\r\n%s CID: %s", text, cid); break;
    case CID_NUMBER_DAD: n = vorn_snprintf(buffer, room, "\r\n%s CID: %s DAD: %s", text, cid, dad); break;
    case CID_SEMICOLON: n = vorn_snprintf(buffer, room, "\r\n%s;%s", text, cid); break;
    case CID_SEMICOLON_DAD: n = vorn_snprintf(buffer, room, "\r\n%s;%s;%s", text, cid, dad); break;
    case CID_LINES: n = vorn_snprintf(buffer, room, "\r\n%s\r\nCID: %s\r\nDAD: %s\r\n%s", text, cid, dad, text); break;
    case CID_NMBR_NAME:
      // An empty caller address is shown as P, and the NAME line is left out when no name is
      // stored.
      n = vorn_snprintf(buffer, room, "\r\n%s\r\nNMBR = %s%s%s\r\n%s", text, cid[0] ? cid : "P",
                        p->at.s.last_name[0] ? "\r\nNAME = " : "", p->at.s.last_name, text);
      break;
    default: n = vorn_snprintf(buffer, room, "\r\n%s", text); break;
  }
  if (n >= room)
    n = room - 1;
  n += vorn_snprintf(buffer + n, size - n, "\r\n");
  return n;
}

/* CONNECT with the speed (X above 0) or bare; an unknown speed gives the bare CONNECT in both
 * forms, so that the numeric and the verbose answer say the same. */
void atRspConn(Port* p, const UpInfo* info) {
  const vorn_u8* s = p->at.s.p;
  if (s[P_QUIET] || p->internal_cmd)
    return;
  char text[160];
  char numeric[8];
  int x = s[P_XSET];
  // The two-rate form needs info from the card; portUp passes null when it has none, even though
  // it fills conn_info with assumed rates.
  if (info && s[P_VERBOSE] && x && s[P_BSL_V] && (info->protocol == 4 || info->protocol == 5)) {
    vorn_snprintf(text, sizeof(text), "CONNECT %lu/%lu:TX/%lu:RX", (unsigned long)p->at.s.speed,
                  (unsigned long)info->tx_rate, (unsigned long)info->rx_rate);
    str_cpy(numeric, "1");
  } else if (x) {
    int i = speed_index((vorn_u32)p->at.s.speed);
    if (i >= 0) {
      vorn_snprintf(text, sizeof(text), "CONNECT %d", (int)p->at.s.speed);
      // A speed of 9600 is entry 4 and gives 13; 64000 is entry 9 and gives 18.
      vorn_snprintf(numeric, sizeof(numeric), "%d", 9 + i);
    } else {
      str_cpy(text, "CONNECT");
      str_cpy(numeric, "1");
    }
  } else {
    str_cpy(text, "CONNECT");
    str_cpy(numeric, "9");
  }
  char line[200];
  int n;
  if (s[P_CID] && s[P_VERBOSE] && p->at.direction == 2)
    n = atPrintCID(p, line, 0, s[P_CID], text, 194);
  else if (s[P_VERBOSE])
    n = vorn_snprintf(line, sizeof(line), "\r\n%s\r\n", text);
  else
    n = vorn_snprintf(line, sizeof(line), "%s\r", numeric);
  DBG_TRC(("[%p:%s] atRspConn(%d)", p, p->name, n));
  atRspQueue(p, reinterpret_cast<const vorn_u8*>(line), n);
}

int portUp(isdn_channel* channel, Port* p, UpInfo* info) {
  // An event from a channel that is not the port's current call must not touch the port. The
  // result is 1 when the call is kept and 0 when it is refused.
  if (!p || p->at.call != channel) {
    DBG_TRC(("A: <<UP>> link ?"));
    return 0;
  }
  p->pending = 0;
  if (info) {
    p->at.conn_info = *info;
    p->at.s.speed = (vorn_i32)(info->rx_rate > info->tx_rate ? info->rx_rate : info->tx_rate);
    // A block size of 0 is ignored, and a max_frame of 0 means no limit yet. Otherwise the limit
    // only shrinks: 2048 with a block size of 128 becomes 128, but 128 stays with 2048.
    if (info->block_size && (!p->max_frame || info->block_size < p->max_frame))
      p->max_frame = info->block_size;
  } else {
    p->at.s.speed = (vorn_i32)call_speed(p->at.s.call_protocol, p->at.parms.rate);
    memset(&p->at.conn_info, 0, sizeof(p->at.conn_info));
    p->at.conn_info.protocol = p->at.s.call_protocol;
    p->at.conn_info.rx_rate = p->at.conn_info.tx_rate = (vorn_u32)p->at.s.speed;
  }
  p->at.call_data_valid = 1;
  switch (p->at.state) {
    case AT_DIALING: case AT_ANSWERED: break;
    // A repeated event on a port already online refreshes the connection data, but sends no second
    // CONNECT.
    case AT_CONNECTED: case AT_DATA: case AT_ESCAPE: return 1;
    default:
      atSetState(p, AT_COMMAND);
      p->at.call = nullptr;
      return 0;
  }
  if (p->at.mode == 4)
    rnaUp(p);
  else if (p->at.mode == 5)
    btxUp(p);
  atSetState(p, p->at.s.online_copy && p->at.mode != 2 ? AT_DATA : AT_CONNECTED);
  p->activity = PortDriver.watchdog_count;
  // In mode 2 faxUp decides whether CONNECT is sent; the other modes announce it themselves.
  int announce = p->at.mode == 2 ? faxUp(p) : 1;
  portSetMsr(p, MS_RLSD_ON, MS_RLSD_ON);
  portEvNotify(p);
  if (announce)
    atRspConn(p, info);
  return 1;
}

void portIdle(isdn_channel*, Port*) {}
