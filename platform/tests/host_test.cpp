// The host program end to end, and its cards file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/cards_file.h"
#include "host/host_log.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "testing/unread_writes.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

// Starts vornsim on the demo's cards with `extra` words, runs `while_up` with the device folder
// once it is ready, then stops it with SIGTERM. Its log file is "vornsim.log" beside the device
// folder.
vsim::HostRun run_host(const std::vector<std::string>& extra,
                       const std::function<void(const std::string&)>& while_up = nullptr) {
  // The process id keeps apart the folders of test programs that run at once.
  auto dir = std::filesystem::temp_directory_path() / ("vornsim-test-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string dev = (dir / "dev").string();
  std::vector<std::string> args = {"--dev", dev, "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards",
                                   "--log-file", (dir / "vornsim.log").string()};
  // The extra words come last, so a test can give an option again, such as --log-file, and have
  // its own value count.
  args.insert(args.end(), extra.begin(), extra.end());
  vsim::HostRun run = vsim::run_host(VORNSIM, args, [&] {
    if (while_up)
      while_up(dev);
  });
  // The folder goes with everything in it. A test that wants to see files in it has to do so in
  // while_up, while the log's text comes back in the result.
  std::filesystem::remove_all(dir);
  return run;
}

// Gives the first line that holds the word, or an empty one, on which the matchers then fail.
std::string line_with(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (line.find(word) != std::string::npos)
      return line;
  return "";
}

TEST(Host, LoadsModulesPrintsTheDirectoryAndUnloadsOnSigterm) {
  // The words after --insmod are the module file and its parameter.
  vsim::HostRun run = run_host({"--insmod", PROBE_MODULE, "period=5"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(line_with(run.out, "BRI-1"), AllOf(HasSubstr("type 0x05"), HasSubstr(" 2 channels"), HasSubstr("adapter 1")));
  EXPECT_THAT(line_with(run.out, "PRI-1"), AllOf(HasSubstr("type 0x06"), HasSubstr("30 channels"), HasSubstr("adapter 2")));
  EXPECT_THAT(line_with(run.out, "management adapter"), HasSubstr("type 0x80"));
  EXPECT_NE(run.log.find("kernel: probe: loaded"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("kernel: probe: unloaded"), std::string::npos) << run.log;
  // Both lines are known to be there, so comparing their positions shows their order.
  EXPECT_LT(run.log.find("probe: loaded"), run.log.find("probe: unloaded"));
}

// The host's terminal shows what a console shows: the kernel's lines up to KERN_WARNING (a line
// without a level has that one) and the modules' fatal and error lines. The log file gets every
// line.
TEST(Host, TheTerminalShowsWarningsAndErrorsAndTheLogFileEveryLine) {
  vsim::HostRun run = run_host({"--insmod", PROBE_MODULE, "levels=1"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  struct Case {
    const char* line;
    bool on_terminal;
  } cases[] = {
      {"kernel: probe: printk level 0\n", true},      {"kernel: probe: printk level 1\n", true},
      {"kernel: probe: printk level 2\n", true},      {"kernel: probe: printk level 3\n", true},
      {"kernel: probe: printk level 4\n", true},      {"kernel: probe: printk level 5\n", false},
      {"kernel: probe: printk level 6\n", false},     {"kernel: probe: printk level 7\n", false},
      {"kernel: probe: printk without a level\n", true}, {"PROBE: debug level FTL\n", true},
      {"PROBE: debug level ERR\n", true},             {"PROBE: debug level LOG\n", false},
      {"kernel: probe: unloaded\n", false},           {"PROBE: ticks ", false},
  };
  // Every line has to be in the log file, whether the terminal shows it or not. Most texts end in
  // a newline, so they match only where the line ends; the ticks line goes on with a count and is
  // matched by its start.
  for (const Case& c : cases) {
    EXPECT_NE(run.log.find(c.line), std::string::npos) << c.line << run.log;
    EXPECT_EQ(run.err.find(c.line) != std::string::npos, c.on_terminal) << c.line << run.err;
  }
}

// The log file keeps to its size: a line that would take it past moves it to FILE.1, so that the
// two hold the newest lines, in order.
TEST(Host, TheLogFileIsRotatedAtItsSize) {
  // A line is 18 characters of text, up to 5 digits and a newline, some 24 bytes. A file of 65536
  // bytes holds about 2700 of them, so the burst moves the file several times.
  constexpr int kBurst = 20000;  // some 500 kB of lines
  constexpr size_t kSize = 65536;
  std::vector<uintmax_t> sizes;
  // The sizes are taken while the host runs, as run_host removes the folder afterwards.
  vsim::HostRun run = run_host({"--log-size", std::to_string(kSize), "--insmod", PROBE_MODULE,
                                "burst=" + std::to_string(kBurst)},
                               [&](const std::string& dev) {
                                 auto log = std::filesystem::path(dev).parent_path() / "vornsim.log";
                                 // No throw, which would leave the host running: a missing file counts as too large.
                                 for (const auto& file : {log, std::filesystem::path(log.string() + ".1")}) {
                                   std::error_code error;
                                   uintmax_t size = std::filesystem::file_size(file, error);
                                   // A missing file gives the largest value, which fails the check
                                   // against kSize below.
                                   sizes.push_back(error ? UINTMAX_MAX : size);
                                 }
                               });
  ASSERT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(sizes.size(), 2u);
  EXPECT_LE(sizes[0], kSize);
  EXPECT_LE(sizes[1], kSize);
  // The file moves when the next line does not fit, so it is short of the limit by less than one
  // line. The 64 bytes leave room for more than a burst line's 24.
  EXPECT_GT(sizes[1], kSize - 64) << "it moved when full";
  // The log text is that of the two files together, so it can reach twice the limit.
  EXPECT_LE(run.log.size(), 2 * kSize);
  EXPECT_TRUE(run.log.ends_with("kernel: probe: unloaded\n")) << run.log.substr(run.log.size() - 200);
  // The burst's newest lines, one after the other up to the last.
  std::istringstream lines(run.log);
  std::string line;
  int first = 0, next = 0;
  while (std::getline(lines, line)) {
    if (!line.starts_with("PROBE: burst line "))
      continue;
    // The text "PROBE: burst line " is 18 characters long, and the number follows it.
    int number = std::stoi(line.substr(18));
    // The burst counts from 1, so 0 stands for no line seen yet. The first number found starts the
    // count, and each later one must be one higher: none lost, doubled or out of order, also
    // across the two files.
    if (!first)
      first = next = number;
    ASSERT_EQ(number, next) << line;
    next++;
  }
  EXPECT_GT(first, 1) << "the oldest lines went";
  // After the last line, next is one past its number: 20001.
  EXPECT_EQ(next, kBurst + 1);
  EXPECT_EQ(run.err.find("burst"), std::string::npos) << "none on the terminal";
}

TEST(Host, RefusesALogFileItCannotWriteAndASizeTooSmallForALine) {
  // This comes after the --log-file that run_host gives, and takes its place.
  vsim::HostRun run = run_host({"--log-file", "/nonexistent/dir/vornsim.log"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("vornsim: log file /nonexistent/dir/vornsim.log cannot be written"), std::string::npos)
      << run.err;
  // A bad option value ends with exit code 2 and the usage text, while the file that cannot be
  // opened above ends with 1. The values are one too small, none at all, no number, negative and
  // empty.
  for (const char* size : {"4095", "0", "x", "-1", ""}) {
    run = run_host({"--log-size", size});
    EXPECT_EQ(run.exit_code, 2) << size;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << size;
  }
}

// A log file that is there already is appended to, and what it holds counts toward its size.
TEST(HostLog, AppendsToTheFileAndCountsWhatItHeld) {
  auto dir = std::filesystem::temp_directory_path() / ("vornsim-log-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "vornsim.log").string();
  // The stream is a temporary and closes at the end of the statement, so all 4001 bytes are in the
  // file before the log opens it.
  std::ofstream(file) << std::string(4000, 'o') << "\n";
  {
    // The old 4001 bytes and "fits" with its newline make 4006, within 4096. The next line's 101
    // bytes would make 4107, so the file moves first and the new one holds that line alone. The
    // block closes the log before the files are read.
    vsim::HostLog log(file, 4096);
    ASSERT_TRUE(log.open());
    log.line(false, "fits");
    log.line(false, std::string(100, 'n'));
  }
  // The text of both files, the moved one first, so the order of writing is kept.
  EXPECT_EQ(vsim::host_log_text(file), std::string(4000, 'o') + "\nfits\n" + std::string(100, 'n') + "\n");
  EXPECT_EQ(std::filesystem::file_size(file), 101u) << "the second line did not fit beside the old ones";
  std::filesystem::remove_all(dir);
}

TEST(Host, ServesTheCardsManagementThroughTheIdiChannel) {
  // The values are taken out of the lambda and compared after the host has stopped. If an ASSERT
  // leaves the lambda early, they keep their empty and zero values and the comparisons fail.
  std::string name;
  vorn_u32 serial = 0;
  vsim::HostRun run = run_host({}, [&](const std::string& dev) {
    vsim::IdiClient client(dev, 2);
    ASSERT_TRUE(client.bound());
    ASSERT_EQ(client.assign(), 0xEF);
    auto info = client.read("Info");
    // The name and the serial number are taken by position, so there must be two elements before
    // they are indexed.
    ASSERT_GE(info.elements.size(), 2u);
    name = info.elements[0].text();
    serial = info.elements[1].number();
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(name, "PRI-1");
  EXPECT_EQ(serial, 200002u);
}

TEST(Host, AnUnloadThatLeavesADescriptorBehindFails) {
  // The probe leaves its descriptor registered on purpose. The host finds it when it unloads,
  // names it and exits with 1, though the run itself went well.
  vsim::HostRun run = run_host({"--insmod", PROBE_MODULE, "leave_published=1"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("management adapter is still in the driver directory"), std::string::npos) << run.err;
}

TEST(Host, AFailingLoadStopsTheHost) {
  // The load fails before the host reports itself ready, so while_up has no part in this case.
  vsim::HostRun run = run_host({"--insmod", PROBE_MODULE, "speed=3"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out.find("ready"), std::string::npos);
  EXPECT_NE(run.err.find("unknown parameter speed"), std::string::npos);
}

TEST(Host, RefusesTraceCardsItCannotRead) {
  // A list is refused as a whole: for a word that is no number, for an empty place at the start,
  // middle or end, and for a card number of 1000.
  for (const char* cards : {"x", "1,,2", "", "1,1000", ","}) {
    vsim::HostRun run = run_host({"--trace-cards", cards});
    EXPECT_EQ(run.exit_code, 2) << cards;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << cards;
  }
}

TEST(Host, RefusesALineRateWithoutAWholeByteTime) {
  // At 3000 bits a second the 8 bits of a byte take 2666.67 microseconds, which is no whole
  // number. A rate of 0 has no byte time at all.
  for (const char* rate : {"0", "3000", "2000000", "x"}) {
    vsim::HostRun run = run_host({"--line-rate", rate});
    EXPECT_EQ(run.exit_code, 2) << rate;
    EXPECT_NE(run.err.find("usage"), std::string::npos) << rate;
  }
}

TEST(Host, AStartTraceThatCannotBeWrittenIsReportedAndTheHostRuns) {
  // A trace that cannot start is only reported: the host goes on and exits with 0, whereas a log
  // file it cannot write stops it.
  vsim::HostRun run = run_host({"--trace-cards", "all", "--trace", "/nonexistent/dir/trace.txt"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("card trace: /nonexistent/dir/trace.txt: cannot be written"), std::string::npos) << run.err;
}

// A connection to one of the host's channels, closed when it goes.
struct Connection {
  // A failed connect is kept in connected and not reported here, so the caller has to check it
  // before using the descriptor.
  explicit Connection(const std::string& path) : fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  }
  ~Connection() { close(fd); }
  // One message out and its answer in; empty when none came within 5 s.
  std::string exchange(const std::string& message) {
    // The host may have closed the connection already. MSG_NOSIGNAL makes that an error, which
    // gives an empty answer, instead of a signal that ends the test program.
    if (send(fd, message.data(), message.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(message.size()))
      return "";
    pollfd ready = {fd, POLLIN, 0};
    char answer[4096];
    // A timeout gives -1 and a connection the host closed gives 0; both come back as an empty
    // answer.
    ssize_t n = poll(&ready, 1, 5000) == 1 ? recv(fd, answer, sizeof(answer), 0) : -1;
    return n > 0 ? std::string(answer, n) : "";
  }
  int fd;
  bool connected = false;
};

// Lays the values out as a program's memory does, four bytes each in the machine's byte order, as
// the binary channels exchange them.
std::string words(std::initializer_list<vorn_u32> values) {
  std::string out;
  for (vorn_u32 v : values)
    out.append(reinterpret_cast<const char*>(&v), sizeof(v));
  return out;
}

struct Channel {
  const char* name;
  // Empty for a channel that takes commands at once; check_not_held then skips this step.
  std::string bind;     // the first message of a connection, answered at once
  std::string command;  // a command and what its answer begins with
  std::string answer;
};

// One program writes commands on the channel and never reads; another is served meanwhile, and
// the host closes the first one's connection once its unread answers pass what it keeps for it.
void check_not_held(const std::string& dev, const Channel& c) {
  std::string path = dev + "/" + c.name;
  Connection silent(path), other(path);
  ASSERT_TRUE(silent.connected && other.connected);
  if (!c.bind.empty()) {
    ASSERT_EQ(silent.exchange(c.bind), words({0}));
    ASSERT_EQ(other.exchange(c.bind), words({0}));
  }
  // The first thousand commands must all be taken although no answer is read. This shows that the
  // host goes on reading while its answers pile up.
  vsim::Written first = vsim::write_without_reading(silent.fd, c.command.data(), c.command.size(), 1000);
  ASSERT_FALSE(first.stalled) << "the host stopped reading after " << first.taken;
  ASSERT_EQ(first.taken, 1000) << "more than the connection holds, well within the host's bound";
  // The second connection gets its answer while the first one's are still unread, so no write to
  // the first holds up the channel.
  EXPECT_TRUE(other.exchange(c.command).starts_with(c.answer)) << "served while the first program does not read";
  // The same connection goes on writing, up to 200000 more, until the host closes it. Together
  // with the first thousand that has to happen before 20000 commands, which bounds the answers
  // kept.
  vsim::Written rest = vsim::write_without_reading(silent.fd, c.command.data(), c.command.size(), 200000);
  EXPECT_TRUE(rest.closed) << (rest.stalled ? "stalled" : "still open") << " after " << rest.taken;
  EXPECT_LT(first.taken + rest.taken, 20000) << "what the host keeps for one program is bounded";
  EXPECT_TRUE(other.exchange(c.command).starts_with(c.answer)) << "served after the first one went";
}

// A program that writes commands and never reads its answers holds none of the host's channels.
TEST(Host, AProgramThatDoesNotReadIsDisconnectedWhileOthersAreServed) {
  // The two binary channels take words and the two .ctl channels text. Only the IDI channel needs
  // a first message, and its command of 15 bytes is answered with a refusal, so refusals count as
  // unread answers too. No trace was asked for, hence "stopped".
  Channel channels[] = {
      {"Vorns", "", words({1, 0, 0, 0, 0, 0}), words({1})},
      {"line.ctl", "", "status", "ok "},
      {"trace.ctl", "", "state", "stopped"},
      {"VornsIDI", words({1}), std::string(15, '\0'), words({3, 2})},  // malformed: refused
  };
  // One host serves all four channels in turn, so it also has to outlast the programs it
  // disconnected.
  vsim::HostRun run = run_host({}, [&](const std::string& dev) {
    for (const Channel& c : channels) {
      SCOPED_TRACE(c.name);
      // A failed ASSERT in the helper returns from the helper only, so the other channels are
      // still checked.
      check_not_held(dev, c);
    }
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(CardsFile, ReadsCardsAndConfigurationValues) {
  // Numbers may be decimal or hex with 0x, and a list is parted by commas, while the log's hex is
  // one run of digits: a1b2 is the bytes A1 and B2. The log line finds its card by the logical
  // number, so it stands after the card's line.
  auto file = vsim::parse_cards_file(
      "# comment\n"
      "\n"
      "card name=PRI type=0x06 channels=30 logical=2 serial=200002 number=5552000 extended_features=0x81\n"
      "config kind=10 name=KOVA101 path=Debug\\AutoDumpToSec type=1 value=0x2c,0x01\n"
      "log logical=2 hex=a1b2\n");
  ASSERT_EQ(file.cards.size(), 1u);
  EXPECT_EQ(file.cards[0].name, "PRI");
  EXPECT_EQ(file.cards[0].type, 0x06);
  EXPECT_EQ(file.cards[0].channels, 30);
  EXPECT_EQ(file.cards[0].logical_number, 2);
  EXPECT_EQ(file.cards[0].serial, 200002u);
  EXPECT_EQ(file.cards[0].number, "5552000");
  EXPECT_EQ(file.cards[0].extended_features, std::vector<vorn_u8>{0x81});
  ASSERT_EQ(file.config.size(), 1u);
  EXPECT_EQ(file.config[0].path, "Debug\\AutoDumpToSec");
  EXPECT_EQ(file.config[0].value, (std::vector<vorn_u8>{0x2c, 0x01}));
  EXPECT_EQ(file.cards[0].log, (std::vector<std::vector<vorn_u8>>{{0xA1, 0xB2}}));
}

TEST(CardsFile, ReadsTheControlChannelsView) {
  auto file = vsim::parse_cards_file("card logical=1 state=3 hw_info=1,2 pci=0x10,0x20,3,4,5,6,7,8,0x1ff\n");
  EXPECT_EQ(file.cards[0].state, 3u);
  EXPECT_EQ(file.cards[0].hardware_info, (std::vector<vorn_u8>{1, 2}));
  EXPECT_EQ(file.cards[0].pci[0], 0x10u);
  // The list fills all nine words, the most a card takes, so index 8 holds the last, 0x1FF.
  EXPECT_EQ(file.cards[0].pci[8], 0x1FFu);
}

TEST(CardsFile, ProfileWordsShowLineInterconnectAndCrossBoardSwitching) {
  auto file = vsim::parse_cards_file(
      "card logical=1 profile=line-interconnect,cross-board\ncard logical=2 profile=cross-board\ncard logical=3\n");
  // Each word sets its own field: line-interconnect gives 0x06000000 in manufacturer and
  // cross-board 0x12 in manufacturer2. The second card has cross-board alone, so its first field
  // stays 0.
  EXPECT_EQ(file.cards[0].profile.manufacturer, 0x06000000u);
  EXPECT_EQ(file.cards[0].profile.manufacturer2, 0x12u);
  EXPECT_EQ(file.cards[1].profile.manufacturer, 0u);
  EXPECT_EQ(file.cards[1].profile.manufacturer2, 0x12u);
  // The two fields joined by OR are 0 only if both are, as for a card without a profile.
  EXPECT_EQ(file.cards[2].profile.manufacturer | file.cards[2].profile.manufacturer2, 0u);
}

TEST(CardsFile, NamesTheLineOfAMistake) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"card type=0x41\n", "line 1: type out of range"},
      {"\ncard channels=many\n", "line 2"},
      {"card name\n", "line 1: expected key=value, got name"},
      {"adapter x=1\n", "line 1: unknown record adapter"},
      {"config kind=10\n", "line 1: config without path"},
      {"log logical=1 hex=00\n", "line 1: log for a card not described before"},
      {"card logical=1\nlog logical=1 hex=abc\n", "line 2: hex must be whole bytes"},
      {"card pci=1,2,3,4,5,6,7,8,9,10\n", "more than 9 pci words"},
      {"card profile=line-interconnect,mixer\n", "line 1: profile is line-interconnect and/or cross-board, not mixer"},
  };
  for (const Case& c : cases) {
    try {
      vsim::parse_cards_file(c.text);
      // Reached only when the parser took the text without an error, which is itself the failure.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
