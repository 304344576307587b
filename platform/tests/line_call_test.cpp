// Calls between simulated cards over the line, driven by client entities on virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include "card/core.h"
#include "kernel/sim.h"
#include "testing/client_entity.h"

namespace {

using vsim::ClientEntity;
using vsim::ClientEvent;
using bytes = std::vector<vorn_u8>;

// The length octet counts the 0x81 as well as the digits, so ("0x70", "205") gives 70 04 81 '2'
// '0' '5'. It is a single octet, so a number can have at most 254 digits.
bytes number_element(vorn_u8 code, const std::string& digits) {
  bytes e{code, static_cast<vorn_u8>(digits.size() + 1), 0x81};
  e.insert(e.end(), digits.begin(), digits.end());
  return e;
}

bytes cat(std::initializer_list<bytes> parts) {
  bytes all;
  for (const bytes& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// An element with its code, a length of 2 and two content octets. The first test looks for these
// same four bytes in the offer, so they must cross the line unchanged.
const bytes bearer_data = {0x04, 0x02, 0x88, 0x90};
// The HDLC choice for the 0x10 element. Tests that want a plain byte stream send 0x09 in place of
// the 0x05.
const bytes cai_hdlc = {0x10, 0x01, 0x05};

// Indications of one code the client received, in order.
std::vector<ClientEvent> indications(ClientEntity& c, vorn_u8 code) {
  std::vector<ClientEvent> found;
  for (const ClientEvent& e : c.events())
    if (e.kind == ClientEvent::Ind && e.code == code)
      found.push_back(e);
  return found;
}

// A plain byte search that does not parse elements, so a match may start at any offset, even
// inside another element.
bool contains(const bytes& data, const bytes& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

// The Q.931 cause of the last HANGUP the client got, or -1.
int hangup_cause(ClientEntity& c) {
  auto hangups = indications(c, HANGUP);
  if (hangups.empty())
    return -1;
  const bytes& d = hangups.back().data;
  // Looks for 0x7F, any length octet, 0x08 and then the cause, and strips the cause's top bit: 7F
  // 03 08 91 00 gives 0x11. The bound is written as a sum because size() - 3 would wrap around on
  // short data. The second check of i + 3 keeps the last round from reading past the end.
  for (size_t i = 0; i + 3 < d.size() + 1; i++)
    if (d[i] == 0x7F && i + 3 < d.size() && d[i + 2] == 0x08)
      return d[i + 3] & 0x7F;
  return -1;
}

// Googletest builds a new fixture for each test, so calls and entities never carry over. The core
// must be declared before the cards, which are references obtained from it. Each card has as many
// numbers as channels, and the tests use this to address one channel per call.
class LineCall : public ::testing::Test {
 protected:
  vsim::CoreDriver core;
  vsim::Card& bri = core.add_card({.name = "BRI", .type = 0x05, .channels = 2, .logical_number = 1, .number = "100,101"});
  vsim::Card& pri = core.add_card({.name = "PRI", .type = 0x05, .channels = 30, .logical_number = 2, .number = "200-229"});

  // A failed assign is only recorded by EXPECT_EQ, and the entity is returned all the same. A test
  // that wants a refused assign therefore has to build its ClientEntity itself.
  std::unique_ptr<ClientEntity> entity(vsim::Card& card, vorn_u8 type, bytes data = {0}) {
    auto e = std::make_unique<ClientEntity>(card.descriptor().request);
    e->assign(type, std::move(data));
    EXPECT_EQ(e->last_rc(), ASSIGN_OK);
    return e;
  }
  // Without INDICATE_REQ a call to the card finds nobody to offer itself to, which is the "nobody
  // listening" case below.
  std::unique_ptr<ClientEntity> listener(vsim::Card& card) {
    auto e = entity(card, DSIG_ID);
    e->send(INDICATE_REQ);
    EXPECT_EQ(e->last_rc(), OK);
    return e;
  }
  // The network entity is tied to its signalling entity by the id in the 0x10 element, so the
  // signalling entity must be assigned first.
  std::unique_ptr<ClientEntity> network(vsim::Card& card, ClientEntity& sig) {
    auto n = entity(card, NL_ID, {0x10, 0x01, sig.id(), 0x7C, 0x02, 0x02, 0x04, 0x00});
    n->receive_in_phase2(4096);
    return n;
  }
  // The default calling number belongs to the basic-rate card. Calls from the primary-rate card
  // pass one of their own, such as "200".
  void call(ClientEntity& caller, const std::string& to, const std::string& from = "100") {
    caller.send(CALL_REQ, 0, cat({number_element(0x70, to), number_element(0x6C, from), bearer_data, cai_hdlc}));
  }
  // Sends one data block and waits (in line time) for its final answer.
  void send_data(ClientEntity& net, const bytes& data) {
    net.send(N_DATA, 1, data);
    // OK_FC means the block's final answer is still to come. The limit of 1000 ticks turns a
    // stalled line into a failure instead of an endless loop. The ASSERT below leaves only this
    // helper, so the calling test goes on after it fails.
    for (int tick = 0; tick < 1000 && net.last_rc() == OK_FC; tick++)
      vsim::advance(1);
    ASSERT_EQ(net.last_rc(), OK);
  }
};

// Joins the blocks and so loses their bounds. Tests that care about framing count the N_DATA
// indications separately.
bytes received(ClientEntity& net) {
  bytes all;
  for (const ClientEvent& e : indications(net, N_DATA))
    all.insert(all.end(), e.data.begin(), e.data.end());
  return all;
}

bytes pattern(size_t n, int seed) {
  bytes b(n);
  // i * 7 alone would repeat every 256 bytes, and i / 251 breaks that up. With seed 1 the bytes at
  // 0, 256 and 512 are 1, 2 and 3, so a lost, doubled or swapped block shows in a comparison.
  // Different seeds tell the streams apart.
  for (size_t i = 0; i < n; i++)
    b[i] = static_cast<vorn_u8>(i * 7 + seed + i / 251);
  return b;
}

TEST_F(LineCall, ACallIsOfferedAnsweredConnectedCarriesDataAndIsCleared) {
  auto answerer = listener(pri);
  auto caller = entity(bri, DSIG_ID);
  call(*caller, "205");
  EXPECT_EQ(caller->last_rc(), OK);

  auto offers = indications(*answerer, INDICATE_IND);
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_TRUE(contains(offers[0].data, number_element(0x70, "205")));
  // The calling number arrives one octet longer than it was sent: 6C 04 81 became 6C 05 01 83,
  // followed by the same digits.
  EXPECT_TRUE(contains(offers[0].data, {0x6C, 0x05, 0x01, 0x83, '1', '0', '0'}));
  EXPECT_TRUE(contains(offers[0].data, bearer_data));
  EXPECT_TRUE(contains(offers[0].data, {0x7F, 0x02, 0x18, 0x81})) << "B channel 1 of the answering card";

  answerer->send(CALL_ALERT);
  EXPECT_EQ(answerer->last_rc(), OK);
  EXPECT_TRUE(contains(indications(*caller, INFO_IND).back().data, {0x7F, 0x03, 0x7A, 0x01, 0x01}));
  // The answerer's network entity has to exist before the caller sends N_CONNECT, because that
  // arrives here as an indication.
  auto answer_net = network(pri, *answerer);
  answerer->send(CALL_RES, 0, cai_hdlc);
  EXPECT_EQ(answerer->last_rc(), OK);
  // Answering is reported once to each side, as CALL_CON to the caller and as CALL_IND to the
  // answerer.
  ASSERT_EQ(indications(*caller, CALL_CON).size(), 1u);
  ASSERT_EQ(indications(*answerer, CALL_IND).size(), 1u);

  auto call_net = network(bri, *caller);
  call_net->send(N_CONNECT, 0, {0});
  EXPECT_EQ(call_net->last_rc(), OK);
  ASSERT_EQ(indications(*answer_net, N_CONNECT).size(), 1u);
  // The acknowledgement completes the connection for both sides, and data is sent only after it.
  answer_net->send(N_CONNECT_ACK, 1, {0});
  ASSERT_EQ(indications(*call_net, N_CONNECT_ACK).size(), 1u);

  bytes out = pattern(10240, 1), back = pattern(10240, 2);
  // 10240 bytes make exactly 20 blocks of 512, so the end iterators stay within the patterns.
  // Sending in turns keeps both directions busy at once.
  for (size_t at = 0; at < out.size(); at += 512) {
    send_data(*call_net, bytes(out.begin() + at, out.begin() + at + 512));
    send_data(*answer_net, bytes(back.begin() + at, back.begin() + at + 512));
  }
  // A tick is 10 ms, so 150 ticks give 1.5 s.
  vsim::advance(150);  // the card takes blocks ahead of the line: 10 KiB crosses in 1.28 s
  EXPECT_EQ(received(*answer_net), out);
  EXPECT_EQ(received(*call_net), back);
  EXPECT_EQ(indications(*answer_net, N_DATA).size(), 20u) << "frames keep their bounds";

  // Not ready: the frame is offered again until taken.
  answer_net->answer_indications_with(RNR_NOT_READY);
  send_data(*call_net, {1, 2, 3});
  vsim::advance(5);
  // Counted after the refusals, so that any later event proves the card offered the frame again
  // without the sender repeating it.
  size_t offered = answer_net->events().size();
  answer_net->answer_indications_with(RNR_TAKEN);
  answer_net->receive_in_phase2(4096);
  vsim::advance(5);
  EXPECT_GT(answer_net->events().size(), offered);
  EXPECT_EQ(indications(*answer_net, N_DATA).back().data, (bytes{1, 2, 3}));

  // One HANGUP from the caller has to reach the answerer with cause 0x10, normal clearing, close
  // its network connection with a single N_DISC and free the call on the line.
  caller->send(HANGUP);
  EXPECT_EQ(caller->last_rc(), OK);
  EXPECT_EQ(hangup_cause(*answerer), 0x10);
  EXPECT_EQ(indications(*answer_net, N_DISC).size(), 1u);
  EXPECT_EQ(core.line().calls(), 0u);
}

// The text in what is more than a label: the test compares it to choose its setup. A text it does
// not know gets a plain listener and no further step, which is what "own number" relies on.
struct FailedCall {
  const char* what;
  const char* number;
  int cause;
};

class LineCallFails : public LineCall, public ::testing::WithParamInterface<FailedCall> {};

TEST_P(LineCallFails, WithTheCauseTheContractNames) {
  FailedCall c = GetParam();
  std::unique_ptr<ClientEntity> answerer;
  std::vector<std::unique_ptr<ClientEntity>> busy;
  std::string what = c.what;
  if (what == "busy") {
    for (int i = 0; i < 2; i++) {  // both channels of the basic-rate card in calls from the far end
      busy.push_back(listener(bri));
      core.line_call([](vsim::line::isdn_line& line) {
        std::string error;
        ASSERT_TRUE(line.far_call("999", "101", 7, &error));
      });
      busy.back()->send(CALL_RES);
    }
    // A further listener, so that the call fails for want of a channel and not for want of someone
    // to take it.
    answerer = listener(bri);
  } else if (what != "nobody listening" && what != "unallocated") {
    answerer = listener(bri);
  }
  auto caller = entity(pri, DSIG_ID);
  call(*caller, c.number, "200");
  // The request itself is accepted even for a call that must fail. The failure comes afterwards as
  // a HANGUP carrying the cause.
  EXPECT_EQ(caller->last_rc(), OK);
  if (what == "no answer") {
    answerer->send(CALL_ALERT);
    // Long enough for an alerting call that nobody answers to be given up, which is what produces
    // cause 0x13.
    vsim::advance_ms(31000);
  } else if (what == "reject") {
    // The answerer's own cause must reach the caller. It is sent as 0x91, and hangup_cause strips
    // the top bit to give the 0x11 in the table.
    answerer->send(REJECT, 0, {0x7F, 0x03, 0x08, 0x91, 0x00});
  }
  EXPECT_EQ(hangup_cause(*caller), c.cause) << c.what;
  // A failed call leaves nothing on the line. In the busy case the two far-end calls that filled
  // the card must survive it.
  EXPECT_EQ(core.line().calls(), what == "busy" ? 2u : 0u);
}

// "555" lies outside both cards' numbers and gives 0x01, while "100" exists but has no listener
// and gives 0x12. In the last case the caller dials the number it calls from.
INSTANTIATE_TEST_SUITE_P(Causes, LineCallFails,
                         ::testing::Values(FailedCall{"busy", "100", 0x11}, FailedCall{"nobody listening", "100", 0x12},
                                           FailedCall{"no answer", "100", 0x13}, FailedCall{"reject", "100", 0x11},
                                           FailedCall{"unallocated", "555", 0x01},
                                           FailedCall{"own number", "200", 0x11}));

TEST_F(LineCall, BadInputIsAnsweredAndLeavesNothingStuck) {
  auto sig = entity(bri, DSIG_ID);
  sig->send(CALL_REQ, 0, {0x70, 0x09, 0x81});  // element runs past the end
  EXPECT_EQ(sig->last_rc(), WRONG_IE);
  sig->send(CALL_RES);
  EXPECT_EQ(sig->last_rc(), WRONG_COMMAND) << "no call offered";
  sig->send(CALL_ALERT);
  EXPECT_EQ(sig->last_rc(), WRONG_COMMAND);
  sig->send(SIG_CTRL, 0, {0x1C, 0x02, 0xFF, 0x09});
  EXPECT_EQ(sig->last_rc(), WRONG_IE);
  sig->send(SSEXT_REQ);
  EXPECT_EQ(sig->last_rc(), WRONG_COMMAND) << "no call";
  // UNKNOWN_COMMAND is for a request the entity does not handle at all. WRONG_COMMAND above is for
  // one that comes in the wrong state.
  sig->send(FACILITY_REQ);
  EXPECT_EQ(sig->last_rc(), UNKNOWN_COMMAND);
  auto net = entity(bri, NL_ID, {0x10, 0x01, sig->id()});
  net->send(N_CONNECT);
  EXPECT_EQ(net->last_rc(), WRONG_COMMAND) << "a network entity without a call";
  net->send(N_DATA, 1, {1, 2, 3});
  EXPECT_EQ(net->last_rc(), WRONG_COMMAND);
  // Built by hand because entity() expects ASSIGN_OK. A refused assign answers with ASSIGN_RC
  // added to the error code.
  ClientEntity stray(bri.descriptor().request);
  stray.assign(NL_ID, {0x10, 0x01, 0x33});
  EXPECT_EQ(stray.last_rc(), ASSIGN_RC + WRONG_IE) << "names no signalling entity";
  // Data on a cleared call.
  auto answerer = listener(pri);
  // The entities that were just refused now make a real call, which shows that the errors left
  // them usable.
  call(*sig, "200");
  auto answer_net = network(pri, *answerer);
  answerer->send(CALL_RES);
  net->send(N_CONNECT);
  answer_net->send(N_CONNECT_ACK, 1);
  sig->send(HANGUP);
  // After the HANGUP the network entity is still assigned, but it must refuse data just as it did
  // before it had a call.
  net->send(N_DATA, 1, {1});
  EXPECT_EQ(net->last_rc(), WRONG_COMMAND);
  EXPECT_EQ(core.line().calls(), 0u);
}

TEST_F(LineCall, ACardAnswersLawSupportedServicesStatusAndLayerOneControl) {
  auto sig = entity(pri, DSIG_ID);
  sig->send(LAW_REQ);
  EXPECT_EQ(sig->last_rc(), OK);
  auto law = indications(*sig, INFO_IND).back().data;
  ASSERT_GE(law.size(), 79u);
  EXPECT_EQ(bytes(law.begin(), law.begin() + 4), (bytes{0x7F, 0x02, 0x04, 0x00}));
  // The profile starts at offset 14 of the data, so this is its byte 2.
  EXPECT_EQ(law[16], 30) << "B channels in the profile";
  sig->send(S_SUPPORTED);
  EXPECT_EQ(indications(*sig, S_SUPPORTED).back().data, (bytes{0x10, 0x04, 0x05, 0, 0, 0, 0}));
  // The same element ending in 0x09 is refused with WRONG_IE in the test of bad input.
  sig->send(SIG_CTRL, 0, {0x1C, 0x02, 0xFF, 0x06});
  EXPECT_EQ(sig->last_rc(), OK);
  sig->send(STATUS_REQ);
  EXPECT_EQ(indications(*sig, INFO_IND).back().data, (bytes{0x7F, 0x03, 0x00, 0x06, 0x00}));
}

TEST_F(LineCall, ACardsProfileShowsTheWordsOfItsConfiguration) {
  vsim::Card& switching = core.add_card({.name = "SW", .type = 0x05, .channels = 2, .logical_number = 3,
                                          .number = "300", .profile = {0x06000000, 0x12}});
  auto sig = entity(switching, DSIG_ID);
  sig->send(LAW_REQ);
  auto law = indications(*sig, INFO_IND).back().data;
  ASSERT_EQ(law.size(), 79u);
  // Configuration words appear in the profile with the low byte first: 0x06000000 at profile
  // offset 44 reads 00 00 00 06, and 0x12 at offset 56 reads 12 00 00 00.
  EXPECT_EQ(bytes(law.begin() + 14 + 44, law.begin() + 14 + 48), (bytes{0x00, 0x00, 0x00, 0x06}));
  EXPECT_EQ(bytes(law.begin() + 14 + 56, law.begin() + 14 + 60), (bytes{0x12, 0x00, 0x00, 0x00}));
}

// Two far-end calls, on a basic-rate and a primary-rate card, joined by the cards' interconnect
// as a transfer joins them: each card's B channel handed over, endpoints exchanged, mixers loaded.
TEST_F(LineCall, TheInterconnectJoinsTwoCardsCallsThroughTheCards) {
  const vsim::line::card_profile both{0x06000000, 0x12};
  vsim::Card* cards[2] = {&core.add_card({.name = "LI-BRI", .type = 0x05, .channels = 2, .logical_number = 3,
                                           .number = "300", .profile = both}),
                          &core.add_card({.name = "LI-PRI", .type = 0x05, .channels = 30, .logical_number = 4,
                                           .number = "400-429", .profile = both})};
  const char* numbers[2] = {"300", "410"};
  std::unique_ptr<ClientEntity> sig[2], net[2];
  uint32_t calls[2] = {};
  bytes endpoints[2];
  // The steps build on each other: a listener takes the far-end call, the call is answered,
  // RESOURCES is sent, and only then is the network entity assigned. Its 0x1C request returns the
  // card's 17-byte endpoint description.
  for (int i = 0; i < 2; i++) {
    sig[i] = listener(*cards[i]);
    core.line_call([&](vsim::line::isdn_line& line) {
      std::string error;
      calls[i] = *line.far_call("999", numbers[i], 7, &error);
    });
    sig[i]->send(CALL_RES, 0, {0x10, 0x01, 0x09});
    ASSERT_EQ(indications(*sig[i], CALL_IND).size(), 1u);
    sig[i]->send(RESOURCES, 0, {0x10, 0x01, 0x14, 0x2D, 0x04, '+', 'E', 'C', 'T', 0});
    EXPECT_EQ(sig[i]->last_rc(), OK);
    net[i] = entity(*cards[i], NL_ID, {0x10, 0x01, sig[i]->id(), 0x19, 0x01, 0x31, 0x7C, 0x02, 0x02, 0x04, 0});
    net[i]->send(N_UDATA, 1, {0x1C, 0x00, 0x00});
    EXPECT_EQ(net[i]->last_rc(), OK);
    ASSERT_EQ(indications(*net[i], N_UDATA).size(), 1u);
    endpoints[i] = indications(*net[i], N_UDATA)[0].data;
    ASSERT_EQ(endpoints[i].size(), 17u);
  }
  for (int i = 0; i < 2; i++) {
    bytes activation{0x1D};
    // Each card is given the other's endpoint, hence 1 - i. Bytes 1 to 12 of that reply are
    // copied, leaving out its code byte, and with 0x1D and the four closing bytes the message is
    // 17 bytes long.
    activation.insert(activation.end(), endpoints[1 - i].begin() + 1, endpoints[1 - i].begin() + 13);
    activation.insert(activation.end(), {0x00, 0x00, 0x80, 0x00});
    net[i]->send(N_UDATA, 1, activation);
    EXPECT_EQ(indications(*net[i], N_UDATA).back().data, (bytes{0x1D, 0x00, 0x00}));
  }
  // The two cards take different mixer messages: 21 bytes starting with 0x18 for the basic-rate
  // card, three bytes starting with 0x19 for the other. Each reply repeats the code followed by
  // two zeros.
  bytes bri_mixer(21, 0);
  bri_mixer[0] = 0x18;
  net[0]->send(N_UDATA, 1, bri_mixer);
  net[1]->send(N_UDATA, 1, {0x19, 0x00, 0x00});
  EXPECT_EQ(indications(*net[0], N_UDATA).back().data, (bytes{0x18, 0x00, 0x00}));
  EXPECT_EQ(indications(*net[1], N_UDATA).back().data, (bytes{0x19, 0x00, 0x00}));
  // With the network entities gone no client can pass data on, so whatever crosses below is
  // carried by the cards.
  for (auto& n : net)
    n->remove();

  // Different lengths and seeds make a swapped or looped-back stream visible. At 8000 bytes per
  // second the longer one takes 0.5 s, well within the second allowed.
  bytes one = pattern(4000, 3), two = pattern(3000, 4), got[2];
  core.line_call([&](vsim::line::isdn_line& line) {
    ASSERT_TRUE(line.far_send(calls[0], one));
    ASSERT_TRUE(line.far_send(calls[1], two));
  });
  vsim::advance_ms(1000);
  core.line_call([&](vsim::line::isdn_line& line) {
    got[0] = *line.far_take(calls[0]);
    got[1] = *line.far_take(calls[1]);
  });
  // The results are crossed: what the far end sent on call 0 comes out on call 1, and the other
  // way round.
  EXPECT_EQ(got[1], one);
  EXPECT_EQ(got[0], two);
  for (auto& s : sig)
    s->send(HANGUP);
  EXPECT_EQ(core.line().calls(), 0u);
}

// A card's client that sends its next block only a tick after the last one's final answer (the
// answer's way back through the card and its driver takes time) still keeps the line busy: the
// card takes blocks ahead of the one on the line, so the line never waits for the client. The
// far end takes a byte stream (transparent) or frames (HDLC).
class LateSender : public LineCall, public ::testing::WithParamInterface<vorn_u8> {};

TEST_P(LateSender, StillFillsTheLine) {
  auto sig = listener(pri);
  uint32_t id = 0;
  core.line_call([&](vsim::line::isdn_line& line) {
    std::string error;
    id = *line.far_call("999", "200", 7, &error);
  });
  // The network entity must be there before CALL_RES, because answering a far-end call brings
  // N_CONNECT straight to it.
  auto net = network(pri, *sig);
  sig->send(CALL_RES, 0, {0x10, 0x01, GetParam()});
  ASSERT_EQ(indications(*net, N_CONNECT).size(), 1u);
  net->send(N_CONNECT_ACK, 1);
  bytes block(256, 0x41);
  constexpr int seconds = 10;
  for (int tick = 0; tick < 100 * seconds; tick++) {
    // The answer is looked at once per tick, so a new block may follow the last answer by up to 10
    // ms. A block of 256 bytes lasts 32 ms on the line.
    if (net->last_rc() != OK_FC)
      net->send(N_DATA, 1, block);
    vsim::advance(1);
  }
  size_t carried = 0;
  core.line_call([&](vsim::line::isdn_line& line) { carried = line.far_take(id)->size(); });
  // Ten seconds carry at most 80000 bytes, and 78400 are required. If the line waited one tick
  // after each block, only about three quarters would get through.
  EXPECT_GE(carried, 0.98 * 8000 * seconds);
  EXPECT_LE(carried, 8000u * seconds);
  sig->send(HANGUP);
}

INSTANTIATE_TEST_SUITE_P(FarEnds, LateSender, ::testing::Values(0x09, 0x05));

// Every channel of the primary-rate card in a call from the far end, data both ways at line
// rate for a virtual minute: nothing lost, nothing left.
TEST_F(LineCall, ThirtyChannelsCarryAMinuteOfDataBothWays) {
  // One call with both its data streams. sent counts the bytes of from_card already handed to the
  // card, and far_got gathers what the far end took.
  struct channel {
    std::unique_ptr<ClientEntity> sig, net;
    uint32_t call = 0;
    bytes to_card, from_card, far_got;
    size_t sent = 0;
  };
  std::vector<channel> channels(30);
  for (int i = 0; i < 30; i++) {
    channel& c = channels[i];
    c.sig = listener(pri);
    core.line_call([&](vsim::line::isdn_line& line) {
      std::string error;
      c.call = *line.far_call("999", std::to_string(200 + i), 7, &error);
    });
    c.net = network(pri, *c.sig);
    c.sig->send(CALL_RES, 0, {0x10, 0x01, 0x09});  // transparent: a byte stream both ways
    ASSERT_EQ(indications(*c.net, N_CONNECT).size(), 1u) << i;
    c.net->send(N_CONNECT_ACK, 1);
    // 480000 bytes are 60 s at 8000 bytes per second. The seeds differ for every channel and
    // direction, so data that ends up on the wrong channel fails the comparison.
    c.to_card = pattern(480000, i);
    c.from_card = pattern(480000, 100 + i);
    core.line_call([&](vsim::line::isdn_line& line) { ASSERT_TRUE(line.far_send(c.call, c.to_card)); });
  }
  auto unsent = [&] {
    return std::any_of(channels.begin(), channels.end(), [](channel& c) { return c.sent < c.from_card.size(); });
  };
  // Runs for at least 62 s, and up to 70 s while a channel still has data to send. The upper limit
  // ends the loop if a channel stalls.
  for (int tick = 0; tick < 6200 || (unsent() && tick < 7000); tick++) {
    for (channel& c : channels)
      if (c.sent < c.from_card.size() && c.net->last_rc() != OK_FC) {
        // The last block is shorter: 480000 is 937 blocks of 512 and one of 256.
        size_t n = std::min<size_t>(512, c.from_card.size() - c.sent);
        c.net->send(N_DATA, 1, bytes(c.from_card.begin() + c.sent, c.from_card.begin() + c.sent + n));
        c.sent += n;
      }
    vsim::advance(1);
    // The far end is emptied every 5 s, about 40000 bytes per channel. Each take returns only what
    // came since the last one, so the pieces are appended.
    if (tick % 500 == 499)
      for (channel& c : channels)
        core.line_call([&](vsim::line::isdn_line& line) {
          bytes got = *line.far_take(c.call);
          c.far_got.insert(c.far_got.end(), got.begin(), got.end());
        });
  }
  // Two more seconds let the blocks still held by the cards cross before the last take.
  vsim::advance(200);
  for (channel& c : channels) {
    core.line_call([&](vsim::line::isdn_line& line) {
      bytes got = *line.far_take(c.call);
      c.far_got.insert(c.far_got.end(), got.begin(), got.end());
    });
    EXPECT_EQ(received(*c.net), c.to_card);
    EXPECT_EQ(c.far_got.size(), c.from_card.size());
    EXPECT_EQ(c.far_got, c.from_card);
    // The call is cleared first, then the network entity goes, and last the signalling entity it
    // was tied to. The card's lists are empty at the end only if both removals worked.
    c.sig->send(HANGUP);
    c.net->remove();
    c.sig->remove();
  }
  EXPECT_EQ(core.line().calls(), 0u);
  EXPECT_TRUE(pri.entities(DSIG_ID).empty());
  EXPECT_TRUE(pri.entities(NL_ID).empty());
}

}  // namespace
