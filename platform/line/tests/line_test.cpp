// The line on its own: a fake port per card, virtual time, the far end's commands and what
// observers see.
#include "line/line.h"

#include <gtest/gtest.h>

#include <map>

#include "line/hdlc.h"
#include "line/line_command.h"
#include "line_fixture.h"

namespace vsim::line {
namespace {

TEST(Line, ClearingAChannelWithoutACallSaysSoAndTellsNoObserver) {
  isdn_line line;
  recorder watcher;
  line.add_observer(&watcher);
  // The return value reports whether there was a call to clear; without one, no call record may
  // reach the observers either.
  EXPECT_FALSE(line.clear_call(1, 1, 0x10));
  line.remove_observer(&watcher);
  EXPECT_TRUE(watcher.calls.empty());
}

TEST(Line, NumbersAreAListOrARange) {
  // A range keeps the width of its ends, so 098-101 yields 098 and 099 with their leading zeros.
  // Ends of different width, as in 1-22, or in falling order give an empty list, and so does
  // malformed text, without keeping a part that could be read.
  struct {
    const char* text;
    std::vector<std::string> numbers;
  } cases[] = {
      {"100,101", {"100", "101"}},
      {"100 101", {"100", "101"}},
      {"098-101", {"098", "099", "100", "101"}},
      {"", {}},
      {"12a,7-", {}},
      {"10-9", {}},
      {"1-22", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_numbers(c.text), c.numbers) << c.text;
}

// One card owning number 100, with signalling entity 1 listening, so a far-end call to 100 is
// offered to it. Request and indication codes are written as numbers here and mean different
// things by entity: 3 is HANGUP on a signalling entity and N_CONNECT_ACK on a network entity.
class FarEnd : public ::testing::Test {
 protected:
  isdn_line line;
  fake_port port;
  recorder watcher;
  void SetUp() override {
    line.add_card(1, 2, {"100"}, port);
    line.add_observer(&watcher);
    ASSERT_EQ(line.assign(1, 1, 0x00, {}), 0xEF);
    line.request(1, 1, 10, 0, {});  // INDICATE_REQ
  }
  std::string run(const std::string& command) { return line_command(line, command); }
};

TEST_F(FarEnd, TakesTheFramesOfAFramedCard) {
  line.advance(1000);
  EXPECT_EQ(run("call 555 100"), "ok 1");
  // The network entity is assigned before the answer, because the far end connects the B channel
  // as soon as the call is answered.
  EXPECT_EQ(line.assign(1, 2, 0x20, {0x10, 0x01, 0x01, 0x7C, 0x02, 0x03, 0x04}), 0xEF);
  line.request(1, 1, 11, 0, {0x10, 0x01, 0x05});  // CALL_RES, HDLC
  ASSERT_EQ(port.indications(2, 2).size(), 1u) << "the far end connects the B channel";
  line.request(1, 2, 3, 1, {});  // N_CONNECT_ACK
  line.request(1, 2, 8, 1, {'a', 'b', 'c'});
  line.request(1, 2, 8, 1, {'d'});
  line.advance(1010);
  // The two frames come out as their contents, joined and without flags or checksum, since the far
  // end decodes what a framed card sends. Reading empties the buffer, as the second receive shows.
  EXPECT_EQ(run("receive 1"), "ok 61626364");
  EXPECT_EQ(run("receive 1"), "ok ");
}

// A far end that is through-connected before it answers: the caller gets the network's PROGRESS
// with the in-band indicator and its cause, its data connection is taken at once, data crosses
// both ways while the call is not answered, and the far end's clearing ends it.
TEST_F(FarEnd, AnEarlyFarEndCarriesDataBeforeAnyAnswer) {
  line.advance(1000);
  // No card owns 300; this command is what makes the number reachable, and switching it off at the
  // end makes it unallocated again.
  EXPECT_EQ(run("early 300 on"), "ok");
  line.request(1, 1, 1, 0, {0x70, 0x04, 0x81, '3', '0', '0', 0x10, 0x01, 0x05});  // CALL_REQ, HDLC
  auto infos = port.indications(1, 13);
  ASSERT_EQ(infos.size(), 2u) << "call proceeding, then progress";
  // The cause element 08 02 82 F2 holds 0xF2, which is 0x80 plus 114; the progress indicator 1E 02
  // 82 81 follows it.
  EXPECT_EQ(infos[1], (bytes{0x7F, 0x03, 0x7A, 0x01, 0x03, 0x08, 0x02, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x81}));
  // The call stays in the offering state throughout, yet it already has channel B1, which the data
  // below needs.
  EXPECT_EQ(run("status"), "ok 1 calls; call 1 offering 100 -> 300 card 1/B1 far;");
  ASSERT_EQ(line.assign(1, 2, 0x20, {0x10, 0x01, 0x01, 0x7C, 0x02, 0x02, 0x04}), 0xEF);
  line.request(1, 2, 2, 1, {});  // N_CONNECT
  EXPECT_EQ(port.last_rc(2), 0xFF);
  EXPECT_EQ(port.indications(2, 3).size(), 1u) << "N_CONNECT_ACK";
  EXPECT_EQ(run("send 1 414243"), "ok 3");
  line.request(1, 2, 8, 1, {'x', 'y'});
  line.advance(1010);
  EXPECT_EQ(port.indications(2, 8), (std::vector<bytes>{{'A', 'B', 'C'}}));
  EXPECT_EQ(run("receive 1"), "ok 7879");
  EXPECT_TRUE(port.indications(1, 1).empty()) << "never answered: no CALL_CON";
  EXPECT_EQ(run("clear 1 31"), "ok");
  EXPECT_EQ(port.indications(2, 4).size(), 1u) << "N_DISC";
  // Cause 31 is 0x1F, and with the top bit set 0x9F.
  EXPECT_EQ(port.indications(1, 3), (std::vector<bytes>{{0x7F, 0x03, 0x08, 0x9F, 0x00}}));
  EXPECT_EQ(run("early 300 off"), "ok");
  line.request(1, 1, 1, 0, {0x70, 0x04, 0x81, '3', '0', '0'});
  EXPECT_EQ(port.indications(1, 3).size(), 2u) << "no longer routed: unallocated";
}

// Bytes cross at the line's data rate: 8000 a second, or the rate set for tests.
class DataRate : public FarEnd, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(DataRate, BytesCrossAtIt) {
  uint64_t rate = GetParam();
  // 8000 is the line's own rate, so that case leaves it unset and tests the default; the other
  // rates must be accepted.
  ASSERT_TRUE(rate == 8000 || line.set_data_rate(rate));
  line.advance(1000);
  ASSERT_EQ(run("call 555 100 speech"), "ok 1");
  ASSERT_EQ(line.assign(1, 2, 0x20, {0x10, 0x01, 0x01, 0x7C, 0x02, 0x03, 0x04}), 0xEF);
  line.request(1, 1, 11, 0, {0x10, 0x01, 0x09});  // CALL_RES, transparent
  line.request(1, 2, 3, 1, {});                   // N_CONNECT_ACK
  // Two hex digits make a byte, so 8000 digits are 4000 bytes.
  EXPECT_EQ(run("send 1 " + std::string(8000, 'a')), "ok 4000");
  line.advance(1050);
  size_t got = 0;
  for (const bytes& d : port.indications(2, 8))
    got += d.size();
  // 50 ms is a twentieth of a second: 8000 gives 400 bytes, 40000 gives 2000 and 62500 gives 3125.
  // All stay below the 4000 sent, so the rate and not the amount of data sets the result.
  EXPECT_EQ(got, std::min<uint64_t>(rate / 20, 4000)) << rate << " bytes a second, 50 ms";
}

// Each rate divides a million evenly, as set_data_rate() requires: 125, 25 and 16 microseconds a
// byte.
INSTANTIATE_TEST_SUITE_P(Rates, DataRate, ::testing::Values(8000, 40000, 62500));

TEST(Line, ADataRateIsAWholeNumberOfMicrosecondsAByte) {
  isdn_line line;
  EXPECT_FALSE(line.set_data_rate(0));
  EXPECT_FALSE(line.set_data_rate(3000));     // 333.3 us a byte
  EXPECT_FALSE(line.set_data_rate(2000000));  // less than a microsecond
  // One microsecond a byte is the shortest step, so this is the highest rate accepted.
  EXPECT_TRUE(line.set_data_rate(1000000));
}

TEST_F(FarEnd, CallsACardTransparentlyAndEveryObserverSeesTheCall) {
  line.advance(1000);
  EXPECT_EQ(run("call 555 100 speech"), "ok 1");
  auto offers = port.indications(1, 10);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(line.assign(1, 2, 0x20, {0x10, 0x01, 0x01, 0x7C, 0x02, 0x03, 0x04}), 0xEF);
  line.request(1, 1, 11, 0, {0x10, 0x01, 0x09});  // CALL_RES, transparent
  ASSERT_EQ(port.indications(1, 2).size(), 1u) << "CALL_IND";
  ASSERT_EQ(port.indications(2, 2).size(), 1u) << "the far end connects the B channel";
  line.request(1, 2, 3, 1, {});  // N_CONNECT_ACK
  EXPECT_EQ(run("send 1 0102030405060708090a"), "ok 10");
  line.request(1, 2, 8, 1, {'a', 'b', 'c'});
  EXPECT_EQ(port.last_rc(2), 0xFF);
  line.advance(1010);
  // Ten bytes may arrive in several indications on a transparent channel, so they are joined
  // before the comparison.
  bytes got;
  for (const bytes& d : port.indications(2, 8))
    got.insert(got.end(), d.begin(), d.end());
  EXPECT_EQ(got, (bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(run("receive 1"), "ok 616263");
  EXPECT_EQ(run("status"), "ok 1 calls; call 1 connected 555 -> 100 far card 1/B1;");
  // Moves the clock to a whole second, which the end time of the call record is checked against.
  line.advance(4000);
  EXPECT_EQ(run("clear 1"), "ok");
  EXPECT_EQ(port.indications(2, 4).size(), 1u) << "N_DISC";
  auto hangup = port.indications(1, 3);
  ASSERT_EQ(hangup.size(), 1u);
  EXPECT_EQ(hangup[0], (bytes{0x7F, 0x03, 0x08, 0x90, 0x00}));
  EXPECT_EQ(line.calls(), 0u);

  // The D channel, as the card saw it: SETUP from the network with the numbers, CONNECT from
  // the card, then the network's DISCONNECT.
  ASSERT_GE(watcher.messages.size(), 3u);
  const dchannel_message& setup = watcher.messages[0];
  EXPECT_FALSE(setup.from_card);
  EXPECT_EQ(setup.msec, 1000u);
  // Protocol 08, a one-byte call reference 01 and type 05, then the elements: the bearer
  // capability 04 for speech, the channel 18, the calling number 6C and the called number 70. In
  // the card's reply the reference is 0x81, the same number with the flag bit that marks the side
  // which did not choose it.
  EXPECT_EQ(setup.q931, (bytes{0x08, 0x01, 0x01, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x89, 0x6C, 0x04,
                               0x81, '5', '5', '5', 0x70, 0x04, 0x81, '1', '0', '0'}));
  EXPECT_TRUE(watcher.messages[1].from_card);
  EXPECT_EQ(watcher.messages[1].q931, (bytes{0x08, 0x01, 0x81, 0x07}));
  bool disconnect = false;
  // Searched for instead of expected at a fixed place, since other messages may lie between the
  // answer and the clearing. The cause 0x90 is 16 with its top bit set.
  for (const auto& m : watcher.messages)
    disconnect |= !m.from_card && m.q931[3] == 0x45 && m.q931 == bytes({0x08, 0x01, 0x01, 0x45, 0x08, 0x02, 0x82, 0x90});
  EXPECT_TRUE(disconnect);

  ASSERT_EQ(watcher.calls.size(), 1u);
  const call_record& r = watcher.calls[0];
  EXPECT_EQ(r.card, 1);
  EXPECT_EQ(r.channel, 1);
  EXPECT_FALSE(r.outgoing);
  EXPECT_EQ(r.calling, "555");
  EXPECT_EQ(r.called, "100");
  EXPECT_EQ(r.cause, 0x10);
  EXPECT_TRUE(r.connected);
  // Times in the record are whole seconds: set up at 1000 ms and cleared at 4000 ms.
  EXPECT_EQ(r.setup_time, 1);
  EXPECT_EQ(r.end_time, 4);
  // Counted from the card's side: it sent "abc" and received the far end's ten bytes.
  EXPECT_EQ(r.bytes_sent, 3u);
  EXPECT_EQ(r.bytes_received, 10u);

  // A channel's view changes several times during a call, so the connected one is looked for among
  // them all, and the last must be idle again.
  bool connected_in = false;
  for (const auto& v : watcher.views)
    connected_in |= v.line == "Connected-In" && v.remote == "555" && v.local == "100" && v.framing == "Transparent";
  EXPECT_TRUE(connected_in);
  EXPECT_EQ(watcher.views.back().line, "Idle");
}

TEST_F(FarEnd, FaultsAndBadCommandsAreAnswered) {
  // "send 1 0g" complains about the digits although no call 1 exists yet, so the data is checked
  // before the call is looked up. The last entry sets the fault that the call below runs into.
  struct {
    const char* command;
    const char* reply;
  } cases[] = {
      {"", "error empty command"},
      {"call 555", "error unknown command: call 555"},
      {"call 555 100 video", "error service is speech or data"},
      {"send 9 00", "error no connected call 9"},
      {"send 1 0g", "error data is hex digits"},
      {"receive 9", "error no call 9"},
      {"clear 9", "error no far-end call 9"},
      {"clear-channel 1 1", "error no call on that channel"},
      {"fault 100 cause 0", "error fault is busy, no-answer, cause <1..127> or none"},
      {"silent 1 on", "error no card 1"},
      {"fault 100 busy", "ok"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(run(c.command), c.reply) << c.command;
  // The far end gets its call number although the call has already ended as busy.
  EXPECT_EQ(run("call 555 100"), "ok 1");
  EXPECT_TRUE(port.indications(1, 10).empty()) << "busy: never offered";
  EXPECT_EQ(line.calls(), 0u);
  EXPECT_EQ(run(std::string(20000, 'x')), "error command too long");
}

TEST_F(FarEnd, ScriptedFaultsEndCallsWithTheirCauses) {
  // The faults act on number 300, which no card here owns. With the fault taken away the call
  // therefore ends as unallocated, cause 1. Without an answer it takes 30 seconds to end; the
  // others end with no time passing.
  struct {
    const char* fault;
    const char* number;
    uint8_t cause;
    uint64_t after_ms;
  } cases[] = {
      {"fault 300 busy", "300", 0x11, 0},
      {"fault 300 cause 34", "300", 0x22, 0},
      {"fault 300 no-answer", "300", 0x12, 30000},
      {"fault 300 none", "300", 0x01, 0},
  };
  uint64_t now = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(run(c.fault), "ok");
    fake_port caller_port;
    line.add_card(2, 2, {"200"}, caller_port);
    ASSERT_EQ(line.assign(2, 1, 0x00, {}), 0xEF);
    bytes setup{0x70, 0x04, 0x81};
    // Copies three digits, which fits the length 4 given above for 0x81 and the number.
    setup.insert(setup.end(), c.number, c.number + 3);
    line.request(2, 1, 1, 0, setup);  // CALL_REQ
    EXPECT_EQ(caller_port.last_rc(1), 0xFF);
    // The total is kept across cases because advance() expects absolute time.
    now += c.after_ms;
    line.advance(now);
    auto hangups = caller_port.indications(1, 3);
    ASSERT_EQ(hangups.size(), 1u) << c.fault;
    EXPECT_EQ(hangups[0], (bytes{0x7F, 0x03, 0x08, static_cast<uint8_t>(0x80 | c.cause), 0x00})) << c.fault;
    EXPECT_EQ(line.calls(), 0u);
    // The port lives for one round of the loop, so its card must leave the line before the port is
    // destroyed.
    line.remove_card(2);
  }
}

TEST_F(FarEnd, ASilentCardIsOfferedNothingAndTheCallerHearsNoAnswer) {
  struct silent_port : fake_port {
    bool silent() const override { return true; }
  } quiet;
  line.add_card(3, 2, {"300"}, quiet);
  EXPECT_EQ(run("call 555 300"), "ok 1");
  EXPECT_TRUE(quiet.events.empty());
  // The call waits with channel B0, none assigned; the caller learns nothing from the card and is
  // cleared when the 30 seconds without an answer are over.
  EXPECT_EQ(run("status"), "ok 1 calls; call 1 offering 555 -> 300 far card 3/B0;");
  line.advance(30000);
  EXPECT_EQ(line.calls(), 0u);
}

// Two cards: 1 calls 2.
class CardToCard : public ::testing::Test {
 protected:
  isdn_line line;
  fake_port calling_port, called_port;
  recorder watcher;
  void SetUp() override {
    line.add_card(1, 2, {"100"}, calling_port);
    line.add_card(2, 2, {"200"}, called_port);
    line.add_observer(&watcher);
    // Card 2 alone listens; card 1's entities are assigned by call() when a test places a call.
    ASSERT_EQ(line.assign(2, 1, 0x00, {}), 0xEF);
    line.request(2, 1, 10, 0, {});  // INDICATE_REQ
  }
  void TearDown() override { line.remove_observer(&watcher); }
  // CALL_REQ to 200 on card 1's signalling entity `sig` with more elements.
  void call(uint8_t sig, const bytes& elements) {
    ASSERT_EQ(line.assign(1, sig, 0x00, {}), 0xEF);
    bytes setup{0x70, 0x04, 0x81, '2', '0', '0'};
    setup.insert(setup.end(), elements.begin(), elements.end());
    line.request(1, sig, 1, 0, setup);
  }
  // A call from card 1 to card 2 in these B-channel protocols, answered, its data connection up
  // (signalling entities 1 on both cards, network entities 2).
  void connect_data(uint8_t caller_b1, uint8_t answerer_b1) {
    call(1, {0x10, 0x01, caller_b1});
    // Each end's network entity names signalling entity 1 of its own card. The answering side has
    // its entity in place before CALL_RES, so that the caller's N_CONNECT finds it.
    ASSERT_EQ(line.assign(2, 2, 0x20, {0x10, 0x01, 0x01}), 0xEF);
    line.request(2, 1, 11, 0, {0x10, 0x01, answerer_b1});  // CALL_RES
    ASSERT_EQ(line.assign(1, 2, 0x20, {0x10, 0x01, 0x01}), 0xEF);
    line.request(1, 2, 2, 0, {});  // N_CONNECT
    line.request(2, 2, 3, 1, {});  // N_CONNECT_ACK
    // The caller seeing N_CONNECT_ACK proves the connection is up. A failed ASSERT leaves this
    // helper only, so tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(calling_port.indications(2, 3).size(), 1u);
  }
  // The elements of the last D-channel message of this type a card saw, by code.
  std::map<uint8_t, bytes> message(int card, uint8_t type, bool from_card) {
    std::map<uint8_t, bytes> found;
    for (const dchannel_message& m : watcher.messages) {
      // The type follows the protocol byte, the length byte and the call reference: index 2 + 1 =
      // 3 for a one-byte reference.
      size_t at = 2 + m.q931[1];
      if (m.card != card || m.from_card != from_card || m.q931.size() <= at || m.q931[at] != type)
        continue;
      // A later match replaces an earlier one, so the result is the last message of the type, not
      // a mixture of several.
      found.clear();
      // Steps over code, length and content: 70 04 81 32 30 30 advances by 2 + 4 = 6. If nothing
      // matched, the map is empty and looking up an element gives empty bytes, which fails a
      // comparison.
      for (at++; at + 1 < m.q931.size(); at += 2 + m.q931[at + 1])
        found[m.q931[at]] = bytes(m.q931.begin() + at + 2, m.q931.begin() + at + 2 + m.q931[at + 1]);
    }
    return found;
  }
  bool saw(int card, uint8_t type) {
    for (const dchannel_message& m : watcher.messages)
      if (m.card == card && m.q931.size() > 3u + m.q931[1] && m.q931[2 + m.q931[1]] == type)
        return true;
    return false;
  }
};

TEST_F(CardToCard, TheCalledSubaddressReachesTheAnsweringCard) {
  // Taken as plain bytes, beginning with 0xFF, so the check also shows that the content is not
  // altered on its way.
  const bytes sub{0xFF, 'P', '1', '2'};
  bytes elements{0x71, 0x04};
  elements.insert(elements.end(), sub.begin(), sub.end());
  call(1, elements);
  auto offers = called_port.indications(1, 10);
  ASSERT_EQ(offers.size(), 1u);
  auto list = parse_elements(offers[0].data(), offers[0].size());
  ASSERT_TRUE(list);
  const element* offered = find_element(*list, 0x71);
  ASSERT_TRUE(offered) << "INDICATE_IND without the called subaddress";
  EXPECT_EQ(offered->content, sub);
  EXPECT_EQ(message(1, 0x05, true)[0x71], sub) << "the SETUP the calling card sent";
  EXPECT_EQ(message(2, 0x05, false)[0x71], sub) << "the SETUP the network delivered";
}

TEST_F(CardToCard, EverySetupCarriesABearerCapabilityBuiltFromTheServiceIndicator) {
  struct {
    const char* what;
    bytes elements;
    bytes bearer;
  } cases[] = {
      {"ISDN telephony", {0x96, 0x01, 0x02, 0x01, 0x01}, {0x80, 0x90, 0xA3}},
      {"analogue telephony (fax, modems)", {0x96, 0x01, 0x02, 0x01, 0x02}, {0x90, 0x90, 0xA3}},
      {"7 kHz telephony", {0x96, 0x01, 0x02, 0x01, 0x03}, {0x91, 0x90}},
      {"analogue services", {0x96, 0x01, 0x02, 0x02, 0x00}, {0x90, 0x90, 0xA3}},
      {"data", {0x96, 0x01, 0x02, 0x07, 0x00}, {0x88, 0x90}},
      {"neither", {}, {0x88, 0x90}},
      {"the caller's own", {0x04, 0x03, 0x88, 0x90, 0x21, 0x96, 0x01, 0x02, 0x01, 0x02}, {0x88, 0x90, 0x21}},
  };
  uint8_t sig = 1;
  for (const auto& c : cases) {
    // A new entity for each case, because call() assigns it and expects success. message() returns
    // the latest SETUP, so each comparison concerns this case's call.
    call(++sig, c.elements);
    EXPECT_EQ(message(1, 0x05, true)[0x04], c.bearer) << c.what << ": the calling card's SETUP";
    EXPECT_EQ(message(2, 0x05, false)[0x04], c.bearer) << c.what << ": the answering card's SETUP";
    // Card 1 has two channels for seven cases, so each call must be released before the next, and
    // card 2's entity has to listen again to be offered it.
    line.request(1, sig, 3, 0, {});  // HANGUP
    line.request(2, 1, 10, 0, {});   // listen again
  }
  // The offer keeps the service indicator for the answering card's client.
  call(++sig, {0x96, 0x01, 0x02, 0x07, 0xC5});
  auto offers = called_port.indications(1, 10);
  ASSERT_FALSE(offers.empty());
  auto list = parse_elements(offers.back().data(), offers.back().size());
  ASSERT_TRUE(list);
  const element* sin = find_element(*list, 0x01, 6);
  ASSERT_TRUE(sin);
  EXPECT_EQ(sin->content, (bytes{0x07, 0xC5}));
  // The bearer capability built for the SETUP shows on the D channel but is not added to the
  // offer.
  EXPECT_FALSE(find_element(*list, 0x04));
}

TEST_F(CardToCard, ACallWithoutAFreeChannelOnTheCallingCardIsReleasedAtOnceWithCause34) {
  fake_port far_port;
  line.add_card(3, 2, {"300"}, far_port);
  // Both channels of card 1 in calls to card 3, each offered to a listener of its own.
  for (uint8_t sig : {1, 2}) {
    ASSERT_EQ(line.assign(3, sig, 0x00, {}), 0xEF);
    line.request(3, sig, 10, 0, {});
    ASSERT_EQ(line.assign(1, sig, 0x00, {}), 0xEF);
    line.request(1, sig, 1, 0, {0x70, 0x04, 0x81, '3', '0', '0'});
    ASSERT_EQ(far_port.indications(sig, 10).size(), 1u);
  }
  // The two calls above left their own CALL PROCEEDING messages, which would spoil the checks for
  // absent ones.
  watcher.messages.clear();
  call(3, {});
  auto hangups = calling_port.indications(3, 3);
  ASSERT_EQ(hangups.size(), 1u);
  // 34 is 0x22, and 0xA2 with the top bit set.
  EXPECT_EQ(hangups[0], (bytes{0x7F, 0x03, 0x08, 0xA2, 0x00}));
  EXPECT_TRUE(saw(1, 0x05)) << "SETUP";
  EXPECT_FALSE(saw(1, 0x02)) << "CALL PROCEEDING";
  EXPECT_FALSE(saw(1, 0x45)) << "DISCONNECT";
  EXPECT_FALSE(saw(1, 0x4D)) << "RELEASE";
  auto release = message(1, 0x5A, false);
  EXPECT_EQ(release[0x08], (bytes{0x82, 0xA2})) << "RELEASE COMPLETE from the network, cause 34";
  EXPECT_TRUE(called_port.indications(1, 10).empty()) << "nothing offered";
  ASSERT_FALSE(watcher.calls.empty());
  EXPECT_EQ(watcher.calls.back().cause, 0x22);
  // Channel 0 in the record: the call was refused before it got one.
  EXPECT_EQ(watcher.calls.back().channel, 0);
}

TEST_F(CardToCard, BothEndsOfAConnectedModemCallShowTheCallWithItsSpeeds) {
  ASSERT_NO_FATAL_FAILURE(connect_data(0x11, 0x11));  // modems
  // Overwriting by card leaves the most recent view of each card.
  std::map<int, channel_view> last;
  for (const channel_view& v : watcher.views)
    last[v.card] = v;
  EXPECT_EQ(last[1].line, "Connected-Out");
  EXPECT_EQ(last[1].modem, "64000") << "the calling card's view";
  EXPECT_EQ(last[2].line, "Connected-In");
  EXPECT_EQ(last[2].modem, "64000") << "the answering card's view";
}

TEST(Hdlc, FramesSurviveCodingWhateverTheirBits) {
  // Contents chosen for bit stuffing: bytes equal to the flag 0x7E, long runs of ones that need
  // zeros inserted, runs of five ones inside a byte, and a frame starting with zero bits.
  std::vector<bytes> sent = {{0x01, 0x3F}, {0x7E, 0x7E, 0xFF, 0xFF, 0x1F, 0x3E}, bytes(300, 0xFF), {0x00, 0x7D}};
  hdlc_encoder encoder;
  bytes line;
  for (const bytes& frame : sent) {
    bytes coded = encoder.encode(frame);
    line.insert(line.end(), coded.begin(), coded.end());
  }
  std::vector<bytes> got;
  hdlc_decoder decoder;
  // Seven bytes at a time, so a frame's start, its end and its stuffed bits fall into different
  // calls and the decoder has to keep its state between them.
  for (size_t at = 0; at < line.size(); at += 7)  // in pieces that cut frames anywhere
    decoder.feed(bytes(line.begin() + at, line.begin() + std::min(line.size(), at + 7)), got);
  EXPECT_EQ(got, sent);
  // The FCS of RFC 1662: "123456789" gives 0x906E.
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  // The remainder starts at 0xFFFF and is complemented at the end; the cast drops the upper bits
  // that ~ adds by widening to int.
  EXPECT_EQ(static_cast<uint16_t>(~fcs16(0xFFFF, check, 9)), 0x906E);
  bytes damaged = encoder.encode({1, 2, 3, 4});
  // One flipped bit inside the frame, past the opening flag, is enough for the checksum not to
  // match.
  damaged[2] ^= 0x10;
  got.clear();
  decoder.feed(damaged, got);
  EXPECT_TRUE(got.empty()) << "a bad FCS drops the frame";
}

TEST_F(CardToCard, AFramedEndAndATransparentEndTalkHdlc) {
  ASSERT_NO_FATAL_FAILURE(connect_data(0x05, 0x09));  // HDLC, transparent
  fake_port& framed_port = calling_port;
  fake_port& raw_port = called_port;

  line.request(1, 2, 8, 1, {0x01, 0x3F});  // SABM, as X.75 starts
  line.advance(100);
  bytes raw;
  for (const bytes& d : raw_port.indications(2, 8))
    raw.insert(raw.end(), d.begin(), d.end());
  // The transparent end receives the line's coding as it is, so the expected bytes are those of a
  // fresh encoder given the same frame.
  EXPECT_EQ(raw, hdlc_encoder().encode({0x01, 0x3F}));

  bytes reply = hdlc_encoder().encode({0x01, 0x73});  // UA, coded by the transparent end itself
  // The coded frame is cut after three bytes and sent 100 ms apart, so the line's decoder must
  // hold the first part until the rest arrives. The framed end then gets one indication with the
  // two content bytes, not two fragments.
  line.request(2, 2, 8, 1, bytes(reply.begin(), reply.begin() + 3));
  line.advance(200);
  line.request(2, 2, 8, 1, bytes(reply.begin() + 3, reply.end()));
  line.advance(300);
  EXPECT_EQ(framed_port.indications(2, 8), std::vector<bytes>{bytes({0x01, 0x73})});
}

}  // namespace
}  // namespace vsim::line
