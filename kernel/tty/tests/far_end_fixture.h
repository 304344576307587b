// One card owning number 200 with its first port open, and the line's far end at hand: a test
// calls the port from outside or lets the port dial out, and plays the other side.
#pragma once

#include <cstdio>

#include "line/line_command.h"
#include "tty_fixture.h"

namespace ttytest {

using bytes = std::vector<vorn_u8>;

inline std::string hex(const bytes& data) {
  std::string text;
  char pair[3];
  for (vorn_u8 b : data) {
    std::snprintf(pair, sizeof(pair), "%02x", b);
    text += pair;
  }
  return text;
}

class FarEndTest : public TtyTest {
 protected:
  void SetUp() override {
    start({2}, {}, {"200"});
    port_ = open("Vorntty01");
    ASSERT_TRUE(port_);
  }
  void TearDown() override {
    port_.reset();
    vsim::advance(100);
    TtyTest::TearDown();
  }
  // A far-end command on the line, brought to the kernel clock.
  std::string far(const std::string& command) {
    std::string answer;
    core_->line_call([&](vsim::line::isdn_line& line) { answer = vsim::line::line_command(line, command); });
    return answer;
  }
  // Lets virtual time run for `ticks` of 10 ms; what the port's tty then holds.
  std::string wait(int ticks = 200) {
    vsim::advance(ticks);
    return port_->read();
  }
  std::unique_ptr<vsim::TtyFile> port_;
  std::string id_;  // the far end's call
};

}  // namespace ttytest
