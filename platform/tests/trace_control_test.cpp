// The card trace's control, by its commands and through the installation's trace control script
// as the trace control page runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "card/card_trace.h"
#include "card/core.h"
#include "host/trace_control.h"
#include "kernel/sim.h"

namespace {

class TraceControlTest : public ::testing::Test {
 protected:
  void TearDown() override {
    control.reset();
    std::filesystem::remove_all(dir);
  }
  // Runs the script with its words; its exit status.
  int script(const std::string& words) {
    std::string command = "VORN_DEV_DIR='" + dir + "' " VORNTRACE_CTL " " + words + " 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string command(const std::string& line) {
    std::string answer;
    vsim::run("test", [&] { answer = vsim::trace_command(trace, line); });
    return answer;
  }

  std::string dir = std::filesystem::temp_directory_path() / ("trace_control_" + std::to_string(getpid()));
  vsim::CoreDriver core;
  vsim::CardTrace trace{(std::filesystem::create_directories(dir), dir + "/vorntrace.txt")};
  std::unique_ptr<vsim::DeviceService> control;
};

TEST_F(TraceControlTest, CommandsAndTheirAnswers) {
  struct Case {
    const char* line;
    const char* answer;
    bool running;
  };
  for (const Case& c : {Case{"state", "stopped", false}, Case{"start", "ok", true}, Case{"state", "running", true},
                        Case{"start 1 2", "ok", true}, Case{"stop", "ok", false}, Case{"stop", "ok", false},
                        Case{"start 1 x", "error not an adapter number: x", false},
                        Case{"start 12345", "error not an adapter number: 12345", false},
                        Case{"begin", "error unknown command", false}, Case{"", "error unknown command", false}}) {
    EXPECT_EQ(command(c.line), c.answer) << c.line;
    EXPECT_EQ(trace.running(), c.running) << c.line;
  }
}

TEST_F(TraceControlTest, AStartThatCannotWriteItsFileSaysWhy) {
  vsim::CardTrace elsewhere(dir + "/missing/vorntrace.txt");
  std::string answer;
  vsim::run("test", [&] { answer = vsim::trace_command(elsewhere, "start"); });
  EXPECT_EQ(answer.rfind("error ", 0), 0u) << answer;
}

TEST_F(TraceControlTest, TheScriptAnswersTheTraceControlPagesQuestions) {
  // No host: no trace runs, and none can be started.
  EXPECT_EQ(script("running"), 1);
  EXPECT_EQ(script("notrunning"), 0);
  EXPECT_EQ(script("start"), 1);

  control = vsim::start_trace_control({dir, core}, trace);
  EXPECT_EQ(script("notrunning"), 0);
  EXPECT_EQ(script("start 1"), 0);
  EXPECT_EQ(script("running"), 0);
  EXPECT_EQ(script("notrunning"), 1);
  EXPECT_TRUE(trace.running());
  EXPECT_EQ(script("stop"), 0);
  EXPECT_EQ(script("running"), 1);
  // The file a stopped trace leaves holds its header: more than the 15 bytes the page asks for.
  EXPECT_GT(std::filesystem::file_size(dir + "/vorntrace.txt"), 15u);
  EXPECT_EQ(script("start s"), 1);
  EXPECT_EQ(script("bogus"), 2);
  EXPECT_EQ(script("running now"), 2);
}

}  // namespace
