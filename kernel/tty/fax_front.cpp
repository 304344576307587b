/* The fax front end: the +F command table and its dispatcher, +FCLASS, the driver's fax
 * capability, and the hooks the AT and port layers call in fax mode, each handed to the class
 * the port runs. */
#include <string.h>

#include "at.h"
#include "fax.h"
#include "port.h"
#include "vorn_dbg.h"

// Parses the part of an AT command that follows +F, checks it against a table row and calls that
// row's handler, and routes a port's fax events to class 1 or class 2 code. The switch is
// p->at.fax_class, which only the class command sets here; with class 0 the hooks fall back to
// neutral results. faxInit must run before a fax class can be selected, because it fills this list
// from the driver's capabilities. The list is global, so the last faxInit decides for every port.
char SupportedClasses[8] = "0";

/* The forms a row takes. */
enum { F_ACTION = 1, F_QUERY = 2, F_RANGE = 4, F_SET = 8, F_NUMBER = 16 };
enum { FORM_ACTION = -1, FORM_SET = 0, FORM_QUERY = 1, FORM_RANGE = 2 };

// value is -1 unless the row has F_NUMBER and the form is a set; other set handlers read their
// text through cursor, which stands just after the '='.
typedef int (*fax_handler)(Port* port, int form, int value, const char** cursor);

static int faxCmdCLASS(Port* port, int form, int value, const char** cursor);

struct fax_command {
  const char* name;
  fax_handler handler;
  int forms;
  int min, max;
  int ends_line;
};

#define QRS (F_QUERY | F_RANGE | F_SET | F_NUMBER)
// The first row whose name is a prefix of the input wins, so a longer name must stand before its
// own prefix. A null handler means the command is accepted and ignored.
static const fax_command Commands[] = {
    {"class", faxCmdCLASS, QRS, 0, 2, 0},
    {"ts", fax1CmdTS, QRS, 0, 255, 1},
    {"rs", fax1CmdRS, QRS, 0, 255, 1},
    {"th", fax1CmdTH, QRS, 3, 146, 1},
    {"rh", fax1CmdRH, QRS, 3, 146, 1},
    {"tm", fax1CmdTM, QRS, 24, 146, 1},
    {"rm", fax1CmdRM, QRS, 24, 146, 1},
    {"axerr", nullptr, 0, 0, 0, 0},
    {"bor", fax2CmdBOR, QRS, 0, 1, 0},
    {"lpl", fax2CmdLPL, F_QUERY | F_SET | F_NUMBER, 0, 1, 0},
    {"buf", nullptr, 0, 0, 0, 0},
    {"bug", nullptr, 0, 0, 0, 0},
    {"cr", fax2CmdCR, QRS, 0, 1, 0},
    {"dcc", fax2CmdDCC, F_RANGE | F_SET, 0, 0, 0},
    {"dcs", nullptr, 0, 0, 0, 0},
    {"dis", fax2CmdDIS, F_QUERY | F_RANGE | F_SET, 0, 0, 0},
    {"dr", fax2CmdDR, F_ACTION, 0, 0, 1},
    {"dt", fax2CmdDT, F_ACTION, 0, 0, 1},
    {"et", fax2CmdET, F_SET | F_NUMBER, 0, 9, 0},
    {"faa", nullptr, 0, 0, 0, 0},
    {"aa", nullptr, 0, 0, 0, 0},
    {"k", fax2CmdK, F_ACTION, 0, 0, 0},
    {"td", fax2CmdTD, F_SET, 0, 0, 0},
    {"phcto", nullptr, 0, 0, 0, 0}, /* before "ph", which is its prefix */
    {"ph", fax2CmdPH, F_SET, 0, 0, 0},
    {"lid", fax2CmdLID, F_SET, 0, 0, 0},
    {"mfr", fax2CmdMFR, F_QUERY, 0, 0, 0},
    {"mdl", fax2CmdMDL, F_QUERY, 0, 0, 0},
    {"nsf", nullptr, 0, 0, 0, 0},
    {"pts", nullptr, 0, 0, 0, 0},
    {"rev", fax2CmdREV, F_QUERY, 0, 0, 0},
    {"cq", nullptr, 0, 0, 0, 0},
    {"rel", nullptr, 0, 0, 0, 0},
};

static const char* past_semicolons(const char* c) {
  while (*c && *c != ';')
    c++;
  while (*c == ';')
    c++;
  return c;
}

// With ends_line set, a semicolon does not count as an end, so no further command may follow on
// the line.
static int ends_here(const char* c, int ends_line) { return !*c || (*c == ';' && !ends_line); }

