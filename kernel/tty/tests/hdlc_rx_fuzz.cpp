// The software HDLC receiver on any bytes: every frame it returns lies inside its buffer, is
// followed there by an FCS that checks, and its state and lengths stay in range.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "hdlc_rx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hdlc_rx rx;
  vorn_init_hdlc_rx_process(&rx, nullptr, "fuzz");
  for (size_t i = 0; i < size; i++) {
    int n = -1;
    const vorn_u8* frame = vorn_hdlc_rx_process(&rx, data[i], &n);
    if (rx.state > HDLC_RX_FRAME || rx.length > HDLC_RX_FRAME_MAX || rx.bit_count > 15)
      abort();
    if (!frame) {
      if (n != 0)
        abort();
      continue;
    }
    if (frame != rx.frame || n < 1 || n + 2 > HDLC_RX_FRAME_MAX)
      abort();
    vorn_u16 fcs = 0xFFFF;
    for (int k = 0; k < n + 2; k++)
      fcs = hdlc_fcs_byte(fcs, frame[k]);
    if (fcs != HDLC_FCS_GOOD)
      abort();
  }
  return 0;
}
