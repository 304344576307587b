// What the observers of the line read of a Q.931 message: its header and its cause. Every octet
// is read inside the message; a message too short for its header reads as not ok.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vsim {

struct q931_header {
  uint16_t call_reference = 0;  // without the flag bit
  bool flag = false;            // set: sent by the side that did not allocate the reference
  uint8_t type = 0;
  size_t elements = 0;          // offset of the first information element
};

std::optional<q931_header> read_q931_header(const std::vector<uint8_t>& message);

// The cause value (7 bits) of the message's first cause element; none when it has none.
std::optional<uint8_t> q931_cause(const std::vector<uint8_t>& message);

}  // namespace vsim
