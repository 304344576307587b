/* Fax class 2 commands: the parameter sets and their texts, the station id, the page header
 * template and date, and the commands that move a call through its phases. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "tty_module.h"
#include "vorn_dbg.h"

// Keeps the class 2 parameter sets and turns AT commands into changes to them, T.30 records for
// the card and phase changes. Commands that alter what the card is offered rebuild the stored
// record through T30InfoSet, because fax2CmdDR later sends that copy as it stands. The commands
// that start, confirm or end a page check the phase first and return AT_LATER, their results going
// out through atRsp, at once or when the card answers. State of the running call sits in a work
// area laid over the port's framing buffer, which fax2Up clears before the phase becomes F2_A.
static const vorn_u8 Cl2ToIdi_VR[5] = {0, 1, 2, 2, 4};
static const vorn_u8 Cl2ToIdi_WD[5] = {0, 1, 2, 0, 0};
static const vorn_u8 CL2MaxValues[FX_PARAMS] = {1, 5, 2, 0, 0, 2, 0, 7};

static Fax2Context* ctx(Port* p) { return &p->at.s.fax.c2; }
static int hires(void) { return global_options & VORN_FAX_ALLOW_HIRES; }
// Both options must be set. With the V.34 rates forced but their codes not allowed, UpdateT30Info
// still reports a received rate as 5 at most.
static int v34_codes(void) {
  return (global_options & (FAX_FORCE_V34 | VORN_FAX_ALLOW_V34_CODES)) == (FAX_FORCE_V34 | VORN_FAX_ALLOW_V34_CODES);
}

Fax2Work* fax2Work(Port* p) { return reinterpret_cast<Fax2Work*>(p->framing); }
static_assert(sizeof(Fax2Work) <= sizeof(Port::framing), "class 2 runs in the framing work area");

// Builds the record from dis, the local id and, during an outgoing call, the remote's parameters.
// Bytes not set here stay zero; fax2CmdDT fills byte 15 in its own copy.
void T30InfoSet(Port* p, vorn_u8* r) {
  Fax2Context* c = ctx(p);
  memset(r, 0, FAX_T30_SIZE);
  // The record counts rates from 1, so code 5 is sent as 6; IdiToCl2_BR_v34 in the T.30 code maps
  // 6 back to 5.
  r[1] = (vorn_u8)(c->dis[FX_BR] + 1);
  r[2] = hires() ? (vorn_u8)(c->dis[FX_VR] & 0x07) : Cl2ToIdi_VR[c->dis[FX_VR] < 5 ? c->dis[FX_VR] : 4];
  r[6] = 1;
  // Bit 0x02 switches error correction on and 0x04 selects mode 1: 0x103E has both, 0x103A only
  // the first. UpdateT30Info tests the same two bits in the remote's record.
  vorn_u16 control = c->dis[FX_EC] == 2 ? 0x103A : c->dis[FX_EC] == 1 ? 0x103E : 0;
  int sep = global_options & FAX_FORCE_SEP_SUB_PWD;
  if (c->lpl)
    control |= sep ? 0x0E40 : 0x0040;
  else if (p->at.direction == 2 && sep)
    control |= 0x0A00;
  r[7] = (vorn_u8)control;
  r[8] = (vorn_u8)(control >> 8);
  r[11] = Cl2ToIdi_WD[c->dis[FX_WD] < 5 ? c->dis[FX_WD] : 0];
  // The work area holds the remote's values only while a call runs, so it is not read in F2_IDLE.
  // Width takes the low two bits, line type the next two, scan time the high four: scan time 5,
  // line type 2 and width 1 give 0x59.
  if (p->at.direction == 1 && c->phase != F2_IDLE) {
    const Fax2Work* w = fax2Work(p);
    r[11] |= (vorn_u8)(((w->remote[FX_ST] & 0x0F) << 4) | ((w->remote[FX_LN] & 0x03) << 2));
  }
  int n = str_len(c->local_id);
  if (n > FAX_ID_MAX)
    n = FAX_ID_MAX;
  r[14] = (vorn_u8)n;
  memcpy(r + 16, c->local_id, n);
}

// Puts the whole context back to its defaults, including the id, page header and date.
// fax2Terminate calls it too, so settings made for one call do not carry over to the next.
void fax2Init(Port* p) {
  Fax2Context* c = ctx(p);
  memset(c, 0, sizeof(*c));
  vorn_u8* caps = c->caps;
  caps[FX_VR] = hires() ? 0x07 : 1;
  // The rate limit follows the fax level, which lies outside the cleared context and survives the
  // reset.
  caps[FX_BR] = p->at.s.fax.level < 2 ? 3 : (global_options & FAX_FORCE_V34) ? 13 : 5;
  caps[FX_WD] = 2;
  caps[FX_LN] = 2;
  caps[FX_EC] = 2;
  memcpy(c->dis, caps, FX_PARAMS);
  memcpy(c->neg, caps, FX_PARAMS);
  // The blanks fill the id to its full length; the zero after them comes from the memset above.
  memset(c->local_id, ' ', FAX_ID_MAX);
  T30InfoSet(p, c->t30);
}

void fax2SetClass(Port* p) { ctx(p)->phase = F2_IDLE; }

static int highest_br(Port* p) {
  if (p->at.s.fax.level < 2)
    return 3;
  return v34_codes() ? 13 : 5;
}

// Reads comma-separated values by position into params. An empty or unreadable field leaves its
// parameter as it was, so ",3" changes the second one alone. Values too large are lowered rather
// than refused, and the result is 1 whatever the text holds.
int fax2ParamStrToBuf(Port* p, const char* c, vorn_u8* params) {
  for (int i = 0; i < FX_PARAMS && *c && *c != ';'; i++) {
    int value = -1;
    if (*c >= '0' && *c <= '9') {
      value = atNumArg(&c);
    } else if (i == FX_BR && v34_codes() && ((*c >= 'a' && *c <= 'd') || (*c >= 'A' && *c <= 'D'))) {
      // Setting bit 0x20 makes the letter lower case, so 'B' and 'b' both give 11 and 'D' gives
      // 13.
      value = 10 + ((*c | 0x20) - 'a');
      c++;
    }
    if (value >= 0) {
      // With high resolutions allowed the value is a bit mask and its upper bits are dropped, so 9
      // becomes 1. Otherwise anything above 1 becomes 1.
      if (i == FX_VR)
        value = hires() ? value & 0x07 : (value > 1 ? 1 : value);
      else if (i == FX_BR)
        value = value > highest_br(p) ? highest_br(p) : value;
      else if (value > CL2MaxValues[i])
        value = CL2MaxValues[i];
      params[i] = (vorn_u8)value;
    }
    // Whatever is left of the field is skipped, so stray characters cannot shift the later values
    // to the wrong parameter.
    while (*c && *c != ',' && *c != ';')
      c++;
    if (*c == ',')
      c++;
  }
  return 1;
}

int fax2ParamBufToStr(Port*, const vorn_u8* v, char* out, int size) {
  char br[8];
  // With the V.34 codes on, rates above 9 are written as one hexadecimal digit, 13 as D, the same
  // letters fax2ParamStrToBuf reads.
  if (v34_codes() && v[FX_BR] > 9)
    vorn_snprintf(br, sizeof(br), "%X", v[FX_BR]);
  else
    vorn_snprintf(br, sizeof(br), "%d", v[FX_BR]);
  return vorn_snprintf(out, size, "%d,%s,%d,%d,%d,%d,%d,%d", v[FX_VR], br, v[FX_WD], v[FX_LN], v[FX_DF], v[FX_EC],
                       v[FX_BF], v[FX_ST]);
}

// Writes each maximum as the range from 0 up to it. The set 1,5,2,2,0,2,0,0 becomes
// (0,1),(0-5),(0-2),(0-2),0,(0-2),0,0.
static void fax2Capabilities(const vorn_u8* v, char* out, int size) {
  int n = 0;
  for (int i = 0; i < FX_PARAMS && n < size; i++) {
    const char* comma = i ? "," : "";
    unsigned value = v[i];
    if (value == 0)
      n += vorn_snprintf(out + n, size - n, "%s0", comma);
    else if (value == 1)
      n += vorn_snprintf(out + n, size - n, "%s(0,1)", comma);
    else if (i == FX_VR)
      n += vorn_snprintf(out + n, size - n, "%s(0-%X)", comma, value & 0x07);
    else if (i == FX_BR && !v34_codes())
      n += vorn_snprintf(out + n, size - n, "%s(0-%u)", comma, value > 5 ? 5 : value);
    else if (value > 9)
      n += vorn_snprintf(out + n, size - n, "%s(0-%X)", comma, value);
    else
      n += vorn_snprintf(out + n, size - n, "%s(0-%u)", comma, value);
  }
}

static void force_options(vorn_u8* v) {
  if (global_options & FAX_FORCE_ECM)
    v[FX_EC] = 2;
  // Without the V.34 codes 5 is the highest rate the application can ask for, so here it stands
  // for the fastest: 5 becomes 13, and T30InfoSet sends 14.
  if ((global_options & FAX_FORCE_V34) && !(global_options & VORN_FAX_ALLOW_V34_CODES) && v[FX_BR] > 4)
    v[FX_BR] = 13;
}

static int answer_params(Port* p, const vorn_u8* v, const char* prefix) {
  char text[64];
  int n = vorn_snprintf(text, sizeof(text), "%s", prefix);
  fax2ParamBufToStr(p, v, text + n, (int)sizeof(text) - n);
  faxRsp(p, text);
  return AT_OK;
}

static int answer_caps(Port* p) {
  char text[96];
  fax2Capabilities(ctx(p)->caps, text, sizeof(text));
  faxRsp(p, text);
  return AT_OK;
}

int fax2CmdDCC(Port* p, int form, int, const char** c) {
  Fax2Context* f = ctx(p);
  if (form == 2)
    return answer_caps(p);
  // The parser gets a copy of the cursor, so the caller's position does not move. The new
  // capabilities then replace dis too, undoing an earlier +FDIS.
  fax2ParamStrToBuf(p, *c, f->caps);
  force_options(f->caps);
  memcpy(f->dis, f->caps, FX_PARAMS);
  T30InfoSet(p, f->t30);
  return AT_OK;
}

int fax2CmdDIS(Port* p, int form, int, const char** c) {
  Fax2Context* f = ctx(p);
  if (form == 2)
    return answer_caps(p);
  if (form == 1)
    return answer_params(p, f->dis, "");
  // Changes what is offered but leaves caps alone, so the range query answers as before.
  fax2ParamStrToBuf(p, *c, f->dis);
  force_options(f->dis);
  T30InfoSet(p, f->t30);
  return AT_OK;
}

/* "text" at the cursor: the text between the quotes, at most max characters; -1 when malformed. */
static int quoted(const char** c, char* out, int max) {
  const char* s = *c;
  if (*s != '"')
    return -1;
  const char* end = str_chr(s + 1, '"');
  // The length is checked before the copy, so out needs room for max characters and the closing
  // zero. The cursor moves only on success.
  if (!end || end - s - 1 > max)
    return -1;
  int n = (int)(end - s - 1);
  memcpy(out, s + 1, n);
  out[n] = 0;
  *c = end + 1;
  return n;
}