int faxPlusF(Port* p, const char** cursor) {
  const char* c = *cursor;
  const fax_command* row = nullptr;
  for (const fax_command& r : Commands) {
    if (!str_n_cmp(c, r.name, str_len(r.name))) {
      row = &r;
      break;
    }
  }
  if (!row)
    return AT_ERROR;
  c += str_len(row->name);
  if (!row->handler) {
    *cursor = past_semicolons(c);
    // Arguments of an ignored command are skipped unchecked: "bug=7;+fcr=1" leaves the cursor at
    // "+fcr=1".
    return AT_OK;
  }
  int form = FORM_ACTION, value = -1;
  if (row->forms & (F_QUERY | F_RANGE | F_SET)) {
    if (*c == '?') {
      c++;
      // Queries and range queries pass 0 here, so even an ends_line command may be followed by
      // another in these forms.
      if (!(row->forms & F_QUERY) || !ends_here(c, 0))
        return AT_ERROR;
      form = FORM_QUERY;
    } else if (c[0] == '=' && c[1] == '?') {
      c += 2;
      if (!(row->forms & F_RANGE) || !ends_here(c, 0))
        return AT_ERROR;
      form = FORM_RANGE;
    } else if (*c == '=') {
      c++;
      if (!(row->forms & F_SET))
        return AT_ERROR;
      form = FORM_SET;
      if (row->forms & F_NUMBER) {
        // An empty or non-numeric argument is refused before atNumArg sees it.
        if (*c < '0' || *c > '9')
          return AT_ERROR;
        value = atNumArg(&c);
        if (value < row->min || value > row->max || !ends_here(c, row->ends_line))
          return AT_ERROR;
      }
    } else {
      return AT_ERROR;
    }
  } else if (!ends_here(c, row->ends_line)) {
    return AT_ERROR;
  }
  // The handler works on the local c; *cursor moves only on AT_OK or AT_LATER, so a failure leaves
  // the caller's position untouched.
  int result = row->handler(p, form, value, &c);
  if (result != AT_OK && result != AT_LATER)
    return result;
  *cursor = past_semicolons(c);
  return result;
}

static int faxCmdCLASS(Port* p, int form, int value, const char**) {
  char text[4];
  switch (form) {
    case FORM_QUERY:
      vorn_snprintf(text, sizeof(text), "%d", p->at.fax_class);
      faxRsp(p, text);
      return AT_OK;
    case FORM_RANGE: faxRsp(p, SupportedClasses); return AT_OK;
    default: break;
  }
  // The row limits value to 0..2, so the character sought is a digit and never the comma. With the
  // list at "0", value 1 looks for '1' and fails.
  if (!str_chr(SupportedClasses, '0' + value))
    return AT_ERROR;
  // Class 1 activity is stopped while fax_class still holds the old class.
  fax1Stop(p);
  p->at.fax_class = (vorn_u8)value;
  if (value == 2)
    fax2SetClass(p);
  p->at.mode = p->at.s.p[P_MODE] = (vorn_u8)(value ? 2 : 1);
  p->at.s.p[P_AMP_K] = 4;
  return AT_OK;
}

void faxInit(Port* p) {
  int caps = PortDriver.requests ? PortDriver.requests->isdnCaps() : 0;
  FaxContext* f = &p->at.s.fax;
  // Both low bits give level 2, bit 0 alone level 1; bit 1 alone gives 0, as does a missing
  // driver.
  f->level = (caps & 0x03) == 0x03 ? 2 : (caps & 0x01) ? 1 : 0;
  if (!f->level) {
    str_cpy(SupportedClasses, "0");
    return;
  }
  str_cpy(SupportedClasses, "0,1,2");
  fax1Stop(p);
  fax2Init(p);
}

void faxStop(Port* p) { fax1Stop(p); }

vorn_u8* faxConnect(Port* p) {
  // One static record serves all class 1 ports, so anything written to it would show up in later
  // calls.
  static vorn_u8 class1_record[FAX_T30_SIZE] = {0, 0, 0, 0, 0, 0, 2};
  switch (p->at.fax_class) {
    case 1: return class1_record;
    case 2: return fax2Connect(p);
    default: return nullptr;
  }
}

int faxUp(Port* p) {
  atSetState(p, AT_ESCAPE);
  if (p->at.fax_class == 1)
    fax1Up(p);
  else if (p->at.fax_class == 2)
    fax2Up(p);
  return 0;
}

int faxDelay(Port* p, const vorn_u8* response, int length, int* delay) {
  return p->at.fax_class == 2 ? fax2Delay(p, response, length, delay) : 0;
}

int faxHangup(Port* p) {
  switch (p->at.fax_class) {
    case 1: return fax1Hangup(p);
    case 2: return fax2Hangup(p);
    default: return 1;
  }
}

// The cursor advances by the full length whatever the class code returns, so the result is no
// count of input consumed; with class 0 the data is dropped.
int faxWrite(Port* p, const vorn_u8** cursor, int length, vorn_u8* buffer, int capacity, int*) {
  const vorn_u8* data = *cursor;
  *cursor += length;
  switch (p->at.fax_class) {
    case 1: return fax1Write(p, data, length, buffer, capacity);
    case 2: return fax2Write(p, data, length, buffer, capacity);
    default: return 0;
  }
}

void faxTxEmpty(Port* p) {
  if (p->at.fax_class == 2)
    fax2TxEmpty(p);
}

int faxRecv(Port* p, const vorn_u8** cursor, int length, vorn_u8*, int, int code) {
  const vorn_u8* data = *cursor;
  *cursor += length;
  switch (p->at.fax_class) {
    case 1: return fax1Recv(p, data, length, code);
    case 2: return fax2Recv(p, data, length, code);
    default: return 0;
  }
}

// Outside class 2 the whole length is granted.
int faxRxRoom(Port* p, int length) { return p->at.fax_class == 2 ? fax2RxRoom(p, length) : length; }

// Frames the text as a response line: "OK" is queued as 6 bytes, CR LF on both sides.
void faxRsp(Port* p, const char* text) {
  char line[AT_RSP_QUEUE_SIZE];
  int n = vorn_snprintf(line, sizeof(line), "\r\n%s\r\n", text);
  DBG_TRC(("[%p:%s] faxRsp(%d)", p, p->name, n));
  atRspQueue(p, reinterpret_cast<const vorn_u8*>(line), n);
}
