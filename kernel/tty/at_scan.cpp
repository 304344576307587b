/* Command-mode input: echo, the line scanner (at_line.cpp) and running each complete line. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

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
    int scan = atScan(&p->at.s, p->name, data, length, &used);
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
