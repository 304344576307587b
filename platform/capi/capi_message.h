// Reading and building CAPI 2.0 messages inside the exchange. Every parameter of an incoming
// message is read through one bounded cursor, so a malformed message fails in one place.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vorn_capi {

constexpr uint16_t capi_header = 12;

// Message codes: command in the low byte, subcommand in the high byte.
enum : uint16_t {
  sub_req = 0x80, sub_conf = 0x81, sub_ind = 0x82, sub_resp = 0x83,
  cmd_alert = 0x01, cmd_connect = 0x02, cmd_connect_active = 0x03, cmd_disconnect = 0x04,
  cmd_listen = 0x05, cmd_info = 0x08, cmd_connect_b3 = 0x82, cmd_connect_b3_active = 0x83,
  cmd_disconnect_b3 = 0x84, cmd_data_b3 = 0x86, cmd_reset_b3 = 0x87, cmd_connect_b3_t90_active = 0x88,
};
constexpr uint16_t code(uint8_t command, uint8_t subcommand) { return uint16_t(command | subcommand << 8); }

class message_reader {
 public:
  message_reader(const uint8_t* data, size_t length) : p_(data), n_(length) {}
  bool ok() const { return ok_; }
  size_t position() const { return at_; }
  uint8_t byte();
  uint16_t word();
  uint32_t dword();
  // A CAPI structure: its content without the length byte.
  std::vector<uint8_t> structure();
  // Skips a structure; false when it does not fit.
  void skip_structure() { structure(); }

 private:
  bool take(size_t count);
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
  bool ok_ = true;
};

class message_builder {
 public:
  message_builder(uint16_t message_code, uint16_t appl_id, uint16_t number, uint32_t address);
  message_builder& word(uint16_t v);
  message_builder& dword(uint32_t v);
  message_builder& structure(const std::vector<uint8_t>& content);
  message_builder& empty_structure() { return structure({}); }
  // The message with its total length; data, when given, follows it in the same frame.
  std::vector<uint8_t> finish(const std::vector<uint8_t>& data = {});

 private:
  std::vector<uint8_t> bytes_;
};

struct message_head {
  uint16_t total_length;
  uint16_t appl_id;
  uint16_t code;
  uint16_t number;
  uint32_t address;
};
bool read_head(const uint8_t* frame, size_t length, message_head* head);

}  // namespace vorn_capi

namespace vorn_capi {
// The frame that tells an application what its write of one message returned (0 or -errno).
std::vector<uint8_t> write_status_frame(int status);
}  // namespace vorn_capi
