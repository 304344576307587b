// The AT line scanner on any bytes, fed in pieces whose sizes the first byte chooses: it never
// reads or writes outside the settings record, keeps its state in range, and every line it hands
// on is terminated, lowered outside quotes and free of control bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "at.h"

static void check_line(const AtSettings* s) {
  const char* end = (const char*)memchr(s->cmd_line, 0, sizeof(s->cmd_line));
  if (!end)
    abort();
  int quoted = 0;
  for (const char* c = s->cmd_line; c < end; c++) {
    unsigned char byte = (unsigned char)*c;
    if (byte == '"')
      quoted = !quoted;
    if (byte < 0x20 || (!quoted && (byte == ' ' || (byte >= 'A' && byte <= 'Z'))))
      abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  int piece = data[0] % 17 + 1;
  data++;
  size--;
  AtSettings* s = (AtSettings*)calloc(1, sizeof(AtSettings));
  while (size > 0) {
    int length = (int)(size < (size_t)piece ? size : (size_t)piece);
    int used = 0;
    int result = atScan(s, "fuzz", data, length, &used);
    if (used < 1 || used > length || s->scan_state > 2 || s->raw_length >= AT_LINE_MAX)
      abort();
    if (result == SCAN_EXECUTE || result == SCAN_REPEAT)
      check_line(s);
    else if (result != SCAN_MORE && result != SCAN_ERROR)
      abort();
    if (result == SCAN_MORE && used != length)
      abort();
    data += used;
    size -= used;
  }
  free(s);
  return 0;
}
