// What the cards show of the line's events: live channel state, call counters, card log entries,
// the card trace, layer 1 and "Clear Call".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "card/card_trace.h"
#include "card/core.h"
#include "card/line_monitor.h"
#include "kernel/sim.h"

namespace {

using Octets = std::vector<uint8_t>;

// The last byte of the value is left out, since stored text is one byte longer than what it shows.
// An empty value has no such byte, and end() - 1 would then be invalid. A path that does not exist
// gives "(missing)", which differs from an empty text.
std::string text_of(vsim::Card& card, const std::string& path) {
  const vsim::CardVariable* v = card.management().find(path);
  if (!v)
    return "(missing)";
  return std::string(v->value.begin(), v->value.end() - (v->value.empty() ? 0 : 1));
}

// Reads the value with the low byte first by going from its last byte down: 40 38 gives 0x3840,
// which is 14400. A missing variable also gives 0, so a check for 0 does not prove that the
// variable exists.
vorn_u32 number_of(vsim::Card& card, const std::string& path) {
  const vsim::CardVariable* v = card.management().find(path);
  vorn_u32 n = 0;
  for (size_t i = v ? v->value.size() : 0; i-- > 0;)
    n = n << 8 | v->value[i];
  return n;
}

// A management request naming one variable, as a client sends it.
Octets request_for(const std::string& path) {
  // The second octet counts what follows it: 0x80, four zeros, the path's length and the path,
  // hence 6 + size. "State\B2\Line" has 13 characters and gives 19. The path must stay below 250
  // characters for the count to fit its octet.
  Octets r = {0x7F, static_cast<uint8_t>(6 + path.size()), 0x80, 0, 0, 0, 0, static_cast<uint8_t>(path.size())};
  r.insert(r.end(), path.begin(), path.end());
  return r;
}

// The record code of a card log block.
int b_code(const Octets& block) { return block[22]; }

// A Q.931 message with a one-octet call reference. The tests set the reference's top bit (0x81 for
// call 1) in messages from the side that did not start the call.
Octets msg(uint8_t reference, uint8_t type, Octets elements = {}) {
  Octets m = {0x08, 0x01, reference, type};
  m.insert(m.end(), elements.begin(), elements.end());
  return m;
}

// The order of the members matters: the monitor refers to the core, the trace and the cleared
// list, so it is declared last and destroyed first.
class LineMonitorTest : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }

  // One event from the line, as the line delivers it: in a kernel context.
  void from_line(const std::function<void()>& event) { vsim::run("line", event); }
  void d(int card, bool from_card, Octets q931) {
    // The 1000 is the event's time in milliseconds, which the trace test reads back as
    // 00:00:01.000.
    from_line([&] { monitor.dchannel({card, from_card, std::move(q931), 1000}); });
  }
  // The card log blocks the control channel hands out, until it has none.
  std::vector<Octets> card_log(vsim::Card& card) {
    std::vector<Octets> blocks;
    for (;;) {
      bool refused = false;
      auto block = card.control().command({1, vsim::CONTROL_LOG, 0, 0, 0, 0}, {}, &refused);
      // Each command takes one block off the card's queue. No block, or one without 0xFF in its
      // second byte, means the queue is empty. Reading is destructive, so a second call returns
      // only newer blocks.
      if (!block || (*block)[1] != 0xFF)
        return blocks;
      blocks.push_back(*block);
    }
  }

  // The process id keeps test processes that run at the same time out of each other's directory.
  std::string dir = std::filesystem::temp_directory_path() / ("line_monitor_" + std::to_string(getpid()));
  vsim::CoreDriver core;
  vsim::Card& bri = core.add_card({.name = "BRI-1", .type = 0x05, .channels = 2, .logical_number = 1});
  vsim::Card& pri = core.add_card({.name = "PRI-1", .type = 0x06, .channels = 30, .logical_number = 2});
  // The comma expression creates the directory before the trace is given a path inside it.
  vsim::CardTrace trace{(std::filesystem::create_directories(dir), dir + "/vorntrace.txt")};
  std::vector<std::tuple<int, int, uint8_t>> cleared;
  // Stands in for the line: it notes which call was to be cleared and reports success.
  vsim::LineMonitor monitor{core, &trace, [this](int card, int channel, uint8_t cause) {
                              cleared.emplace_back(card, channel, cause);
                              return true;
                            }};
};

