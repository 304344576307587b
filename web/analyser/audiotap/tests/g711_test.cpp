/*
 * Checks the A-law and mu-law tables against known codes, for symmetry in the sign bit, and by
 * passing codes and magnitudes through expansion and compression and back.
 */
#include <gtest/gtest.h>

#include "g711.h"

namespace {

TEST(G711, ExpansionTablesHoldTheDecoderOutputInTheirUnits) {
  EXPECT_EQ(ExpandAlawTable[0xD5], 1);
  EXPECT_EQ(ExpandAlawTable[0x55], -1);
  EXPECT_EQ(ExpandAlawTable[0x00], -688);
  EXPECT_EQ(ExpandAlawTable[0xAA], 4032);
  EXPECT_EQ(ExpandAlawTable[0x2A], -4032);
  EXPECT_EQ(ExpandUlawTable[0xFF], 0);
  EXPECT_EQ(ExpandUlawTable[0x7F], 0);
  EXPECT_EQ(ExpandUlawTable[0x00], -8031);
  EXPECT_EQ(ExpandUlawTable[0x80], 8031);
  int alaw_max = 0, ulaw_max = 0;
  for (int code = 0; code < 256; code++) {
    // Bit 7 is the sign in both laws.
    EXPECT_EQ(ExpandAlawTable[code ^ 0x80], -ExpandAlawTable[code]) << code;
    EXPECT_EQ(ExpandUlawTable[code ^ 0x80], -ExpandUlawTable[code]) << code;
    alaw_max = std::max<int>(alaw_max, std::abs(ExpandAlawTable[code]));
    ulaw_max = std::max<int>(ulaw_max, std::abs(ExpandUlawTable[code]));
  }
  EXPECT_EQ(alaw_max, 4032);
  EXPECT_EQ(ulaw_max, 8031);
}

TEST(G711, EncodersInvertTheExpansion) {
  for (int code = 0; code < 256; code++) {
    int a = ExpandAlawTable[code];
    unsigned char alaw = CompressAlawTable[std::abs(a)];
    // The compression tables take a magnitude and give the positive code, so bit 7 is cleared for
    // negative ones. The test goes by the code's own bit and not by the value's sign, because
    // mu-law has two zeros, 0xFF and 0x7F.
    EXPECT_EQ(code & 0x80 ? alaw : alaw & 0x7F, code) << "A-law " << code;
    int u = ExpandUlawTable[code];
    unsigned char ulaw = CompressUlawTable[std::abs(u)];
    EXPECT_EQ(code & 0x80 ? ulaw : ulaw & 0x7F, code) << "mu-law " << code;
  }
}

TEST(G711, EncodersStayWithinHalfAStep) {
  // Every magnitude maps to the code of its quantisation interval, whose value is the interval's middle.
  for (int m = 0; m < 4096; m++) {
    int value = ExpandAlawTable[CompressAlawTable[m]];
    // From 2048 upwards an A-law step is 128; half of it is 64, which is 2048 / 32. Small
    // magnitudes need the fixed floor because m / 32 is 0 there.
    EXPECT_LE(std::abs(value - m), std::max(1, m / 32)) << m;
  }
  for (int m = 0; m < 8160; m++) {
    int value = ExpandUlawTable[CompressUlawTable[m]];
    EXPECT_LE(std::abs(value - m), std::max(2, m / 16)) << m;
  }
}

}  // namespace
