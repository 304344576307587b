// The bounded log ring: records of any length wrap around its end and come back whole; the kernel
// log and the maintenance driver keep a million lines in no more bytes than their rings have.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <linux24/kernel.h>

#include "card/core.h"
#include "kernel/log_ring.h"
#include "kernel/sim.h"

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

using Lines = std::vector<std::pair<int, std::string>>;  // level and text

struct KeptLog {
  const char* name;
  size_t ring_bytes;
  std::function<void(int)> print;  // line n
  std::function<size_t()> kept_bytes;
  std::function<Lines()> lines;
  int note_level;  // of the first line, which says how many went
};

// Each log is a ring of a fixed size, as a kernel's log buffer and a card's trace buffer: a
// million lines later it holds the newest ones, in order, in no more bytes than the ring has,
// and its first line says how many went.
TEST(LogRing, TheKernelLogAndTheMaintenanceDriverKeepTheNewestOfAMillionLinesWithinTheirRings) {
  vsim::CoreDriver core;
  vsim::clear_kernel_log();
  KeptLog logs[] = {
      {"kernel log", vsim::kKernelLogBytes, [](int n) { printk(KERN_INFO "vorn_kova: line %d\n", n); },
       [] { return vsim::kernel_log_kept_bytes(); },
       [] {
         Lines lines;
         for (const vsim::LogLine& line : vsim::kernel_log())
           lines.push_back({line.level, line.text});
         return lines;
       },
       4},
      {"maintenance driver", vsim::MaintDriver::kRingBytes,
       [](int n) { vsim::MaintDriver::entry("DRV(1004) GET_LOGICAL_ADAPTER_NR %d", n); },
       [&] { return core.maint().kept_bytes(); },
       [&] {
         Lines lines;
         for (const vsim::MaintDriver::Line& line : core.maint().lines())
           lines.push_back({line.level, line.text});
         return lines;
       },
       0},
  };
  constexpr int kLines = 1000000;
  for (const KeptLog& log : logs) {
    SCOPED_TRACE(log.name);
    for (int n = 1; n <= kLines; n++)
      log.print(n);
    EXPECT_LE(log.kept_bytes(), log.ring_bytes);
    EXPECT_GT(log.kept_bytes(), log.ring_bytes - 64) << "the whole ring is used";
    Lines lines = log.lines();
    ASSERT_GE(lines.size(), 2u);
    size_t kept = lines.size() - 1;
    EXPECT_EQ(lines[0], std::make_pair(log.note_level, std::to_string(kLines - kept) + " older lines dropped"));
    for (size_t i = 1; i < lines.size(); i++)
      ASSERT_TRUE(lines[i].second.ends_with(" " + std::to_string(kLines - kept + i))) << lines[i].second;
  }
  vsim::clear_kernel_log();
  core.maint().clear();
  EXPECT_TRUE(core.maint().lines().empty()) << "the count of dropped lines goes with them";
  EXPECT_TRUE(vsim::kernel_log().empty());
}

}  // namespace
