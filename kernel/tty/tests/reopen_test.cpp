// Ports closed and opened again through the real host's bridge, on real time, as dial scripts,
// `stty -F PORT` and terminal programs that reconnect do it: at once or up to some tens of
// milliseconds after the last close, idle and right after calls that either side ended. Every
// open must find a working port: the open succeeds, termios are the driver's and can be read and
// set, and AT is answered OK with nothing of an earlier session before it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/child_process.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "testing/terminal_read.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The wait between a close and the next open. Every other one is 19.8 to 20.2 ms: a bridge that
// serves its lines in rounds 20 ms apart sees a close about then, and an open that comes while it
// renews the port meets whatever the renewal left in between. The others are none up to 45 ms.
std::chrono::microseconds delay(int cycle) {
  return std::chrono::microseconds(cycle % 2 ? cycle * 17 % 46 * 1000 : 19800 + cycle / 2 % 9 * 50);
}

// What went wrong, gathered from the threads that use ports.
class Failures {
 public:
  void add(const std::string& what) {
    std::lock_guard lock(mutex_);
    list_.push_back(what);
  }
  std::string text() const {
    std::string all;
    for (const std::string& f : list_)
      all += f + "\n";
    return all;
  }
  size_t count() const { return list_.size(); }

 private:
  std::mutex mutex_;
  std::vector<std::string> list_;
};

