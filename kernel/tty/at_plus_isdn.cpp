/* The +i family: the ISDN options of a port (numbers, service, protocol, speeds, block size,
 * notification values) and the driver's incoming-call filter. Each changes only the settings
 * record; a dial or answer hands the values on. */
#include <string.h>

#include "at.h"
#include "isdn.h"
#include "port.h"
#include "vorn_dbg.h"

// Reads the text behind +i: atPlusI takes one letter, and the code for that letter parses the rest
// and moves *c past what it used. The helpers below check a value before they store it, so a
// refused one leaves the old setting in place. Results go to the port's settings record s, apart
// from the call filter and the PIAFS mode, which are shared by the whole driver. A new mode is
// also announced through atNewMode, once it is in the record.
static int is_dial_char(char c) { return c && str_chr("#*0123456789abcd", c); }
// The test of c keeps the terminating zero out of the lookup, so the loop in number_option ends
// with the text.
static int is_skip_char(char c) { return c && str_chr("pt!'w@$&,-()", c); }

/* A phone number: 1 to 46 dial characters, ignored characters dropped. */
static int number_option(const char** c, char* out) {
  // Digits are gathered here first, so out keeps its old number on an error. out needs room for
  // AT_NUMBER_MAX bytes; "49(30)12-3" arrives there as 4930123.
  char number[AT_NUMBER_MAX];
  int digits = 0;
  for (; is_dial_char(**c) || is_skip_char(**c); (*c)++) {
    if (!is_dial_char(**c))
      continue;
    // One byte stays free for the terminating zero; dropped characters do not count towards the
    // limit.
    if (digits == AT_NUMBER_MAX - 1)
      return AT_ERROR;
    number[digits++] = **c;
  }
  if (!digits)
    return AT_ERROR;
  number[digits] = 0;
  str_cpy(out, number);
  return AT_OK;
}

/* A 16-bit value with the default an absent number takes. */
static int word_option(const char** c, vorn_u16* out, int absent) {
  int n = atNumArg(c);
  // A larger value would wrap in the 16-bit field: 65536 would be stored as 0.
  if (n > 0xFFFF)
    return AT_ERROR;
  *out = (vorn_u16)(n < 0 ? absent : n);
  return AT_OK;
}

/* +iN c/g/t/p: the number type octets of the called and calling number. */
static int number_types(Port* p, AtSettings* s, const char** c) {
  int called = atNumArg(c);
  if (called < 0 || called > 127)
    return AT_ERROR;
  // A missing calling value becomes 127 | 0x80 = 0xFF, which is also what the factory profiles
  // hold; type -1 stands for "no octet 3a given".
  int calling = 127, type = -1, plan = 0;
  if (**c == '/') {
    (*c)++;
    calling = atNumArg(c);
    if (calling < 0 || calling > 127)
      return AT_ERROR;
    if (**c == '/') {
      (*c)++;
      type = atNumArg(c);
      if (type < 0 || type > 3)
        return AT_ERROR;
      if (**c == '/') {
        (*c)++;
        plan = atNumArg(c);
        if (plan < 0 || plan > 3)
          return AT_ERROR;
      }
    }
  }
  s->p[P_CALLED_TYPE] = (vorn_u8)(called | 0x80);
  // In Q.931 a set top bit marks the last octet of a group. Without a third value, octet 3 ends
  // the group and gets 0x80; with one it stays clear because octet 3a follows. 33/33/1/2 stores
  // 0xA1, 0x21 and 0x80 | 34 = 0xA2.
  if (type < 0) {
    s->p[P_CALLING_TYPE] = (vorn_u8)(calling | 0x80);
    s->p[P_CALLING_3A] = 0;
    DBG_TRC(("[%08x:%s] CPN[3]:%02x,CiPN[3]:%02x", 0, p->name, s->p[P_CALLED_TYPE], s->p[P_CALLING_TYPE]));
  } else {
    s->p[P_CALLING_TYPE] = (vorn_u8)calling;
    s->p[P_CALLING_3A] = (vorn_u8)(0x80 | (type * 32 + plan));
    DBG_TRC(("[%08x:%s] CPN[3]:%02x,CiPN[3]:%02x,CiPN[3a]:%02x", 0, p->name, s->p[P_CALLED_TYPE],
             s->p[P_CALLING_TYPE], s->p[P_CALLING_3A]));
  }
  return AT_OK;
}

/* +iR: the protocol names, the filter's entries, or one entry set. */
static int call_filter(Port* p, const char** c) {
  char text[160];
  if (**c == '?') {
    (*c)++;
    int n = 0;
    text[0] = 0;
    // A null name ends the list, while an empty one is just an index to pass over.
    for (int i = 0; const char* name = vorn_tty_isdn_get_protocol_name(i); i++)
      if (name[0])
        n += vorn_snprintf(text + n, (int)sizeof(text) - n, "%s, ", name);
    vorn_snprintf(text + n, (int)sizeof(text) - n, "NONE");
    atRspStr(p, text);
    return AT_OK;
  }
  if ((*c)[0] == '=' && (*c)[1] == '?') {
    *c += 2;
    atRspStr(p, "\r\n\r\n");
    for (int i = 0; i < N_CALL_FILTERS; i++) {
      const vorn_call_filter_entry* e = vorn_tty_isdn_get_call_filter_entry(i);
      if (!e)
        break;
      const char* name = vorn_tty_isdn_get_protocol_name(e->protocol_index);
      // Entries without a number, or whose protocol has no name, are left out of the listing but
      // do not end it.
      if (!e->number[0] || !name || !name[0])
        continue;
      vorn_snprintf(text, sizeof(text), "%s : %s\r\n", name, e->number);
      atRspStr(p, text);
    }
    atRspStr(p, "\r\n");
    return AT_OK;
  }
  if (**c != '=')
    return AT_ERROR;
  (*c)++;
  // The result is the count of characters used, by which the cursor then moves, or negative if the
  // entry was refused.
  int used = vorn_tty_isdn_set_call_filter_entry(*c);
  if (used < 0)
    return AT_ERROR;
  *c += used;
  return AT_OK;
}

