// The call storm of the kova tests for a million steps, too long for the suite: what it reached,
// how long it took (wall and processor time), and that every request was answered once and
// nothing was left.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::GTEST_FLAG(filter) = "CallStorm.LongRun";
  return RUN_ALL_TESTS();
}
