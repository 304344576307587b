// The message ring and the string helpers of the driver's operating-system layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "queue.h"
#include "sys.h"

namespace {

TEST(MessageRing, WrapsOnlyWhereAWholeMessageFits) {
  std::vector<vorn_u8> buffer(64);
  vorn_msg_queue q;
  queueInit(&q, buffer.data(), 64);
  vorn_u8 twelve[12] = {1, 2, 3};
  vorn_u8 twenty[20] = {9};
  for (int i = 0; i < 3; i++)
    ASSERT_TRUE(queueWriteMsg(&q, twelve, 12));
  EXPECT_EQ(q.count, 36u);
  EXPECT_FALSE(queueSpace(&q, 20));
  EXPECT_FALSE(queueWriteMsg(&q, twenty, 20));
  queueFreeMsg(&q);
  EXPECT_FALSE(queueWriteMsg(&q, twenty, 20));  // only 16 bytes free at the base
  queueFreeMsg(&q);
  ASSERT_TRUE(queueWriteMsg(&q, twenty, 20));
  EXPECT_EQ(q.wrap, buffer.data() + 48);
  vorn_u32 length = 0;
  auto* oldest = static_cast<vorn_u8*>(queuePeekMsg(&q, &length));
  ASSERT_TRUE(oldest);
  EXPECT_EQ(length, 12u);
  queueFreeMsg(&q);
  oldest = static_cast<vorn_u8*>(queuePeekMsg(&q, &length));
  ASSERT_TRUE(oldest);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(oldest[0], 9);
  queueFreeMsg(&q);
  EXPECT_FALSE(queuePeekMsg(&q, &length));
  EXPECT_EQ(q.head, q.base);
  EXPECT_EQ(q.tail, q.base);
}

TEST(MessageRing, AReservedMessageIsInvisibleUntilCommitted) {
  std::vector<vorn_u8> buffer(256);
  vorn_msg_queue q;
  queueInit(&q, buffer.data(), 256);
  void* payload = queueAllocMsg(&q, 10);
  ASSERT_TRUE(payload);
  EXPECT_FALSE(queuePeekMsg(&q, nullptr));
  queueCommitMsg(&q, payload);
  EXPECT_EQ(queuePeekMsg(&q, nullptr), payload);
}

TEST(MessageRing, RefusesAMessageLongerThanItsLengthFieldHolds) {
  std::vector<vorn_u8> buffer(70000);
  vorn_msg_queue q;
  queueInit(&q, buffer.data(), 70000);
  EXPECT_FALSE(queueAllocMsg(&q, 0x8000));
  EXPECT_FALSE(queueAllocMsg(&q, 0x10010));
  EXPECT_TRUE(queueAllocMsg(&q, 0x7FFF));
}

TEST(MessageRing, FreeTailKeepsOnlyTheOldest) {
  std::vector<vorn_u8> buffer(128);
  vorn_msg_queue q;
  queueInit(&q, buffer.data(), 128);
  vorn_u8 a[5] = {1}, b[7] = {2};
  queueWriteMsg(&q, a, 5);
  queueWriteMsg(&q, b, 7);
  vorn_u32 length = 0;
  auto* kept = static_cast<vorn_u8*>(queueFreeTail(&q, &length));
  EXPECT_EQ(length, 5u);
  EXPECT_EQ(kept[0], 1);
  EXPECT_EQ(q.count, 5u);
  queueFreeMsg(&q);
  EXPECT_FALSE(queuePeekMsg(&q, nullptr));
}

TEST(MessageRing, CountsItsMessagesAcrossTheWrap) {
  std::vector<vorn_u8> buffer(64);
  vorn_msg_queue q;
  queueInit(&q, buffer.data(), 64);
  EXPECT_EQ(queueMsgCount(&q), 0u);
  vorn_u8 twelve[12] = {};
  for (int i = 0; i < 4; i++)
    ASSERT_TRUE(queueWriteMsg(&q, twelve, 12));
  EXPECT_EQ(queueMsgCount(&q), 4u);
  queueFreeMsg(&q);
  queueFreeMsg(&q);
  ASSERT_TRUE(queueWriteMsg(&q, twelve, 5));  // at the base, behind the two left at the end
  EXPECT_EQ(queueMsgCount(&q), 3u);
  queueAllocMsg(&q, 1);  // reserved, not yet committed
  EXPECT_EQ(queueMsgCount(&q), 4u);
}

// The ring at each of its room checks: on an empty ring, behind the newest message up to the
// buffer's end, and from the start of the buffer up to the oldest message (before and after the
// writer went back there). A message ending on the last unit is taken where it ends there; one
// unit (4 bytes) more, and far more, is not, or only where it fits whole.
struct EdgeCase {
  const char* where;
  std::vector<int> steps;  // a length writes a message of that length, -1 frees the oldest
  vorn_u32 length;         // the message tried then
  int at;                  // where its slot starts in the buffer, -1 when it is refused
};

void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.where << ", " << c.length << " bytes"; }

class RingEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(RingEdge, TakesWhatEndsOnTheLastUnitAndWritesNothingOutsideItsRoom) {
  constexpr vorn_u32 size = 64, guard = 32;
  constexpr vorn_u8 canary = 0xA5;
  // Exactly the ring between two guards: what is written past the end is seen here, and by the
  // address sanitizer for a message far over.
  std::vector<vorn_u8> memory(guard + size + guard, canary);
  vorn_u8* buffer = memory.data() + guard;
  vorn_msg_queue q;
  queueInit(&q, buffer, size);
  struct Held {
    vorn_u32 length;
    vorn_u8 fill;
  };
  std::vector<Held> held;
  vorn_u8 fill = 1;
  for (int step : GetParam().steps) {
    if (step < 0) {
      queueFreeMsg(&q);
      held.erase(held.begin());
      continue;
    }
    std::vector<vorn_u8> message(step, fill);
    ASSERT_TRUE(queueWriteMsg(&q, message.data(), step));
    held.push_back({(vorn_u32)step, fill++});
  }
  const EdgeCase& c = GetParam();
  bool space = queueSpace(&q, c.length);
  auto* payload = static_cast<vorn_u8*>(queueAllocMsg(&q, c.length));
  EXPECT_EQ(space, payload != nullptr) << "the room check and the writer agree";
  if (c.at < 0) {
    EXPECT_EQ(payload, nullptr);
  } else {
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload - 4 - buffer, c.at);
    std::fill(payload, payload + c.length, fill);
    queueCommitMsg(&q, payload);
    held.push_back({c.length, fill});
  }
  for (vorn_u32 i = 0; i < guard; i++) {
    ASSERT_EQ(memory[i], canary) << "before the ring, byte " << i;
    ASSERT_EQ(buffer[size + i], canary) << "behind the ring, byte " << i;
  }
  for (const Held& h : held) {  // every message whole, the oldest first
    vorn_u32 length = 0;
    auto* data = static_cast<vorn_u8*>(queuePeekMsg(&q, &length));
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(length, h.length);
    EXPECT_EQ(std::vector<vorn_u8>(data, data + length), std::vector<vorn_u8>(length, h.fill));
    queueFreeMsg(&q);
  }
  EXPECT_EQ(queuePeekMsg(&q, nullptr), nullptr);
  EXPECT_EQ(q.count, 0u);
}

// Slots are the length plus the 4-byte header, rounded up to 4: 60 bytes fill 64.
INSTANTIATE_TEST_SUITE_P(
    Limits, RingEdge,
    ::testing::Values(EdgeCase{"empty ring", {}, 60, 0}, EdgeCase{"empty ring", {}, 64, -1},
                      EdgeCase{"empty ring", {}, 1000, -1},
                      EdgeCase{"behind a message, up to the end", {12}, 44, 16},
                      EdgeCase{"behind a message, up to the end", {12}, 48, -1},
                      EdgeCase{"behind a message, up to the end", {12}, 1000, -1},
                      EdgeCase{"over the end, to the start", {12, 12, 12, -1, -1}, 12, 48},
                      EdgeCase{"over the end, to the start", {12, 12, 12, -1, -1}, 16, 0},
                      EdgeCase{"at the start, up to the oldest", {12, 12, 12, 12, -1, -1}, 28, 0},
                      EdgeCase{"at the start, up to the oldest", {12, 12, 12, 12, -1, -1}, 32, -1},
                      EdgeCase{"at the start, up to the oldest", {12, 12, 12, 12, -1, -1}, 1000, -1},
                      EdgeCase{"went back to the start, up to the oldest", {12, 12, 12, 12, -1, -1, 12}, 12, 16},
                      EdgeCase{"went back to the start, up to the oldest", {12, 12, 12, 12, -1, -1, 12}, 16, -1},
                      EdgeCase{"went back to the start, up to the oldest", {12, 12, 12, 12, -1, -1, 12}, 1000,
                               -1}));