int fax2CmdLID(Port* p, int, int, const char** c) {
  Fax2Context* f = ctx(p);
  char id[FAX_ID_MAX + 1];
  int n = quoted(c, id, FAX_ID_MAX);
  if (n < 0)
    return AT_ERROR;
  // An empty id is stored as blanks, as fax2Init does, and get_stripped_fax_id later reduces it to
  // length 0.
  if (!n) {
    memset(id, ' ', FAX_ID_MAX);
    id[FAX_ID_MAX] = 0;
  }
  str_cpy(f->local_id, id);
  T30InfoSet(p, f->t30);
  return AT_OK;
}

static int flag_command(Port* p, int form, int value, vorn_u8* flag) {
  if (form == 1) {
    faxRsp(p, *flag ? "1" : "0");
    return AT_OK;
  }
  *flag = (vorn_u8)(value & 1);
  return AT_OK;
}

int fax2CmdLPL(Port* p, int form, int value, const char**) {
  int r = flag_command(p, form, value, &ctx(p)->lpl);
  // The polling flag adds bits to the control word, so the stored record has to be rebuilt.
  T30InfoSet(p, ctx(p)->t30);
  return r;
}

int fax2CmdBOR(Port* p, int form, int value, const char**) {
  if (form == 2)
    return answer_caps(p);
  // The flag sets the bit order of page data in both directions: 1 means the high bit of a byte
  // comes first.
  return flag_command(p, form, value, &ctx(p)->bor);
}

