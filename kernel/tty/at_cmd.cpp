/* The AT interpreter: one handler per command letter over the stored command line. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

/* Numbers saturate far above every valid range, so an overflowing number is refused by the
 * range check of its command instead of wrapping into a valid index. */
#define AT_NUM_SATURATED 99999999

// Runs a stored command line from left to right. atCmd takes one letter at a time and passes its
// cursor on, so that a handler can read its own argument and leave the cursor at the next command.
// Numbers come through atNumArg, which returns -1 and leaves the cursor in place when no digit is
// there; this lets a handler tell a missing number from 0. The results land in the option bytes of
// p->at.s. Nothing is rolled back: when a command fails, the changes made by those before it on
// the line stay.
int atNumArg(const char** cursor) {
  const char* c = *cursor;
  if (*c < '0' || *c > '9')
    return -1;
  int value = 0;
  for (; *c >= '0' && *c <= '9'; c++)
    value = value >= AT_NUM_SATURATED / 10 ? AT_NUM_SATURATED : value * 10 + (*c - '0');
  *cursor = c;
  return value;
}

// A missing number (-1) is refused just like one above max, and the destination keeps its old
// value in both cases. max must not exceed 255, because the number is stored in one byte.
int atNumSet(const char** cursor, vorn_u8* destination, int max) {
  int n = atNumArg(cursor);
  if (n < 0 || n > max)
    return AT_ERROR;
  *destination = (vorn_u8)n;
  return AT_OK;
}

/* The letter after a command's sign; the cursor stays on the terminator at the line's end. */
static char next_letter(const char** c) { return **c ? *(*c)++ : 0; }

/* Text sent at once, whatever its length, bypassing the response queue. */
static void at_send_now(Port* p, const char* text, int length) {
  atRspFlush(p);
  portRxEnqueue(p, reinterpret_cast<const vorn_u8*>(text), length, 0);
}

// A missing number counts as 0 and a number above 0 as 1: E and E0 both clear the flag, E5 sets
// it.
static int flag_cmd(Port* p, const char** c, int pos) {
  p->at.s.p[pos] = atNumArg(c) > 0 ? 1 : 0;
  return AT_OK;
}

static int cmd_info(Port* p, const char** c) {
  // The value is not used, but its digits must be passed over, or atCmd would take them for bad
  // commands.
  atNumArg(c);
  char text[64];
  int n = vorn_snprintf(text, sizeof(text), "\r\n%s\r\n", PortDriver.modem_id);
  at_send_now(p, text, n);
  return AT_OK;
}

static int cmd_x(Port* p, const char** c) { return atNumSet(c, &p->at.s.p[P_XSET], 4); }

static int cmd_z(Port* p, const char** c) {
  int n = atNumArg(c);
  if (n > 21)
    return AT_ERROR;
  // The current profile number has to be read before atSetup zeroes the settings that hold it. Z
  // alone reloads that profile, and Z0 means profile 1.
  int profile = n < 0 ? p->at.s.p[P_NUMBER] : n == 0 ? 1 : n;
  // The call is shut first because atSetup only forgets the call pointer.
  atShut(p, ISDN_LOCAL_HANGUP);
  atSetup(p, profile);
  return AT_OK;
}

// Unlike Z, this neither shuts the call nor goes through atSetup, so the commands after &F on the
// same line still run.
static int cmd_amp_f(Port* p, const char** c) {
  int n = atNumArg(c);
  if (n > 21)
    return AT_ERROR;
  int profile = n <= 0 ? PortDriver.default_profile : n;
  AtSettings* s = &p->at.s;
  memset(s->p + P_BC, 0, 64);
  memset(s->p + P_LLC, 0, 64);
  memset(s->p + P_CALLING_SUB, 0, 24);
  atProfile(s, profile);
  // The profile may bring another mode, which atNewMode adopts only in the states from AT_COMMAND
  // to AT_ANSWERED.
  atNewMode(p, s);
  s->p[P_CID] = 0;
  s->p[P_IJ] = 0;
  memset(s->p + P_ADAPTER_OUT, 0, 16);
  return AT_OK;
}

extern int atShowSettings(Port* p, int with_profiles);

