// Two cards of two channels owning 100, 101 and 200, 201 on the line, with the first port of
// each open: a scenario for calls between ports and to the line's far end.
#pragma once

#include <algorithm>

#include "line/line_command.h"
#include "tty_fixture.h"

namespace ttytest {

class Call : public TtyTest {
 protected:
  void SetUp() override {
    start({2, 2}, {}, {"100,101", "200,201"});
    a_ = open("Vorntty01");
    b_ = open("Vorntty02");
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    vsim::advance(100);  // the calls clear
    TtyTest::TearDown();
  }
  // Lets virtual time run and returns what the tty then holds.
  static std::string wait(vsim::TtyFile& tty, int msec = 200) {
    vsim::advance(msec);
    return tty.read();
  }
  void command(vsim::TtyFile& tty, const std::string& line) {
    ASSERT_EQ(exchange(tty, line + "\r"), line + "\r\r\nOK\r\n");
  }
  // The same once echo is off.
  void ok(vsim::TtyFile& tty, const std::string& line) { ASSERT_EQ(exchange(tty, line + "\r"), "\r\nOK\r\n"); }
  // Both ports on the profile and then the settings, echo off; b rings.
  void prepare(const std::string& profile, const std::string& settings = "") {
    command(*a_, "ATZ" + profile);
    command(*a_, "ATE0" + settings);
    command(*b_, "ATZ" + profile);
    command(*b_, "ATE0S0=0" + settings);
  }
  // Port a dials 200; b rings and answers; both print CONNECT.
  void connect(const std::string& profile, const std::string& settings = "") {
    prepare(profile, settings);
    a_->write("ATD200\r");
    std::string ring = wait(*b_);
    EXPECT_EQ(ring, "\r\nRING\r\n");
    b_->write("ATA\r");
    connect_a_ = wait(*a_, 500);
    connect_b_ = wait(*b_, 10);
    EXPECT_EQ(connect_a_.substr(0, 10), "\r\nCONNECT ") << connect_a_;
    EXPECT_EQ(connect_b_.substr(0, 10), "\r\nCONNECT ") << connect_b_;
  }
  // Sends bytes from one port and gathers them at the other until all arrived or time is up.
  static std::string carry(vsim::TtyFile& from, vsim::TtyFile& to, const std::string& bytes) {
    size_t sent = 0;
    std::string got;
    for (int i = 0; i < 400 && got.size() < bytes.size(); i++) {
      if (sent < bytes.size())
        sent += static_cast<size_t>(std::max(0, from.write(bytes.substr(sent, 1024))));
      got += wait(to, 50);
    }
    return got;
  }
  static std::string pattern(size_t n, int seed) {
    std::string s(n, '\0');
    unsigned v = static_cast<unsigned>(seed);
    for (auto& c : s) {
      v = v * 1103515245u + 12345u;
      c = static_cast<char>(v >> 16);
    }
    return s;
  }
  // A far-end command on the line, brought to the kernel clock.
  std::string far(const std::string& text) {
    std::string answer;
    core_->line_call([&](vsim::line::isdn_line& line) { answer = vsim::line::line_command(line, text); });
    return answer;
  }
  std::unique_ptr<vsim::TtyFile> a_, b_;
  std::string connect_a_, connect_b_;
};

}  // namespace ttytest
