/*
 * Computes the G.711 tables at compile time: make_table evaluates an expander or a compressor of
 * either law for every index. constinit makes the build fail if a table could not be filled before
 * run time, so code that runs during start-up already finds complete tables.
 */
#include "g711.h"

#include <array>

namespace {

constexpr short alaw_expand(int code) {
  // XOR 0x55 undoes the bit inversion of A-law: code 0x00 becomes 0x55, segment 5 and step 5, so
  // (80 + 264) << 4 = 5504, taken as negative, and / 8 gives -688.
  int a = code ^ 0x55;
  int t = (a & 0x0F) << 4;
  int segment = (a & 0x70) >> 4;
  if (segment == 0)
    t += 8;
  else
    t = (t + 0x108) << (segment - 1);
  return static_cast<short>(((a & 0x80) ? t : -t) / 8);
}

constexpr short ulaw_expand(int code) {
  int u = ~code & 0xFF;
  int t = (((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4);
  return static_cast<short>(((u & 0x80) ? (0x84 - t) : (t - 0x84)) / 4);
}

// Highest set bit of a positive value.
constexpr int top_bit(int value) {
  int bit = 0;
  while (value >> (bit + 1)) bit++;
  return bit;
}

constexpr unsigned char alaw_compress(int magnitude) {
  int segment = magnitude < 32 ? 0 : top_bit(magnitude) - 4;
  int quantum = segment == 0 ? magnitude >> 1 : (magnitude >> segment) & 0x0F;
  return static_cast<unsigned char>((0x80 | segment << 4 | quantum) ^ 0x55);
}

constexpr unsigned char ulaw_compress(int magnitude) {
  int biased = magnitude + 33;
  // Only 8159 meets the cap: 8159 + 33 = 8192 would give segment 8, which spills into the sign
  // bit, while 8191 stays in segment 7.
  if (biased > 8191) biased = 8191;
  int segment = top_bit(biased) - 5;
  int quantum = (biased >> (segment + 1)) & 0x0F;
  return static_cast<unsigned char>(~(segment << 4 | quantum) & 0xFF);
}

template <int N, typename T, typename F>
constexpr std::array<T, N> make_table(F f) {
  std::array<T, N> table{};
  for (int i = 0; i < N; i++) table[i] = f(i);
  return table;
}

static_assert(alaw_expand(0xD5) == 1 && alaw_expand(0x55) == -1 && alaw_expand(0x00) == -688);
static_assert(alaw_expand(0xAA) == 4032 && alaw_expand(0x2A) == -4032);
static_assert(ulaw_expand(0xFF) == 0 && ulaw_expand(0x7F) == 0 && ulaw_expand(0x00) == -8031);
static_assert(ulaw_expand(0x80) == 8031);

}  // namespace

constinit const std::array<short, 256> ExpandAlawTable = make_table<256, short>(alaw_expand);
constinit const std::array<short, 256> ExpandUlawTable = make_table<256, short>(ulaw_expand);
constinit const std::array<unsigned char, 4096> CompressAlawTable = make_table<4096, unsigned char>(alaw_compress);
constinit const std::array<unsigned char, 8160> CompressUlawTable = make_table<8160, unsigned char>(ulaw_compress);
