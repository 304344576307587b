// Walking information-element lists, well-formed and malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_ie.h"

namespace {

// Walks element lists with ParseInfoElement and records what the callback is given. The record
// callback turns each element into a short text and notes whether it reached outside the bounds
// kept in Seen. The tests compare the texts, the returned count and that flag, so a wrong split
// and a read past the list fail separately.
struct Seen {
  std::vector<std::string> elements;
  const vorn_u8* begin;
  const vorn_u8* end;
  bool out_of_bounds = false;
};

// Writes code and total length, with an "s" for a single octet: 0xA1 becomes "a1/1s". Returning 0
// lets the walk continue.
int record(void* context, vorn_u8 code, const vorn_u8* element, int total, int single) {
  auto* seen = static_cast<Seen*>(context);
  if (element < seen->begin || element + total > seen->end)
    seen->out_of_bounds = true;
  char text[32];
  std::snprintf(text, sizeof(text), "%02x/%d%s", code, total, single ? "s" : "");
  seen->elements.push_back(text);
  return 0;
}

struct WalkCase {
  const char* name;
  std::vector<vorn_u8> list;
  std::vector<std::string> expected;
};

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkTest, ReportsEachElementInsideTheList) {
  const WalkCase& c = GetParam();
  // An empty vector may give a null data pointer, so the walker has to accept null with length 0.
  Seen seen{{}, c.list.data(), c.list.data() + c.list.size()};
  int count = ParseInfoElement(c.list.data(), static_cast<int>(c.list.size()), record, &seen);
  EXPECT_EQ(seen.elements, c.expected);
  EXPECT_EQ(count, static_cast<int>(c.expected.size()));
  EXPECT_FALSE(seen.out_of_bounds);
}

// In the key, shift and cause case the bytes 80 90 lie inside the element 08 02 80 90, so they are
// not reported as single octets. An element cut off by the end is dropped and ends the walk, while
// a final zero byte counts as an element of length 1.
INSTANTIATE_TEST_SUITE_P(
    Lists, WalkTest,
    ::testing::Values(
        WalkCase{"empty", {}, {}},
        WalkCase{"one_zero_byte", {0x00}, {"00/1"}},
        WalkCase{"single_octets", {0xA1, 0x96, 0x80}, {"a1/1s", "96/1s", "80/1s"}},
        WalkCase{"escape", {0x7F, 0x03, 0x08, 0x00, 0x00}, {"7f/5"}},
        WalkCase{"key_shift_cause_end",
                 {0x2C, 0x02, 'C', 'A', 0x96, 0x08, 0x02, 0x80, 0x90, 0x00},
                 {"2c/4", "96/1s", "08/4", "00/1"}},
        WalkCase{"empty_content", {0x19, 0x00, 0x00}, {"19/2", "00/1"}},
        WalkCase{"length_runs_past_the_end", {0x2C, 0x01, 'A', 0x10, 0x05, 1, 2}, {"2c/3"}},
        WalkCase{"length_byte_missing", {0x96, 0x2C}, {"96/1s"}},
        WalkCase{"escape_cut_short", {0x7F, 0xFF, 0x08}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Walk, LengthBoundsTheWalkNotTheBuffer) {
  const vorn_u8 list[] = {0x2C, 0x01, 'A', 0x2D, 0x01, 'B'};
  // The end is set at 3 although the array has 6 bytes, so touching the second element would be
  // noticed.
  Seen seen{{}, list, list + 3};
  EXPECT_EQ(ParseInfoElement(list, 3, record, &seen), 1);
  EXPECT_FALSE(seen.out_of_bounds);
}

}  // namespace