// Setting a value is accepted but stores nothing.
int fax2CmdCR(Port* p, int form, int, const char**) {
  if (form == 1)
    faxRsp(p, "1");
  else if (form == 2)
    faxRsp(p, "(0,1)");
  return AT_OK;
}

/* One number of +FTD within its range, followed by a comma unless it is the last. */
static int td_value(const char** c, int min, int max, int last, int* value) {
  *value = atNumArg(c);
  if (*value < min || *value > max)
    return 0;
  if (last)
    return 1;
  if (**c != ',')
    return 0;
  (*c)++;
  return 1;
}

// Takes year, month, day, hour, minute and second, then two numbers that must be 0. Nothing is
// stored until the eight have passed, so a bad value leaves the old date whole. The day is checked
// against 31 whatever the month.
int fax2CmdTD(Port* p, int, int, const char** c) {
  static const int limits[8][2] = {{1970, 65535}, {1, 12}, {1, 31}, {0, 23}, {0, 59}, {0, 59}, {0, 0}, {0, 0}};
  int v[8];
  for (int i = 0; i < 8; i++)
    if (!td_value(c, limits[i][0], limits[i][1], i == 7, &v[i]))
      return AT_ERROR;
  Fax2Context* f = ctx(p);
  f->year = (vorn_u16)v[0];
  f->month = (vorn_u8)v[1];
  f->day = (vorn_u8)v[2];
  f->hour = (vorn_u8)v[3];
  f->minute = (vorn_u8)v[4];
  f->second = (vorn_u8)v[5];
  return AT_OK;
}

