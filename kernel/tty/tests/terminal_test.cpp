// The host as a user meets it, on real time with every wait bounded: a real terminal program
// (picocom under expect) asks ATI and AT&V through the host's pseudo-terminal, two of them dial
// one port from the other and move a file across the call with sz and rz, and the demo script
// brings Vorntty up over its virtual adapter.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/host_process.h"


namespace {

namespace fs = std::filesystem;
using vsim::file_text;
using vsim::installed;
using vsim::spawn;
using vsim::wait_for;

const char* const expect_script = R"(set timeout 10
proc await {pattern what code} {
  expect {
    -re $pattern {}
    timeout { puts "\nmissing: $what"; exit $code }
  }
}
spawn picocom --nolock --noreset -b 9600 [lindex $argv 0]
# Until its terminal is raw, a CR typed would reach the port as a line feed.
await {Terminal ready} "picocom's terminal set up" 7
send "ATI\r"
await {Quarn ISDN Modem} "modem id" 2
await {OK} "OK after ATI" 3
send "AT&V\r"
await {PROFILE --- E1 V1 Q0 X4 &D2 &K0 &Q0 S0=255 \+iM1 \+iP5 \+iS1/2 \+iB255} "settings view" 4
await {OK} "OK after AT&V" 5
send "ATS7=30S7?\r"
await {R07=1e} "S7" 6
send "\001\030"
expect eof
)";

// Reads lines until `wanted` or the bound.
bool wait_for_line(int fd, const std::string& wanted, std::chrono::seconds bound, std::string* seen) {
  auto until = std::chrono::steady_clock::now() + bound;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buffer[512];
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      return false;
    seen->append(buffer, n);
    if (seen->find(wanted) != std::string::npos)
      return true;
  }
  return false;
}