TEST(Strings, NumbersAndComparisons) {
  EXPECT_EQ(str_2_int("12a"), -1);
  EXPECT_EQ(str_2_int(""), -1);
  EXPECT_EQ(str_2_int("0042"), 42);
  EXPECT_EQ(str_2_int("99999999999"), -1);
  EXPECT_EQ(str_i_cmp("X.75", "x.75"), 0);
  EXPECT_NE(str_i_cmp("X.75", "x.7"), 0);
  EXPECT_EQ(str_cmp("a", "b"), -1);
  EXPECT_EQ(str_n_cmp("cidx", "cid", 3), 0);
  char buffer[8];
  EXPECT_EQ(vorn_snprintf(buffer, 8, "%s", "abcdefghij"), 7);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(vorn_snprintf(buffer, 1, "%s", "abc"), 0);
  EXPECT_STREQ(buffer, "");
}

}  // namespace

namespace {

struct FormatCase {
  std::string expected;
  std::string text;
};

template <typename... Args>
std::string format(const char* f, Args... args) {
  char buffer[128];
  vorn_snprintf(buffer, sizeof(buffer), f, args...);
  return buffer;
}

TEST(Formatter, ConversionsFlagsWidthsAndPrecisions) {
  EXPECT_EQ(format("%d|%5d|%-5d|%05d|%+d|% d", -42, 42, 42, 42, 7, 7), "-42|   42|42   |00042|+7| 7");
  EXPECT_EQ(format("%x|%X|%#x|%#o|%o|%u", 0x1eu, 0x1eu, 0x1eu, 8u, 8u, 3000000000u), "1e|1E|0x1e|010|10|3000000000");
  EXPECT_EQ(format("%02x %04X", 0xAu, 0xBEEFu), "0a BEEF");
  EXPECT_EQ(format("%ld|%lu|%lld|%hd", -5L, 5UL, -9000000000LL, 70000), "-5|5|-9000000000|4464");
  EXPECT_EQ(format("%s|%.2s|%5s|%-5s|", "abc", "abc", "ab", "ab"), "abc|ab|   ab|ab   |");
  EXPECT_EQ(format("%*d|%-*d|%.*s", 4, 1, 3, 2, 1, "xyz"), "   1|2  |x");
  EXPECT_EQ(format("%c%c", 'o', 'k'), "ok");
  EXPECT_EQ(format("%.3d|%%", 7), "007|%");
  EXPECT_EQ(format("%p", reinterpret_cast<void*>(0xbeef)), "0xbeef");
}

TEST(Formatter, OutputIsCutAndTheOverflowTold) {
  char buffer[8];
  EXPECT_EQ(vorn_snprintf(buffer, 8, "%s", "abcdefghij"), 7);
  EXPECT_STREQ(buffer, "abcdefg");
  EXPECT_EQ(vorn_snprintf(buffer, 4, "%d", 123456), 3);
  EXPECT_STREQ(buffer, "123");
  EXPECT_EQ(vorn_snprintf(buffer, 1, "%s", "abc"), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(vorn_snprintf(nullptr, 8, "x"), 0);
}

}  // namespace

namespace {

// The engine itself, for the conversions of its own that printf checking does not know.
std::string engine(const char* f, ...) {
  char buffer[64];
  int overflow = 0;
  va_list ap;
  va_start(ap, f);
  int n = kprintf(sizeof(buffer), &overflow, f, buffer, ap);
  va_end(ap);
  buffer[n] = 0;
  return buffer;
}

TEST(Formatter, LongConversionsAndUnknownCharacters) {
  EXPECT_EQ(engine("%D|%U|%O", -7L, 7UL, 8UL), "-7|7|10");
  EXPECT_EQ(engine("%qd", -9000000000LL), "-9000000000");
  EXPECT_EQ(engine("%y%"), "y");
  EXPECT_EQ(engine("%s", static_cast<const char*>(nullptr)), "(null)");
  int overflow = 0;
  char small[4];
  EXPECT_EQ(engine("abc"), "abc");
  auto cut = [&](const char* f, ...) {
    va_list ap;
    va_start(ap, f);
    int n = kprintf(sizeof(small), &overflow, f, small, ap);
    va_end(ap);
    return n;
  };
  EXPECT_EQ(cut("%s", "abcdef"), 3);
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(cut("%s", "ab"), 2);
  EXPECT_EQ(overflow, 0);
}

}  // namespace
