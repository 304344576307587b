/*
 * Runs vornFile against real files in a temporary directory and compares the outcome with what
 * stat reports or what the file then holds. It covers opening with and without flags, the
 * permission check and moving around in an open file. The last test checks that the directory
 * settings follow the environment.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform.h"
#include "syslog_capture.h"
#include "temp_dir.h"

TEST(vornFile, MissingFileThrowsFileNotFoundWithPath) {
  TempDir dir;
  // The directory itself is missing, so opening fails with ENOENT even when the file may be
  // created.
  std::string path = dir.file("absent/file");
  captured_log_lines().clear();
  try {
    vornFile file(path.c_str());
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_EQ(e.GetError(), ENOENT);
    EXPECT_EQ(e.GetInfo(), path);
    EXPECT_STREQ(e.GetFile(), "src/platform");
  }
  EXPECT_TRUE(log_contains("can't open file <" + path + ">"));
  try {
    vornFile file(path.c_str(), vornFileTruncate);
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_EQ(e.GetError(), ENOENT);
    EXPECT_EQ(e.GetInfo(), path);
  }
  EXPECT_TRUE(log_contains("can't create/open for r/w file <" + path + ">"));
}

// The mode starts at 0640. Bit 0x01 adds execute for the owner (0740), bit 0x10 takes read from
// the group (0600), and both together give 0700. Bit 0x08 changes nothing in the mode.
TEST(vornFile, CreateModesFollowFlags) {
  TempDir dir;
  // With the process mask cleared, the file gets exactly the mode that was asked for.
  mode_t old = umask(0);
  struct Case {
    unsigned char flags;
    mode_t mode;
  } cases[] = {{0x00, 0640}, {0x08, 0640}, {0x01, 0740}, {0x0f, 0740}, {0x10, 0600}, {0x18, 0600}, {0x11, 0700}};
  int n = 0;
  for (const Case& c : cases) {
    // A new name each time, because the mode applies only when the file is created.
    std::string path = dir.file("f" + std::to_string(n++));
    { vornFile file(path.c_str(), c.flags); }
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.mode) << int(c.flags);
  }
  umask(old);
}

TEST(vornFile, TruncateFlagEmptiesExistingFile) {
  TempDir dir;
  dir.write("keep", "content");
  dir.write("cut", "content");
  { vornFile keep(dir.file("keep").c_str(), 0); }
  { vornFile cut(dir.file("cut").c_str(), vornFileTruncate); }
  EXPECT_EQ(dir.read("keep"), "content");
  EXPECT_EQ(dir.read("cut"), "");
}

// Mode 0700 is refused although it has no group or other bits, so execute for the owner counts
// too. A strict mode is not enough either: 0600 fails when the owner is not root.
TEST(vornFile, CheckPermissionWantsRootOwnerAndNoGroupOrOtherBits) {
  ASSERT_EQ(geteuid(), 0u) << "needs root to own and give away files: run the suite as root";
  TempDir dir;
  struct Case {
    mode_t mode;
    uid_t owner;
    bool accepted;
  } cases[] = {{0600, 0, true}, {0400, 0, true}, {0640, 0, false}, {0700, 0, false}, {0604, 0, false},
               {0600, 1, false}};
  for (const Case& c : cases) {
    std::string path = dir.file("p");
    dir.write("p", "x");
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(chown(path.c_str(), c.owner, 0), 0);
    vornFile file(path.c_str());
    if (c.accepted) {
      EXPECT_EQ(file.CheckPermission(), 0);
    } else {
      try {
        file.CheckPermission();
        ADD_FAILURE() << std::oct << c.mode << " owner " << c.owner;
      } catch (vornException& e) {
        EXPECT_EQ(e.GetType(), vornExcBadArguments);
      }
    }
  }
}

TEST(vornFile, ReadWriteMoveSizeAndTime) {
  TempDir dir;
  vornMemoryFile content;
  content += "0123456789";
  std::string path = dir.file("rw");
  vornFile file(path.c_str(), vornFileTruncate);
  EXPECT_EQ(file.Write(content), 10);
  EXPECT_EQ(file.Size(), 10);
  // The write leaves the position at the end, so it has to be moved before reading. From offset 4,
  // three bytes are "456", and the zeroed buffer supplies the NUL.
  EXPECT_EQ(file.MoveTo(4), 4u);
  unsigned char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 3), 3);
  EXPECT_STREQ(reinterpret_cast<char*>(buffer), "456");
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(file.ModifyTime(), status.st_mtime);
}

// The settings are read from the environment on each call: the proc directory changes between two
// calls in one process. Clearing the variables first keeps the caller's environment out of the
// defaults.
TEST(vornSettings, EnvironmentOverridesDefaults) {
  unsetenv("VORN_PROC_DIR");
  unsetenv("VORN_DEV_DIR");
  unsetenv("VORN_INSTALL_DIR");
  EXPECT_EQ(vorn_proc_dir(), "/proc");
  EXPECT_EQ(vorn_dev_dir(), "/dev");
  EXPECT_EQ(vorn_install_dir(), "/usr/lib/quarn/vorns");
  setenv("VORN_PROC_DIR", "/tmp/p", 1);
  EXPECT_EQ(vorn_proc_dir(), "/tmp/p");
  unsetenv("VORN_PROC_DIR");
}
