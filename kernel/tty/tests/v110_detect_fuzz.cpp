// The V.110 detector on any bytes, in blocks of any size: a result is a rate code one of the
// user-rate tables holds with its rate, and every decoder keeps its register and frame in range.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "v110_detect.h"

static bool a_row_of(int code, vorn_u32 rate) {
  for (int i = 0; i < V110_DECODERS; i++)
    for (const v110_user_rate* row = vorn_v110_detector_setup[i].table;; row++) {
      if ((int)row->rate_code == code && row->rate == rate)
        return true;
      if (row->e_pattern == 0xFF)
        break;
    }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static v110_decoder decoders[V110_DECODERS];
  vorn_init_v110_detector(nullptr, "fuzz", decoders);
  // The call's first bytes are skipped: a few of them here, so that the frames come soon.
  for (v110_decoder& d : decoders)
    d.skip_left = data[0] >> 5;
  size_t block = (data[0] & 0x1F) * 11 + 1;
  data++;
  size--;
  // Enough for eleven frames at 8 kbit/s, the slowest rate; more bytes only slow the search.
  if (size > 1024)
    size = 1024;
  vorn_i32 last = -1;
  for (size_t at = 0; at < size; at += block) {
    int n = (int)(size - at < block ? size - at : block);
    vorn_u32 rate = 0;
    int code = vorn_v110_detector_process(decoders, data + at, n, &rate, &last);
    if (code < 0 || code > 7 || (code && !a_row_of(code, rate)))
      abort();
    for (const v110_decoder& d : decoders)
      if (d.reg_bits < 0 || d.reg_bits > 9 || d.octets > 10 || (d.frame_state != 10 && d.frame_state != 11) ||
          d.skip_left > 7)
        abort();
    if (code)
      break;
  }
  return 0;
}
