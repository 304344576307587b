// G.711 code tables: expansion to linear values and the matching encoders.
#pragma once
#include <array>

// A-law decoder output / 8 (13-bit units): 0xD5 gives 1, 0x55 gives -1, extremes +-4032.
extern const std::array<short, 256> ExpandAlawTable;
// mu-law decoder output / 4 (14-bit units): 0xFF and 0x7F give 0, extremes +-8031.
extern const std::array<short, 256> ExpandUlawTable;
// Code of each non-negative magnitude (A-law 0..4095, mu-law 0..8159); clear bit 7 for a negative value.
extern const std::array<unsigned char, 4096> CompressAlawTable;
extern const std::array<unsigned char, 8160> CompressUlawTable;

// The linear value of a code under the chosen law.
inline int g711_linear(unsigned char code, int use_ulaw) {
  return use_ulaw ? ExpandUlawTable[code] : ExpandAlawTable[code];
}