static int cmd_ampersand(Port* p, const char** c) {
  char letter = next_letter(c);
  AtSettings* s = &p->at.s;
  int n;
  switch (letter) {
    case 'c': atNumArg(c); return AT_OK;
    case 'd': return atNumSet(c, &s->p[P_AMP_D], 3);
    case 'f': return cmd_amp_f(p, c);
    case 'g':
      n = atNumArg(c);
      if (n < 0 || n > 2) return AT_ERROR;
      s->p[P_OPTIONS + O_GUARD] = (vorn_u8)(n == 0 ? 0 : n == 1 ? 0x40 : 0x80);
      return AT_OK;
    case 'k':
      n = atNumArg(c);
      if (n > 6) return AT_ERROR;
      s->p[P_AMP_K] = (vorn_u8)(n < 0 ? 0 : n);
      return AT_OK;
    case 'q': return atNumSet(c, &s->p[P_AMP_Q], 3);
    // Only the presence of a number counts: &V0 asks for the profiles just as &V1 does, plain &V
    // does not.
    case 'v': return atShowSettings(p, atNumArg(c) >= 0);
    default: return AT_ERROR;
  }
}

// One \N setting as a change to the error control byte: the new value is (old & and_mask) |
// or_mask. A null text means that nothing is traced.
struct error_control_change {
  vorn_u8 and_mask, or_mask;
  const char* text;
};

// Indexed by the \N number. With \N4 an old value of 0x1F becomes 0x1F & 0xF6 = 0x16, then 0x16 |
// 0x46 = 0x56. Entry 9 changes nothing, and entry 14 clears the whole byte.
static const error_control_change n_changes[15] = {
    {0xFB, 0x4B, "disable error control"}, {0xFB, 0x4B, "disable error control"},
    {0xF1, 0x41, "enable MNP only"},       {0xF0, 0x40, "enable V.42 and MNP"},
    {0xF6, 0x46, "require V.42 only"},     {0xF5, 0x45, "require MNP only"},
    {0xF4, 0x44, "require V.42 or MNP"},   {0xF2, 0x42, "enable V.42 only"},
    {0xF1, 0x41, "enable MNP only"},       {0xFF, 0x00, nullptr},
    {0xBF, 0x0F, "require SDLC only"},     {0xBB, 0x0B, "enable SDLC only"},
    {0xB1, 0x01, "enable SDLC and MNP"},   {0xB2, 0x02, "enable SDLC and V.42"},
    {0x00, 0x00, "enable all"}};

static int cmd_backslash(Port* p, const char** c) {
  char letter = next_letter(c);
  int n = atNumArg(c);
  if (n < 0)
    n = 0;
  vorn_u8* ec = &p->at.s.p[P_OPTIONS + O_ERROR_CONTROL];
  switch (letter) {
    case 'd': return AT_OK;
    case 'n':
      if (n > 14) return AT_ERROR;
      // This gives the same byte as entries 0 and 1 of the table would, so a change to one has to
      // be made in the other.
      if (n == 0 || n == 1)
        *ec = (vorn_u8)((*ec | 0x4B) & ~0x04);
      else
        *ec = (vorn_u8)((*ec & n_changes[n].and_mask) | n_changes[n].or_mask);
      if (n_changes[n].text)
        DBG_TRC(("[%p:%s] %s", p, p->name, n_changes[n].text));
      return AT_OK;
    // The number is divided by ten, but 1 to 9 give 1 so that a small value does not turn into 0:
    // \T25 stores 2, \T5 stores 1, \T0 stores 0.
    case 't': p->at.s.idle = (vorn_u16)(n <= 0 ? 0 : (n / 10 ? n / 10 : 1)); return AT_OK;
    case 'v': p->at.s.p[P_BSL_V] = (vorn_u8)n; return AT_OK;
    default: return AT_ERROR;
  }
}

