// The control tty's command language, by ioctl and by write.
#include <cstring>

#include "tty_fixture.h"

namespace ttytest {
namespace {

class Control : public TtyTest {
 protected:
  void SetUp() override {
    start({2});
    control_ = open("Vorntty00");
    ASSERT_TRUE(control_);
  }
  void TearDown() override {
    control_.reset();
    TtyTest::TearDown();
  }
  int command(const std::string& text, std::string* answer = nullptr) {
    char buffer[128] = {};
    std::strncpy(buffer, text.c_str(), sizeof(buffer) - 1);
    int result = control_->ioctl(0x3701, reinterpret_cast<unsigned long>(buffer));
    if (answer)
      *answer = buffer;
    return result;
  }
  std::unique_ptr<vsim::TtyFile> control_;
};

TEST_F(Control, CommandsNeedAnOpenPortInRange) {
  EXPECT_EQ(command("dcd"), -EIO);      // no colon
  EXPECT_EQ(command("3:dcd"), -EIO);    // N = 2
  EXPECT_EQ(command("2:dcd"), -EIO);    // closed
  auto port = open("Vorntty02");
  EXPECT_EQ(command("2:dcd"), -EIO);    // open, in command state
  EXPECT_EQ(command("2:open"), 0);
  EXPECT_EQ(command("2:nonsense"), -EIO);
  EXPECT_EQ(control_->ioctl(0x3701, 0), -EFAULT);
}

TEST_F(Control, StatusIsWrittenBackByIoctlOnly) {
  auto port = open("Vorntty01");
  std::string answer;
  int length = command("1:status", &answer);
  EXPECT_GT(length, 0);
  EXPECT_EQ(answer.rfind("DCD OFF ", 0), 0u) << answer;
  EXPECT_EQ(static_cast<int>(answer.size()), length);
  EXPECT_EQ(control_->write("1:status"), 8);
  vsim::advance(2);
}

TEST_F(Control, AtLinesRunOnThePortWithoutResultCodes) {
  auto port = open("Vorntty01");
  exchange(*port, "ATE0\r");
  EXPECT_EQ(command("1:ats7=44"), 0);
  EXPECT_EQ(command("1:ATS7=45"), -EIO);  // only lower-case a and t start an AT line
  EXPECT_EQ(command("1:atx9"), -EIO);
  EXPECT_EQ(port->read(), "");
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=2c\r\nOK\r\n");
  // z resets the port to a profile; h hangs up (any letters after it, up to CR LF).
  EXPECT_EQ(command("1:z1"), 0);
  EXPECT_EQ(exchange(*port, "ATE0S7?\r"), "ATE0S7?\r\r\nR07=00\r\nOK\r\n");
  EXPECT_EQ(command("1:hangup\r\n"), 0);
  EXPECT_EQ(command("1:dtr"), 0);
}

TEST_F(Control, AWrittenLineOfTheScannersFullLengthRunsOnceAndLeavesTheScannerClean) {
  auto port = open("Vorntty01");
  exchange(*port, "ATE0\r");
  auto run = [&](const std::string& text) {
    EXPECT_EQ(control_->write(text), static_cast<int>(text.size()));  // the writer learns only that
    vsim::advance(2);
  };
  // "at" and 63 more characters is the longest line: it runs as one line (blanks are dropped).
  std::string longest = "1:ats7=44" + std::string(58, ' ');
  ASSERT_EQ(longest.size(), 2u + 2 + 63);
  run(longest);
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=2c\r\nOK\r\n");
  // Sixty-three characters that are no command run as one line too; the next command is whole.
  run("1:at" + std::string(63, '!'));
  EXPECT_EQ(command("1:ats7=47"), 0);
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=2f\r\nOK\r\n");
  // One character more is too long: one ERROR, nothing of it runs, and the scanner is clean.
  run("1:ats7=45" + std::string(59, ' ') + "ats7=46");
  EXPECT_EQ(command("1:ats7=48"), 0);
  EXPECT_EQ(port->read(), "");
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=30\r\nOK\r\n");
}

TEST_F(Control, AWrittenCommandRunsOnTheDriverThread) {
  auto port = open("Vorntty01");
  exchange(*port, "ATE0\r");
  EXPECT_EQ(control_->write("1:ats7=12"), 9);
  vsim::advance(2);
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=0c\r\nOK\r\n");
}

}  // namespace
}  // namespace ttytest