TEST(Terminal, PicocomAsksTheModemThroughThePseudoTerminal) {
  ASSERT_TRUE(installed("picocom") && installed("expect"))
      << "this test needs picocom and expect; scripts/install-deps.sh installs them";
  fs::path dir = fs::temp_directory_path() / ("vorntty-terminal-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "session.exp") << expect_script;

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  FILE* err = fopen((dir / "host.err").c_str(), "w");
  pid_t host = spawn({VORNSIM, "--dev", (dir / "dev").string(), "--cards", std::string(SOURCE_DIR) +
                      "/platform/host/demo.cards", "--log-file", (dir / "host.log").string(), "--insmod", VORNTTY_MODULE},
                     out[1], fileno(err));
  close(out[1]);
  ASSERT_GT(host, 0);
  std::string host_out;
  bool ready = wait_for_line(out[0], "ready\n", std::chrono::seconds(20), &host_out);
  EXPECT_TRUE(ready) << host_out;

  int session = -2;
  if (ready) {
    EXPECT_TRUE(fs::exists(dir / "dev" / "Vorntty01")) << "the host said ready before the port's entry was there";
    FILE* transcript = fopen((dir / "session.out").c_str(), "w");
    pid_t expect = spawn({"expect", (dir / "session.exp").string(), (dir / "dev" / "Vorntty01").string()},
                         fileno(transcript), fileno(transcript));
    session = wait_for(expect, std::chrono::seconds(40));
    fclose(transcript);
  }
  kill(host, SIGTERM);
  int host_exit = wait_for(host, std::chrono::seconds(30));
  close(out[0]);
  fclose(err);

  std::string transcript = file_text(dir / "session.out");
  std::string log = file_text(dir / "host.err");
  EXPECT_EQ(session, 0) << transcript;
  EXPECT_NE(transcript.find("Quarn ISDN Modem"), std::string::npos);
  EXPECT_EQ(host_exit, 0) << log;
  EXPECT_NE(vsim::host_log_text((dir / "host.log").string()).find("kernel: QUARN TTYVS: BUILD"), std::string::npos);
  EXPECT_EQ(log.find("can't remove Sig Id's"), std::string::npos);
  fs::remove_all(dir);
}

// Two picocoms: port A dials the primary-rate card's first number, port B answers by itself;
// then picocom's send and receive commands run sz on A and rz on B (in the receiving folder).
// Arguments: A, B, the file, the receiving folder. The exit code names the step that failed.
const char* const transfer_script = R"(set timeout 20
set env(TERM) dumb
lassign $argv a b file recv
proc await {id pattern what code} {
  expect {
    -i $id -re $pattern {}
    -i $id eof { puts "\nended before: $what"; exit $code }
    timeout { puts "\nmissing: $what"; exit $code }
  }
}
cd $recv
spawn picocom --nolock --noreset -b 115200 --receive-cmd "rz -q" $b
set pb $spawn_id
spawn picocom --nolock --noreset -b 115200 --send-cmd "sz -q" $a
set pa $spawn_id
# Until its terminal is raw, a CR typed would reach the port as a line feed.
await $pb {Terminal ready} "the answering picocom's terminal set up" 11
await $pa {Terminal ready} "the calling picocom's terminal set up" 11
send -i $pb "ATE0S0=1\r"
await $pb {OK} "OK from the answering port" 2
send -i $pa "ATE0\r"
await $pa {OK} "OK from the calling port" 3
send -i $pa "ATD5552000\r"
await $pa {CONNECT 64000} "CONNECT on the calling port" 4
await $pb {RING.*CONNECT 64000} "RING and CONNECT on the answering port" 5
send -i $pb "\001\022"
await $pb {file: } "the receive prompt" 6
send -i $pb "\n"
send -i $pa "\001\023"
await $pa {file: } "the send prompt" 7
send -i $pa "$file\n"
set timeout 150
set sent ""
set received ""
while {$sent eq "" || $received eq ""} {
  expect {
    -i $pa -re {exit status: ([0-9]+)} {
      set sent $expect_out(1,string)
      # sz's closing "OO" is lost to its own tty flush on a pseudo-terminal (a serial line would
      # have carried it first); the terminal sends it, so that rz ends now and not after 30 s.
      send -i $pa "OO"
    }
    -i $pb -re {exit status: ([0-9]+)} { set received $expect_out(1,string) }
    -i $pa eof { puts "\nthe sending picocom ended"; exit 8 }
    -i $pb eof { puts "\nthe receiving picocom ended"; exit 8 }
    timeout { puts "\nthe transfer did not end"; exit 9 }
  }
}
puts "\nsz exit $sent, rz exit $received"
send -i $pa "\001\030"
send -i $pb "\001\030"
exit [expr {$sent != 0 || $received != 0 ? 10 : 0}]
)";

// 1 MiB of random bytes from port to port across the line, at 62500 bytes a second (the line's
// 8000 would take 2.2 minutes for the same bytes and path).
TEST(Terminal, SzAndRzMoveAMegabyteAcrossACallIntact) {
  for (const char* program : {"picocom", "expect", "sz", "rz"})
    ASSERT_TRUE(installed(program)) << "this test needs " << program << "; scripts/install-deps.sh installs it";
  fs::path dir = fs::temp_directory_path() / ("vorntty-transfer-" + std::to_string(getpid()));
  fs::create_directories(dir / "recv");
  std::ofstream(dir / "transfer.exp") << transfer_script;
  std::string data(1 << 20, '\0');
  std::mt19937 random(21);
  for (char& c : data)
    c = static_cast<char>(random());
  std::ofstream(dir / "data.bin", std::ios::binary) << data;

  int out[2];
  ASSERT_EQ(pipe(out), 0);
  FILE* err = fopen((dir / "host.err").c_str(), "w");
  pid_t host = spawn({VORNSIM, "--dev", (dir / "dev").string(), "--cards",
                      std::string(SOURCE_DIR) + "/platform/host/demo.cards", "--line-rate", "62500", "--insmod",
                      VORNTTY_MODULE},
                     out[1], fileno(err));
  close(out[1]);
  ASSERT_GT(host, 0);
  std::string host_out;
  bool ready = wait_for_line(out[0], "ready\n", std::chrono::seconds(20), &host_out);
  EXPECT_TRUE(ready) << host_out;
  int session = -2;
  auto started = std::chrono::steady_clock::now();
  if (ready) {
    EXPECT_TRUE(fs::exists(dir / "dev" / "Vorntty02")) << "the host said ready before the ports' entries were there";
    FILE* transcript = fopen((dir / "session.out").c_str(), "w");
    pid_t expect = spawn({"expect", (dir / "transfer.exp").string(), (dir / "dev" / "Vorntty01").string(),
                          (dir / "dev" / "Vorntty02").string(), (dir / "data.bin").string(), (dir / "recv").string()},
                         fileno(transcript), fileno(transcript));
    session = wait_for(expect, std::chrono::seconds(200));
    fclose(transcript);
  }
  auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  kill(host, SIGTERM);
  int host_exit = wait_for(host, std::chrono::seconds(30));
  close(out[0]);
  fclose(err);

  std::string transcript = file_text(dir / "session.out");
  EXPECT_EQ(session, 0) << transcript;
  EXPECT_NE(transcript.find("sz exit 0, rz exit 0"), std::string::npos) << transcript;
  std::string received = file_text(dir / "recv" / "data.bin");
  EXPECT_EQ(received.size(), data.size());
  EXPECT_TRUE(received == data) << "the received file differs";
  std::cout << "[ transfer ] 1 MiB with sz/rz in " << took.count() << " s\n";
  EXPECT_EQ(host_exit, 0) << file_text(dir / "host.err");
  fs::remove_all(dir);
}