static int cmd_percent(Port* p, const char** c) {
  char letter = next_letter(c);
  int n = atNumArg(c);
  vorn_u8* o = &p->at.s.p[P_OPTIONS];
  switch (letter) {
    case 'c':
      if (n < 0 || n > 3) return AT_ERROR;
      // The masks of \N0 to \N13 keep bit 0x10, so those commands leave the %C choice alone; \N14
      // clears it.
      if (n == 0) o[O_ERROR_CONTROL] |= 0x10;
      else o[O_ERROR_CONTROL] &= (vorn_u8)~0x10;
      return AT_OK;
    case 'e': o[O_PCT_E] = (vorn_u8)(n == 0 ? 0x23 : 0); return AT_OK;
    default: return AT_ERROR;
  }
}

static int send_number(Port* p, int value) {
  // Sixteen bytes hold the longest int: eleven characters, two line ends of two bytes and the
  // terminator.
  char text[16];
  int n = vorn_snprintf(text, sizeof(text), "\r\n%d\r\n", value);
  portRxEnqueue(p, reinterpret_cast<const vorn_u8*>(text), n, 0);
  return AT_OK;
}

static int cmd_hash(Port* p, const char** c) {
  if (str_n_cmp(*c, "cid", 3))
    return AT_ERROR;
  *c += 3;
  // The =? form must be tested before the plain '=', which would otherwise look for a number at
  // the '?' and fail. Both query forms report the current value.
  if (**c == '?' || ((*c)[0] == '=' && (*c)[1] == '?')) {
    *c += **c == '?' ? 1 : 2;
    return send_number(p, p->at.s.p[P_CID]);
  }
  if (**c != '=')
    return AT_ERROR;
  (*c)++;
  return atNumSet(c, &p->at.s.p[P_CID], 15);
}

static int cmd_dollar(Port* p, const char** c) {
  if (next_letter(c) != 'f')
    return AT_ERROR;
  vorn_u8* f = &p->at.s.p[P_OPTIONS + O_DOLLAR_F];
  if (**c == '?') {
    (*c)++;
    return send_number(p, *f);
  }
  return atNumSet(c, f, 4);
}

extern int atSelectRegister(Port* p, const char** c);
extern int atWriteRegister(Port* p, const char** c);
extern int atReadRegister(Port* p);

// Returns the result of the last command run, and AT_OK for an empty line. AT_LATER does not stop
// the loop, so later commands still run and replace it as the result.
int atCmd(Port* p) {
  const char* c = p->at.s.cmd_line;
  int result = AT_OK;
  while (*c) {
    char letter = *c++;
    int ends_line = 0;
    switch (letter) {
      case 'a': result = atAnswer(p); ends_line = 1; break;
      // The stored flag is the inverse of the number: B and B0 store 1, B1 stores 0.
      case 'b': p->at.s.p[P_OPTIONS + O_B] = atNumArg(&c) <= 0 ? 1 : 0; result = AT_OK; break;
      case 'd': result = atDial(p, &c); break;
      case 'e': result = flag_cmd(p, &c, P_ECHO); break;
      case 'h': result = atHangup(p, &c); break;
      case 'i': result = cmd_info(p, &c); break;
      case 'l': case 'm': case 'n': case 'y': atNumArg(&c); result = AT_OK; break;
      case 'o': result = atOnline(p, &c); ends_line = 1; break;
      case 'p': case 't': case ';': result = AT_OK; break;
      case 'q': result = flag_cmd(p, &c, P_QUIET); break;
      case 's': result = atSelectRegister(p, &c); break;
      case '=': result = atWriteRegister(p, &c); break;
      case '?': result = atReadRegister(p); break;
      case 'v': result = flag_cmd(p, &c, P_VERBOSE); break;
      case 'x': result = cmd_x(p, &c); break;
      case 'z': result = cmd_z(p, &c); ends_line = 1; break;
      case '&': result = cmd_ampersand(p, &c); break;
      case '\\': result = cmd_backslash(p, &c); break;
      case '%': result = cmd_percent(p, &c); break;
      case '#': result = cmd_hash(p, &c); break;
      case '$': result = cmd_dollar(p, &c); break;
      case '+': result = atPlus(p, &c); break;
      default:
        DBG_TRC(("A: [%s] atCmd: bad cmd", p->name));
        result = AT_ERROR;
        break;
    }
    if (ends_line || (result != AT_OK && result != AT_LATER))
      return result;
  }
  return result;
}
