#include "login_throttle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "temp_dir.h"

TEST(LoginThrottle, Spacing) {
  std::vector<long> expected = {0, 0, 1, 2, 4, 8, 16, 16, 16};
  for (int failures = 0; failures < static_cast<int>(expected.size()); failures++)
    EXPECT_EQ(vorn_login_spacing(failures), expected[failures]) << failures;
}

// Attempts of one address at the same moment (parallel clients) get later and later turns; past a
// minute they are answered at once. Each call is a new object: the state lives in the file only.
TEST(LoginThrottle, ParallelAttemptsTakeTurns) {
  TempDir dir;
  std::string file = dir.file("throttle");
  std::vector<long> waits;
  for (int i = 0; i < 10; i++) waits.push_back(vornLoginThrottle(file).Reserve("10.0.0.1", 1000));
  std::vector<long> expected = {0, 0, 0, 1, 3, 7, 15, 31, 47, -1};
  EXPECT_EQ(waits, expected);
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Another address is not slowed down.
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.2", 1000), 0);
  // A refused attempt reserves nothing: the turn after the last is still 63 s away.
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1002), -1);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1003), 60);
}

TEST(LoginThrottle, RightPasswordOrQuietStartsAfresh) {
  TempDir dir;
  std::string file = dir.file("throttle");
  for (int i = 0; i < 5; i++) vornLoginThrottle(file).Reserve("10.0.0.1", 1000);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1000), 7);
  vornLoginThrottle(file).Forget("10.0.0.1", 1007);
  EXPECT_NE(access(file.c_str(), F_OK), 0);  // the last address gone: no file left behind
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1007), 0);

  for (int i = 0; i < 5; i++) vornLoginThrottle(file).Reserve("10.0.0.3", 2000);
  time_t quiet = 2000 + 15 + vornLoginThrottle::forgetAfter + 1;  // 15: the last turn reserved
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.3", quiet), 0);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.3", quiet), 0);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.3", quiet), 0);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.3", quiet), 1);
}

TEST(LoginThrottle, DamagedFileCountsAsEmpty) {
  TempDir dir;
  dir.write("throttle", "garbage\n10.0.0.1 x 5\n10.0.0.1 -3 999999\n\n10.0.0.4 3 1010\n");
  vornLoginThrottle throttle(dir.file("throttle"));
  EXPECT_EQ(throttle.Reserve("10.0.0.1", 1000), 0);
  EXPECT_EQ(throttle.Reserve("10.0.0.4", 1000), 10);  // the good line is kept
}
