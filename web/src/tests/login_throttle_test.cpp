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

// An address may try a password only in its turn; an attempt before it gets the seconds to wait, at
// once, and moves nothing. Each call is a new object: the state lives in the file only.
TEST(LoginThrottle, AttemptsBeforeTheirTurnGetTheWait) {
  TempDir dir;
  std::string file = dir.file("throttle");
  std::vector<long> waits;
  for (int i = 0; i < 6; i++) waits.push_back(vornLoginThrottle(file).Reserve("10.0.0.1", 1000));
  EXPECT_EQ(waits, (std::vector<long>{0, 0, 0, 1, 1, 1}));  // three tries at once, then one second apart
  struct stat status;
  ASSERT_EQ(stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Another address is not slowed down.
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.2", 1000), 0);
  // Each attempt in its turn doubles the wait for the next, up to 16 seconds.
  time_t now = 1001;
  for (long spacing : {2, 4, 8, 16, 16}) {
    EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", now), 0) << now;
    EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", now), spacing) << now;
    EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", now + spacing - 1), 1) << now;
    now += spacing;
  }
}

TEST(LoginThrottle, RightPasswordOrQuietStartsAfresh) {
  TempDir dir;
  std::string file = dir.file("throttle");
  for (time_t t : {1000, 1000, 1000, 1001, 1003}) EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", t), 0);
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1003), 4);
  vornLoginThrottle(file).Forget("10.0.0.1", 1003);
  EXPECT_NE(access(file.c_str(), F_OK), 0);  // the last address gone: no file left behind
  EXPECT_EQ(vornLoginThrottle(file).Reserve("10.0.0.1", 1003), 0);

  for (time_t t : {2000, 2000, 2000, 2001, 2003}) vornLoginThrottle(file).Reserve("10.0.0.3", t);
  time_t quiet = 2007 + vornLoginThrottle::forgetAfter + 1;  // 2007: the turn its last try left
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
