// The bounded log ring: records of any length wrap around its end and come back whole.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "kernel/log_ring.h"

namespace {

constexpr size_t kHeaderBytes = 10;  // a record's length, level and tag length

// Lines of random lengths through a small ring, against a plain list that drops its oldest lines
// while they take more than the ring's bytes: after every line both hold the same.
TEST(LogRing, RecordsWrappingAroundTheEndComeBackWholeAndInOrder) {
  constexpr size_t kSize = 97;
  vsim::LogRing ring(kSize);
  std::deque<vsim::LogRing::Entry> expected;
  size_t expected_bytes = 0;
  unsigned long expected_dropped = 0;
  std::mt19937 random(7);
  for (int n = 0; n < 20000; n++) {
    vsim::LogRing::Entry line{static_cast<int>(random() % 0x2000) - 1, std::string(random() % 8, 'm'),
                              std::string(random() % 60, static_cast<char>('a' + n % 26))};
    ring.add(line.level, line.tag, line.text);
    expected_bytes += kHeaderBytes + line.tag.size() + line.text.size();
    expected.push_back(line);
    while (expected_bytes > kSize) {
      expected_bytes -= kHeaderBytes + expected.front().tag.size() + expected.front().text.size();
      expected.pop_front();
      expected_dropped++;
    }
    auto kept = ring.entries();
    ASSERT_EQ(kept.size(), expected.size()) << n;
    for (size_t i = 0; i < kept.size(); i++) {
      ASSERT_EQ(kept[i].level, expected[i].level) << n;
      ASSERT_EQ(kept[i].tag, expected[i].tag) << n;
      ASSERT_EQ(kept[i].text, expected[i].text) << n;
    }
    ASSERT_EQ(ring.kept_bytes(), expected_bytes);
    ASSERT_EQ(ring.dropped(), expected_dropped);
  }
  EXPECT_EQ(ring.dropped_note(), std::to_string(expected_dropped) + " older lines dropped");
  ring.clear();
  EXPECT_TRUE(ring.entries().empty());
  EXPECT_EQ(ring.dropped(), 0u);
}

TEST(LogRing, ALineLargerThanTheRingKeepsTheStartOfItsText) {
  vsim::LogRing ring(64);
  ring.add(3, "KOVA", "before");
  ring.add(3, "KOVA", std::string(40, 'x') + std::string(40, 'y'));
  auto kept = ring.entries();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].text, std::string(40, 'x') + std::string(64 - kHeaderBytes - 4 - 40, 'y'));
  EXPECT_EQ(ring.kept_bytes(), 64u);
  EXPECT_EQ(ring.dropped(), 1u);
}

}  // namespace
