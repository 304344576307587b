/*
 * Turns a message into Q.931 octets: the content helpers shape single element bodies, and encode()
 * sets them behind the header, each with code and length.
 */
#include "q931.h"

#include <algorithm>

namespace vsim::line::q931 {

std::vector<uint8_t> message::encode() const {
  std::vector<uint8_t> out{0x08, static_cast<uint8_t>(reference_length)};
  if (reference_length == 2) {
    // The flag takes the top bit, leaving 15 for the reference: 0x0123 flagged gives 0x81 0x23.
    out.push_back(static_cast<uint8_t>((flag ? 0x80 : 0) | ((call_reference >> 8) & 0x7F)));
    out.push_back(static_cast<uint8_t>(call_reference));
  } else {
    out.push_back(static_cast<uint8_t>((flag ? 0x80 : 0) | (call_reference & 0x7F)));
  }
  out.push_back(type);
  auto sorted = elements;
  // Stable, so repeated elements of one code keep the order they were added in.
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  for (const auto& [code, content] : sorted) {
    out.push_back(code);
    // The length is one octet; longer content is cut to match it.
    out.push_back(static_cast<uint8_t>(std::min<size_t>(content.size(), 255)));
    out.insert(out.end(), content.begin(), content.begin() + std::min<size_t>(content.size(), 255));
  }
  return out;
}

std::vector<uint8_t> cause_content(uint8_t cause, bool from_user) {
  return {static_cast<uint8_t>(from_user ? 0x80 : 0x82), static_cast<uint8_t>(0x80 | cause)};
}

std::vector<uint8_t> channel_content(int channel, bool primary_rate) {
  if (primary_rate)
    return {0xA9, 0x83, static_cast<uint8_t>(0x80 | channel)};
  // Two bits hold the channel: B channel 2 gives 0x8A.
  return {static_cast<uint8_t>(0x88 | (channel & 0x03))};
}

std::vector<uint8_t> number_content(uint8_t type, const std::string& digits) {
  std::vector<uint8_t> content{static_cast<uint8_t>(type | 0x80)};
  content.insert(content.end(), digits.begin(), digits.end());
  return content;
}

}  // namespace vsim::line::q931
