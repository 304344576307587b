// The trace control values: the card trace started and stopped through a trace control script,
// the trace tool's drivers listed, the tool run with the chosen ones and its output shown.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "syslog_capture.h"
#include "trace_control_values.h"

namespace {

// A trace control script whose trace runs while the file "on" exists; "refuse" makes a start fail,
// "stuck" a stop do nothing, "confused" both state questions answer yes. A start records its words.
const char* const controlScript =
    "d=\"$VORN_INSTALL_DIR\"\n"
    "[ -e \"$d/confused\" ] && [ \"$1\" != start ] && [ \"$1\" != stop ] && exit 0\n"
    "case \"$1\" in\n"
    "  running) [ -e \"$d/on\" ] && exit 0; exit 1;;\n"
    "  notrunning) [ -e \"$d/on\" ] && exit 1; exit 0;;\n"
    "  start) shift; for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$d/args\"\n"
    "    [ -e \"$d/refuse\" ] && exit 1; touch \"$d/on\"; exit 0;;\n"
    "  stop) [ -e \"$d/stuck\" ] && exit 0; rm -f \"$d/on\"; exit 0;;\n"
    "esac\n"
    "exit 2";

class TraceControl : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    script("ctl", controlScript);
    page("t.html", "trace page [@trace@]");
    page("ok.html", "ok [@trace@]");
    page("err.html", "err [@trace@] code=@error_code@ script=@error_code0@");
    declare(value("trace", "TRACE", "/usr/lib/quarn/vorns/ctl", root.file("vorntrace.txt"), "1 2"));
  }
  void running(bool on) {
    if (on)
      install.write("on", "");
    else
      unlink(install.file("on").c_str());
  }
  bool isRunning() { return exists(install.file("on")); }
  std::vector<std::string> started() { return words(install.read("args")); }
};

}  // namespace

TEST_F(TraceControl, APageViewShowsWhetherATraceRuns) {
  EXPECT_EQ(build("/p.cgi"), "trace page [0]");
  running(true);
  EXPECT_EQ(build("/p.cgi"), "trace page [1]");
}

TEST_F(TraceControl, ASubmitStartsAStoppedTraceWithTheFormsOptionsElseTheDefault) {
  EXPECT_EQ(build("/k?x=1"), "trace page [1]") << "a started trace shows the trace page itself";
  EXPECT_EQ(started(), (std::vector<std::string>{"1", "2"}));
  running(false);
  // The form's words: the first "null" becomes "s" and three blanks.
  build("/k?trace=-x+null+null");
  EXPECT_EQ(started(), (std::vector<std::string>{"-x", "s", "null"}));
  running(false);
  // Shell characters reach the script as the words they are part of, and nothing runs them.
  build("/k?trace=a'b;$(touch+pwned)+`touch+pwned`");
  EXPECT_EQ(started(), (std::vector<std::string>{"a'b;$(touch", "pwned)", "`touch", "pwned`"}));
  EXPECT_FALSE(exists(install.file("pwned")));
  EXPECT_FALSE(exists(root.file("pwned")));
}

TEST_F(TraceControl, AStartThatFailsOrDoesNotTakeShowsErrorCode2) {
  install.write("refuse", "");
  // The script is named where it was run: in the installation folder this server was given.
  EXPECT_EQ(build("/k?trace=1"), "err [@trace@] code=2 script=" + install.file("ctl"));
  EXPECT_FALSE(isRunning());
}

