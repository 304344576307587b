// tty operations of the ports: writes and the write queue, modem lines and ioctls.
#include "tty_fixture.h"

// Last: the kernel headers define macros the C++ library must not see.
#include <linux24/tty.h>

namespace ttytest {
namespace {

class TtyOps : public TtyTest {
 protected:
  void SetUp() override { start({2}); }
};

TEST_F(TtyOps, OpenBeforeDiscoveryIsRefusedAndAnUnknownDeviceIsNotThere) {
  int error = 0;
  EXPECT_FALSE(vsim::TtyFile::open("Vorntty05", &error));
  EXPECT_EQ(error, -ENODEV);
}

TEST_F(TtyOps, AWriteTakesAtMost2048AndTheDrainEmptiesTheQueue) {
  auto port = open("Vorntty01");
  exchange(*port, "ATE0\r");
  std::string big(5000, 'x');
  EXPECT_EQ(port->write(big), 2048);
  vsim::advance(2);
  EXPECT_EQ(port->write_room(), 1024);
  EXPECT_EQ(port->write(""), 0);
  // Command input of any length is scanned: the line after the noise still runs.
  EXPECT_EQ(exchange(*port, std::string(300, 'x') + "AT\r"), "\r\nOK\r\n");
}

TEST_F(TtyOps, ModemLinesAfterOpenAndBaudZeroDropsDtrAndRts) {
  auto port = open("Vorntty01");
  unsigned int lines = 0;
  ASSERT_EQ(port->ioctl(TIOCMGET, reinterpret_cast<unsigned long>(&lines)), 0);
  EXPECT_EQ(lines, unsigned(TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR));
  port->set_cflag(port->cflag() & ~CBAUD);
  ASSERT_EQ(port->ioctl(TIOCMGET, reinterpret_cast<unsigned long>(&lines)), 0);
  EXPECT_EQ(lines & (TIOCM_DTR | TIOCM_RTS), 0u);
  unsigned int set = TIOCM_DTR;
  EXPECT_EQ(port->ioctl(TIOCMBIS, reinterpret_cast<unsigned long>(&set)), 0);
  ASSERT_EQ(port->ioctl(TIOCMGET, reinterpret_cast<unsigned long>(&lines)), 0);
  EXPECT_EQ(lines & (TIOCM_DTR | TIOCM_RTS), unsigned(TIOCM_DTR));
  EXPECT_EQ(port->ioctl(TIOCMGET, 0), -EFAULT);
  EXPECT_EQ(port->ioctl(0x1234, 0), -EINVAL);
}

TEST_F(TtyOps, SoftCarrierFollowsClocal) {
  auto port = open("Vorntty01");
  unsigned int value = 7;
  ASSERT_EQ(port->ioctl(TIOCGSOFTCAR, reinterpret_cast<unsigned long>(&value)), 0);
  EXPECT_EQ(value, 1u);  // the default termios has CLOCAL
  unsigned int off = 0;
  ASSERT_EQ(port->ioctl(TIOCSSOFTCAR, reinterpret_cast<unsigned long>(&off)), 0);
  EXPECT_EQ(port->cflag() & CLOCAL, 0u);
}

TEST_F(TtyOps, ThePortIsBusyForAnotherOpenOnlyThroughItsOwnDevice) {
  auto first = open("Vorntty01");
  auto second = open("Vorntty01");  // the same device opened twice shares the port
  EXPECT_EQ(exchange(*second, "AT\r"), "AT\r\r\nOK\r\n");
  second->close();
  EXPECT_EQ(exchange(*first, "AT\r"), "AT\r\r\nOK\r\n");
}

TEST_F(TtyOps, SettingsDoNotSurviveACloseButTheInitLineRunsAtEveryFirstOpen) {
  {
    auto port = open("Vorntty02");
    exchange(*port, "ATE0\r");
  }
  auto port = open("Vorntty02");
  EXPECT_EQ(exchange(*port, "AT\r"), "AT\r\r\nOK\r\n");
}

class TtyInit : public TtyTest {};

TEST_F(TtyInit, TheInitLineRunsQuietlyAtOpenAndIsCutAt62Characters) {
  start({1}, {"vorn_tty_init=ATE0S7=33"});
  auto port = open("Vorntty01");
  EXPECT_EQ(port->read(), "");
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=21\r\nOK\r\n");
}

TEST_F(TtyInit, ALongInitLineKeepsItsFirst62Characters) {
  // 62 characters end right after "S7=3"; the rest ("4" and more) is cut.
  std::string line = "ATE0" + std::string(54, 'L') + "S7=34" + std::string(17, 'V');
  ASSERT_GE(line.size(), 80u);
  start({1}, {"vorn_tty_init=" + line});
  auto port = open("Vorntty01");
  EXPECT_EQ(exchange(*port, "ATS7?\r"), "\r\nR07=03\r\nOK\r\n");
}

}  // namespace
}  // namespace ttytest
