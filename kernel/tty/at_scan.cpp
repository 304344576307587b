/* Command-mode input: echo, the line scanner and running each complete line. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

enum scan_result { SCAN_ERROR = 0, SCAN_MORE = 1, SCAN_REPEAT = 2, SCAN_EXECUTE = 3 };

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

/* Scans until a line is complete or the data ends; *used tells how many bytes were taken. */
static int atScan(Port* p, const vorn_u8* data, int length, int* used) {
  AtSettings* s = &p->at.s;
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
            DBG_TRC(("A: [%s] atScan: miss \"", p->name));
            return SCAN_ERROR;
          }
          return SCAN_EXECUTE;
        } else {
          s->raw[s->raw_length++] = (char)c;
          if (s->raw_length == AT_LINE_MAX) {
            s->scan_state = 0;
            s->raw_length = 0;
            DBG_TRC(("A: [%s] atScan: line too long", p->name));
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

/* Every complete line of the write runs, and a line that is too long or malformed is answered
 * ERROR, whatever the length of the write. */
void atWrite(Port* p, const vorn_u8* data, int length) {
  if (length <= 0)
    return;
  atRspFlush(p);
  if (p->at.s.p[P_ECHO] && !p->internal_cmd)
    portRxEnqueue(p, data, length, 0);
  while (length > 0) {
    int used = 0;
    int scan = atScan(p, data, length, &used);
    data += used;
    length -= used;
    if (scan == SCAN_MORE)
      break;
    if (scan == SCAN_REPEAT || scan == SCAN_EXECUTE) {
      int result = atCmd(p);
      p->result_word = result;
      atRsp(p, result);
      p->result_word = result == 0 || result == AT_LATER ? 0 : -1;
    } else {
      p->result_word = -1;
      atRsp(p, AT_ERROR);
    }
    if (p->at.state == AT_DATA)
      break;  /* the rest of the write is call data, not commands */
  }
}
