#include "q931_view.h"

namespace vsim {
namespace {

constexpr uint8_t kCauseElement = 0x08;
constexpr uint8_t kShiftMask = 0xF0, kShift = 0x90;

}  // namespace

std::optional<q931_header> read_q931_header(const std::vector<uint8_t>& message) {
  if (message.size() < 3 || message[1] > 2)
    return std::nullopt;
  size_t length = message[1];
  if (message.size() < 3 + length)
    return std::nullopt;
  q931_header header;
  if (length > 0) {
    header.flag = (message[2] & 0x80) != 0;
    header.call_reference = message[2] & 0x7F;
    if (length == 2)
      header.call_reference = static_cast<uint16_t>(header.call_reference << 8 | message[3]);
  }
  header.type = message[2 + length];
  header.elements = 3 + length;
  return header;
}

std::optional<uint8_t> q931_cause(const std::vector<uint8_t>& message) {
  std::optional<q931_header> header = read_q931_header(message);
  if (!header)
    return std::nullopt;
  // Causes of other codesets are not Q.931's. A locking shift changes the codeset of every
  // element after it, a non-locking one only of the next.
  bool locked0 = true;
  std::optional<bool> next0;
  for (size_t at = header->elements; at < message.size();) {
    uint8_t id = message[at];
    if (id & 0x80) {  // single-octet element
      bool shift = (id & kShiftMask) == kShift;
      if (shift && (id & 0x08))
        next0 = (id & 0x07) == 0;
      else if (shift)
        locked0 = (id & 0x07) == 0, next0.reset();
      else
        next0.reset();
      at++;
      continue;
    }
    bool codeset0 = next0.value_or(locked0);
    next0.reset();
    if (at + 1 >= message.size())
      return std::nullopt;
    size_t end = at + 2 + message[at + 1];
    if (end > message.size())
      return std::nullopt;
    if (id == kCauseElement && codeset0) {
      // Coding and location end with the octet whose bit 8 is set; the cause value follows.
      for (size_t i = at + 2; i + 1 < end; i++)
        if (message[i] & 0x80)
          return static_cast<uint8_t>(message[i + 1] & 0x7F);
      return std::nullopt;
    }
    at = end;
  }
  return std::nullopt;
}

}  // namespace vsim
