// PPP as a host writes and reads it on a tty, built by the tests themselves: frames in octet
// framing (FCS-16, flags, every control character escaped) and LCP packets.
#pragma once

#include <cstdint>
#include <vector>

#include "line/hdlc.h"

namespace pppoctets {

using bytes = std::vector<uint8_t>;

inline bytes async_frame(const bytes& frame) {
  bytes all = frame;
  uint16_t fcs = static_cast<uint16_t>(~vsim::line::fcs16(0xFFFF, frame.data(), frame.size()));
  all.push_back(static_cast<uint8_t>(fcs));
  all.push_back(static_cast<uint8_t>(fcs >> 8));
  bytes out{0x7E};
  for (uint8_t b : all) {
    if (b < 0x20 || b == 0x7D || b == 0x7E) {
      out.push_back(0x7D);
      out.push_back(b ^ 0x20);
    } else {
      out.push_back(b);
    }
  }
  out.push_back(0x7E);
  return out;
}

// The frames an octet stream holds whose FCS checks, without it.
inline std::vector<bytes> decode_async(const bytes& octets) {
  std::vector<bytes> frames;
  bytes frame;
  bool escape = false;
  for (uint8_t b : octets) {
    if (b == 0x7E) {
      if (frame.size() > 2 && vsim::line::fcs16(0xFFFF, frame.data(), frame.size()) == 0xF0B8)
        frames.emplace_back(frame.begin(), frame.end() - 2);
      frame.clear();
      escape = false;
      continue;
    }
    if (b == 0x7D) {
      escape = true;
      continue;
    }
    frame.push_back(escape ? b ^ 0x20 : b);
    escape = false;
  }
  return frames;
}

inline bytes lcp(uint8_t code, uint8_t id, const bytes& options) {
  bytes f{0xFF, 0x03, 0xC0, 0x21, code, id, 0, static_cast<uint8_t>(4 + options.size())};
  f.insert(f.end(), options.begin(), options.end());
  return f;
}

inline bytes cat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace pppoctets
