// The PIAFS detectors on any bytes, in blocks of any size: a result is protocol 15 at 64000 or
// 13 at 32000, reported for a frame whose CRC-32 checks and which holds the sync word unless it
// follows a frame with a bad CRC (that next frame is taken at once, where it stands), and every
// detector keeps its state and buffers in range.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "piafs_detect.h"

static vorn_u32 crc32_msb(const vorn_u8* data, int length) {
  vorn_u32 crc = 0xFFFFFFFF;
  for (int i = 0; i < length; i++) {
    crc ^= (vorn_u32)data[i] << 24;
    for (int k = 0; k < 8; k++)
      crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

static bool holds_a_good_frame(const piafs_detector& d) {
  const vorn_u32 sync = (vorn_u32)d.frame[3] << 24 | d.frame[4] << 16 | d.frame[5] << 8 | d.frame[6];
  return d.frame_length == PIAFS_FRAME && (sync == PIAFS_SYNC || d.bad_frames) &&
         d.received_crc == crc32_msb(d.frame, PIAFS_FRAME);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static piafs_detector detectors[2];
  init_piafs_detectors(detectors, nullptr, "fuzz");
  size_t block = (size_t)data[0] * 17 + 1;
  data++;
  size--;
  for (size_t at = 0; at < size; at += block) {
    int n = (int)(size - at < block ? size - at : block);
    vorn_u32 rate = 0;
    vorn_u8 code = 0;
    int protocol = piafs_detector_process(detectors, data + at, n, &rate, &code);
    for (const piafs_detector& d : detectors)
      if (d.state > 3 || d.frame_length < 0 || d.frame_length > PIAFS_FRAME || d.carry_count < 0 ||
          d.carry_count > 3 || d.crc_bytes < 0 || d.crc_bytes > 4 || d.shift > 7 || d.pre_offset > 7)
        abort();
    if (!protocol)
      continue;
    const piafs_detector& found = detectors[protocol == 15 ? 0 : 1];
    if ((protocol == 15 && (rate != 64000 || code != 14)) || (protocol == 13 && (rate != 32000 || code != 57)) ||
        (protocol != 13 && protocol != 15) || !holds_a_good_frame(found))
      abort();
    break;
  }
  return 0;
}
