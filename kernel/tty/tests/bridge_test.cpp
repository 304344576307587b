// The host's tty bridge in-process: a pseudo-terminal per tty device, opened as a terminal
// program opens it (raw, CLOCAL left as the port has it); terminal writes cut into the pieces a
// driver write takes, B0 passed on as a DTR drop, a carrier loss as the port's termios says.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/device_service.h"
#include "host/idi_channel.h"
#include "host/tty_bridge.h"
#include "line/line_command.h"
#include "testing/idi_client.h"
#include "tty_fixture.h"
#include "vorn_man.h"

namespace ttytest {
namespace {

class Bridge : public TtyTest {
 protected:
  void SetUp() override {
    start({2}, {}, {"200"});
    dir_ = std::filesystem::temp_directory_path() / ("tty_bridge_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    folder_ = std::make_unique<vsim::DeviceFolder>(vsim::DeviceFolder{dir_.string(), *core_});
    bridge_ = vsim::start_tty_bridge(*folder_);
  }
  void TearDown() override {
    if (terminal_ >= 0)
      close(terminal_);
    bridge_.reset();
    std::filesystem::remove_all(dir_);
    TtyTest::TearDown();
  }
  // Whether the bridge made the device's entry within 5 seconds.
  bool wait_for_entry(const std::string& name) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!std::filesystem::exists(dir_ / name) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::filesystem::exists(dir_ / name);
  }
  // Opens the entry as most terminal programs do: raw mode, CLOCAL as the port has it.
  void attach(const std::string& name) {
    ASSERT_TRUE(wait_for_entry(name)) << name;
    terminal_ = ::open((dir_ / name).c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    termios t{};
    tcgetattr(terminal_, &t);
    cfmakeraw(&t);
    tcsetattr(terminal_, TCSANOW, &t);
  }
  // What the terminal reads until `wanted` shows, the terminal is hung up or 5 seconds passed;
  // virtual time moves on meanwhile, so that calls go on.
  std::string read_until(const std::string& wanted) {
    std::string seen;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (seen.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < until) {
      vsim::advance(1);
      pollfd p{terminal_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0)
        continue;
      char buffer[256];
      ssize_t n = ::read(terminal_, buffer, sizeof(buffer));
      if (n > 0)
        seen.append(buffer, n);
      else if (p.revents & POLLHUP)
        break;
    }
    return seen;
  }
  void say(const std::string& text) {
    ASSERT_EQ(::write(terminal_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // Whether the terminal is hung up within 5 seconds: its reads end (0) and poll says so.
  bool hung_up() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      vsim::advance(1);
      pollfd p{terminal_, POLLIN, 0};
      if (poll(&p, 1, 10) <= 0)
        continue;
      char buffer[256];
      if ((p.revents & POLLHUP) && ::read(terminal_, buffer, sizeof(buffer)) == 0)
        return true;
    }
    return false;
  }
  // Bytes the terminal has not read yet.
  int unread() {
    int n = 0;
    ioctl(terminal_, FIONREAD, &n);
    return n;
  }
  void detach() {
    close(terminal_);
    terminal_ = -1;
  }
  // A far-end command on the line, brought to the kernel clock.
  std::string far(const std::string& command) {
    std::string answer;
    core_->line_call([&](vsim::line::isdn_line& line) { answer = vsim::line::line_command(line, command); });
    return answer;
  }
  // Whether `check` holds within 5 seconds of real time, virtual time moving on.
  template <typename Check>
  bool within(Check check) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!check() && std::chrono::steady_clock::now() < until) {
      vsim::advance(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return check();
  }
  // The port answers by itself in X.75 and the far end calls it: the far end's call id.
  std::string answered_call(const std::string& settings) {
    say("ATZ1\r");
    EXPECT_NE(read_until("OK\r\n").find("OK"), std::string::npos);
    say("ATE0S0=1" + settings + "\r");
    EXPECT_NE(read_until("OK\r\n").find("OK"), std::string::npos);
    std::string ok = far("call 555 200 data");
    EXPECT_EQ(ok.substr(0, 3), "ok ");
    std::string seen = read_until("CONNECT 64000\r\n");
    EXPECT_NE(seen.find("RING"), std::string::npos) << seen;
    EXPECT_NE(seen.find("CONNECT 64000"), std::string::npos) << seen;
    return ok.size() > 3 ? ok.substr(3) : "";
  }
  std::filesystem::path dir_;
  std::unique_ptr<vsim::DeviceFolder> folder_;
  std::unique_ptr<vsim::DeviceService> bridge_;
  int terminal_ = -1;
};

TEST_F(Bridge, EveryDeviceHasAnEntryAndLinesWrittenTogetherAreAnsweredOneByOne) {
  for (const char* name : {"Vorntty00", "Vorntty01", "Vorntty02"}) {
    EXPECT_TRUE(wait_for_entry(name)) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / name)) << name;
  }
  attach("Vorntty01");
  std::string lines = "ATE0\rATS7=30S7?\rATI\r";
  ASSERT_EQ(::write(terminal_, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  std::string answer = read_until("Quarn ISDN Modem\r\n\r\nOK\r\n");
  EXPECT_EQ(answer, "ATE0\r\r\nOK\r\n\r\nR07=1e\r\nOK\r\n\r\nQuarn ISDN Modem\r\n\r\nOK\r\n");
}

// Once the bridge caught up, its entries show every device registered before: the host says
// "ready" and "loaded" only then, and a program opens a port at once.
TEST_F(Bridge, CaughtUpEntriesFollowEveryLoadAndUnload) {
  const char* const names[] = {"Vorntty00", "Vorntty01", "Vorntty02"};
  bridge_->catch_up();
  for (const char* name : names)
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / name)) << name << " after the first load";
  unload_module(module_);
  bridge_->catch_up();
  for (const char* name : names)
    EXPECT_FALSE(std::filesystem::is_symlink(dir_ / name)) << name << " after the unload";
  std::string error;
  module_ = load_module({}, nullptr, &error);
  ASSERT_TRUE(module_) << error;
  bridge_->catch_up();
  for (const char* name : names)
    EXPECT_TRUE(std::filesystem::exists(dir_ / name)) << name << " after the second load";
  attach("Vorntty01");
  say("ATI\r");
  EXPECT_NE(read_until("OK\r\n").find("Quarn ISDN Modem"), std::string::npos);
}

TEST_F(Bridge, ALongLineIsAnsweredError) {
  attach("Vorntty01");
  std::string line = "ATE0\rAT" + std::string(100, 'Q') + "\r";
  ASSERT_EQ(::write(terminal_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  std::string answer = read_until("ERROR\r\n");
  EXPECT_NE(answer.find("\r\nERROR\r\n"), std::string::npos) << answer;
}

TEST_F(Bridge, BaudZeroOnTheTerminalDropsDtrOnThePort) {
  attach("Vorntty01");
  ASSERT_EQ(::write(terminal_, "AT\r", 3), 3);
  read_until("OK\r\n");
  termios t{};
  tcgetattr(terminal_, &t);
  cfsetospeed(&t, B0);
  cfsetispeed(&t, B0);
  tcsetattr(terminal_, TCSANOW, &t);
  // Read the lines through a second open of the same device.
  auto port = vsim::TtyFile::open("Vorntty01");
  ASSERT_TRUE(port);
  unsigned int lines = 0x2;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((lines & 0x2) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    port->ioctl(0x5415, reinterpret_cast<unsigned long>(&lines));
  }
  EXPECT_EQ(lines & 0x6, 0u);  // DTR and RTS dropped
}

// A terminal program that sets raw mode and leaves CLOCAL alone finds the port's own termios
// (CLOCAL set): the far end's hang-up reads NO CARRIER, and what AT commands set before the call
// is still there.
TEST_F(Bridge, AFarEndHangUpReadsNoCarrierAndKeepsTheSettings) {
  attach("Vorntty01");
  termios t{};
  ASSERT_EQ(tcgetattr(terminal_, &t), 0);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_TRUE(t.c_cflag & HUPCL);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  std::string id = answered_call("S7=33");
  EXPECT_EQ(far("clear " + id).substr(0, 2), "ok");
  EXPECT_NE(read_until("NO CARRIER\r\n").find("\r\nNO CARRIER\r\n"), std::string::npos);
  say("ATS7?\r");
  EXPECT_EQ(read_until("OK\r\n"), "\r\nR07=21\r\nOK\r\n");
}

// With CLOCAL cleared by the terminal program a carrier loss hangs the terminal up, as on a
// modem line; the entry opened anew gives a port in command state.
TEST_F(Bridge, WithClocalClearedACarrierLossHangsTheTerminalUp) {
  attach("Vorntty01");
  termios t{};
  tcgetattr(terminal_, &t);
  t.c_cflag &= ~CLOCAL;
  ASSERT_EQ(tcsetattr(terminal_, TCSANOW, &t), 0);
  auto port = vsim::TtyFile::open("Vorntty01");  // a second open shows what the driver has
  ASSERT_TRUE(port);
  EXPECT_TRUE(within([&] { return !(port->cflag() & 0x0800); }));
  port->close();
  std::string id = answered_call("");
  EXPECT_EQ(far("clear " + id).substr(0, 2), "ok");
  EXPECT_TRUE(hung_up());
  detach();
  attach("Vorntty01");
  say("AT\r");
  EXPECT_EQ(read_until("OK\r\n"), "AT\r\r\nOK\r\n");
}

// A program that closes its port in the middle of a call leaves nothing of that call to the next
// program that opens the port.
TEST_F(Bridge, APortOpenedAfterACallReadsNothingOfIt) {
  attach("Vorntty01");
  std::string id = answered_call("");
  std::string old_data;
  for (int i = 0; i < 1000; i++)
    old_data += "5a";
  EXPECT_EQ(far("send " + id + " " + old_data), "ok 1000");
  EXPECT_TRUE(within([&] { return unread() >= 1000; })) << unread();
  EXPECT_EQ(far("send " + id + " " + old_data), "ok 1000");
  vsim::advance(20);
  detach();
  // The last close ends the call.
  EXPECT_TRUE(within([&] { return far("status").find("call " + id + " ") == std::string::npos; })) << far("status");
  attach("Vorntty01");
  say("AT\r");
  EXPECT_EQ(read_until("OK\r\n"), "AT\r\r\nOK\r\n");
}

// The entry moves to a new pseudo-terminal when a session ends, and a program that looked it up
// just before opens the old one a moment later: that program gets the port, with nothing the
// last program left unread, and the entry leads back to it. Pseudo-terminals the entry left and
// nobody opens are closed after a while.
TEST_F(Bridge, AProgramThatOpensThePseudoTerminalTheEntryLeftGetsThePort) {
  auto masters = [] {
    int n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      n += std::filesystem::read_symlink(fd.path(), error) == "/dev/ptmx";
    }
    return n;
  };
  std::filesystem::path entry = dir_ / "Vorntty01";
  ASSERT_TRUE(wait_for_entry("Vorntty01"));
  int kept = masters();
  attach("Vorntty01");
  std::filesystem::path old = std::filesystem::read_symlink(entry);
  say("ATI\r");
  EXPECT_TRUE(within([&] { return unread() > 0; }));
  detach();
  EXPECT_TRUE(within([&] { return std::filesystem::read_symlink(entry) != old; }));
  terminal_ = ::open(old.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal_, 0) << old;
  say("AT\r");
  EXPECT_EQ(read_until("OK\r\n"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(std::filesystem::read_symlink(entry), old);
  detach();
  EXPECT_TRUE(within([&] { return std::filesystem::read_symlink(entry) != old && masters() == kept; }))
      << masters() << " pseudo-terminals, " << kept << " before";
  attach("Vorntty01");
  say("AT\r");
  EXPECT_EQ(read_until("OK\r\n"), "AT\r\r\nOK\r\n");
}

// The bridge opens a port only when a terminal opens its entry, so the port's first open (and its
// TTY_INIT line) comes with the user's, and "TTY\Open" counts only ports in use.
TEST_F(Bridge, APortIsOpenOnlyWhileATerminalHasItsEntryOpen) {
  auto idi = vsim::start_idi_channel(*folder_);
  vsim::IdiClient client(dir_.string(), 1001);
  ASSERT_TRUE(client.bound());
  ASSERT_EQ(client.assign(), ASSIGN_OK);
  auto open_ports = [&] {
    for (const auto& e : client.read("TTY\\Open").elements)
      if (e.path == "TTY\\Open")
        return static_cast<int>(e.number());
    return -1;
  };
  auto wait_for_open_ports = [&](int wanted) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (open_ports() != wanted && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return open_ports();
  };
  for (const char* name : {"Vorntty01", "Vorntty02"})
    EXPECT_TRUE(wait_for_entry(name)) << name;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // several bridge passes
  EXPECT_EQ(open_ports(), 0);
  // An init line set now applies at the terminal's open.
  EXPECT_EQ(client.write("GlobalOptions\\TTY_INIT", MIF_ASCIIZ, {'A', 'T', 'E', '0', 'S', '7', '=', '3', '3', 0}), OK);
  attach("Vorntty02");
  ASSERT_EQ(::write(terminal_, "ATS7?\r", 6), 6);
  EXPECT_EQ(read_until("OK\r\n"), "\r\nR07=21\r\nOK\r\n");
  EXPECT_EQ(wait_for_open_ports(1), 1);
  close(terminal_);
  terminal_ = -1;
  EXPECT_EQ(wait_for_open_ports(0), 0);
}

}  // namespace
}  // namespace ttytest