TEST_F(LineMonitorTest, ChannelStateFollowsTheViews) {
  struct Case {
    vsim::line::channel_view view;
    const char* line;
    const char* remote;
    vorn_u32 tx, rx, event;
  };
  // The cases run in order on the same card, so later ones also show that old values are replaced.
  // One modem speed counts for both directions, "14400/9600" is TX then RX, and an empty text sets
  // both speeds and the event back to 0, as the "Offered" case does after a connected one.
  for (const Case& c : {
           Case{{1, 1, "Connected-Out", "HDLC", "X.75", "Transparent", "5552000", "5551001", "", ""},
                "Connected-Out", "5552000", 0, 0, 0},
           Case{{1, 2, "Connected-In", "Modem", "V.42", "Transparent", "5552000", "5551001", "64000", ""},
                "Connected-In", "5552000", 64000, 64000, 1},
           Case{{1, 2, "Connected-In", "Modem", "V.42", "Transparent", "5552000", "5551001", "14400/9600", ""},
                "Connected-In", "5552000", 14400, 9600, 1},
           Case{{1, 2, "Offered", "Modem", "Transparent", "Transparent", "5552000", "5551001", "", ""}, "Offered",
                "5552000", 0, 0, 0},
           Case{{1, 1, "Idle", "", "", "", "", "", "", ""}, "Idle", "", 0, 0, 0},
       }) {
    from_line([&] { monitor.channel_changed(c.view); });
    const std::string b = "State\\B" + std::to_string(c.view.channel) + "\\";
    EXPECT_EQ(text_of(bri, b + "Line"), c.line);
    EXPECT_EQ(text_of(bri, b + "Framing"), c.view.framing);
    EXPECT_EQ(text_of(bri, b + "Layer2"), c.view.layer2);
    EXPECT_EQ(text_of(bri, b + "Layer3"), c.view.layer3);
    EXPECT_EQ(text_of(bri, b + "Remote Address"), c.remote);
    EXPECT_EQ(text_of(bri, b + "Local Address"), c.view.local);
    EXPECT_EQ(number_of(bri, b + "Modem\\TX Speed"), c.tx) << c.view.modem;
    EXPECT_EQ(number_of(bri, b + "Modem\\RX Speed"), c.rx) << c.view.modem;
    EXPECT_EQ(number_of(bri, b + "Modem\\Event"), c.event) << c.view.modem;
  }
}

TEST_F(LineMonitorTest, AFaxShowsItsSpeedAndTheFarStationWhileConnected) {
  struct Case {
    const char* fax;
    const char* station;
    vorn_u32 speed, event;
  };
  // The second case has no speed and no station, and must clear what the first one left on the
  // same channel.
  for (const Case& c : {Case{"14400", "SENDER 1", 14400, 1}, Case{"", "", 0, 0}}) {
    from_line([&] {
      monitor.channel_changed(
          {1, 1, "Connected-In", "Fax", "Transparent", "T.30", "5552000", "5551001", "", c.fax, c.station});
    });
    EXPECT_EQ(number_of(bri, "State\\B1\\FAX\\Speed"), c.speed) << c.fax;
    EXPECT_EQ(text_of(bri, "State\\B1\\FAX\\Station ID"), c.station) << c.fax;
    EXPECT_EQ(number_of(bri, "State\\B1\\FAX\\Event"), c.event) << c.fax;
  }
}

TEST_F(LineMonitorTest, ViewsOfChannelsACardDoesNotHaveChangeNothing) {
  from_line([&] {
    // Card 1 has two channels and there is no card 9. Neither view may create variables or touch
    // the existing ones.
    monitor.channel_changed({1, 3, "Connected-In", "HDLC", "", "", "1", "2", "", ""});
    monitor.channel_changed({9, 1, "Connected-In", "HDLC", "", "", "1", "2", "", ""});
  });
  EXPECT_EQ(bri.management().find("State\\B3\\Line"), nullptr);
  EXPECT_EQ(text_of(bri, "State\\B1\\Line"), "Idle");
  EXPECT_EQ(text_of(pri, "State\\B30\\Line"), "Idle");
}

