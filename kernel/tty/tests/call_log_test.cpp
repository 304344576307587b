// Modem calls on the host's ports, ended as users end them (either program hanging up, the
// answering program closing its port, the network clearing the call), reach the call log with the
// speeds both ends' line monitors showed, whatever came between the data connection's clearing
// and the call's end. On real time with every wait bounded; the ports are opened as a terminal
// program opens them (raw, CLOCAL as the port has it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "testing/terminal_read.h"
#include "vorn_xdi.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A port as a terminal program holds it.
class Terminal {
 public:
  explicit Terminal(const fs::path& entry) : fd_(::open(entry.c_str(), O_RDWR | O_NOCTTY)) {
    termios t{};
    if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
      cfmakeraw(&t);
      tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Terminal() { close(); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool opened() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }
  void say(const std::string& text) {
    ASSERT_EQ(::write(fd_, text.data(), text.size()), static_cast<ssize_t>(text.size())) << text;
  }
  // Whether the terminal shows `wanted` within 10 seconds; what it showed before is used up.
  bool shows(const std::string& wanted) {
    vsim::read_until(fd_, wanted, 10s, seen_);
    size_t at = seen_.find(wanted);
    if (at == std::string::npos)
      return false;
    seen_.erase(0, at + wanted.size());
    return true;
  }
  // A command line answered OK.
  void command(const std::string& line) {
    say(line + "\r");
    EXPECT_TRUE(shows("OK\r\n")) << line << ": " << seen_;
  }
  // The escape to command state: the guard time's silence on both sides of "+++".
  void escape() {
    std::this_thread::sleep_for(2s);
    say("+++");
    EXPECT_TRUE(shows("OK\r\n")) << "no OK after +++: " << seen_;
  }
  const std::string& seen() const { return seen_; }

 private:
  int fd_;
  std::string seen_;
};

// The caller dials the primary-rate card's first number in the modem profile, the answerer takes
// the call by itself.
void modem_call(Terminal& caller, Terminal& answerer) {
  for (Terminal* t : {&caller, &answerer})
    t->command("ATZ5E0");
  answerer.command("ATS0=1");
  caller.say("ATD5552000\r");
  EXPECT_TRUE(caller.shows("CONNECT 64000\r\n")) << caller.seen();
  EXPECT_TRUE(answerer.shows("CONNECT 64000\r\n")) << answerer.seen();
}

TEST(CallLog, ModemCallsEndedAsUsersEndThemKeepTheirSpeedsAtBothEnds) {
  fs::path dir = fs::temp_directory_path() / ("vorntty-call-log-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::path dev = dir / "dev", log = dir / "calls.log";
  vsim::HostRun run = vsim::run_host(
      VORNSIM,
      {"--dev", dev.string(), "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards", "--call-log",
       log.string(), "--insmod", VORNTTY_MODULE},
      [&] {
        Terminal a(dev / "Vorntty01"), b(dev / "Vorntty02"), c(dev / "Vorntty03");
        ASSERT_TRUE(a.opened() && b.opened() && c.opened());

        {
          SCOPED_TRACE("the caller escapes and hangs up");
          modem_call(a, b);
          a.escape();
          a.command("ATH");
          EXPECT_TRUE(b.shows("NO CARRIER\r\n")) << b.seen();
        }
        {
          SCOPED_TRACE("the answerer escapes and hangs up");
          modem_call(a, b);
          b.escape();
          b.command("ATH");
          EXPECT_TRUE(a.shows("NO CARRIER\r\n")) << a.seen();
        }
        {
          SCOPED_TRACE("the network clears the call, as the line monitor page's clear does");
          modem_call(a, b);
          vsim::IdiClient manager(dev.string(), 2);
          ASSERT_EQ(manager.assign(), ASSIGN_OK);
          bool connected = false;
          for (const vsim::ManElement& e : manager.read("State\\B1").elements)
            connected |= e.path == "State\\B1\\Line" && e.text() == "Connected-In";
          ASSERT_TRUE(connected) << "the call is not on the first channel of card 2";
          EXPECT_EQ(manager.execute("State\\B1\\Clear Call"), OK);
          EXPECT_TRUE(a.shows("NO CARRIER\r\n")) << a.seen();
          EXPECT_TRUE(b.shows("NO CARRIER\r\n")) << b.seen();
          b.command("ATZ5");  // takes no more calls
        }
        {
          SCOPED_TRACE("the answering program closes its port");
          modem_call(a, c);
          std::this_thread::sleep_for(1s);
          c.close();
          EXPECT_TRUE(a.shows("NO CARRIER\r\n")) << a.seen();
        }

        // Caller and answerer of each call, in the order the calls ended; each end's record
        // carries the connection's receive and transmit speeds.
        const char* const expected[] = {
            "OUT,5552000,5551001,1", "IN,5551001,5552000,2",  // the caller hung up
            "OUT,5552000,5551001,1", "IN,5551001,5552000,2",  // the answerer hung up
            "OUT,5552000,5551001,1", "IN,5551001,5552000,2",  // the network cleared the call
            "OUT,5552000,5551001,1", "IN,5551001,5552000,2",  // the answerer closed its port
        };
        std::vector<std::string> got = vsim::call_log_records(log.string(), std::size(expected));
        ASSERT_EQ(got.size(), std::size(expected)) << vsim::file_text(log);
        std::regex record(R"((IN|OUT),\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4},\d\d:\d\d:\d\d,(\d+),(\d+),Modem/V\.42,0x[0-9A-F]{2},(\d),\d+,64000,,64000,,)");
        for (size_t i = 0; i < got.size(); i++) {
          std::smatch m;
          if (!std::regex_match(got[i], m, record)) {
            ADD_FAILURE() << "record " << i << " (" << expected[i] << "): " << got[i];
            continue;
          }
          EXPECT_EQ(m[1].str() + "," + m[2].str() + "," + m[3].str() + "," + m[4].str(), expected[i]) << got[i];
        }
      });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  if (!::testing::Test::HasFailure())
    fs::remove_all(dir);
}

}  // namespace