// The demo creates virtual adapter 101 before Vorntty loads, so that Vorntty works over it. Started
// as a user starts it, with the build folder named relative to where they stand, it tells how to
// call: each card's numbers, what a port needs to take a call, commands with absolute paths; and
// the host's lines about values nobody configured do not read as faults.
TEST(Demo, VornttyLoadsOverVirtualAdapter101AndTheDemoSaysHowToCall) {
  ASSERT_TRUE(installed("xinetd") || access("/usr/sbin/xinetd", X_OK) == 0)
      << "the demo's web server needs xinetd (scripts/install-deps.sh installs it)";
  fs::path dir = fs::temp_directory_path() / ("vorntty-demo-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  FILE* err = fopen((dir / "demo.err").c_str(), "w");
  fs::path build = fs::path(BUILD_DIR).lexically_normal();
  pid_t demo = spawn({"sh", "-c", "cd \"$0\" && exec sh \"$1\" \"$2\"", build.parent_path().string(),
                      std::string(SOURCE_DIR) + "/scripts/demo.sh", build.filename().string()},
                     out[1], fileno(err));
  close(out[1]);
  ASSERT_GT(demo, 0);
  std::string demo_out;
  bool loaded = wait_for_line(out[0], "Vorntty loaded over virtual adapter 101\n", std::chrono::seconds(60), &demo_out);
  bool told = loaded && wait_for_line(out[0], ":FILE\n", std::chrono::seconds(30), &demo_out);
  // The driver log the printout names, read while the demo runs: its run folder goes when it stops.
  std::smatch named;
  std::regex_search(demo_out, named, std::regex("driver log: (/\\S+/vornsim\\.log) "));
  std::string host_log = named.empty() ? "" : vsim::host_log_text(named[1]);
  kill(demo, SIGTERM);
  int demo_exit = wait_for(demo, std::chrono::seconds(30));
  close(out[0]);
  fclose(err);
  std::string log = file_text(dir / "demo.err");
  EXPECT_TRUE(loaded) << demo_out << log;
  EXPECT_NE(demo_out.find("virtual adapter 101 over the cards 1 and 2"), std::string::npos) << demo_out;
  ASSERT_FALSE(named.empty()) << demo_out;
  EXPECT_NE(host_log.find("Detected KOVA adapter"), std::string::npos) << host_log;
  EXPECT_NE(host_log.find("VORN_TTY: T(41)"), std::string::npos) << host_log;  // its one adapter is the virtual one
  // The terminal shows warnings and errors only: none of the lines an adapter list or a load logs.
  EXPECT_EQ(log.find("Detected KOVA adapter"), std::string::npos) << log;
  EXPECT_EQ(log.find("GET_LOGICAL_ADAPTER_NR"), std::string::npos) << log;
  EXPECT_NE(demo_exit, -1) << "the demo did not stop on SIGTERM";
  std::string run_folder = fs::path(named[1].str()).parent_path().string();
  EXPECT_NE(demo_out.find("the run folder " + run_folder + ", with the call log, the card trace and the driver log, "
                          "goes when the demo stops"),
            std::string::npos)
      << demo_out;
  EXPECT_FALSE(fs::exists(run_folder)) << "it went";
  ASSERT_TRUE(told) << demo_out;
  EXPECT_NE(demo_out.find("  card 1 (BRI-1): 5551001,5551002\n"), std::string::npos) << demo_out;
  EXPECT_NE(demo_out.find("  card 2 (PRI-1): 5552000-5552029\n"), std::string::npos) << demo_out;
  EXPECT_NE(demo_out.find("ATS0=0 (it rings;\n  answer with ATA on RING)"), std::string::npos) << demo_out;
  EXPECT_NE(demo_out.find("ATS0=1 (it answers at once)"), std::string::npos) << demo_out;
  for (const char* command : {"/vorntrace_ctl start", "/plimo2 -serve", "/plimo2 FILE"}) {
    size_t at = demo_out.find(command);
    ASSERT_NE(at, std::string::npos) << command << ": " << demo_out;
    fs::path program = demo_out.substr(demo_out.find_last_of(" =", at) + 1, at - demo_out.find_last_of(" =", at) - 1) +
                       std::string(command).substr(0, std::string(command).find(' '));
    EXPECT_TRUE(program.is_absolute() && access(program.c_str(), X_OK) == 0) << command << ": " << program;
  }
  EXPECT_NE(log.find("TTY(0) failed to read GlobalOptions\\Cause configuration value (not configured: the default "
                     "is used)\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("configuration value\n"), std::string::npos) << "a value's absence without a word on it: " << log;
  fs::remove_all(dir);
}

// `make demo` builds the demo's target and only it; that target brings every program and module
// the demo script runs from the build folder, and no test or benchmark.
TEST(Demo, MakeDemoBuildsWhatTheDemoRunsAndNothingElse) {
  auto output = [](const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char buffer[4096];
      for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  };
  std::string recipe = output("make -n -C " + std::string(SOURCE_DIR) + " demo 2>&1");
  ASSERT_NE(recipe.find("cmake --build"), std::string::npos) << recipe;
  for (size_t at = recipe.find("cmake --build"); at != std::string::npos; at = recipe.find("cmake --build", at + 1))
    EXPECT_NE(recipe.substr(at, recipe.find('\n', at) - at).find("--target vorn_demo"), std::string::npos) << recipe;

  ASSERT_TRUE(fs::exists(fs::path(BUILD_DIR) / "Makefile"))
      << "the closure of the demo's target is read from the build folder's makefiles; " << BUILD_DIR
      << " was made by another generator";
  std::string closure = output("make -n -C " + std::string(BUILD_DIR) + " vorn_demo 2>&1");
  std::regex built("Built target ([A-Za-z0-9_]+)");
  std::set<std::string> targets;
  for (std::sregex_iterator m(closure.begin(), closure.end(), built), end; m != end; ++m)
    targets.insert((*m)[1]);
  ASSERT_TRUE(targets.count("vorn_demo")) << closure;
  std::string script = file_text(fs::path(SOURCE_DIR) / "scripts" / "demo.sh");
  std::regex run(R"(\$build/(bin|modules)/([A-Za-z0-9_]+))");
  int programs = 0;
  for (std::sregex_iterator m(script.begin(), script.end(), run), end; m != end; ++m, programs++)
    EXPECT_TRUE(targets.count((*m)[2])) << (*m)[2] << " is run by the demo but not built for it";
  EXPECT_GE(programs, 7) << "the demo names the programs it runs as $build/bin/NAME or $build/modules/NAME.so";
  for (const std::string& target : targets)
    EXPECT_FALSE(std::regex_search(target, std::regex("tests?$|bench|fuzz"))) << target << " is built for the demo";
}

}  // namespace