TEST_F(LineMonitorTest, CallsAreCountedWhenPlacedOfferedAndConnected) {
  const std::string out = "Statistics\\Outgoing Calls\\", in = "Statistics\\Incoming Calls\\";
  d(1, true, msg(0x01, 0x05));   // card 1 calls out
  d(2, false, msg(0x01, 0x05));  // card 2 is offered it
  EXPECT_EQ(number_of(bri, out + "Calls"), 1u);
  EXPECT_EQ(number_of(bri, out + "Connected"), 0u);
  EXPECT_EQ(number_of(pri, in + "Calls"), 1u);
  // An answer counts for a card whichever way it passes: sent by card 2 for its incoming call,
  // received by card 1 for its outgoing one.
  d(2, true, msg(0x81, 0x07));   // card 2 answers
  d(1, false, msg(0x81, 0x07));  // card 1 is connected
  EXPECT_EQ(number_of(bri, out + "Connected"), 1u);
  EXPECT_EQ(number_of(pri, in + "Connected"), 1u);
  EXPECT_EQ(number_of(bri, in + "Calls"), 0u);
}

TEST_F(LineMonitorTest, FailedCallsAreCountedByTheirCause) {
  struct Case {
    uint8_t cause;
    const char* counter;
  };
  // Each failed call gets a reference of its own, so that none is taken for a continuation of the
  // one before.
  uint8_t reference = 1;
  for (const Case& c : {Case{0x11, "User Busy"}, Case{0x12, "No Answer"}, Case{0x13, "No Answer"},
                        Case{0x01, "Wrong Number"}, Case{0x1C, "Wrong Number"}, Case{0x15, "Call Rejected"},
                        Case{0x22, "Other Failures"}, Case{0x00, "Other Failures"}}) {
    // Some causes share a counter, 0x12 and 0x13 for example, so the test checks for a rise by one
    // and not for a fixed value.
    vorn_u32 before = number_of(bri, std::string("Statistics\\Outgoing Calls\\") + c.counter);
    d(1, true, msg(reference, 0x05));
    // The cause is the last octet and is sent with its top bit set: 0x11 goes out as 0x91.
    d(1, false, msg(0x80 | reference, 0x45, {0x08, 0x02, 0x80, static_cast<uint8_t>(0x80 | c.cause)}));
    EXPECT_EQ(number_of(bri, std::string("Statistics\\Outgoing Calls\\") + c.counter), before + 1) << c.counter;
    reference++;
  }
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Calls"), 8u);
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Connected"), 0u);
}

TEST_F(LineMonitorTest, CardLogQueuesEachMessageAndTheFailureOfACall) {
  d(1, true, msg(0x01, 0x05));
  // The call is refused before it connects, so this one message queues two blocks: the message
  // itself and the failure.
  d(1, false, msg(0x81, 0x5A, {0x08, 0x02, 0x80, 0x91}));
  std::vector<Octets> blocks = card_log(bri);
  ASSERT_EQ(blocks.size(), 3u);
  // Entry code 2; record codes 21 (message), 21, 22 (call failure in state 1).
  for (const Octets& b : blocks)
    EXPECT_EQ(b[16], 2);
  EXPECT_EQ(b_code(blocks[0]), 21);
  // The record starts at byte 22 of the block, where b_code reads its code. Offsets within the
  // record are added to that, so the direction is at byte 28.
  EXPECT_EQ(blocks[0][22 + 6], 0x20);  // sent by the card
  EXPECT_EQ(b_code(blocks[1]), 21);
  EXPECT_EQ(blocks[1][22 + 6], 0x10);  // received
  EXPECT_EQ(b_code(blocks[2]), 22);
  EXPECT_EQ(blocks[2][22 + 2], 0x01);
  EXPECT_EQ(blocks[2][22 + 3], 0x01);  // Call initiated
  // Card 1's messages must not show up in the other card's log.
  EXPECT_TRUE(card_log(pri).empty());
}

