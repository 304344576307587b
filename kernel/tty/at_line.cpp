/* The AT line scanner: "AT" or "at", up to 63 bytes and CR make a command line; A/ repeats the
 * last one. The scanner's state lives in the settings record, so a line may come in pieces. */
#include "at.h"
#include "vorn_dbg.h"

/* Copies the raw line into the command line: outside quotes blanks and control bytes are
 * dropped and letters lowered; inside quotes only control bytes are dropped. 0 on an open quote. */
static int store_line(AtSettings* s) {
  int quoted = 0;
  int n = 0;
  for (int i = 0; i < s->raw_length; i++) {
    vorn_u8 c = (vorn_u8)s->raw[i];
    if (c == '"') {
      quoted = !quoted;
      s->cmd_line[n++] = (char)c;
    } else if (quoted) {
      if (c >= 0x20)
        s->cmd_line[n++] = (char)c;
    } else if (c >= 0x21) {
      s->cmd_line[n++] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
  }
  s->cmd_line[n] = 0;
  if (quoted) {
    s->cmd_line[0] = 0;
    return 0;
  }
  return 1;
}

int atScan(AtSettings* s, const char* name, const vorn_u8* data, int length, int* used) {
  int i = 0;
  while (i < length) {
    vorn_u8 c = data[i++] & 0x7F;
    switch (s->scan_state) {
      case 0:
        s->raw_length = 0;
        if (c == 'A' || c == 'a')
          s->scan_state = 1;
        break;
      case 1:
        if (c == 'T' || c == 't') {
          s->scan_state = 2;
        } else {
          s->scan_state = 0;
          if (c == '/') {
            *used = i;
            return s->cmd_line[0] ? SCAN_REPEAT : SCAN_ERROR;
          }
        }
        break;
      default:
        if (c == 0x08) {
          if (s->raw_length)
            s->raw_length--;
        } else if (c == '\r') {
          s->scan_state = 0;
          *used = i;
          if (!store_line(s)) {
            DBG_TRC(("A: [%s] atScan: miss \"", name));
            return SCAN_ERROR;
          }
          return SCAN_EXECUTE;
        } else {
          s->raw[s->raw_length++] = (char)c;
          if (s->raw_length == AT_LINE_MAX) {
            s->scan_state = 0;
            s->raw_length = 0;
            DBG_TRC(("A: [%s] atScan: line too long", name));
            *used = i;
            return SCAN_ERROR;
          }
        }
        break;
    }
  }
  *used = i;
  return SCAN_MORE;
}