/* The driver-wide PIAFS mode of +iE: incoming calls are taken as PIAFS of its rate. */
vorn_u32 global_mode;
// Ten bytes fit the longest name in piafs_modes, nine characters with its padding, plus the zero.
// piafs_mode copies without a length, so a longer name there needs a larger array.
char global_mode_name[10] = "none     ";

// piafs_mode takes the first option that is a prefix of the text, so plain "piafs" must stay last:
// ahead of "piafs32k" it would match that too and leave "32k" unread.
static const struct {
  const char* option;
  vorn_u32 mode;
  const char* name;
} piafs_modes[] = {
    {"none", 0, "none     "},
    {"piafs32k", 0x1000000D, "piafs32k"},
    {"piafs64k", 0x1000000E, "piafs64k"},
    {"piafs", 0x1000000F, "piafs    "},
};

static int piafs_mode(Port* p, const char** c) {
  if (**c == '?') {
    (*c)++;
    atRspStr(p, global_mode_name);
    return AT_OK;
  }
  if (**c != '=')
    return AT_ERROR;
  (*c)++;
  if (**c == '?') {
    (*c)++;
    atRspStr(p, "piafs32k, piafs64k, piafs");
    return AT_OK;
  }
  for (const auto& m : piafs_modes) {
    int length = str_len(m.option);
    if (!str_n_cmp(*c, m.option, length)) {
      *c += length;
      global_mode = m.mode;
      str_cpy(global_mode_name, m.name);
      return AT_OK;
    }
  }
  return AT_ERROR;
}

int atPlusI(Port* p, AtSettings* s, const char** c) {
  char letter = **c ? *(*c)++ : 0;
  int n;
  switch (letter) {
    case 'a': return number_option(c, s->iA);
    case 'o': return number_option(c, s->iO);
    case 'b': return atNumSet(c, &s->p[P_RATE], 255);
    case 'c':
      n = atNumArg(c);
      if (n < 0 || n > 1)
        return AT_ERROR;
      // Stored inverted: +iC1 clears P_ONLINE and +iC0 sets it.
      s->p[P_ONLINE] = (vorn_u8)!n;
      return AT_OK;
    case 'd': return atNumSet(c, &s->p[P_RSP_DELAY], 255);
    case 'e': return piafs_mode(p, c);
    case 'f': return atNumSet(c, &s->p[P_FRAMING], 5);
    case 'g': return atNumSet(c, &s->iG, 255);
    case 'h':
      // An absent number is negative and so counts as on; only 0 clears the four values.
      n = atNumArg(c);
      s->iW = n ? 1 : 0;
      s->iX = n ? 81 : 0;
      s->iY = n ? 64000 : 0;
      s->iZ = n ? 80 : 0;
      return AT_OK;
    case 'k': return atPlusIK(p, s, c);
    case 'j':
      n = atNumArg(c);
      // Judged by the low byte, with an absent number as 1: 256 gives 0, 257 gives 1.
      s->p[P_IJ] = (vorn_u8)(n < 0 ? 1 : (n % 256) != 0);
      return AT_OK;
    case 'l':
      n = atNumArg(c);
      if (n < 0 || n > 2048)
        return AT_ERROR;
      s->iL = (vorn_u16)n;
      return AT_OK;
    case 'm':
      n = atNumArg(c);
      if (n < 1 || n > 6)
        return AT_ERROR;
      s->p[P_MODE] = (vorn_u8)n;
      // Called after the store, so the record it receives already holds the new mode.
      atNewMode(p, s);
      return AT_OK;
    case 'n': return number_types(p, s, c);
    case 'p':
      n = atNumArg(c);
      if (n < 1 || n > 15)
        return AT_ERROR;
      s->p[P_PROTOCOL] = (vorn_u8)n;
      return AT_OK;
    case 'q': return atPlusIQ(p, s, c);
    case 'r': return call_filter(p, c);
    case 'u': return atPlusIU(s, c);
    case 's': {
      if (**c == 'b' || **c == 'l') {
        char which = *(*c)++;
        return atPlusIOctets(s, which, c);
      }
      n = atNumArg(c);
      if (n < 1 || n > 7)
        return AT_ERROR;
      // Without "/info" the additional info goes back to 0 instead of keeping its last value.
      int info = 0;
      if (**c == '/') {
        (*c)++;
        info = atNumArg(c);
        if (info < 0 || info > 255)
          return AT_ERROR;
      }
      s->p[P_SERVICE] = (vorn_u8)n;
      s->p[P_ADD_INFO] = (vorn_u8)info;
      return AT_OK;
    }
    case 't': return atNumSet(c, &s->iT, 255);
    case 'w': return word_option(c, &s->iW, 1);
    case 'x': return word_option(c, &s->iX, 81);
    case 'y':
      n = atNumArg(c);
      // Units of 8000: 2 gives 16000 and 8 gives 64000, which still fits 16 bits. An absent number
      // or one above 8 also gives 64000.
      s->iY = (vorn_u16)(n >= 0 && n <= 8 ? n * 8000 : 64000);
      return AT_OK;
    case 'z': return word_option(c, &s->iZ, 80);
    default: return AT_ERROR;
  }
}
