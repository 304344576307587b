#include "hdlc.h"

namespace vsim::line {

namespace {

constexpr size_t longest_frame = 2059;  // as the receivers on the far side take it

struct bit_writer {
  std::vector<uint8_t> out;
  uint8_t byte = 0;
  int bits = 0;
  void put(int b) {
    byte |= static_cast<uint8_t>(b << bits);
    if (++bits == 8) {
      out.push_back(byte);
      byte = 0;
      bits = 0;
    }
  }
  void flag() {
    for (int b : {0, 1, 1, 1, 1, 1, 1, 0})
      put(b);
  }
};

}  // namespace

uint16_t fcs16(uint16_t fcs, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length; i++) {
    fcs ^= data[i];
    for (int b = 0; b < 8; b++)
      fcs = fcs & 1 ? static_cast<uint16_t>((fcs >> 1) ^ 0x8408) : static_cast<uint16_t>(fcs >> 1);
  }
  return fcs;
}

std::vector<uint8_t> hdlc_encoder::encode(const std::vector<uint8_t>& frame) {
  std::vector<uint8_t> body = frame;
  uint16_t fcs = static_cast<uint16_t>(~fcs16(0xFFFF, frame.data(), frame.size()));
  body.push_back(static_cast<uint8_t>(fcs));
  body.push_back(static_cast<uint8_t>(fcs >> 8));
  bit_writer w;
  w.flag();
  int ones = 0;
  for (uint8_t byte : body)
    for (int i = 0; i < 8; i++) {
      int b = (byte >> i) & 1;
      w.put(b);
      ones = b ? ones + 1 : 0;
      if (ones == 5) {
        w.put(0);
        ones = 0;
      }
    }
  w.flag();
  while (w.bits)
    w.put(1);
  return w.out;
}

void hdlc_decoder::feed(const std::vector<uint8_t>& data, std::vector<std::vector<uint8_t>>& frames) {
  for (uint8_t byte : data)
    for (int i = 0; i < 8; i++)
      bit((byte >> i) & 1, frames);
}

void hdlc_decoder::bit(int b, std::vector<std::vector<uint8_t>>& frames) {
  if (b) {
    if (++ones_ >= 7) {  // abort, or an idle line: hunt for the next flag
      in_frame_ = false;
      frame_.clear();
    }
    if (ones_ > 5)
      return;
  } else {
    int ones = ones_;
    ones_ = 0;
    if (ones == 5)
      return;  // a stuffed zero
    if (ones == 6) {  // a flag: closes a frame and opens the next
      // The flag's first six bits went in as data: a frame ends on a byte boundary before them.
      if (in_frame_ && bits_ == 6 && frame_.size() > 2 && fcs16(0xFFFF, frame_.data(), frame_.size()) == 0xF0B8)
        frames.emplace_back(frame_.begin(), frame_.end() - 2);
      in_frame_ = true;
      frame_.clear();
      byte_ = 0;
      bits_ = 0;
      return;
    }
  }
  if (!in_frame_ || ones_ > 5)
    return;
  byte_ |= static_cast<uint8_t>(b << bits_);
  if (++bits_ == 8) {
    if (frame_.size() >= longest_frame) {
      in_frame_ = false;
      frame_.clear();
    } else {
      frame_.push_back(byte_);
    }
    byte_ = 0;
    bits_ = 0;
  }
}

}  // namespace vsim::line
