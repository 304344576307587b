// The async PPP path of an RNA port's writes on any bytes: the collector hands out frames that
// begin and end with a flag and fit its buffer; each goes through the converter to a synchronous
// frame and the tracking, and what comes out, framed again, converts back to the same frame.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "ppp.h"

static ppp_collector collector;
static ppp_implode to_sync, back;
static ppp_tracking tracking;
static vorn_u8 octets[2 * PPP_IMPLODE_MAX + 8];

static void round_trip(const vorn_u8* frame, int n, vorn_u32 accm) {
  int m = pppExplode(frame, n, accm, octets, sizeof(octets));
  if (m <= 0 || m > (int)sizeof(octets) - 2)
    abort();
  memset(&back, 0, sizeof(back));
  back.check_fcs = 1;
  const vorn_u8* d = octets;
  int left = m;
  int k = pppImplode(&back, &d, &left, 0);
  if (k != n || memcmp(back.frame, frame, n))
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  int piece = data[0] % 61 + 1;
  vorn_u32 accm = data[1] & 1 ? 0 : 0xFFFFFFFF;
  data += 2;
  size -= 2;
  pppCollectInit(&collector);
  memset(&to_sync, 0, sizeof(to_sync));
  pppInit(&tracking, (vorn_u8)size);
  while (size > 0) {
    int length = (int)(size < (size_t)piece ? size : (size_t)piece);
    int frame_length = 0;
    int taken = pppCollect(&collector, data, length, &frame_length);
    if (taken < 1 || taken > length || collector.collected > collector.capacity)
      abort();
    if (frame_length) {
      if (frame_length < 2 || frame_length > PPP_COLLECT_MAX || collector.buffer[0] != PPP_FLAG ||
          collector.buffer[frame_length - 1] != PPP_FLAG)
        abort();
      const vorn_u8* d = collector.buffer;
      int left = frame_length;
      while (left > 0) {
        int n = pppImplode(&to_sync, &d, &left, accm);
        if (n < 0 || n > PPP_IMPLODE_MAX)
          abort();
        if (!n)
          continue;
        const vorn_u8* frame = to_sync.frame;
        int kept = pppTrackLcp(&tracking, &frame, n, data[0] & 1);
        if (kept < 0 || kept > 102 + PPP_IMPLODE_MAX)
          abort();
        if (kept)
          kept = pppTrackIpcp(&tracking, &frame, kept, data[0] & 2);
        if (kept)
          round_trip(frame, kept, accm);
      }
    }
    data += taken;
    size -= taken;
  }
  return 0;
}
