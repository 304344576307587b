// Raw B-channel bytes as a caller's card sends them in V.110 and PIAFS, bits least significant
// first on the line: the test's own encoders, independent of the detectors they feed.
#pragma once

#include <cstdint>
#include <vector>

namespace rawstream {

using bytes = std::vector<uint8_t>;

inline uint8_t reversed(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; i++)
    r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

// V.110 frames at an intermediate rate carrying `bits_per_octet` bits in each octet (1 for 8K, 2
// for 16K, 4 for 32K, 8 for 64K): octet 0 all zeros, octets 1 to 9 a 1 bit and seven more, the E
// bits E1 to E3 (`e_pattern` & 0x70) in octet 5; the unused bits of each octet are 1.
inline bytes v110(int bits_per_octet, uint8_t e_pattern, int frames) {
  std::vector<int> bits;
  for (int f = 0; f < frames; f++) {
    for (int i = 0; i < 8; i++)
      bits.push_back(0);
    for (int octet = 1; octet <= 9; octet++) {
      uint8_t value = octet == 5 ? static_cast<uint8_t>(0x8F | (e_pattern & 0x70)) : 0xFF;
      for (int i = 7; i >= 0; i--)
        bits.push_back((value >> i) & 1);
    }
  }
  bytes out;
  uint8_t unused = static_cast<uint8_t>(0xFF << bits_per_octet);
  for (size_t at = 0; at < bits.size(); at += bits_per_octet) {
    uint8_t octet = unused;
    for (int i = 0; i < bits_per_octet; i++)
      octet = static_cast<uint8_t>(octet | (bits[at + i] << i));
    out.push_back(octet);
  }
  return out;
}

inline uint32_t crc32_msb(const bytes& data) {
  uint32_t crc = 0xFFFFFFFF;
  for (uint8_t b : data) {
    crc ^= static_cast<uint32_t>(b) << 24;
    for (int i = 0; i < 8; i++)
      crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// PIAFS frames: three header bytes, the sync word 50 EF 29 93, payload to 76 bytes, the CRC-32
// big-endian; `good` false spoils each CRC. At 64K a byte per octet, at 32K a nibble in the top
// of each octet (most significant first, the other nibble 1s).
inline bytes piafs(bool k32, int frames, bool good = true) {
  bytes stream;
  for (int f = 0; f < frames; f++) {
    bytes frame = {0x11, static_cast<uint8_t>(0x20 + f), 0x33, 0x50, 0xEF, 0x29, 0x93};
    while (frame.size() < 76)
      frame.push_back(static_cast<uint8_t>(0xA0 + frame.size() % 7));
    uint32_t crc = crc32_msb(frame) ^ (good ? 0 : 1);
    for (int i = 3; i >= 0; i--)
      frame.push_back(static_cast<uint8_t>(crc >> (8 * i)));
    for (uint8_t b : frame) {
      if (!k32) {
        stream.push_back(reversed(b));
        continue;
      }
      stream.push_back(reversed(static_cast<uint8_t>((b & 0xF0) | 0x0F)));
      stream.push_back(reversed(static_cast<uint8_t>((b << 4) | 0x0F)));
    }
  }
  return stream;
}

}  // namespace rawstream