int fax2CmdPH(Port* p, int, int, const char** c) {
  // What stands before the first comma is skipped unread; the template is the quoted text right
  // after it.
  const char* comma = str_chr(*c, ',');
  if (!comma)
    return AT_ERROR;
  const char* s = comma + 1;
  char text[FAX_TEMPLATE_MAX + 1];
  if (quoted(&s, text, FAX_TEMPLATE_MAX) < 0)
    return AT_ERROR;
  str_cpy(ctx(p)->header, text);
  DBG_TRC(("[%p:%s] set page header: %s", p, p->name, text));
  *c = s;
  return AT_OK;
}

int fax2CmdMFR(Port* p, int, int, const char**) {
  faxRsp(p, "Quarn Technology Corp.");
  return AT_OK;
}

int fax2CmdMDL(Port* p, int, int, const char**) {
  faxRsp(p, "VORN Unix ISDN Modem");
  return AT_OK;
}

int fax2CmdREV(Port* p, int, int, const char**) {
  faxRsp(p, "Version 1.0");
  return AT_OK;
}

int fax2CmdK(Port* p, int, int, const char**) {
  int phase = ctx(p)->phase;
  // In these phases there is no call left to abort. Otherwise fax2Drop reports the hang-up and the
  // final result itself, hence AT_LATER.
  if (phase == F2_IDLE || phase == F2_E)
    return AT_ERROR;
  fax2Drop(p, ISDN_DROPPED);
  return AT_LATER;
}

