// Feeds records to the card log formatter: the input is cut into 122-byte records formatted in
// order (so sequences of pieces build up), each into a buffer whose room the input's first byte
// chooses, small ones included.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "xlog/xlog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Room 1..256 exercises the cut; 0 the full line of the log page.
  size_t room = data[0] == 0 ? vornXlogLineSize : data[0];
  data++;
  size--;
  xlog_reset();
  std::vector<char> out(room);
  for (size_t at = 0; at < size || at == 0; at += sizeof(vorn_xlog_record)) {
    vorn_xlog_record record{};
    size_t n = size - at < sizeof(record) ? size - at : sizeof(record);
    if (n > 0) memcpy(record.bytes, data + at, n);
    unsigned short written = xlog(out.data(), room, &record);
    if (room >= 2 && (written == 0 || written > room - 1 || out[written - 1] != '\n')) __builtin_trap();
    if (room < 2 && written != 0) __builtin_trap();
  }
  return 0;
}