TEST_F(TraceControl, AStopSucceedsOnlyWithTraceDataInTheFile) {
  struct Case {
    const char* what;
    const char* file;  // null: no trace file
    bool stuck;
    std::string shown;
  } cases[] = {
      {"16 bytes of trace", "0123456789abcdef", false, "ok [0]"},
      {"15 bytes: no trace data", "0123456789abcde", false, "err [0] code=@error_code@ script=@error_code0@"},
      {"no trace file", nullptr, false, "err [@trace@] code=3 script=" + install.file("ctl")},
      {"the trace goes on", "0123456789abcdef", true, "err [@trace@] code=2 script=" + install.file("ctl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    running(true);
    unlink(root.file("vorntrace.txt").c_str());
    if (c.file != nullptr) root.write("vorntrace.txt", c.file);
    if (c.stuck) install.write("stuck", "");
    EXPECT_EQ(build("/k?trace=1"), c.shown);
    EXPECT_EQ(isRunning(), c.stuck);
    unlink(install.file("stuck").c_str());
  }
}

TEST_F(TraceControl, ContradictingAnswersOfTheScriptFailThePage) {
  install.write("confused", "");
  std::string text;
  EXPECT_EQ(failure("/p.cgi", &text), vornExcBadArguments);
  EXPECT_EQ(text, install.file("ctl"));
}

TEST_F(TraceControl, TheParseIsLoggedWithoutTheFormToken) {
  captured_log_lines().clear();
  build("/k?trace=3");
  bool logged = false;
  for (const std::string& line : captured_log_lines()) {
    EXPECT_EQ(line.find(test_form_token()), std::string::npos) << line;
    if (line.find("TRACE PARSE:</k?trace=3&form_token=-:trace:3>") != std::string::npos) logged = true;
  }
  EXPECT_TRUE(logged);
}

namespace {

// A trace tool that records its words, writes "<list>.txt" with 250 numbered lines, and fails when
// the file "tool.fail" exists; its driver list is drivers.bin in the document root.
class TraceDrivers : public TraceControl {
 protected:
  void SetUp() override {
    TraceControl::SetUp();
    script("tool",
           "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$VORN_INSTALL_DIR/tool.args\"\n"
           "[ -e \"$VORN_INSTALL_DIR/tool.fail\" ] && exit 1\n"
           "i=0; while [ $i -lt 250 ]; do i=$((i+1)); echo \"output line $i\"; done > " +
               root.file("drivers.txt"));
    page("t.html", "drivers [@drivers@]");
    page("ok.html", "output [@data@] prev=@prev@ next=@next@");
    tool("/usr/lib/quarn/vorns/tool -Silent x");
  }
  void tool(const std::string& command) {
    declare(value("drivers", "VORNTRACEDRIVERS", command, root.file("drivers.bin"), "/usr/lib/quarn/vorns/ctl"));
  }
  void list(const std::string& entries) { root.write("drivers.bin", "HEAD0001" + entries); }
  std::vector<std::string> toolWords() { return words(install.read("tool.args")); }
};

}  // namespace

TEST_F(TraceDrivers, WithoutADriverListNoDriverIsFound) {
  EXPECT_EQ(build("/p.cgi"), "drivers [\ndrivers_found=0;\n]");
}

// The first run, which makes the tool write its list, shows the tool's output.
TEST_F(TraceDrivers, ARunWithoutADriverListShowsTheToolsOutput) {
  std::string text = build("/k?drivers=-d+0");
  EXPECT_EQ(text.substr(0, 22), "output [output line 1\n") << text.substr(0, 100);
}

TEST_F(TraceDrivers, TheEntriesOfTheListBecomeTheDriversArray) {
  list("\xff" "x.001 07 - Card \"1\" (adapter 1)\n\nA.002 12 - D-channel\nA.003 05 - \n-\nA.004 09 - after the end\n");
  EXPECT_EQ(build("/p.cgi"),
            "drivers [\ndrivers_found=1;\n"
            "drivers[0] = new Object();\ndrivers[0].name = \"Card \\\"1\\\" \";\ndrivers[0].id = 7;\n"
            "drivers[1] = new Object();\ndrivers[1].name = \"D-channel\";\ndrivers[1].id = 12;\n"
            "drivers[2] = new Object();\ndrivers[2].id = 0;\n]");
}

TEST_F(TraceDrivers, AtMostOneHundredDriversAreWritten) {
  std::string entries;
  for (int i = 1; i <= 105; i++) {
    char id[3];
    snprintf(id, sizeof(id), "%02d", i % 100);
    entries += std::string("x.000 ") + id + " - d\n";
  }
  list(entries + "-\n");
  std::string text = build("/p.cgi");
  EXPECT_NE(text.find("drivers[99].id = 0;\ndrivers[100] = new Object();\ndrivers[100].id = 0;\n]"), std::string::npos)
      << text.substr(text.size() - 200);
  EXPECT_EQ(text.find("drivers[101]"), std::string::npos);
}

TEST_F(TraceDrivers, AListWithoutEntriesFailsThePage) {
  for (const char* entries : {"", "short", "x.001 01 - a\nshort"}) {
    list(entries);
    std::string text;
    EXPECT_EQ(failure("/p.cgi", &text), vornExcHtmlKeyNotFound) << entries;
  }
}

TEST_F(TraceDrivers, ThePackedTraceIsOfferedOnlyWhileNoTraceRuns) {
  list("x.001 01 - a\n-\n");
  root.write("drivers.tar.gz", "packed");
  EXPECT_NE(build("/p.cgi").find("drivers_found=1;\nbinary_found=1;\n"), std::string::npos);
  running(true);
  EXPECT_EQ(build("/p.cgi").find("binary_found"), std::string::npos);
  running(false);
  unlink(root.file("drivers.tar.gz").c_str());
  EXPECT_EQ(build("/p.cgi").find("binary_found"), std::string::npos);
}

TEST_F(TraceDrivers, TheToolRunsWithTheChosenDriversAndItsOutputIsShownAPageAtATime) {
  list("x.001 01 - a\n-\n");
  std::string text = build("/k?drivers=-d+1+-d+2");
  EXPECT_EQ(toolWords(), (std::vector<std::string>{"-d", "1", "-d", "2", "-Silent", "x"}));
  EXPECT_EQ(text.substr(0, 24), "output [output line 1\nou");
  EXPECT_NE(text.find("output line 200\n] prev=0 next="), std::string::npos) << text.substr(text.size() - 80);
  EXPECT_EQ(text.find("output line 201"), std::string::npos);
  // "-d 0" chooses no driver; a tool line without "-Silent" gets the drivers at its end.
  tool("/usr/lib/quarn/vorns/tool a");
  build("/k?drivers=-d+0");
  EXPECT_EQ(toolWords(), std::vector<std::string>{"a"});
  build("/k?drivers=-d%203%3B%60x%60");
  EXPECT_EQ(toolWords(), (std::vector<std::string>{"a", "-d", "3;`x`"}));
}

TEST_F(TraceDrivers, AMissingChoiceOrAFailingToolFailsThePage) {
  list("x.001 01 - a\n-\n");
  std::string text;
  EXPECT_EQ(failure("/k?other=1", &text), vornExcHtmlKeyNotFound);
  EXPECT_EQ(text, "drivers");
  install.write("tool.fail", "");
  EXPECT_EQ(failure("/k?drivers=-d+1", &text), vornExcFileNotFound);
  EXPECT_EQ(text, install.file("tool") + "  '-d' '1' -Silent x");
}