TEST_F(LineMonitorTest, LayerOneChangesShowInStateAndLog) {
  from_line([&] { monitor.layer1_changed(2, false); });
  EXPECT_EQ(text_of(pri, "State\\Layer1"), "Deactivated");
  EXPECT_EQ(text_of(pri, "State\\Layer2 No1"), "Down");
  EXPECT_EQ(number_of(pri, "State\\Red Alarm"), 1u);
  from_line([&] { monitor.layer1_changed(2, true); });
  EXPECT_EQ(text_of(pri, "State\\Layer1"), "Activated");
  EXPECT_EQ(number_of(pri, "State\\Red Alarm"), 0u);
  std::vector<Octets> blocks = card_log(pri);
  // One block for each change, oldest first. Byte 24 is offset 2 of the record and holds the new
  // state.
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(b_code(blocks[0]), 20);
  EXPECT_EQ(blocks[0][24], 2);  // L1_DOWN
  EXPECT_EQ(blocks[1][24], 3);  // L1_UP
}

TEST_F(LineMonitorTest, ClearCallClearsTheChannelsCallWithNormalClearing) {
  vsim::run("client", [&] {
    pri.management().execute(request_for("State\\B17\\Clear Call"));
    bri.management().execute(request_for("State\\B2\\Clear Call"));
    bri.management().execute(request_for("State\\B2\\Line"));  // not executable
  });
  using Cleared = std::tuple<int, int, uint8_t>;
  // The channel comes from the B number in the path, and the card is the one whose management was
  // asked. The request for "Line" adds no entry, so two of the three remain, in the order they
  // were made.
  EXPECT_EQ(cleared, (std::vector<Cleared>{{2, 17, 0x10}, {1, 2, 0x10}}));
}

TEST_F(LineMonitorTest, ACardKeepsOnlyItsLastExecutedEntries) {
  vsim::run("client", [&] {
    for (int i = 0; i < 100; i++)
      bri.management().execute(request_for(i % 2 ? "State\\B1\\Clear Call" : "State\\B2\\Clear Call"));
  });
  // Only the history is limited; all 100 requests still reached the line. The last round has i =
  // 99, which is odd and therefore names B1.
  EXPECT_EQ(bri.management().executed().size(), vsim::CardManagement::kExecutedKept);
  EXPECT_EQ(bri.management().executed().back(), "State\\B1\\Clear Call");
  EXPECT_EQ(cleared.size(), 100u);
}

TEST_F(LineMonitorTest, TracedCardsWriteTheirMessages) {
  std::string why;
  // Only card 2 is traced, so of the two messages below just the second may reach the file.
  ASSERT_TRUE(trace.start({2}, &why)) << why;
  d(1, true, msg(0x01, 0x05));
  d(2, false, msg(0x01, 0x05));
  // The trace is stopped before its file is read, so that the text is complete.
  trace.stop();
  std::ifstream in(trace.path());
  std::stringstream text;
  text << in.rdbuf();
  // The line gives the time, the card, R for a message the card received, the number of octets and
  // the octets themselves.
  EXPECT_NE(text.str().find("00:00:01.000 A2 SIG-R(004) 08 01 01 05\n"), std::string::npos) << text.str();
  EXPECT_EQ(text.str().find("A1 "), std::string::npos) << text.str();
}

TEST(CardLogQueue, KeepsTheNewestBlocksWithinItsBound) {
  vsim::CoreDriver core;
  vsim::Card& card = core.add_card({.logical_number = 1});
  // Ten blocks more than the queue holds, each numbered in its third byte. Blocks 0 to 9 must be
  // dropped, so the oldest one left carries 10.
  for (size_t i = 0; i < vsim::kLogQueueLimit + 10; i++)
    card.control().queue_log_block({0, 0xFF, static_cast<uint8_t>(i)});
  EXPECT_EQ(card.control().log_blocks(), vsim::kLogQueueLimit);
  bool refused = false;
  auto oldest = card.control().command({1, vsim::CONTROL_LOG, 0, 0, 0, 0}, {}, &refused);
  ASSERT_TRUE(oldest);
  EXPECT_EQ((*oldest)[2], 10);
}

}  // namespace
