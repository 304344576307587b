// Bit-synchronous HDLC as it crosses a B channel between a framed end and a transparent one:
// frames go out between flags, zero-stuffed, with the FCS-16 of RFC 1662, bits least
// significant first; the decoder gives back the frames whose FCS is good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsim::line {

class hdlc_encoder {
 public:
  // The bytes carrying the frame; the last byte is filled up with 1 bits (idle line).
  std::vector<uint8_t> encode(const std::vector<uint8_t>& frame);
};

class hdlc_decoder {
 public:
  // Feeds received bytes; complete frames with a good FCS are appended to `frames`.
  void feed(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& frames);

 private:
  void bit(int b, std::vector<std::vector<uint8_t>>& frames);
  bool in_frame_ = false;
  int ones_ = 0;
  uint8_t byte_ = 0;
  int bits_ = 0;
  std::vector<uint8_t> frame_;
};

// The FCS-16 of RFC 1662 over data, starting from `fcs`.
uint16_t fcs16(uint16_t fcs, const uint8_t* data, size_t length);

}  // namespace vsim::line