// One program's use of a port: opened as a dial script opens it, its termios checked and set raw.
class Session {
 public:
  // `speed` is what the port's termios must show (the driver's 9600 unless stty set another).
  Session(const fs::path& port, speed_t speed = B9600) {
    fd_ = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
      failure_ = std::string("open: ") + strerror(errno);
      return;
    }
    termios t{};
    if (tcgetattr(fd_, &t) != 0) {
      failure_ = std::string("tcgetattr: ") + strerror(errno);
      return;
    }
    // The driver's termios: raw, 8 bits, the receiver on, no modem control.
    if ((t.c_cflag & (CSIZE | CREAD | CLOCAL)) != (CS8 | CREAD | CLOCAL) || (t.c_lflag & (ICANON | ECHO)) ||
        cfgetospeed(&t) != speed) {
      char flags[96];
      snprintf(flags, sizeof(flags), "termios not the driver's: cflag %o lflag %o speed %o", t.c_cflag, t.c_lflag,
               cfgetospeed(&t));
      failure_ = flags;
      return;
    }
    cfmakeraw(&t);
    if (tcsetattr(fd_, TCSANOW, &t) != 0)
      failure_ = std::string("tcsetattr: ") + strerror(errno);
  }
  ~Session() { end(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The output speed the terminal side shows now.
  speed_t speed() const {
    termios t{};
    tcgetattr(fd_, &t);
    return cfgetospeed(&t);
  }

  // The first thing that went wrong, or "".
  const std::string& failure() const { return failure_; }
  bool ok() const { return failure_.empty(); }

  // Writes `command` and reads until `wanted` shows, the port hangs up or 5 s passed.
  std::string ask(const std::string& command, const std::string& wanted) {
    if (!ok())
      return "";
    if (::write(fd_, command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
      failure_ = "write: " + std::string(strerror(errno));
      return "";
    }
    std::string seen;
    vsim::TerminalRead end = vsim::read_until(fd_, wanted, 5s, seen);
    if (end == vsim::TerminalRead::HungUp)
      failure_ = "hung up after " + printable(seen);
    else if (end == vsim::TerminalRead::TimedOut)
      failure_ = "no " + printable(wanted) + " after " + printable(command) + ", read " + printable(seen);
    return seen;
  }

  // Asks AT: the answer must be the echo and OK, nothing before.
  void check_at() {
    std::string answer = ask("AT\r", "OK\r\n");
    if (ok() && answer != "AT\r\r\nOK\r\n")
      failure_ = "AT answered " + printable(answer);
  }

  // Drops DTR as a dial script hangs up: output speed B0 until the port answers OK (the call is
  // dropped), then the speed back.
  void drop_dtr() {
    termios t{};
    tcgetattr(fd_, &t);
    speed_t speed = cfgetospeed(&t);
    cfsetospeed(&t, B0);
    tcsetattr(fd_, TCSANOW, &t);
    ask("", "OK\r\n");
    cfsetospeed(&t, speed);
    if (ok() && tcsetattr(fd_, TCSANOW, &t) != 0)
      failure_ = std::string("tcsetattr: ") + strerror(errno);
  }

  void end() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

  static std::string printable(const std::string& bytes) {
    std::string text = "\"";
    for (char c : bytes)
      text += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return text + "\"";
  }

 private:
  int fd_ = -1;
  std::string failure_;
};

// The port opened, checked, asked AT and closed `cycles` times, each open `delay(first + i)`
// after the close before it.
void reopen(const fs::path& port, int first, int cycles, const std::string& after, Failures& failures) {
  for (int i = first; i < first + cycles; i++) {
    std::this_thread::sleep_for(delay(i));
    Session s(port);
    s.check_at();
    if (!s.ok())
      failures.add(port.filename().string() + " " + after + ", cycle " + std::to_string(i) + " (" +
                   std::to_string(delay(i).count()) + " us): " + s.failure());
  }
}

class Reopen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vorntty-reopen-" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the demo's cards with Vorntty and `use` while the host is up.
  void with_host(const std::function<void()>& use) {
    auto started = std::chrono::steady_clock::now();
    vsim::HostRun run =
        vsim::run_host(VORNSIM,
                       {"--dev", dev().string(), "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards",
                        "--insmod", VORNTTY_MODULE},
                       use);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << "[ reopen ] " << took.count() << " ms\n";
    EXPECT_NE(run.out.find("ready"), std::string::npos) << run.out << run.err;
    EXPECT_EQ(run.exit_code, 0) << run.err;
  }
  fs::path dev() const { return dir_ / "dev"; }
  fs::path port(int n) const { return dev() / ("Vorntty0" + std::to_string(n)); }
  std::string far(const std::string& command) { return vsim::far_end(dev().string(), command); }

  fs::path dir_;
  Failures failures_;
};

// Four idle ports at once, each opened, asked AT and closed again 60 times.
TEST_F(Reopen, IdlePortsReopenedAtOnceOrSoonAnswerEveryTime) {
  with_host([&] {
    std::vector<std::thread> users;
    for (int n = 1; n <= 4; n++)
      users.emplace_back([&, n] { reopen(port(n), n * 11, 60, "idle", failures_); });
    for (std::thread& user : users)
      user.join();
  });
  EXPECT_EQ(failures_.count(), 0u) << failures_.text();
}

// Calls between two ports and from the far end, ended by either side: the caller or the answerer
// drops DTR, the answerer escapes and hangs up, the far end clears. The ports of the call are
// closed at its end and opened again four times each.
TEST_F(Reopen, PortsReopenedRightAfterCallsEitherSideEndedAnswerEveryTime) {
  enum Ending { caller_drops_dtr, answerer_drops_dtr, far_end_clears, answerer_escapes };
  const char* const told[] = {"the caller dropped DTR", "the answerer dropped DTR", "the far end cleared",
                              "the answerer escaped and hung up"};
  // The escape's guard times take 4 s: once is enough.
  const Ending endings[] = {caller_drops_dtr,   answerer_drops_dtr, far_end_clears,     answerer_escapes,
                            caller_drops_dtr,   answerer_drops_dtr, far_end_clears,     far_end_clears,
                            answerer_drops_dtr, caller_drops_dtr,   far_end_clears,     far_end_clears,
                            caller_drops_dtr,   far_end_clears,     answerer_drops_dtr, far_end_clears};
  with_host([&] {
    int call = 0;
    for (Ending ending : endings) {
      std::string what = "call " + std::to_string(call) + ", " + told[ending];
      int first = 4 * call++;
      auto step = [&](Session& s, const std::string& command, const std::string& wanted) {
        s.ask(command, wanted);
        if (!s.ok())
          failures_.add(what + ": " + s.failure());
        return s.ok();
      };
      Session b(port(2));
      if (ending == far_end_clears) {
        if (!step(b, "ATZ1\r", "OK\r\n") || !step(b, "ATS0=1\r", "OK\r\n"))
          continue;
        std::string ok = far("call 555 5552000 data");
        if (ok.substr(0, 3) != "ok ") {
          failures_.add(what + ": the far end's call: " + ok);
          continue;
        }
        if (!step(b, "", "CONNECT 64000\r\n"))
          continue;
        std::string cleared = far("clear " + ok.substr(3));
        if (cleared.substr(0, 2) != "ok")
          failures_.add(what + ": the far end's clear: " + cleared);
        step(b, "", "NO CARRIER\r\n");
        b.end();
        reopen(port(2), first, 4, what, failures_);
        continue;
      }
      Session a(port(1));
      if (!step(b, "ATS0=1\r", "OK\r\n") || !step(a, "ATD5552000\r", "CONNECT 64000\r\n") ||
          !step(b, "", "CONNECT 64000\r\n"))
        continue;
      Session& ender = ending == caller_drops_dtr ? a : b;
      Session& other = ending == caller_drops_dtr ? b : a;
      if (ending == answerer_escapes) {
        std::this_thread::sleep_for(2100ms);
        step(ender, "+++", "OK\r\n");
        step(ender, "ATH\r", "OK\r\n");
      } else {
        ender.drop_dtr();
        if (!ender.ok())
          failures_.add(what + ": dropping DTR: " + ender.failure());
      }
      step(other, "", "NO CARRIER\r\n");
      a.end();
      b.end();
      std::thread again_b([&] { reopen(port(2), first, 4, what, failures_); });
      reopen(port(1), first + 2, 4, what, failures_);
      again_b.join();
    }
  });
  EXPECT_EQ(failures_.count(), 0u) << failures_.text();
}

// A script sets the port's speed with stty and then opens the port: the next open has what stty
// set, whenever stty ran after the last close.
TEST_F(Reopen, SttyBeforeAProgramSetsWhatTheProgramFinds) {
  ASSERT_TRUE(vsim::installed("stty")) << "this test needs stty (coreutils)";
  const std::pair<const char*, speed_t> speeds[] = {{"19200", B19200}, {"38400", B38400}, {"9600", B9600}};
  with_host([&] {
    for (int i = 0; i < 30; i++) {
      auto [words, speed] = speeds[i % 3];
      std::this_thread::sleep_for(delay(i));
      int stty = vsim::wait_for(vsim::spawn({"stty", "-F", port(1).string(), words}), 5s);
      if (stty != 0)
        failures_.add("stty " + std::string(words) + ", cycle " + std::to_string(i) + ": exit " + std::to_string(stty));
      Session s(port(1), speed);
      s.check_at();
      std::string what = "after stty " + std::string(words) + ", cycle " + std::to_string(i) + ": ";
      if (!s.ok())
        failures_.add(what + s.failure());
      else if (s.speed() != speed)  // the port was opened for it: the driver follows stty's
        failures_.add(what + "the speed changed to " + std::to_string(s.speed()) + " once the port answered");
    }
  });
  EXPECT_EQ(failures_.count(), 0u) << failures_.text();
}

}  // namespace
