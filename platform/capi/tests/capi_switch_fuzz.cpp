// Frames of several applications fed to the switching core: input is a sequence of
// {application byte, u16 length, frame}.
#include <cstdint>
#include <vector>

#include <vorn/capi_socket.h>

#include "capi_switch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t sent = 0;
  vorn_capi::capi_switch sw([&sent](int, std::vector<uint8_t> frame) { sent += frame.size(); });
  sw.set_line_rate(data[0 % (size ? size : 1)] & 1 ? 8000 : 0);
  uint8_t record[4 + vorn_capi_socket::register_record] = {0, 0, vorn_capi_socket::op_register, 0, 1, 0, 0, 0, 2, 0, 0, 0, 200, 0, 0, 0};
  for (int app = 0; app < 4; ++app) {
    sw.open_app(app);
    sw.frame(app, record, sizeof record, 0);
  }
  double now = 0;
  size_t at = 0;
  while (at + 3 <= size) {
    int app = data[at] % 5;  // 4: an application closes
    size_t length = data[at + 1] | size_t(data[at + 2]) << 8;
    at += 3;
    if (length > size - at) length = size - at;
    if (app == 4) {
      sw.close_app(data[at - 3] % 4, now);
      sw.open_app(data[at - 3] % 4);
    } else {
      sw.frame(app, data + at, length, now);
    }
    at += length;
    now += 0.01;
    sw.run_due(now);
  }
  sw.run_due(now + 1000);
  (void)sent;
  return 0;
}