// T.30 records travel as N_EDATA, page data and page headers as N_DATA.
static void send_record(Port* p, const vorn_u8* record, int length) { portXmit(p, record, length, N_EDATA); }

static void clear_counters(Fax2Work* w) {
  w->lines = w->empty_lines = w->writes = w->largest_write = w->longest_line = 0;
}

// Phase C has to be set before data comes, since fax2Write ignores data in other phases. CONNECT
// is sent ahead of the switch to AT_DATA because fax2Delay recognises it only in AT_ESCAPE.
void fax2StartPage(Port* p) {
  Fax2Work* w = fax2Work(p);
  clear_counters(w);
  ctx(p)->phase = F2_C;
  atRsp(p, AT_CONNECT);
  portFaxXon(p);
  atSetState(p, AT_DATA);
}

int fax2CmdDT(Port* p, int, int, const char**) {
  Fax2Context* f = ctx(p);
  if (f->phase == F2_B) {
    vorn_u8 record[FAX_T30_SIZE + FAX_HEADER_LINE_MAX];
    // The record is built afresh instead of taken from the context, so that it carries the scan
    // time and line type the remote has sent since. The header line follows it, with its length in
    // byte 15.
    T30InfoSet(p, record);
    int n = fax2CreateHeaderLine(p, reinterpret_cast<char*>(record + FAX_T30_SIZE), FAX_HEADER_LINE_MAX);
    record[15] = (vorn_u8)n;
    send_record(p, record, FAX_T30_SIZE + n);
    return AT_LATER;
  }
  if (f->phase == F2_D) {
    // The header of this next page went out with +FET, so the page can start at once.
    fax2StartPage(p);
    return AT_LATER;
  }
  return AT_ERROR;
}

static void fax2ReportNegotiated(Port* p) { answer_params(p, ctx(p)->neg, "+FDCS: "); }

int fax2CmdDR(Port* p, int, int, const char**) {
  Fax2Context* f = ctx(p);
  Fax2Work* w = fax2Work(p);
  if (f->phase == F2_B) {
    send_record(p, f->t30, FAX_T30_SIZE);
    faxRsp(p, "+FCFR");
    fax2ReportNegotiated(p);
    // State 1 makes the receive parser expect the document header first. Later pages leave the
    // state alone, as they follow in the same document.
    w->sff_state = 1;
    w->fill = w->skip = 0;
    f->phase = F2_C;
    clear_counters(w);
    atRsp(p, AT_CONNECT);
    atSetState(p, AT_DATA);
    return AT_LATER;
  }
  if (f->phase != F2_D)
    return AT_ERROR;
  send_record(p, f->t30, FAX_T30_SIZE);
  switch (w->post_page) {
    // After EOM the parameters are negotiated again, so CONNECT waits for T30_TRAIN_OK in
    // fax2InRcvEDATA.
    case F2_EOM:
      f->phase = F2_C;
      clear_counters(w);
      break;
    // No page follows; the closing result comes from fax2Terminate when the call ends.
    case F2_EOP: f->phase = F2_E; break;
    default:
      f->phase = F2_C;
      clear_counters(w);
      atRsp(p, AT_CONNECT);
      atSetState(p, AT_DATA);
      break;
  }
  return AT_LATER;
}

int fax2CmdET(Port* p, int, int value, const char**) {
  Fax2Context* f = ctx(p);
  if (f->phase != F2_D || value > F2_EOP)
    return AT_ERROR;
  Fax2Work* w = fax2Work(p);
  // Kept for fax2OutRcvEDATA, which decides by it what the remote's confirmation leads to.
  w->post_page = (vorn_u8)value;
  vorn_u8 header[18];
  // The header of the next page, or the end mark after the last one, also tells the card that the
  // page is complete.
  int n = value == F2_EOP ? InitPageheaderEnd(header) : InitPageheader(p, f->neg, header);
  if (value == F2_EOM)
    header[2] = 0xFF;
  portXmit(p, header, n, N_DATA);
  return AT_LATER;
}
