// The card log entries of calls, read back as the adapter log page and the card log formatter
// read them: block byte 1, the entry's code and time stamp, and the record pieces collected
// into one message by their selectors.
#include <gtest/gtest.h>

#include "card/card_log.h"

namespace {

using Octets = std::vector<uint8_t>;

uint16_t word(const vsim::LogBlock& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
constexpr size_t kEntry = 16, kRecord = 22;

uint32_t time_stamp(const vsim::LogBlock& b) {
  return static_cast<uint32_t>(word(b, kEntry + 2)) << 16 | word(b, kEntry + 4);
}

// The reader's side of the multi-record rules: a piece whose selector has the continuation flag
// clear and a stream marker set starts a message; a continued piece must carry the previous
// piece's first word with the flag set; the last piece carries the type word.
struct Collected {
  uint16_t first_word = 0;
  uint16_t type = 0;
  Octets data;
  bool broken = false;
};

Collected collect(const std::vector<vsim::LogBlock>& blocks, uint8_t code) {
  Collected c;
  for (const vsim::LogBlock& b : blocks) {
    EXPECT_EQ(b.size(), 144u);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[kEntry], 2);
    uint16_t w0 = word(b, kRecord);
    EXPECT_EQ(w0 & 0xFF, code);
    uint8_t selector = static_cast<uint8_t>(w0 >> 8);
    if (selector & 1) {
      if (w0 != (c.first_word | 0x100))
        c.broken = true;
    } else if (selector & 0xFE) {
      c.data.clear();
    }
    uint16_t n = word(b, kRecord + 4);
    EXPECT_LE(n, 116);
    c.data.insert(c.data.end(), b.begin() + kRecord + 6, b.begin() + kRecord + 6 + n);
    c.type = word(b, kRecord + 2);
    c.first_word = w0;
    EXPECT_EQ(c.type != 0, &b == &blocks.back());
  }
  return c;
}

Octets with_head(uint8_t direction, const Octets& q931) {
  Octets m = {direction, 0, 0, 0};
  m.insert(m.end(), q931.begin(), q931.end());
  return m;
}

TEST(CardLog, SignallingMessagesCollectWithTheirDirection) {
  Octets setup = {0x08, 0x01, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x70, 0x05, 0x81, 0x35, 0x35, 0x35, 0x32};
  Octets long_message = {0x08, 0x01, 0x81, 0x7B, 0x7E, 0xFF};
  long_message.resize(300, 0x41);
  struct Case {
    const char* name;
    bool from_card;
    Octets q931;
    size_t blocks;
  };
  for (const Case& c : {Case{"sent setup", true, setup, 1}, Case{"received setup", false, setup, 1},
                        Case{"message of three pieces", false, long_message, 3},
                        Case{"piece exactly full", true, Octets(112, 0x08), 1},
                        Case{"one more octet", true, Octets(113, 0x08), 2}}) {
    std::vector<vsim::LogBlock> blocks = vsim::signalling_log(0x12345678, c.from_card, c.q931);
    ASSERT_EQ(blocks.size(), c.blocks) << c.name;
    EXPECT_EQ(time_stamp(blocks.front()), 0x12345678u) << c.name;
    Collected collected = collect(blocks, 21);
    EXPECT_FALSE(collected.broken) << c.name;
    EXPECT_EQ(collected.type, 1) << c.name;
    EXPECT_EQ(collected.data, with_head(c.from_card ? 0x20 : 0x10, c.q931)) << c.name;
  }
}

TEST(CardLog, AMessageIsCutToWhatTheFormatterCollects) {
  Collected collected = collect(vsim::signalling_log(0, true, Octets(5000, 0x33)), 21);
  EXPECT_EQ(collected.data.size(), 1000u);
}

TEST(CardLog, CallFailureCarriesItsStateAndTheClearingMessage) {
  Octets disconnect = {0x08, 0x01, 0x81, 0x45, 0x08, 0x02, 0x80, 0x91};
  std::vector<vsim::LogBlock> blocks = vsim::call_failed_log(7, 4, false, disconnect);
  ASSERT_EQ(blocks.size(), 1u);
  Collected collected = collect(blocks, 22);
  EXPECT_EQ(collected.type, 0x0401);
  EXPECT_EQ(collected.data, with_head(0x10, disconnect));
}

TEST(CardLog, LayerOneChangesAreNamedStates) {
  for (bool active : {true, false}) {
    vsim::LogBlock block = vsim::layer1_log(3723004, active);
    EXPECT_EQ(block[1], 0xFF);
    EXPECT_EQ(block[kEntry], 2);
    EXPECT_EQ(time_stamp(block), 3723004u);
    EXPECT_EQ(word(block, kRecord), 20);
    EXPECT_EQ(word(block, kRecord + 2), active ? 3 : 2);  // L1_UP, L1_DOWN
  }
}

}  // namespace
