/*
 * Reads and builds the little pieces of CAPI messages: bytes, words, dwords and length-prefixed
 * structures. The reader checks the room before each read and, once a read fails, yields zeros and
 * empty structures, so a caller can read a whole parameter list and test ok() once. The builder
 * appends fields in order, low byte first, and finish() must come last because it fills in the
 * length.
 */
#include "capi_message.h"

#include <vorn/capi_socket.h>

namespace vorn_capi {

using vorn_capi_socket::get16;
using vorn_capi_socket::get32;

bool message_reader::take(size_t count) {
  // Compares with the bytes left instead of adding to the position, so a large count cannot
  // overflow the test.
  if (!ok_ || count > n_ - at_) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t message_reader::byte() {
  if (!take(1)) return 0;
  return p_[at_++];
}

uint16_t message_reader::word() {
  if (!take(2)) return 0;
  uint16_t v = get16(p_ + at_);
  at_ += 2;
  return v;
}

uint32_t message_reader::dword() {
  if (!take(4)) return 0;
  uint32_t v = get32(p_ + at_);
  at_ += 4;
  return v;
}

std::vector<uint8_t> message_reader::structure() {
  uint8_t length = byte();
  if (!take(length)) return {};
  std::vector<uint8_t> content(p_ + at_, p_ + at_ + length);
  at_ += length;
  return content;
}

message_builder::message_builder(uint16_t message_code, uint16_t appl_id, uint16_t number, uint32_t address) {
  // Holds the place of the total length, which finish() writes.
  bytes_.assign(2, 0);
  word(appl_id);
  bytes_.push_back(uint8_t(message_code));
  bytes_.push_back(uint8_t(message_code >> 8));
  word(number);
  dword(address);
}

message_builder& message_builder::word(uint16_t v) {
  bytes_.push_back(uint8_t(v));
  bytes_.push_back(uint8_t(v >> 8));
  return *this;
}

message_builder& message_builder::dword(uint32_t v) {
  word(uint16_t(v));
  return word(uint16_t(v >> 16));
}

message_builder& message_builder::structure(const std::vector<uint8_t>& content) {
  bytes_.push_back(uint8_t(content.size()));
  bytes_.insert(bytes_.end(), content.begin(), content.end());
  return *this;
}

std::vector<uint8_t> message_builder::finish(const std::vector<uint8_t>& data) {
  // Set before the data is appended, so it covers the message alone: a 22-byte message with 100
  // data bytes makes a 122-byte frame whose length field says 22.
  vorn_capi_socket::put16(bytes_.data(), uint16_t(bytes_.size()));
  std::vector<uint8_t> frame = bytes_;
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

bool read_head(const uint8_t* frame, size_t length, message_head* head) {
  if (length < capi_header) return false;
  head->total_length = get16(frame);
  head->appl_id = get16(frame + 2);
  head->code = uint16_t(frame[4] | frame[5] << 8);
  head->number = get16(frame + 6);
  head->address = get32(frame + 8);
  // The frame may be longer than the message, because data can follow it.
  return head->total_length >= capi_header && head->total_length <= length;
}

}  // namespace vorn_capi

namespace vorn_capi {
std::vector<uint8_t> write_status_frame(int status) {
  std::vector<uint8_t> frame(vorn_capi_socket::reply_header);
  vorn_capi_socket::put16(frame.data() + 2, vorn_capi_socket::op_write_status | vorn_capi_socket::op_reply);
  vorn_capi_socket::put32(frame.data() + 4, uint32_t(status));
  return frame;
}
}  // namespace vorn_capi
