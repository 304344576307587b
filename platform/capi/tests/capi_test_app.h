// Small helpers for exchange tests: frames of the socket protocol and a raw CAPI application.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "capi_message.h"

namespace capi_test {

using frame = std::vector<uint8_t>;

frame control_request(uint16_t op, const frame& record);
frame register_record(uint32_t blocks, uint32_t block_length);
uint16_t code_of(const frame& f);
uint32_t address_of(const frame& f);
uint16_t word_at(const frame& f, size_t offset);
int32_t reply_result(const frame& f);
bool is_write_status(const frame& f);
// Content of the n-th structure of a message that starts at byte offset.
frame structure_at(const frame& f, size_t offset, int n);

// A raw application connected to the exchange's device socket.
class test_app {
 public:
  explicit test_app(const std::string& device_path);
  ~test_app();
  bool connected() const { return fd_ >= 0; }
  int32_t control(uint16_t op, const frame& record, frame* reply_record = nullptr);
  uint16_t register_app(uint32_t blocks, uint32_t block_length);
  // Writes one message and returns the write status the exchange answers.
  int32_t put(const frame& message);
  // The next CAPI message, or an empty frame after timeout_ms.
  frame get(int timeout_ms = 3000);
  uint16_t id() const { return id_; }
  uint16_t next_number() { return number_++; }

 private:
  frame receive(int timeout_ms);
  int fd_ = -1;
  uint16_t id_ = 0;
  uint16_t number_ = 0;
  std::deque<frame> early_;
};

}  // namespace capi_test
