// Calls through a running host: two programs on the IDI channel call each other, and the far
// end at DIR/line.ctl calls a program that listens.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "vorn_xdi.h"

namespace {

using vsim::Bytes;
using vsim::IdiClient;
using vsim::ManElement;

// A message too short for the word reads as 0, which the callers treat as a refusal.
vorn_u32 word(const Bytes& m, size_t at) {
  vorn_u32 v = 0;
  if (m.size() >= at + 4)
    std::memcpy(&v, m.data() + at, 4);
  return v;
}

bool contains(const Bytes& data, const Bytes& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

// Assigns the program's entity; returns its id (0 when refused).
vorn_u8 assign(IdiClient& client, const Bytes& data = {0}) {
  // The first argument of next is 3 for the return code of a request and 2 for an indication, here
  // and in the tests below.
  if (!client.send(client.request(ASSIGN, data)))
    return 0;
  auto rc = client.next(3, ASSIGN_OK);
  // The return code carries the new entity's id in the word at byte 12. If no ASSIGN_OK comes, the
  // id is 0, which the tests take as a failure.
  return rc ? static_cast<vorn_u8>(word(*rc, 12)) : 0;
}

TEST(HostLine, TwoProgramsCallEachOtherAndTheFarEndCallsAListener) {
  auto dir = std::filesystem::temp_directory_path() / ("vornsim-line-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string dev = (dir / "dev").string();
  // The steps run while the host is up. A failed ASSERT leaves only the lambda, so the host is
  // still stopped, the folder removed and the exit code checked.
  vsim::HostRun run = vsim::run_host(
      VORNSIM, {"--dev", dev, "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards"}, [&] {
        IdiClient answerer(dev, 2, DSIG_ID), caller(dev, 1, DSIG_ID);
        vorn_u8 answer_sig = assign(answerer), call_sig = assign(caller);
        ASSERT_NE(answer_sig, 0);
        ASSERT_NE(call_sig, 0);
        // The answerer has to be listening before the call is placed, so its return code is
        // awaited first.
        ASSERT_TRUE(answerer.send(answerer.request(INDICATE_REQ, {0})));
        ASSERT_TRUE(answerer.next(3, OK));
        // The called number element (70) has length 8: one type octet and the seven digits
        // 5552005. The bearer capability 88 90 after it asks for unrestricted digital information
        // at 64 kbit/s.
        Bytes setup = {0x70, 0x08, 0x81, '5', '5', '5', '2', '0', '0', '5', 0x04, 0x02, 0x88, 0x90};
        ASSERT_TRUE(caller.send(caller.request(CALL_REQ, setup)));
        ASSERT_TRUE(caller.next(3, OK));
        auto offer = answerer.next(2, INDICATE_IND);
        ASSERT_TRUE(offer);
        EXPECT_TRUE(contains(vsim::indication_data(*offer), {'5', '5', '5', '2', '0', '0', '5'}));
        EXPECT_TRUE(contains(vsim::indication_data(*offer), {'5', '5', '5', '1', '0', '0', '1'})) << "the caller's own number";

        IdiClient answer_net(dev, 2, NL_ID), call_net(dev, 1, NL_ID);
        // The one-byte element carries the id of the signalling entity, which ties this network
        // entity to that entity's call. The id therefore has to be assigned first.
        ASSERT_NE(assign(answer_net, {0x10, 0x01, answer_sig}), 0);
        ASSERT_TRUE(answerer.send(answerer.request(CALL_RES, {0})));
        // The answer shows on both sides: the answerer gets CALL_IND and the caller CALL_CON. The
        // caller's network entity is assigned only after that.
        ASSERT_TRUE(answerer.next(2, CALL_IND));
        ASSERT_TRUE(caller.next(2, CALL_CON));
        ASSERT_NE(assign(call_net, {0x10, 0x01, call_sig}), 0);
        // The data link is set up end to end: the connect of one side arrives at the other as an
        // indication, and the acknowledgement goes back the same way. Data is sent only once that
        // has arrived.
        ASSERT_TRUE(call_net.send(call_net.request(N_CONNECT, {0})));
        ASSERT_TRUE(answer_net.next(2, N_CONNECT));
        ASSERT_TRUE(answer_net.send(answer_net.request(N_CONNECT_ACK, {0})));
        ASSERT_TRUE(call_net.next(2, N_CONNECT_ACK));
        ASSERT_TRUE(call_net.send(call_net.request(N_DATA, {'h', 'e', 'l', 'l', 'o'})));
        auto data = answer_net.next(2, N_DATA);
        ASSERT_TRUE(data);
        EXPECT_EQ(vsim::indication_data(*data), (Bytes{'h', 'e', 'l', 'l', 'o'}));

        // The caller hangs up and the other side is told why. In the octets it gets, 0x90 is cause
        // 16, normal call clearing, with the top bit set.
        ASSERT_TRUE(caller.send(caller.request(HANGUP, {0})));
        auto hangup = answerer.next(2, HANGUP);
        ASSERT_TRUE(hangup);
        EXPECT_EQ(vsim::indication_data(*hangup), (Bytes{0x7F, 0x03, 0x08, 0x90, 0x00}));

        // The far end calls a program listening on card 1.
        IdiClient listener(dev, 1, DSIG_ID);
        ASSERT_NE(assign(listener), 0);
        ASSERT_TRUE(listener.send(listener.request(INDICATE_REQ, {0})));
        ASSERT_TRUE(listener.next(3, OK));
        // The far end calls from 7770 to 5551002. The answer is "ok " and then the call's name,
        // which the clear command below takes from position 3 on.
        std::string placed = vsim::far_end(dev, "call 7770 5551002 speech");
        EXPECT_EQ(placed.substr(0, 3), "ok ");
        auto far_offer = listener.next(2, INDICATE_IND);
        ASSERT_TRUE(far_offer);
        EXPECT_TRUE(contains(vsim::indication_data(*far_offer), {'7', '7', '7', '0'}));
        // Answered, the call takes the far end's redirect trigger, a hold and a retrieve.
        ASSERT_TRUE(listener.send(listener.request(CALL_RES, {0})));
        ASSERT_TRUE(listener.next(2, CALL_IND));
        // The far end passes the hex on octet by octet. 7F 06 announces the six octets that
        // follow, and the listener must get all eight unchanged.
        EXPECT_EQ(vsim::far_end(dev, "ssext 1 1 7f06ee31000e0001"), "ok");
        auto trigger = listener.next(2, SSEXT_IND);
        ASSERT_TRUE(trigger);
        EXPECT_EQ(vsim::indication_data(*trigger), (Bytes{0x7F, 0x06, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01}));
        ASSERT_TRUE(listener.send(listener.request(34, {0})));  // hold
        // The request codes 34 and 35 are answered by indications of other codes, 36 for the hold
        // and 37 for the retrieve.
        EXPECT_TRUE(listener.next(2, 36));
        ASSERT_TRUE(listener.send(listener.request(35, {0})));  // retrieve
        auto retrieved = listener.next(2, 37);
        ASSERT_TRUE(retrieved);
        // After the retrieve the program learns its channel again: 0x18 is the code of the channel
        // identification element.
        EXPECT_EQ(vsim::indication_data(*retrieved), (Bytes{0x7F, 0x02, 0x18, 0x81}));
        EXPECT_EQ(vsim::far_end(dev, "clear " + placed.substr(3)), "ok");
        // Clearing from the far end reaches the program as a HANGUP, and the status then counts no
        // call.
        EXPECT_TRUE(listener.next(2, HANGUP));
        EXPECT_EQ(vsim::far_end(dev, "status"), "ok 0 calls");
        EXPECT_EQ(vsim::far_end(dev, "launch"), "error unknown command: launch");
      });
  std::filesystem::remove_all(dir);
  // The exit code is checked after the host has stopped, so a failure while it unloads shows here
  // too.
  EXPECT_EQ(run.exit_code, 0) << run.err;
}


// The card log blocks of a card, read through the control channel until it has none.
std::vector<Bytes> card_log(const std::string& dev, vorn_u32 adapter) {
  std::vector<Bytes> blocks;
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dev + "/Vorns";
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  // When the connection fails the list stays empty, and the caller's count of records then fails.
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
    // The bound keeps the loop finite should the card go on logging while it is read.
    for (int i = 0; i < 1024; i++) {
      vorn_u32 command[6] = {adapter, 10, 0, 0, 0, 0};
      Bytes block(144);
      // An empty queue answers with a block of zeros, so a second byte other than 0xFF means there
      // are no more blocks. MSG_NOSIGNAL turns a connection the host closed into an error instead
      // of a signal that would end the test program.
      if (send(fd, command, sizeof command, MSG_NOSIGNAL) != sizeof command ||
          recv(fd, block.data(), block.size(), 0) != 144 || block[1] != 0xFF)
        break;
      blocks.push_back(block);
    }
  }
  close(fd);
  return blocks;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(HostLine, ACallShowsInTheCardsStateCountersLogTraceAndCallLog) {
  auto dir = std::filesystem::temp_directory_path() / ("vornsim-watch-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string dev = (dir / "dev").string();
  // The trace is asked for on the command line, so it runs before the first call and catches the
  // SETUP.
  vsim::HostRun run = vsim::run_host(
      VORNSIM,
      {"--dev", dev, "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards", "--trace-cards", "1",
       "--trace", (dir / "trace.txt").string(), "--call-log", (dir / "calls.log").string()},
      [&] {
        IdiClient listener(dev, 1, DSIG_ID);
        ASSERT_NE(assign(listener), 0);
        ASSERT_TRUE(listener.send(listener.request(INDICATE_REQ, {0})));
        ASSERT_TRUE(listener.next(3, OK));
        EXPECT_EQ(vsim::far_end(dev, "call 7770 5551002 speech").substr(0, 3), "ok ");
        ASSERT_TRUE(listener.next(2, INDICATE_IND));
        ASSERT_TRUE(listener.send(listener.request(CALL_RES, {0})));
        // The call must be connected before the state is read; CALL_IND tells that it is.
        ASSERT_TRUE(listener.next(2, CALL_IND));

        // Without a third argument the client is used for the card's management, while the
        // listener keeps the call.
        IdiClient manager(dev, 1);
        ASSERT_EQ(manager.assign(), ASSIGN_OK);
        // The elements are keyed by their full path, so the checks do not depend on the order in
        // which the card lists them.
        std::map<std::string, ManElement> state;
        for (const ManElement& e : manager.read("State\\B1").elements)
          state[e.path] = e;
        EXPECT_EQ(state["State\\B1\\Line"].text(), "Connected-In");
        EXPECT_EQ(state["State\\B1\\Remote Address"].text(), "7770");
        EXPECT_EQ(state["State\\B1\\Local Address"].text(), "5551002");
        std::map<std::string, ManElement> counters;
        for (const ManElement& e : manager.read("Statistics\\Incoming Calls").elements)
          counters[e.path] = e;
        // The host is new and has had one call, so both counters stand at exactly 1.
        EXPECT_EQ(counters["Statistics\\Incoming Calls\\Calls"].number(), 1u);
        EXPECT_EQ(counters["Statistics\\Incoming Calls\\Connected"].number(), 1u);

        // Management ends the call on the card. The program gets its HANGUP and the far end has no
        // call left, so both sides have to hear of it.
        EXPECT_EQ(manager.execute("State\\B1\\Clear Call"), OK);
        EXPECT_TRUE(listener.next(2, HANGUP)) << "the card's side is told";
        EXPECT_EQ(vsim::far_end(dev, "status"), "ok 0 calls");

        // Signalling messages (record code 21) of the call wait in card 1's log.
        std::vector<Bytes> log = card_log(dev, 1);
        // Byte 22 of a block is the record code. The count is a lower bound, as the call may log
        // more messages than these.
        EXPECT_GE(std::count_if(log.begin(), log.end(), [](const Bytes& b) { return b[22] == 21; }), 3) << log.size();
      });
  // The SETUP the card received and the CONNECT it sent, with the numbers in hex.
  std::string trace = file_text(dir / "trace.txt");
  std::smatch setup, connect;
  // The call reference may be any byte, and 05 after it is SETUP. The dot does not match a
  // newline, so the match ends with the trace line and the numbers are looked for in that line
  // only.
  EXPECT_TRUE(std::regex_search(trace, setup, std::regex(" A1 SIG-R\\(\\d{3}\\) 08 01 [0-9A-F]{2} 05 .*")))
      << trace;
  // The digits are in ASCII, 0x30 plus the digit: 7770 is 37 37 37 30.
  EXPECT_NE(setup.str().find(" 37 37 37 30"), std::string::npos) << setup.str();           // 7770
  EXPECT_NE(setup.str().find(" 35 35 35 31 30 30 32"), std::string::npos) << setup.str();  // 5551002
  // SIG-X and message type 07: the CONNECT goes out from the card, against the direction of the
  // SETUP.
  EXPECT_TRUE(std::regex_search(trace, connect, std::regex(" A1 SIG-X\\(\\d{3}\\) 08 01 [0-9A-F]{2} 07"))) << trace;
  // One record: the call as card 1 saw it.
  std::string calls = file_text(dir / "calls.log");
  // The pattern begins with a newline, so the record cannot be the file's first line. It fixes the
  // direction and both numbers, and leaves the date and the times open, since they depend on the
  // run.
  std::smatch record;
  EXPECT_TRUE(std::regex_search(
      calls, record,
      std::regex("\n(IN,\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4},\\d\\d:\\d\\d:\\d\\d,7770,5551002,[^,]*,0x10,1,1,)\n")))
      << calls;
  // Two line ends: one for the line before the record and one for the record. A second record of
  // the same call would make three.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 2) << calls;
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace
