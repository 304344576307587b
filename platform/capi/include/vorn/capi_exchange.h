// The CAPI 2.0 exchange: a stand-in for the operating system's CAPI 2.0 device and the ISDN
// network behind it. It serves DIR/capi20 (the device) and DIR/capi20.ctl (text commands for tests)
// as Unix SOCK_SEQPACKET sockets from a thread of its own, and connects the registered
// applications by called number. The contract is written down in docs/architecture.md.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace vorn_capi {

struct capi_profile {
  uint16_t controllers = 1;
  uint16_t b_channels = 2;
  uint32_t global_options = 0x00000001;  // internal controller
  uint32_t b1_support = 0x00000003;      // 64 kbit/s HDLC, transparent
  uint32_t b2_support = 0x00000003;      // X.75 SLP, transparent
  uint32_t b3_support = 0x00000007;      // transparent, T.90NL, ISO 8208
};

class capi_exchange {
 public:
  // Serves device_dir + "/capi20" and device_dir + "/capi20.ctl".
  explicit capi_exchange(std::string device_dir);
  ~capi_exchange();
  capi_exchange(const capi_exchange&) = delete;
  capi_exchange& operator=(const capi_exchange&) = delete;

  // Binds both sockets (replacing stale ones) and starts the thread; false with a reason on failure.
  bool start(std::string* error);
  void stop();
  std::string device_path() const;
  std::string control_path() const;

  void set_profile(const capi_profile& profile);
  // Bytes per second each direction of a connection carries; 0 delivers at once.
  void set_line_rate(uint32_t bytes_per_second);
  // The next call placed is cleared with this Q.850 cause instead of being offered.
  void refuse_next_call(uint8_t cause);
  // The next call that carries this many data bytes is cleared with the cause right after them.
  void clear_call_after(uint32_t bytes, uint8_t cause);
  // The next count DATA_B3_REQ writes fail with ENOMEM, as with a full send queue.
  void refuse_data_writes(uint32_t count);

  // One text command as the control socket takes it; the reply starts with "ok" or "error".
  std::string command(const std::string& line);

  struct impl;

 private:
  std::unique_ptr<impl> d;
};

}  // namespace vorn_capi
