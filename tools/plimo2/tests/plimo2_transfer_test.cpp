// Two real plimo2 processes over the CAPI exchange: a server in its directory and clients in
// theirs, with transfers both ways, listings, directories, the caller filter, the password,
// the command interpreters, and faults of the line.
#include <gtest/gtest.h>

#include <crypt.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <vorn/capi_exchange.h>

#include "capi_message.h"
#include "capi_test_app.h"
#include "plimo2_process.h"

namespace {

using capi_test::frame;
using vorn_capi::message_builder;

using plimo2_test::read_file;
using plimo2_test::run_plimo2;
using plimo2_test::run_result;
using plimo2_test::server_process;
using plimo2_test::write_file;

// An even local time, so that it survives DOS's two-second precision unchanged.
constexpr time_t file_time = 1047746530;  // 2003-03-15, an even second

// The seed fixes the content, so a failure repeats with the same bytes, and different seeds keep
// the files of one test distinguishable.
std::string random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Gives -1 for a missing file, which no expected time equals.
time_t mtime(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

// lstat looks at the entry itself, so a symbolic link counts as existing even when its target is
// gone.
bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void set_mtime(const std::string& path, time_t t) {
  struct timeval times[2] = {{t, 0}, {t, 0}};
  utimes(path.c_str(), times);
}

// Names in a directory that are not the test's own files, such as left-over temporary files.
std::string stray_files(const std::string& dir) {
  std::string found;
  DIR* d = opendir(dir.c_str());
  // A directory that cannot be opened is treated as empty: d is null and the loop does not start.
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (std::strncmp(e->d_name, ".plimo2-", 8) == 0) found += std::string(e->d_name) + " ";
  }
  if (d) closedir(d);
  return found;
}

// How often word appears in text.
size_t occurrences(const std::string& text, const std::string& word) {
  size_t n = 0;
  // Goes on after each match, so overlapping matches count once: "aa" occurs once in "aaa".
  for (size_t at = 0; (at = text.find(word, at)) != std::string::npos; at += word.size()) ++n;
  return n;
}

// The names in a directory but "." and "..".
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
  }
  if (d) closedir(d);
  return names;
}

