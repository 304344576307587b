// The message ring and the string helpers of the driver's operating-system layer.
#include <gtest/gtest.h>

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