// Waits up to 20 s for the condition to hold; whether it does.
template <typename Condition>
bool within_20_seconds(Condition holds) {
  // 1000 pauses of 20 ms make the 20 s. The condition is asked once more after the loop, so it
  // must give the same answer when asked again.
  for (int i = 0; i < 1000 && !holds(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return holds();
}

// Waits up to 20 s for a temporary file of a transfer to appear in dir.
bool transfer_under_way(const std::string& dir) {
  return within_20_seconds([&] { return !stray_files(dir).empty(); });
}

// The id of a process that has ended.
pid_t ended_process() {
  // The child is reaped before its id is returned, so the id no longer names even a zombie. Ids
  // are not handed out again at once, which lets a test use this one as that of a dead owner.
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// The next CAPI message of the code, answering nothing on the way; empty after 5 s.
frame next_of(capi_test::test_app& app, uint16_t code) {
  // In these codes the high byte is the CAPI subcommand (0x80 request, 0x81 confirmation, 0x82
  // indication, 0x83 response) and the low byte the command, so 0x8286 is DATA_B3_IND. The 5 s
  // count for each message, not for the whole search. Messages of other codes are dropped, so
  // callers must ask in the order in which messages arrive.
  for (frame f = app.get(5000); !f.empty(); f = app.get(5000)) {
    if (capi_test::code_of(f) == code) return f;
  }
  return {};
}

// lstat keeps a symbolic link from being followed: the link itself is unlinked and its target
// stays. Some tests plant links that lead out of the served folder, so following them would delete
// elsewhere.
void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    DIR* d = opendir(path.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) remove_tree(path + "/" + e->d_name);
    }
    if (d) closedir(d);
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Holds one exchange, at most one server, and two directories below a common root: served, where
// the server runs, and client, where the clients run. The root itself is outside the served
// folder, so it also takes files that must not be reachable, and the server's standard error.
// Tests start the server themselves, since its options are often what they test.
class plimo2_transfer : public ::testing::Test {
 public:
  void SetUp() override {
    root = plimo2_test::make_temp_dir("plimo2_transfer");
    served = root + "/served";
    client = root + "/client";
    mkdir(served.c_str(), 0755);
    mkdir(client.c_str(), 0755);
    exchange = std::make_unique<vorn_capi::capi_exchange>(root);
    std::string error;
    ASSERT_TRUE(exchange->start(&error)) << error;
  }
  // The order matters: the server's destructor types "q" and waits for its end while the exchange
  // is still there, then the exchange stops, and only then do their files go.
  void TearDown() override {
    server.reset();
    exchange.reset();
    remove_tree(root);
  }
  void start_server(std::vector<std::string> args, long file_size_limit = -1) {
    args.push_back("-serve");
    server = std::make_unique<server_process>(args, served, exchange->device_path(), file_size_limit);
    // An ASSERT in a helper ends only the helper, so the calling test goes on after the recorded
    // failure.
    ASSERT_TRUE(server->ready());
  }
  // Returns all the server printed since its start. Tests also call it before they look into the
  // served folder, so that the server has finished its own cleaning up.
  run_result stop_server() {
    run_result r = server->stop();
    server.reset();
    return r;
  }
  // Runs a client to its end in the client directory without a file-size limit. Tests that need a
  // limit or a shorter timeout call run_plimo2 themselves.
  run_result client_run(const std::vector<std::string>& args, const std::string& input = "") {
    return run_plimo2(args, client, exchange->device_path(), input);
  }
  std::string root, served, client;
  std::unique_ptr<vorn_capi::capi_exchange> exchange;
  std::unique_ptr<server_process> server;
};

// Sends and fetches each file with different packet sizes on the two sides.
void round_trip(plimo2_transfer& t, const std::string& client_packet, const std::string& server_packet) {
  t.start_server({server_packet});
  struct {
    const char* name;
    // The sizes cover an empty file, exactly one chunk of 8192 bytes, and 1 MiB, which is the
    // 1048576 the server must report.
    std::string content;
  } files[] = {{"empty.dat", ""}, {"chunk.dat", random_bytes(8192, 1)}, {"big.bin", random_bytes(1 << 20, 2)}};
  for (auto& f : files) {
    std::string local = t.client + "/" + f.name;
    write_file(local, f.content);
    set_mtime(local, file_time);
    // The remote names stay within eight and three characters ("up_chunk.dat" has exactly eight
    // before the dot), since the server shows longer ones in a folded form that cannot be opened.
    std::string remote = std::string("up_") + f.name;
    run_result sent = t.client_run({client_packet, f.name, "-n0301234:" + remote});
    EXPECT_EQ(sent.status, 0) << f.name << "\n" << sent.out;
    EXPECT_EQ(sent.out.find("Queue is full"), std::string::npos) << "the window never runs past what was registered";
    EXPECT_NE(sent.out.find(std::to_string(f.content.size()) + " Bytes transmitted"), std::string::npos) << sent.out;
    EXPECT_EQ(read_file(t.served + "/" + remote), f.content) << f.name;
    // The time set on the original must arrive as well, and survive the way back below. file_time
    // is an even second because DOS times count in steps of two.
    EXPECT_EQ(mtime(t.served + "/" + remote), file_time) << f.name;

    std::string back = std::string("down_") + f.name;
    // Fetches what was just sent under a third name, so the comparison cannot be met by the
    // client's original file.
    run_result got = t.client_run({client_packet, "-n0301234:" + remote, back});
    EXPECT_EQ(got.status, 0) << f.name << "\n" << got.out;
    EXPECT_EQ(read_file(t.client + "/" + back), f.content) << f.name;
    EXPECT_EQ(mtime(t.client + "/" + back), file_time) << f.name;
  }
  run_result s = t.stop_server();
  EXPECT_EQ(s.status, 0);
  EXPECT_NE(s.out.find("RECEIVE request = up_big.bin\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("1048576 Bytes received"), std::string::npos);
  EXPECT_NE(s.out.find("TRANSMIT request = up_chunk.dat\n"), std::string::npos);
  EXPECT_NE(s.out.find("Server terminated\n"), std::string::npos);
  EXPECT_EQ(stray_files(t.served) + stray_files(t.client), "");
}

// The client may send blocks sixteen times as large as the server's, so each side has to cope with
// a size that is not its own.
TEST_F(plimo2_transfer, files_both_ways_large_client_packets) { round_trip(*this, "-p2048", "-p128"); }

// The reverse case, with a server size of 1000 that does not divide the 8192-byte chunk evenly.
TEST_F(plimo2_transfer, files_both_ways_large_server_packets) { round_trip(*this, "-p128", "-p1000"); }

// 8192 bytes in packets of 128 make 64 blocks. All of them carry the more-data flag, because the
// file fills its chunk exactly, and so an empty block must follow to end it. The counts come from
// the -V2 trace on standard error.
TEST_F(plimo2_transfer, one_chunk_is_sent_in_blocks_and_two_dots) {
  start_server({"-p128"});
  write_file(client + "/c.dat", random_bytes(8192, 3));
  run_result r = client_run({"-V2", "-p128", "c.dat", "-n1:c.dat"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("c.dat ..8192 Bytes transmitted"), std::string::npos) << r.out;
  size_t more = 0, last = 0;
  for (size_t at = 0; (at = r.err.find("CAPI_PUT_MESSAGE: DATA_B3_R (", at)) != std::string::npos; ++at) {
    std::string line = r.err.substr(at, r.err.find('\n', at) - at);
    // The flags word ends the traced line, low byte first and with a space after each byte, so "02
    // 00 " means flags 2, more data follows.
    bool flags_more = line.size() >= 6 && line.compare(line.size() - 6, 6, "02 00 ") == 0;
    if (line.find("(128) ") != std::string::npos && flags_more) ++more;
    if (line.find("(0) ") != std::string::npos) ++last;
  }
  EXPECT_EQ(more, 64u);
  EXPECT_EQ(last, 1u) << "one empty block closes a file of a whole chunk";
}

// A transfer waits on the device: standard input at its end or holding unread keys must not
// turn the waits of the data phase into a busy loop.
TEST_F(plimo2_transfer, data_phase_sleeps_whatever_the_keyboard_holds) {
  // 16384 bytes at 8000 bytes a second take about two seconds. The wall time must exceed 1.5 s,
  // which proves the pacing worked, and processor time must stay below a quarter of it; a loop
  // that polls without sleeping would use nearly all of it.
  std::string data = random_bytes(16384, 6);
  write_file(client + "/paced.bin", data);
  write_file(served + "/paced.bin", data);
  start_server({});
  exchange->set_line_rate(8000);
  struct {
    const char* what;
    std::vector<std::string> args;
    // An empty input is at its end from the start, and text that nobody reads stays ready. Both
    // make standard input readable all the time, which is what could keep a wait from sleeping.
    std::string input;
  } runs[] = {
      {"send, input at its end", {"paced.bin", "-n1:up.bin"}, ""},
      {"send, unread keys", {"paced.bin", "-n1:up2.bin"}, "keys nobody reads\n"},
      {"fetch, input at its end", {"-n1:paced.bin", "down.bin"}, ""},
  };
  for (auto& run : runs) {
    run_result r = client_run(run.args, run.input);
    EXPECT_EQ(r.status, 0) << run.what << "\n" << r.out;
    EXPECT_GT(r.wall_seconds, 1.5) << run.what << ": the line is paced at 8000 bytes a second";
    EXPECT_LT(r.cpu_seconds, 0.25 * r.wall_seconds) << run.what << ": " << r.cpu_seconds << " s of processor time in "
                                                     << r.wall_seconds << " s";
  }
  EXPECT_EQ(read_file(served + "/up2.bin"), data);
  EXPECT_EQ(read_file(client + "/down.bin"), data);
}

TEST_F(plimo2_transfer, wildcards_listing_delete_and_directories) {
  // Each file holds its own name, so its length shows in the listing: 7 for "one.txt" and 8 for
  // "keep.dat".
  for (const char* f : {"one.txt", "two.txt", "six.txt", "keep.dat"}) write_file(served + "/" + f, f);
  mkdir((served + "/sub").c_str(), 0755);
  start_server({});
  // One get request with a mask fetches several files, and "*.*" on the client's side keeps the
  // names the server gives. keep.dat does not match and must not arrive.
  run_result r = client_run({"-n0301234:*.txt", "*.*"});
  EXPECT_EQ(r.status, 0) << "the rejected get-next ends the sequence normally\n" << r.out;
  for (const char* f : {"one.txt", "two.txt", "six.txt"}) EXPECT_EQ(read_file(client + "/" + f), f);
  EXPECT_FALSE(exists(client + "/keep.dat"));

  // The directory "sub" is there too, but the total counts the four files only.
  r = client_run({"-dir", "-n0301234:*.*"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nDirectory of n0301234:*.*\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("one      txt        7  "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("keep     dat        8  "), std::string::npos);
  EXPECT_NE(r.out.find("        4 File(s)\n"), std::string::npos) << "\"..\" leads outside and is not shown\n" << r.out;

  r = client_run({"-md", "-n0301234:newdir"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("newdir created\n"), std::string::npos);
  struct stat st;
  EXPECT_EQ(stat((served + "/newdir").c_str(), &st), 0);
  r = client_run({"-rd", "-n0301234:newdir"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("newdir removed\n"), std::string::npos);
  EXPECT_FALSE(exists(served + "/newdir"));
  // The second removal finds nothing and must end with 3, so that a script can tell it from the
  // first.
  r = client_run({"-rd", "-n0301234:newdir"});
  EXPECT_EQ(r.status, 3) << "removing a missing directory is no success\n" << r.out;
  EXPECT_NE(r.out.find("Request rejected\n"), std::string::npos);

  r = client_run({"-del", "-n0301234:*.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("one.txt deleted\n"), std::string::npos);
  EXPECT_FALSE(exists(served + "/two.txt"));
  EXPECT_TRUE(exists(served + "/keep.dat"));
  // All *.txt files went in the run before. A mask that matches nothing is a rejected request, not
  // an empty success.
  r = client_run({"-del", "-n0301234:*.txt"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("Request rejected\n"), std::string::npos);

  r = client_run({"-o4711*99", "-num", "-n0301234:"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Calling Station: 4711*P99\n"), std::string::npos) << r.out;
  r = client_run({"-num", "-n0301234:"});
  EXPECT_NE(r.out.find("Calling Station: ???\n"), std::string::npos) << r.out;
  run_result s = stop_server();
  EXPECT_NE(s.out.find("\nStation 4711*P99:NUMBER request \n"), std::string::npos) << s.out;
}

// A name too long for DOS appears in its folded form, longfil~.txt, under which no file can be
// opened. Such a file must be named in the output and make the result 3, while the files that do
// fit are still handled.
TEST_F(plimo2_transfer, files_that_cannot_be_sent_or_deleted_are_reported) {
  write_file(served + "/a.txt", "a");
  write_file(served + "/longfilename.txt", "long");
  write_file(served + "/z.txt", "z");
  start_server({});
  run_result r = client_run({"-n1:*.txt", "*.*"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("longfil~.txt could not be sent\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(client + "/a.txt"), "a");
  EXPECT_EQ(read_file(client + "/z.txt"), "z") << "the sequence goes on after the refused file";
  // Deleting follows the same rule: the two short names go, the long one stays and is reported.
  r = client_run({"-del", "-n1:*.txt"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("longfil~.txt could not be deleted\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(served + "/a.txt"));
  EXPECT_FALSE(exists(served + "/z.txt"));
  EXPECT_TRUE(exists(served + "/longfilename.txt"));

  // The same in the other direction: now the client's own folder holds the long name, and the
  // client itself says that it cannot open it.
  write_file(client + "/b.txt", "b");
  write_file(client + "/verylongname.txt", "v");
  r = client_run({"*.txt", "-n1:*.*"});
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("can't open verylon~.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(served + "/b.txt"), "b");
}

// The server started with -o1234 takes the call to 0301234, which ends in its number, and leaves
// the one to 0305678 alone. The second caller therefore learns that nobody responded, not that it
// was refused, and creates no file.
TEST_F(plimo2_transfer, server_limited_to_its_number) {
  write_file(served + "/f.txt", "f");
  start_server({"-o1234"});
  run_result r = client_run({"-n0301234:f.txt", "f.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  r = client_run({"-n0305678:f.txt", "g.txt"});
  EXPECT_EQ(r.status, 13) << r.out;
  EXPECT_NE(r.out.find("No user responding\nCall failed\n"), std::string::npos) << r.out;
  EXPECT_FALSE(exists(client + "/g.txt"));
}

// The CIP mask of a CAPI listen request has 32 bits, so the service value 40 has no bit there. The
// server must start all the same and still take a client's ordinary call.
TEST_F(plimo2_transfer, service_value_beyond_the_cip_mask) {
  write_file(served + "/f.txt", "f");
  start_server({"-s40"});
  run_result r = client_run({"-n1:f.txt", "f.txt"});
  EXPECT_EQ(r.status, 0) << "the server still listens for unrestricted digital information\n" << r.out;
  EXPECT_EQ(read_file(client + "/f.txt"), "f");
  run_result s = stop_server();
  EXPECT_EQ(s.status, 0) << s.err;
}

// 17 and 16 are the ISDN cause values for "user busy" and "normal call clearing". The exchange
// turns away the next call only, so each is set just before its run.
TEST_F(plimo2_transfer, refused_call_carries_its_cause) {
  start_server({});
  exchange->refuse_next_call(17);
  run_result r = client_run({"-dir", "-n1:*.*"});
  EXPECT_EQ(r.status, 12);
  EXPECT_NE(r.out.find("User busy\nCall failed\n"), std::string::npos) << r.out;
  exchange->refuse_next_call(16);
  r = client_run({"-dir", "-n1:*.*"});
  EXPECT_EQ(r.status, 4) << "a call cleared normally before it connected is still a failure\n" << r.out;
}

// The configuration file holds a crypt hash, not the password itself. A client gives its password
// as the argument after the file names. A wrong one ends with 7 and leaves no file, and the word
// the client sent must not appear in the server's output.
TEST_F(plimo2_transfer, password_protected_server) {
  struct crypt_data data {};
  std::string hash = crypt_r("secret", "$5$plimo2test$", &data);
  write_file(root + "/server.cfg", "# plimo2 server\npassword=" + hash + "\n");
  write_file(served + "/f.txt", "f");
  mkdir((served + "/hidden").c_str(), 0755);
  start_server({"-u" + root + "/server.cfg"});
  run_result r = client_run({"-n1:f.txt", "f.txt", "wrong"});
  EXPECT_EQ(r.status, 7) << r.out;
  EXPECT_NE(r.out.find("Request rejected\n"), std::string::npos);
  EXPECT_FALSE(exists(client + "/f.txt"));
  r = client_run({"-n1:f.txt", "f.txt", "secret"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(read_file(client + "/f.txt"), "f");
  r = client_run({"-dir", "-n1:*", "secret"});
  EXPECT_EQ(r.out.find("hidden"), std::string::npos) << "subdirectories are hidden\n" << r.out;
  run_result s = stop_server();
  EXPECT_NE(s.out.find("wrong user/password\n"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("secret"), std::string::npos);

  // Started without start_server, which would fail because this server is never ready. It exits at
  // once, and stop() still collects its status and its message.
  server = std::make_unique<server_process>(std::vector<std::string>{"-u" + root + "/missing.cfg", "-serve"}, served,
                                            exchange->device_path());
  run_result missing = stop_server();
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Error: no password in the configuration file\n"), std::string::npos) << missing.out;
}

// Tries each request with each way out of the folder that applies to it: "..", an absolute path, a
// link to a file and a link to a directory. Refused transfers end with 7, and refused listings,
// deletions and directory commands with 3.
TEST_F(plimo2_transfer, server_stays_inside_its_directory) {
  write_file(root + "/secret.txt", "outside");
  write_file(served + "/in.txt", "inside");
  mkdir((root + "/elsewhere").c_str(), 0755);
  write_file(root + "/elsewhere/x.txt", "x");
  // One link leads to a file and one to a directory, both outside the served folder. Their names
  // look like ordinary entries, so a check of the text alone would let them pass.
  symlink((root + "/secret.txt").c_str(), (served + "/link.txt").c_str());
  symlink((root + "/elsewhere").c_str(), (served + "/out").c_str());
  write_file(client + "/put.txt", "put");
  start_server({});
  struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"-n1:..\\secret.txt", "got.txt"}, 7},
      {{"-n1:\\" + root.substr(1) + "\\secret.txt", "got.txt"}, 7},
      {{"-n1:link.txt", "got.txt"}, 7},
      {{"-n1:out\\x.txt", "got.txt"}, 7},
      {{"put.txt", "-n1:..\\put.txt"}, 7},
      {{"put.txt", "-n1:out\\put.txt"}, 7},
      {{"-dir", "-n1:..\\*.*"}, 3},
      {{"-dir", "-n1:out\\*.*"}, 3},
      {{"-del", "-n1:out\\x.txt"}, 3},
      {{"-del", "-n1:link.txt"}, 3},
      {{"-md", "-n1:..\\made"}, 3},
      {{"-rd", "-n1:out"}, 3},
  };
  for (auto& c : cases) {
    run_result r = client_run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << "\n" << r.out;
  }
  // The exit codes show only what the client was told. These checks look at the disk: nothing was
  // fetched, nothing was written or deleted outside, and the link itself is still there.
  EXPECT_FALSE(exists(client + "/got.txt"));
  EXPECT_FALSE(exists(root + "/put.txt"));
  EXPECT_FALSE(exists(root + "/elsewhere/put.txt"));
  EXPECT_TRUE(exists(root + "/elsewhere/x.txt"));
  EXPECT_TRUE(exists(served + "/link.txt"));
  EXPECT_FALSE(exists(root + "/made"));
  // Names that lead outside are left out of the listing as well, so a client does not see what it
  // could not fetch.
  run_result listing = client_run({"-dir", "-n1:*.*"});
  EXPECT_EQ(listing.out.find("link"), std::string::npos) << "a link leading outside is not listed\n" << listing.out;
  EXPECT_NE(listing.out.find("in       txt"), std::string::npos) << listing.out;
}

// "-n1:base" makes the served folder's "base" the session's directory. "#:up.txt" therefore lands
// in base/up.txt, and even "#:\remote.txt" with its leading backslash is found in base. Lines end
// in CRLF as DOS editors write them, and a carriage return left on a name would make these files
// miss.
TEST_F(plimo2_transfer, command_file_with_crlf_runs_a_session) {
  mkdir((served + "/base").c_str(), 0755);
  write_file(served + "/base/remote.txt", "remote");
  write_file(client + "/local.txt", "local");
  write_file(client + "/session.cmd",
             "copy local.txt #:up.txt\r\ncopy #:\\remote.txt fetched.txt\r\nmd #:made\r\ndir #:*.*\r\n"
             "dir listing-without-operand\r\ncopy #:" + std::string(48, 'x') + " y\r\n");
  start_server({});
  run_result r = client_run({"-bat", "session.cmd", "-n1:base"});
  // The last line's operand, "#:" and 48 letters, is 50 characters long and is refused. The
  // commands before it have already run, so their files are checked although the session ends with
  // 1.
  EXPECT_EQ(r.status, 1) << "the over-long operand is refused, not cut\n" << r.out;
  EXPECT_EQ(read_file(served + "/base/up.txt"), "local");
  EXPECT_EQ(read_file(client + "/fetched.txt"), "remote") << r.out;
  struct stat st;
  EXPECT_EQ(stat((served + "/base/made").c_str(), &st), 0);
  EXPECT_NE(r.out.find("\nDirectory of #:*.*\n\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Maximum length of filenames is 50 characters!\n"), std::string::npos);
  EXPECT_NE(r.out.find("\n\r.copy local.txt #:up.txt\n"), std::string::npos) << r.out;

  r = client_run({"-bat", "missing.cmd", "-n1:base"});
  // A missing command file gives 2, which sets it apart from the 1 of a refused line inside a
  // command file.
  EXPECT_EQ(r.status, 2) << "batch's own result for a command file it cannot open";
  EXPECT_NE(r.out.find("Error: could not open 'missing.cmd'\n"), std::string::npos);
}

TEST_F(plimo2_transfer, interactive_mode_through_a_pipe) {
  write_file(served + "/a.txt", "alpha");
  start_server({});
  // The input holds one more command after "quit". It must not run, so "Directory of" may appear
  // only once although the text asks for two listings.
  run_result r = client_run({"-on", "-n1:"}, "help\ndir #:*.*\ncopy #:a.txt b.txt\nquit\ndir #:*.*\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\nOnline-Commands:\n  copy own_file #:remote_file\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a        txt        5  "), std::string::npos) << r.out;
  EXPECT_EQ(read_file(client + "/b.txt"), "alpha");
  EXPECT_EQ(occurrences(r.out, "Directory of"), 1u) << "nothing runs after quit";

  // The typed text is "*.x", a backspace (character 8) and "*", which must be edited to "*.*"
  // before the command is carried out. The input ends here without "quit".
  r = client_run({"-on", "-n1:"}, std::string("dir #:*.x") + char(8) + "*\n");
  EXPECT_NE(r.out.find("Directory of #:*.*"), std::string::npos) << "backspace erases the x\n" << r.out;
}

// The exchange clears the call after 50000 of the 200000 bytes, once in a fetch and once in a
// send. The two causes lead to different results: 41, a temporary failure, is reported as such
// with 19, while after 16, normal clearing, the broken send itself is the failure, with 6.
TEST_F(plimo2_transfer, call_cleared_mid_transfer_leaves_no_partial_file) {
  std::string big = random_bytes(200000, 4);
  write_file(served + "/big.bin", big);
  write_file(client + "/big.bin", big);
  write_file(client + "/kept.bin", "older content");
  start_server({});
  exchange->clear_call_after(50000, 41);
  // The target already exists, so the test shows that the old content is replaced only once a file
  // has come in whole.
  run_result r = client_run({"-n1:big.bin", "kept.bin"});
  EXPECT_EQ(r.status, 19) << "temporary failure, after the failed receive\n" << r.out;
  EXPECT_NE(r.out.find("DISCONNECT received!\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Temporary failure\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(client + "/kept.bin"), "older content") << "the existing file is untouched";

  exchange->clear_call_after(50000, 16);
  r = client_run({"big.bin", "-n1:sent.bin"});
  EXPECT_EQ(r.status, 6) << r.out;
  EXPECT_NE(r.out.find("_DISCONNECT received!\n"), std::string::npos) << r.out;
  // The server is stopped first, so that it has finished with the broken upload before its folder
  // is examined.
  run_result s = stop_server();
  EXPECT_FALSE(exists(served + "/sent.bin"));
  EXPECT_EQ(stray_files(served) + stray_files(client), "");
}

// A received file that cannot be written whole, for the receiver's file-size limit (a shell's
// ulimit -f): plimo2 says so, fails, and leaves no file, neither new nor partial, and an existing
// one untouched; met when a block is written out or only when what stdio holds is flushed.
TEST_F(plimo2_transfer, received_file_beyond_a_file_size_limit_leaves_nothing) {
  // The limit holds for every file the child writes, and the client's .stdout and .stderr are
  // files too. What it prints must therefore stay below 1024 bytes, or the report itself would be
  // cut.
  constexpr long limit = 1024;
  struct {
    const char* what;
    size_t size;
    const char* target;
  } cases[] = {
      {"met at the flush", 3000, "new.bin"},
      {"met at the write", 20000, "kept.bin"},
  };
  // Only the larger case aims at a file that exists. new.bin must not come into being, and
  // kept.bin must keep its content.
  write_file(client + "/kept.bin", "older content");
  start_server({});
  for (auto& c : cases) {
    write_file(served + "/f.bin", random_bytes(c.size, 9));
    // 120 s is the usual timeout; it is written out only because the limit comes after it in the
    // parameter list.
    run_result r = run_plimo2({"-n1:f.bin", c.target}, client, exchange->device_path(), "", 120, limit);
    EXPECT_EQ(r.status, 3) << c.what << ": a failed receive\n" << r.out << r.err;
    EXPECT_NE(r.out.find("disk full!\n"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(r.out.find("received"), std::string::npos) << c.what << "\n" << r.out;
    EXPECT_EQ(stray_files(client), "") << c.what;
  }
  EXPECT_FALSE(exists(client + "/new.bin"));
  EXPECT_EQ(read_file(client + "/kept.bin"), "older content");
}

// A file the server cannot write whole (its file-size limit, as a full disk): no closing block
// says so, so the server clears the logical connection and the sender fails as at any clearing of
// the data phase, where it meets it: waiting for the closing block after a single block, in the
// window of many. Nothing is left in the served folder, a command file's next line does not wait
// for a reply that cannot come, and the server goes on serving the next call, over a PVC too.
TEST_F(plimo2_transfer, file_the_server_cannot_write_fails_its_sender) {
  constexpr long limit = 1024;
  struct {
    // The same sends run over an ordinary call and over a PVC, where both sides must name the same
    // channel.
    const char* what;
    std::vector<std::string> server_args, client_args;
  } setups[] = {
      {"a call", {"-p2048"}, {}},
      {"a PVC", {"-p2048", "-x", "-v261"}, {"-v261"}},
  };
  struct {
    const char* what;
    std::vector<std::string> args;
    // The dots and the underscore are progress marks printed before the message, so they show
    // where the sender met the clearing: the single block was out and its closing block awaited,
    // or more blocks were still being sent.
    const char* said;
  } sends[] = {
      {"a single block", {"-p2048", "one.bin", "-n1:f.bin"}, ".DISCONNECT received!\n"},
      {"many blocks", {"many.bin", "-n1:f.bin"}, "._DISCONNECT received!\n"},
      {"a command file", {"-bat", "send.cmd", "-n1:"}, "._DISCONNECT received!\n"},
  };
  write_file(client + "/one.bin", random_bytes(2000, 10));
  write_file(client + "/many.bin", random_bytes(20000, 11));
  // The second copy is there to show that the session ends. If the client waited for a reply to
  // it, the run would reach its 60 s timeout and give -1 instead of 6.
  write_file(client + "/send.cmd", "copy many.bin #:f.bin\ncopy ok.bin #:next.bin\n");
  // 500 bytes are below the limit, so this file can be written by the same server that failed the
  // others.
  std::string fits = random_bytes(500, 12);
  write_file(client + "/ok.bin", fits);
  for (auto& setup : setups) {
    SCOPED_TRACE(setup.what);
    start_server(setup.server_args, limit);
    for (auto& send : sends) {
      // The setup's options go in front of the send's own arguments, so the PVC is chosen before
      // the operation is named.
      std::vector<std::string> args = setup.client_args;
      args.insert(args.end(), send.args.begin(), send.args.end());
      run_result r = run_plimo2(args, client, exchange->device_path(), "", 60);
      EXPECT_EQ(r.status, 6) << send.what << "\n" << r.out;
      EXPECT_NE(r.out.find(send.said), std::string::npos) << send.what << "\n" << r.out;
      EXPECT_EQ(r.out.find("transmitted"), std::string::npos) << send.what << "\n" << r.out;
    }
    std::vector<std::string> args = setup.client_args;
    // A new call to the same server process must succeed, which proves that the failed uploads
    // left nothing behind that disturbs it.
    args.insert(args.end(), {"ok.bin", "-n1:ok.bin"});
    run_result next = client_run(args);
    EXPECT_EQ(next.status, 0) << next.out;
    EXPECT_NE(next.out.find("500 Bytes transmitted"), std::string::npos) << next.out;
    EXPECT_EQ(read_file(served + "/ok.bin"), fits);
    EXPECT_EQ(entries_of(served), std::vector<std::string>{"ok.bin"}) << "no partial or temporary file";
    run_result s = stop_server();
    // One message for each of the three failed sends: the server gives up at the first failed
    // write and does not report each later block.
    EXPECT_EQ(occurrences(s.out, "disk full!\n"), std::size(sends)) << s.out;
    EXPECT_EQ(s.out.find("protocol error"), std::string::npos) << "no file block is taken for a request\n" << s.out;
    // Empties the folder for the next setup, whose check of the entries expects ok.bin alone.
    unlink((served + "/ok.bin").c_str());
  }
}

// A file the client cannot write whole in a session that goes on (a command file, the online
// interpreter): it says "disk full!" once and leaves no file, but still takes the rest of that
// file and sends its closing block, so that the next commands work on the same connection; met at
// the file's single block or in the middle of many. A single operation ends at once, and the
// server goes on serving.
TEST_F(plimo2_transfer, file_the_client_cannot_write_keeps_its_session_in_step) {
  constexpr long limit = 1024;
  write_file(served + "/one.bin", random_bytes(2000, 13));
  write_file(served + "/many.bin", random_bytes(20000, 14));
  write_file(served + "/small.txt", "small");
  // These commands follow the failed copy on the same connection. If the client left part of the
  // large file unread, its blocks would be taken for the answers to them.
  const std::string next = "copy #:small.txt small.txt\ndir #:*.txt\n";
  write_file(client + "/one.cmd", "copy #:one.bin one.bin\n" + next);
  write_file(client + "/many.cmd", "copy #:many.bin many.bin\n" + next);
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    const char* unwritten;
  } sessions[] = {
      {"a command file, a single block", {"-bat", "one.cmd", "-n1:"}, "", "one.bin"},
      {"a command file, many blocks", {"-bat", "many.cmd", "-n1:"}, "", "many.bin"},
      {"online, many blocks", {"-on", "-n1:"}, "copy #:many.bin many.bin\n" + next + "quit\n", "many.bin"},
  };
  start_server({"-p2048"});
  for (auto& session : sessions) {
    SCOPED_TRACE(session.what);
    // The limit is on the client this time. The 60 s timeout turns a session that has lost its
    // step and waits forever into a failure with status -1.
    run_result r = run_plimo2(session.args, client, exchange->device_path(), session.input, 60, limit);
    // The later commands succeed, yet the session's result is still that of the failed copy.
    EXPECT_EQ(r.status, 3) << "a failed receive\n" << r.out;
    EXPECT_EQ(occurrences(r.out, "disk full!\n"), 1u) << r.out;
    EXPECT_EQ(occurrences(r.out, "Bytes received"), 1u) << "the next file only\n" << r.out;
    // small.txt holds five bytes, so this message can only belong to the file after the failed
    // one.
    EXPECT_NE(r.out.find("5 Bytes received"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(client + "/small.txt"), "small");
    EXPECT_NE(r.out.find("small    txt        5  "), std::string::npos) << "the listing after it\n" << r.out;
    EXPECT_NE(r.out.find("        1 File(s)\n"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(client + "/" + session.unwritten));
    EXPECT_EQ(stray_files(client), "");
    // Removed so that the next session has to fetch it again and cannot pass with the file of this
    // one.
    unlink((client + "/small.txt").c_str());
  }
  // A single operation has no later command to keep in step for, so the client may hang up at
  // once. The server sees that as its only DISCONNECT in the data phase, which is counted below.
  run_result single = run_plimo2({"-n1:many.bin", "many.bin"}, client, exchange->device_path(), "", 60, limit);
  EXPECT_EQ(single.status, 3) << single.out;
  EXPECT_NE(single.out.find("disk full!\n"), std::string::npos) << single.out;
  EXPECT_FALSE(exists(client + "/many.bin"));
  EXPECT_EQ(stray_files(client), "");
  run_result after = client_run({"-n1:small.txt", "again.txt"});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_EQ(read_file(client + "/again.txt"), "small");
  run_result s = stop_server();
  EXPECT_EQ(s.out.find("protocol error"), std::string::npos) << "no request is taken for a file's block\n" << s.out;
  EXPECT_EQ(s.out.find("unexpected message"), std::string::npos) << s.out;
  EXPECT_EQ(occurrences(s.out, "DISCONNECT received!\n"), 1u) << "the single operation hangs up, not taking the rest\n"
                                                              << s.out;
  // Three sessions and the last client each fetch small.txt, which makes four requests; the
  // listings come from the three sessions only.
  EXPECT_EQ(occurrences(s.out, "TRANSMIT request = small.txt\n"), std::size(sessions) + 1) << s.out;
  EXPECT_EQ(occurrences(s.out, "Directory transmitted\n"), std::size(sessions)) << s.out;
}

// The exchange turns down three data messages as if the queue were full. The client must put each
// of them again, with neither loss nor repetition, so the file is compared as a whole and the
// messages are counted.
TEST_F(plimo2_transfer, full_send_queue_is_retried) {
  std::string data = random_bytes(30000, 5);
  write_file(client + "/q.bin", data);
  start_server({});
  exchange->refuse_data_writes(3);
  run_result r = client_run({"q.bin", "-n1:q.bin"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(occurrences(r.out, "I: put_msg, Queue is full, try again\n"), 3u);
  EXPECT_EQ(read_file(served + "/q.bin"), data);
}

// A new file renamed over the old one would have a link count of 1 and leave the second link with
// the old text. A count of 2 and the new content under both names show that the existing file
// itself was rewritten, in a fetch as well as in a send.
TEST_F(plimo2_transfer, replaced_file_keeps_its_mode_and_links) {
  write_file(served + "/f.txt", "new from the server");
  write_file(client + "/g.txt", "new from the client");
  write_file(client + "/old.txt", "old");
  write_file(served + "/up.txt", "old");
  struct {
    const char* what;
    std::string target;
    std::vector<std::string> args;
    std::string content;
  } cases[] = {
      {"fetched", client + "/old.txt", {"-n1:f.txt", "old.txt"}, "new from the server"},
      {"sent", served + "/up.txt", {"g.txt", "-n1:up.txt"}, "new from the client"},
  };
  start_server({});
  for (auto& c : cases) {
    // 0600 differs from the mode a new file would usually get, so a replaced file would show.
    chmod(c.target.c_str(), 0600);
    ASSERT_EQ(link(c.target.c_str(), (c.target + ".link").c_str()), 0);
    run_result r = client_run(c.args);
    EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out;
    struct stat st {};
    ASSERT_EQ(stat(c.target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
    EXPECT_EQ(st.st_nlink, 2u) << c.what;
    EXPECT_EQ(read_file(c.target + ".link"), c.content) << c.what << ": the other link sees the new content";
  }
  EXPECT_EQ(stray_files(served) + stray_files(client), "");
}

TEST_F(plimo2_transfer, interrupted_transfers_leave_no_temporary_file) {
  std::string big = random_bytes(200000, 7);
  write_file(served + "/big.bin", big);
  write_file(client + "/big.bin", big);
  start_server({});
  // At 8000 bytes a second the 200000 bytes take about 25 s, which leaves time to see the
  // temporary file and send the signal while the transfer runs.
  exchange->set_line_rate(8000);
  {
    plimo2_test::client_process fetch({"-n1:big.bin", "got.bin"}, client, exchange->device_path());
    ASSERT_TRUE(transfer_under_way(client));
    fetch.signal(SIGINT);
    // The client must remove its temporary file and still end by the signal itself, so that a
    // calling shell sees the interruption. finish() reports such an end as -1.
    run_result r = fetch.finish();
    EXPECT_EQ(r.status, -1) << "ended by its signal\n" << r.out;
  }
  EXPECT_EQ(stray_files(client), "") << "Ctrl-C during a fetch";
  EXPECT_FALSE(exists(client + "/got.bin"));
  {
    plimo2_test::client_process send({"big.bin", "-n1:put.bin"}, client, exchange->device_path());
    // In an upload the temporary file is on the server's side, so this waits on the served folder
    // and interrupts the server, not the client.
    ASSERT_TRUE(transfer_under_way(served));
    server->signal(SIGTERM);
    EXPECT_NE(send.finish().status, 0);
  }
  // Waits until the server has ended; only then is it certain that it had its chance to clean up.
  stop_server();
  EXPECT_EQ(stray_files(served), "") << "a server ended during an upload";
  EXPECT_FALSE(exists(served + "/put.bin"));
}

TEST_F(plimo2_transfer, temporary_files_of_ended_processes_are_removed) {
  // A temporary file carries the id of the process that made it. One name gets the id of a process
  // that has ended, the other that of this test, which is running, so only the first counts as
  // left over.
  std::string dead = ".plimo2-" + std::to_string(ended_process()) + "-a1b2c3";
  std::string alive = ".plimo2-" + std::to_string(getpid()) + "-a1b2c3";
  for (const std::string& dir : {served, client}) {
    write_file(dir + "/" + dead, "left over");
    write_file(dir + "/" + alive, "in use");
  }
  write_file(served + "/f.txt", "f");
  start_server({});
  EXPECT_FALSE(exists(served + "/" + dead)) << "the server cleans its folder at start";
  EXPECT_TRUE(exists(served + "/" + alive)) << "a running process keeps its own";
  // The client's folder has not been touched yet: starting the server cleans only the folder it
  // serves.
  EXPECT_TRUE(exists(client + "/" + dead));
  run_result r = client_run({"-n1:f.txt", "f.txt"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(exists(client + "/" + dead)) << "a receive cleans the folder it writes to";
  EXPECT_TRUE(exists(client + "/" + alive));
}

// A mask of 600 letters is far beyond any DOS path. The client must refuse it as a file it cannot
// open and repeat it in full. Under AddressSanitizer an overrun would show on standard error,
// which is searched for it.
TEST_F(plimo2_transfer, overlong_local_mask_is_refused) {
  write_file(served + "/f.txt", "f");
  start_server({});
  std::string mask(600, 'm');
  run_result r = client_run({"-n1:f.txt", mask});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_NE(r.out.find("can't open " + mask + "\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
}

// A raw application calls the server, sends one request block with the more-data flag and hangs
// up; the next caller is served as if it had never been there.
TEST_F(plimo2_transfer, block_left_unfinished_by_one_caller_does_not_reach_the_next) {
  start_server({});
  // The raw application builds each CAPI message itself, because plimo2 as a client would not
  // leave a request half sent.
  capi_test::test_app rogue(exchange->device_path());
  ASSERT_NE(rogue.register_app(7, 2048), 0);
  ASSERT_EQ(rogue.put(message_builder(0x8002, rogue.id(), rogue.next_number(), 1)
                          .word(2).structure({0x81, '1'}).empty_structure().empty_structure().empty_structure()
                          .empty_structure().empty_structure().empty_structure().empty_structure().empty_structure()
                          .finish()),
            0);
  // The address in the confirmation names the new call and is needed to open the logical
  // connection and to clear the call later. In the same way, the address from 0x8182 is needed to
  // send data.
  uint32_t plci = capi_test::address_of(next_of(rogue, 0x8102));
  ASSERT_FALSE(next_of(rogue, 0x8203).empty()) << "connected";
  ASSERT_EQ(rogue.put(message_builder(0x8082, rogue.id(), rogue.next_number(), plci).empty_structure().finish()), 0);
  uint32_t ncci = capi_test::address_of(next_of(rogue, 0x8182));
  ASSERT_FALSE(next_of(rogue, 0x8283).empty()) << "logical connection up";
  frame block(64);
  block[0] = 6;
  // The words after the data pointer are the length 64, the handle 0 and the flags 2. Flag 2 says
  // that more data follows, so the server keeps this block and waits for a rest that does not
  // come.
  ASSERT_EQ(rogue.put(message_builder(0x8086, rogue.id(), rogue.next_number(), ncci).dword(0).word(64).word(0).word(2)
                          .finish(block)),
            0);
  // Waiting for the confirmation makes sure that the block went out before the call is cleared;
  // otherwise the test could pass without the server having seen it.
  ASSERT_FALSE(next_of(rogue, 0x8186).empty()) << "the block was carried";
  ASSERT_EQ(rogue.put(message_builder(0x8004, rogue.id(), rogue.next_number(), plci).empty_structure().finish()), 0);
  ASSERT_FALSE(next_of(rogue, 0x8204).empty()) << "cleared";

  // If the kept block were still there, the new request would be added to it and misread.
  run_result r = client_run({"-num", "-n1:"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Calling Station: ???\n"), std::string::npos) << r.out;
}

// A server that sets up its own permanent connection calls with empty numbers and subaddresses.
TEST_F(plimo2_transfer, permanent_connection_is_placed_without_numbers) {
  capi_test::test_app network(exchange->device_path());
  ASSERT_NE(network.register_app(7, 2048), 0);
  // The application must be listening before the server starts, since the server places its call
  // at once and nobody else would take it.
  ASSERT_EQ(network.put(message_builder(0x8005, network.id(), network.next_number(), 1)
                            .dword(0).dword(0xFFFF).dword(0).empty_structure().empty_structure().finish()),
            0);
  ASSERT_FALSE(next_of(network, 0x8105).empty());
  // Run as a client_process, because the constructor of server_process would wait for the ready
  // line while this thread still has to answer the call. The "q" is in its input from the start.
  plimo2_test::client_process server_run({"-b1", "-o4711*99", "-serve"}, served, exchange->device_path(), "q\n");
  frame offered = next_of(network, 0x8202);
  ASSERT_FALSE(offered.empty());
  // In CONNECT_IND the CIP value is at offset 12 and the structures begin at 14: the called and
  // calling numbers, then the two subaddresses. All four must be empty although -o gave a number
  // and a subaddress.
  for (int n = 0; n < 4; ++n) EXPECT_TRUE(capi_test::structure_at(offered, 14, n).empty()) << "structure " << n;
  // The response repeats the message number found at offset 6 of the indication, and its first
  // word, 0, accepts the call.
  ASSERT_EQ(network.put(message_builder(0x8302, network.id(), capi_test::word_at(offered, 6), capi_test::address_of(offered))
                            .word(0).empty_structure().empty_structure().empty_structure().empty_structure()
                            .empty_structure().finish()),
            0);
  run_result s = server_run.finish();
  EXPECT_EQ(s.status, 0) << s.out;
  EXPECT_NE(s.out.find("Permanent Connection on Channel 1\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("Server terminated\n"), std::string::npos) << s.out;
}

// The rest of each line of a -V2 trace that starts with the prefix: the message's bytes in hex.
std::vector<std::string> traced(const std::string& trace, const std::string& prefix) {
  std::vector<std::string> found;
  for (size_t at = 0; (at = trace.find(prefix, at)) != std::string::npos; at += prefix.size()) {
    // Skips a match in the middle of a line, so that only lines beginning with the prefix count.
    if (at > 0 && trace[at - 1] != '\n') continue;
    found.push_back(trace.substr(at + prefix.size(), trace.find('\n', at) - at - prefix.size()));
  }
  return found;
}

// The flags word of a traced DATA_B3_REQ or DATA_B3_IND: its last two bytes.
unsigned traced_flags(const std::string& bytes) {
  // The word is printed low byte first, as in "06 00 ", so the two digits six characters before
  // the end are its low byte. The flags tested here, 2 and 4, are both in it.
  return bytes.size() >= 6 ? unsigned(std::stoul(bytes.substr(bytes.size() - 6, 2), nullptr, 16)) : 0xFFFFu;
}

// Every traced block of the prefix asks for delivery confirmation (flag 4); false when there is none.
::testing::AssertionResult all_confirmed(const std::string& trace, const std::string& prefix) {
  std::vector<std::string> blocks = traced(trace, prefix);
  // Without a matching line the loop would pass with nothing checked, so an empty trace counts as
  // a failure.
  if (blocks.empty()) return ::testing::AssertionFailure() << "no " << prefix;
  for (auto& b : blocks) {
    if (!(traced_flags(b) & 4)) return ::testing::AssertionFailure() << prefix << b;
  }
  return ::testing::AssertionSuccess();
}

// Waits up to 20 s for the file to hold the text.
bool file_holds(const std::string& path, const std::string& text) {
  // Used on the trace of a server that is still running, whose file grows meanwhile; it is read
  // anew at each try.
  return within_20_seconds([&] { return read_file(path).find(text) != std::string::npos; });
}

// A raw application on the far side of a plimo2 server: places or accepts the call, opens the
// logical connection and asks for listings.
struct far_end {
  // A constructor cannot use ASSERT, so the outcome is kept in registered and each test checks it
  // first.
  explicit far_end(const std::string& device) : app(device) { registered = app.register_app(7, 2048) != 0; }
  // Sends a message and returns the next one of the wanted code. An empty frame means either that
  // the device did not take the message or that no answer came in time.
  frame put_and_take(const frame& message, uint16_t answer) {
    if (app.put(message) != 0) return {};
    return next_of(app, answer);
  }
  // Places a call to number 1 and is done when the call is active, not already when the request is
  // confirmed. The calling number goes out byte for byte, so a test can put control characters
  // into it.
  bool call(const frame& calling_number = {}) {
    frame conf = put_and_take(message_builder(0x8002, app.id(), app.next_number(), 1)
                                  .word(2).structure({0x81, '1'}).structure(calling_number).empty_structure()
                                  .empty_structure()
                                  .empty_structure().empty_structure().empty_structure().empty_structure()
                                  .empty_structure().finish(),
                              0x8102);
    plci = capi_test::address_of(conf);
    return !conf.empty() && !next_of(app, 0x8203).empty();
  }
  // Asks to be offered calls of any service in the lower 16 bits of the CIP mask. Needed before
  // anyone calls this side.
  bool listen() {
    return !put_and_take(message_builder(0x8005, app.id(), app.next_number(), 1)
                             .dword(0).dword(0xFFFF).dword(0).empty_structure().empty_structure().finish(),
                         0x8105)
                .empty();
  }
  // Takes an offered call and remembers its address, which hang_up() and open_logical() use later.
  bool accept(const frame& offered) {
    plci = capi_test::address_of(offered);
    return app.put(message_builder(0x8302, app.id(), capi_test::word_at(offered, 6), plci)
                       .word(0).empty_structure().empty_structure().empty_structure().empty_structure()
                       .empty_structure().finish()) == 0 &&
           !next_of(app, 0x8203).empty();
  }
  // Opens the logical connection from this side. The NCPI decides whether delivery confirmation is
  // used: an empty one does not ask for it, and one that begins with 1 does.
  bool open_logical(const frame& ncpi) {
    ncci = capi_test::address_of(
        put_and_take(message_builder(0x8082, app.id(), app.next_number(), plci).structure(ncpi).finish(), 0x8182));
    return ncci != 0 && !next_of(app, 0x8283).empty();
  }
  // Clears the call; true once it is cleared.
  bool hang_up() {
    return !put_and_take(message_builder(0x8004, app.id(), app.next_number(), plci).empty_structure().finish(), 0x8204)
                .empty();
  }
  // Answers the server's CONNECT_B3_IND and waits until the logical connection is up.
  bool take_logical(const frame& offered) {
    // Replaces the address of an earlier logical connection, so that after a reopening the next
    // blocks go to the new one.
    ncci = capi_test::address_of(offered);
    return app.put(message_builder(0x8382, app.id(), capi_test::word_at(offered, 6), ncci).word(0).empty_structure()
                       .finish()) == 0 &&
           !next_of(app, 0x8283).empty();
  }
  frame take_block() {
    frame block = next_of(app, 0x8286);
    if (!block.empty()) {
      // The response returns the block's handle, found at offset 18. Without it the sender's
      // window stays occupied, and a sender that asked for delivery confirmation goes on waiting.
      app.put(message_builder(0x8386, app.id(), capi_test::word_at(block, 6), ncci)
                  .word(capi_test::word_at(block, 18)).finish());
    }
    return block;
  }
  // The data of the next block, answered; nullopt when none came.
  std::optional<frame> take_data() {
    frame block = take_block();
    if (block.empty()) return std::nullopt;
    // The first word of a frame is the length of the message, and the data follow right after it.
    // A block without data gives an empty frame, as a file's closing block does, which is why a
    // block that did not come is told apart by nullopt.
    return frame(block.begin() + capi_test::word_at(block, 0), block.end());
  }
  bool send_block(const frame& data, uint16_t flags) {
    return app.put(message_builder(0x8086, app.id(), app.next_number(), ncci).dword(0).word(uint16_t(data.size()))
                       .word(0).word(flags).finish(data)) == 0;
  }
  // Asks for the listing of "*.*"; true once the server's reply came.
  bool listing_request() {
    // A request is 64 bytes: its code, 3 for a listing, then the mask, with zeros after it.
    frame request(64);
    request[0] = 3;
    std::memcpy(request.data() + 1, "*.*", 3);
    return send_block(request, 0) && !take_block().empty();
  }
  // The flags of each entry of a listing (none when the request failed).
  std::vector<uint16_t> listing_flags() {
    std::vector<uint16_t> flags;
    if (!listing_request()) return flags;
    // Reads entries until one comes without the more-data flag (2). Two files give the flags 2 and
    // 0, or 6 and 4 when each block also asks for delivery confirmation (4).
    for (frame entry = take_block(); !entry.empty(); entry = take_block()) {
      flags.push_back(capi_test::word_at(entry, 20));
      if (!(flags.back() & 2)) break;
    }
    // The closing answer to the listing, after which the server is ready for the next request on
    // the same connection.
    send_block({'O', 'K'}, 0);
    return flags;
  }
  capi_test::test_app app;
  bool registered = false;
  uint32_t plci = 0, ncci = 0;
};

// A client and a server on one PVC: the client resets the logical connection before the first
// block, the blocks that carry the delivery-confirmation value ask for it on both sides, and the
// server sets the logical connection up again with its PVC after each caller cleared it.
TEST_F(plimo2_transfer, files_both_ways_over_a_pvc) {
  // The channel 261 is 1 * 256 + 5, which appears in the NCPI as the bytes 01 05. The full
  // structure "05 01 01 05 00 00" is the length 5, the byte that asks for delivery confirmation,
  // the channel, and two empty fields.
  start_server({"-V2", "-x", "-v261"});
  std::string data = random_bytes(20000, 8);
  write_file(client + "/pvc.bin", data);
  struct {
    const char* what;
    std::vector<std::string> args;
    std::string ncpi;
    std::string confirmed;  // what the client sends asking for delivery confirmation
  } runs[] = {
      {"send", {"-V2", "-v261", "pvc.bin", "-n1:up.bin"}, "05 01 01 05 00 00 ", ""},
      {"fetch", {"-V2", "-v261", "-n1:up.bin", "down.bin"}, "05 01 01 05 00 00 ", "CAPI_PUT_MESSAGE: DATA_B3_R (0) "},
      {"send with an X.25 address", {"-V2", "-v261", "pvc.bin", "-n1+78:up2.bin"}, "06 01 01 05 02 78 00 ", ""},
      {"listing", {"-V2", "-v261", "-dir", "-n1:*.*"}, "05 01 01 05 00 00 ", "CAPI_PUT_MESSAGE: DATA_B3_R (2) "},
      {"send over the D channel", {"-V2", "-v261", "pvc.bin", "-n+78:up3.bin"}, "06 01 01 05 02 78 00 ", ""},
  };
  for (auto& run : runs) {
    SCOPED_TRACE(run.what);
    run_result r = client_run(run.args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("use X.25 PVC 261\n"), std::string::npos) << r.out;
    // Each client opens its logical connection just once; a second request would mean that it lost
    // the first one.
    std::vector<std::string> b3 = traced(r.err, "CAPI_PUT_MESSAGE: CONNECT_B3_R ");
    ASSERT_EQ(b3.size(), 1u) << r.err;
    EXPECT_TRUE(b3[0].ends_with(run.ncpi)) << b3[0];
    if (run.args[3] == "-n+78:up3.bin") {
      std::vector<std::string> placed = traced(r.err, "CAPI_PUT_MESSAGE: CONNECT_R ");
      ASSERT_EQ(placed.size(), 1u);
      // The offset skips the four characters before the bytes and then twelve bytes of three
      // characters each. What follows is the CIP value 2 and the zero length of the called number.
      EXPECT_EQ(placed[0].substr(4 + 12 * 3, 9), "02 00 00 ") << "no called number: " << placed[0];
      EXPECT_TRUE(placed[0].ends_with("0e 00 00 03 00 02 00 00 05 01 40 00 03 00 00 00 00 00 06 02 01 00 00 00 00 "))
          << "LAPD with X.25 on the D channel: " << placed[0];
    }
    std::vector<std::string> reset = traced(r.err, "CAPI_PUT_MESSAGE: RESET_B3_R ");
    ASSERT_EQ(reset.size(), 1u);
    // The reset carries a structure of three zero bytes. The client must also see the reset come
    // back, which the next check counts.
    EXPECT_TRUE(reset[0].ends_with("03 00 00 00 ")) << reset[0];
    EXPECT_EQ(traced(r.err, "CAPI_GET_MESSAGE: RESET_B3_I ").size(), 1u);
    EXPECT_LT(r.err.find("CAPI_PUT_MESSAGE: RESET_B3_R "), r.err.find("CAPI_PUT_MESSAGE: DATA_B3_R "))
        << "the reset comes before the first block";
    if (!run.confirmed.empty()) {
      EXPECT_TRUE(all_confirmed(r.err, run.confirmed));
    }
  }
  EXPECT_EQ(read_file(served + "/up.bin"), data);
  EXPECT_EQ(read_file(served + "/up2.bin"), data);
  EXPECT_EQ(read_file(served + "/up3.bin"), data);
  EXPECT_EQ(read_file(client + "/down.bin"), data);
  run_result s = stop_server();
  EXPECT_EQ(s.status, 0) << s.out;
  // Three runs sent a file, and the server ends each with one empty block.
  EXPECT_EQ(traced(s.err, "CAPI_PUT_MESSAGE: DATA_B3_R (0) ").size(), 3u) << "one closing block per file received";
  EXPECT_TRUE(all_confirmed(s.err, "CAPI_PUT_MESSAGE: DATA_B3_R (0) "));
  EXPECT_TRUE(all_confirmed(s.err, "CAPI_PUT_MESSAGE: DATA_B3_R (26) ")) << "the listing's entries";
  std::vector<std::string> own = traced(s.err, "CAPI_PUT_MESSAGE: CONNECT_B3_R ");
  // Five clients each cleared their connection, and after each the server asks for its logical
  // connection anew, so there are at least five requests. The exact number is left open because
  // some of them may meet a call that has already gone.
  EXPECT_GE(own.size(), 5u) << "after each caller's DISCONNECT_B3_IND\n" << s.err;
  for (auto& b3 : own) EXPECT_TRUE(b3.ends_with("05 01 01 05 00 00 ")) << b3;
  EXPECT_TRUE(traced(s.err, "CAPI_PUT_MESSAGE: DISCONNECT_B3_R ").empty())
      << "a CONNECT_B3_REQ refused once the call was gone names no logical connection to clear\n" << s.err;
  EXPECT_EQ(stray_files(served) + stray_files(client), "");
}

// While the call lasts, the server opens the logical connection again with its PVC each time the
// far end clears it, also in the middle of a transfer, and serves requests over the new one with
// delivery confirmation.
TEST_F(plimo2_transfer, server_reopens_its_pvc_after_each_logical_clearing) {
  write_file(served + "/a.txt", "a");
  write_file(served + "/b.txt", "b");
  start_server({"-x", "-v7"});
  far_end peer(exchange->device_path());
  ASSERT_TRUE(peer.registered);
  ASSERT_TRUE(peer.call());
  // The first connection is opened from this side with an empty NCPI, so the listing's flags are
  // the plain 2 and 0. The later ones are opened by the server itself, and there the same listing
  // gives 6 and 4.
  ASSERT_TRUE(peer.open_logical({}));
  EXPECT_EQ(peer.listing_flags(), (std::vector<uint16_t>{2, 0}))
      << "no confirmation asked on a connection opened without it";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    if (round == 2) {
      // This time the far end clears while the server waits for an entry's confirmation.
      ASSERT_TRUE(peer.listing_request());
      ASSERT_FALSE(next_of(peer.app, 0x8286).empty()) << "the first entry, left unanswered";
    }
    // Clears only the logical connection (DISCONNECT_B3_REQ); the call stays up, and that is the
    // condition under which the server opens it again.
    ASSERT_FALSE(peer.put_and_take(message_builder(0x8084, peer.app.id(), peer.app.next_number(), peer.ncci)
                                       .empty_structure().finish(),
                                   0x8284)
                     .empty());
    frame offered = next_of(peer.app, 0x8282);
    ASSERT_FALSE(offered.empty()) << "the server opens the logical connection again";
    // The channel 7 appears as 00 07 after the byte that asks for delivery confirmation.
    EXPECT_EQ(capi_test::structure_at(offered, 12, 0), (frame{0x01, 0x00, 0x07, 0x00, 0x00}));
    ASSERT_TRUE(peer.take_logical(offered));
    // A full listing over the new connection shows that nothing of the old one, such as the
    // unanswered entry of the last round, is still waited for.
    EXPECT_EQ(peer.listing_flags(), (std::vector<uint16_t>{6, 4}));
  }
  ASSERT_TRUE(peer.hang_up());
  run_result s = stop_server();
  EXPECT_EQ(s.status, 0) << s.out;
}

// A D-channel or permanent server sets up its own call at the start, serves requests over it and
// does not set it up again once the far end cleared it.
TEST_F(plimo2_transfer, own_connection_is_placed_once_and_served) {
  write_file(served + "/a.txt", "a");
  write_file(served + "/b.txt", "b");
  struct {
    const char* what;
    std::vector<std::string> args;
    uint16_t cip;
    std::string b_protocol_to_additional_info;  // B protocol, empty BC, LLC and HLC, Additional Info
  } modes[] = {
      {"D channel", {"-d"}, 0, "0e 00 00 03 00 02 00 00 05 01 40 00 03 00 00 00 00 00 06 02 01 00 00 00 00 "},
      {"permanent connection", {"-x", "-b1"}, 2, "09 00 00 00 00 02 00 00 00 00 00 00 00 27 23 03 00 01 00 00 ff 00 "},
  };
  for (auto& mode : modes) {
    SCOPED_TRACE(mode.what);
    far_end network(exchange->device_path());
    ASSERT_TRUE(network.registered);
    // Must come before the server starts, or its only call would find nobody.
    ASSERT_TRUE(network.listen());
    std::vector<std::string> args = mode.args;
    args.insert(args.end(), {"-V2", "-serve"});
    // A permanent connection is waited for before the server says it is ready: start it aside.
    std::thread starting([&] { server = std::make_unique<server_process>(args, served, exchange->device_path()); });
    frame offered = next_of(network.app, 0x8202);
    // The result is kept and asserted only after the join: a failed ASSERT here would leave the
    // scope with the thread still running, and destroying it then ends the whole test program.
    bool accepted = !offered.empty() && network.accept(offered);
    starting.join();
    ASSERT_TRUE(accepted);
    ASSERT_TRUE(server->ready());
    EXPECT_EQ(capi_test::word_at(offered, 12), mode.cip);
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(capi_test::structure_at(offered, 14, n).empty()) << "structure " << n;

    // The far end asks for delivery confirmation with the first byte of its NCPI, and the server
    // follows that in its listing.
    ASSERT_TRUE(network.open_logical({0x01, 0x00, 0x00, 0x00}));
    EXPECT_EQ(network.listing_flags(), (std::vector<uint16_t>{6, 4})) << "the far end asked for delivery confirmation";
    ASSERT_TRUE(network.hang_up());
    // Stopping the server earlier could hide a second call, because it would end before it had
    // noticed the clearing.
    ASSERT_TRUE(file_holds(root + "/server.stderr", "CAPI_GET_MESSAGE: DISCONNECT_I ")) << "the server saw the clearing";
    run_result s = stop_server();
    EXPECT_EQ(s.status, 0) << s.out;
    EXPECT_NE(s.out.find("DIRECTORY request = *.*\n"), std::string::npos) << s.out;
    std::vector<std::string> placed = traced(s.err, "CAPI_PUT_MESSAGE: CONNECT_R ");
    ASSERT_EQ(placed.size(), 1u) << "not set up again once cleared\n" << s.err;
    EXPECT_NE(placed[0].find(mode.b_protocol_to_additional_info), std::string::npos) << placed[0];
  }
}

// A request block carries a DOS name: one with control characters is refused whatever the request,
// nothing is created, changed or sent, and the operator's terminal sees the name escaped.
TEST_F(plimo2_transfer, server_refuses_names_with_control_characters) {
  // The file really exists in the folder, so the refusals of codes 1 and 7 cannot come from a
  // missing file.
  const std::string sent_name = "t\x1Bx.txt";
  write_file(served + "/" + sent_name, "kept");
  start_server({});
  far_end peer(exchange->device_path());
  ASSERT_TRUE(peer.registered);
  // The caller's number holds an escape sequence too, since the server prints it on its "Station"
  // line. The first two bytes are the number's type and presentation octets.
  ASSERT_TRUE(peer.call({0x00, 0x80, '7', 0x1B, ']', '0', ';', 'T', 0x07}));
  ASSERT_TRUE(peer.open_logical({}));
  struct {
    uint8_t code;
    std::string name;
    const char* echo;  // what the server prints for it
  } requests[] = {
      {2, "x\x1B[2J\x1B]0;t\x07y", "RECEIVE request = x\\x1B[2J\\x1B]0;t\\x07y\n"},
      {2, "tab\there.txt", "RECEIVE request = tab\\x09here.txt\n"},
      {9, "d\x7F", "MKDIR request =d\\x7F\n"},
      {1, sent_name, "TRANSMIT request = t\\x1Bx.txt\n"},
      {7, sent_name, "DELETE request = t\\x1Bx.txt\n"},
  };
  std::vector<std::string> echoes;
  for (auto& r : requests) {
    SCOPED_TRACE(r.echo);
    frame block(64);
    block[0] = r.code;
    // The name follows the code byte, and the zeros of the 64-byte block end it.
    std::memcpy(block.data() + 1, r.name.data(), r.name.size());
    ASSERT_TRUE(peer.send_block(block, 0));
    std::optional<frame> reply = peer.take_data();
    ASSERT_TRUE(reply);
    // A refusal is a block of the one letter R. The loop goes on over the same connection, so a
    // refused name does not end the session.
    EXPECT_EQ(*reply, frame{'R'});
    echoes.push_back(r.echo);
  }
  ASSERT_TRUE(peer.hang_up());
  run_result s = stop_server();
  EXPECT_EQ(s.status, 0) << s.out;
  // Compares the whole folder, so a file created under an altered or shortened name would be found
  // as well.
  EXPECT_EQ(entries_of(served), std::vector<std::string>{sent_name}) << "nothing created, the file kept";
  EXPECT_EQ(read_file(served + "/" + sent_name), "kept");
  EXPECT_NE(s.out.find("\nStation 7\\x1B]0;T\\x07:"), std::string::npos) << s.out;
  for (auto& echo : echoes) EXPECT_NE(s.out.find(echo), std::string::npos) << s.out;
  // The newline is left out of the set because the server's own lines end with it. The tab is in
  // it, because one request carries a tab in its name.
  EXPECT_EQ(s.out.find_first_of("\x01\x07\x09\x1B\x7F"), std::string::npos) << "no control byte reaches the terminal";
}

// The client takes no name with control characters from a server: the file's data goes nowhere,
// and the name is shown escaped.
TEST_F(plimo2_transfer, client_refuses_a_fetched_name_with_control_characters) {
  // Here the test plays the server and answers by hand, because a real plimo2 server would refuse
  // to send such a name.
  far_end server_side(exchange->device_path());
  ASSERT_TRUE(server_side.registered);
  ASSERT_TRUE(server_side.listen());
  plimo2_test::client_process run({"-n1:*.*", "*"}, client, exchange->device_path());
  frame offered = next_of(server_side.app, 0x8202);
  ASSERT_FALSE(offered.empty());
  ASSERT_TRUE(server_side.accept(offered));
  frame logical = next_of(server_side.app, 0x8282);
  ASSERT_FALSE(logical.empty());
  ASSERT_TRUE(server_side.take_logical(logical));
  std::optional<frame> get = server_side.take_data();
  ASSERT_TRUE(get);
  EXPECT_EQ(get->at(0), 1) << "the get request";
  frame granted(64);
  granted[0] = 'G';
  // The name is twelve characters long; the thirteenth byte copied is its closing zero.
  std::memcpy(granted.data() + 1, "x\x1B[2J\x1B]0;t\x07y", 13);
  ASSERT_TRUE(server_side.send_block(granted, 0));
  // A block without the more-data flag is the whole file. The client must take it and answer with
  // its closing block although it has no file to put it in, or the next request would be out of
  // step.
  ASSERT_TRUE(server_side.send_block({'a', 'b', 'c'}, 0));
  std::optional<frame> closing = server_side.take_data();
  ASSERT_TRUE(closing);
  EXPECT_TRUE(closing->empty()) << "the closing block";
  std::optional<frame> next = server_side.take_data();
  ASSERT_TRUE(next);
  // The client asked with a mask, so it goes on to the next file after the refused one. The R that
  // follows ends the sequence.
  EXPECT_EQ(next->at(0), 4) << "get next";
  ASSERT_TRUE(server_side.send_block({'R'}, 0));
  run_result r = run.finish();
  // The end of the sequence is normal, so the 3 can only come from the refused name.
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("can't open x\\x1B[2J\\x1B]0;t\\x07y\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find_first_of("\x07\x1B"), std::string::npos) << "no control byte reaches the terminal";
  EXPECT_TRUE(entries_of(client).empty()) << "nothing created";
}

// A client on a PVC whose reset the far end never confirms, clearing instead, reports that the
// server is not ready and sends no request.
TEST_F(plimo2_transfer, unconfirmed_pvc_reset_means_server_not_ready) {
  struct {
    const char* what;
    uint16_t clearing;  // DISCONNECT_B3_REQ or DISCONNECT_REQ of the far end
  } cases[] = {{"logical connection cleared", 0x8084}, {"call cleared", 0x8004}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    far_end server_side(exchange->device_path());
    ASSERT_TRUE(server_side.registered);
    // This side takes the client's call, so it must listen before the client is started.
    ASSERT_TRUE(server_side.listen());
    plimo2_test::client_process run({"-v3", "-dir", "-n1:*.*"}, client, exchange->device_path());
    frame offered = next_of(server_side.app, 0x8202);
    ASSERT_FALSE(offered.empty());
    ASSERT_TRUE(server_side.accept(offered));
    frame logical = next_of(server_side.app, 0x8282);
    ASSERT_FALSE(logical.empty());
    EXPECT_EQ(capi_test::structure_at(logical, 12, 0), (frame{0x01, 0x00, 0x03, 0x00, 0x00}));
    ASSERT_TRUE(server_side.take_logical(logical));
    // The reset indication is read but left unanswered, so the client is still waiting for it to
    // complete when the clearing reaches it.
    ASSERT_FALSE(next_of(server_side.app, 0x8287).empty()) << "the client resets its PVC";
    // DISCONNECT_B3_REQ needs the address of the logical connection, DISCONNECT_REQ that of the
    // call.
    uint32_t address = c.clearing == 0x8084 ? server_side.ncci : server_side.plci;
    EXPECT_EQ(server_side.app.put(message_builder(c.clearing, server_side.app.id(), server_side.app.next_number(), address)
                                      .empty_structure().finish()),
              0);
    run_result r = run.finish();
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_NE(r.out.find("Server not ready\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Directory of"), std::string::npos) << r.out;
    bool cleared = false, requested = false;
    // Reads everything that still arrives until the call is cleared, and notes any data block
    // among it. next_of() would drop such a block unseen. An empty frame after 5 s ends the loop
    // if the clearing does not come.
    while (!cleared) {
      frame f = server_side.app.get(5000);
      if (f.empty()) break;
      cleared = capi_test::code_of(f) == 0x8204;
      requested = requested || capi_test::code_of(f) == 0x8286;
    }
    EXPECT_TRUE(cleared);
    EXPECT_FALSE(requested) << "no request block reached the far end";
  }
}

}  // namespace
