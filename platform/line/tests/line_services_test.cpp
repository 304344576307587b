// Supplementary services on the line in virtual time: layer 1 switched off, the profile and
// services a card reports, hold and retrieve, RESOURCES, the network's redirect trigger, the
// line interconnect that joins two calls' B channels, and the transfer with its VSJOIN.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "line/line.h"
#include "line/line_command.h"
#include "line/line_state.h"
#include "line/q931.h"
#include "line_fixture.h"

namespace vsim::line {
namespace {

// Passed to assign() as the entity type: 0x00 makes a signalling entity, which places and answers
// calls, and 0x20 a network entity, which carries a call's data.
constexpr uint8_t sig_type = 0x00, net_type = 0x20;
// The first word holds the interconnect bits, the second the cross-board ones. Cards 1 and 2 get
// this profile by default, and the test of the profile words expects to read it back as 0x06000000
// and 0x12.
const card_profile interconnecting{interconnect_local | interconnect_cross, cross_board_support | cross_board_features};

bytes cai(uint8_t b1) { return {code::cai, 0x01, b1}; }
// The list a HANGUP or a rejection carries: 0x7F, a length of 3, the cause element 0x08, the cause
// with its top bit set, and a closing zero. Cause 16 gives 7F 03 08 90 00.
bytes cause_of_list(uint8_t cause) { return {0x7F, 0x03, 0x08, static_cast<uint8_t>(0x80 | cause), 0x00}; }

// Two cards with the interconnect, of 2 and 30 channels, and a third of 2 channels without it.
// Tests act as the cards' clients through req() and as the far end through run() or far_call(),
// then read what the ports and the watcher recorded. Time stands still until pass() moves it, so
// data sent by either end is looked for after a pass().
class Services : public ::testing::Test {
 protected:
  isdn_line line;
  // References to a map's elements stay valid when more are inserted, so the port given to card 1
  // is not moved when those of cards 2 and 3 are created.
  std::map<int, fake_port> ports;
  recorder watcher;
  uint64_t now = 1000;
  // SetUp reads this when it adds card 2; a derived fixture that wants another profile has to
  // change it before calling Services::SetUp().
  card_profile second_profile = interconnecting;

  void SetUp() override {
    line.add_card(1, 2, {"100", "101"}, ports[1], interconnecting);
    line.add_card(2, 30, parse_numbers("200-229"), ports[2], second_profile);
    line.add_card(3, 2, {"300"}, ports[3]);
    line.add_observer(&watcher);
    line.advance(now);
  }
  // The watcher is declared after the line and so destroyed before it; taking it off here keeps
  // the line from holding a pointer to a destroyed observer.
  void TearDown() override { line.remove_observer(&watcher); }

  // Signalling requests in these tests leave the channel at 0, while those of network entities
  // pass 1.
  void req(int card, uint8_t id, uint8_t code, const bytes& data = {}, uint8_t ch = 0) {
    line.request(card, id, code, ch, data);
  }
  uint8_t rc(int card, uint8_t id) { return ports[card].last_rc(id); }
  std::vector<bytes> ind(int card, uint8_t id, uint8_t code) { return ports[card].indications(id, code); }
  std::string run(const std::string& command) { return line_command(line, command); }

  // A far-end call to NUMBER answered on the card by signalling entity SIG with the protocol B1;
  // NET is its network entity, connected.
  uint32_t far_call_to(int card, const std::string& number, uint8_t sig, uint8_t net, uint8_t b1 = 0x09) {
    // The order matters: the signalling entity has to listen before the call comes in, or there is
    // nobody to offer it to. The network entity names its signalling entity in the CAI of its
    // assign, which ties it to that call, and exists before the answer so that the far end's
    // connect reaches it. N_CONNECT_ACK then completes the data connection.
    EXPECT_EQ(line.assign(card, sig, sig_type, {}), 0xEF);
    req(card, sig, code::indicate);
    std::string error;
    auto id = line.far_call("555", number, 7, &error);
    EXPECT_TRUE(id) << error;
    EXPECT_EQ(line.assign(card, net, net_type, {code::cai, 0x01, sig, 0x7C, 0x02, 0x02, 0x04}), 0xEF);
    req(card, sig, code::call_res, cai(b1));
    req(card, net, code::n_connect_ack, {}, 1);
    EXPECT_EQ(rc(card, net), code::ok);
    // A failed call has already been reported above; 0 is returned so that the empty optional is
    // not dereferenced.
    return id.value_or(0);
  }
  // Everything the card's network entity received as N_DATA, joined.
  bytes received(int card, uint8_t net) {
    // Comparing joined bytes keeps a test independent of how the line cuts the data into
    // indications.
    bytes all;
    for (const bytes& d : ind(card, net, code::n_data))
      all.insert(all.end(), d.begin(), d.end());
    return all;
  }
  // advance() takes an absolute time, so the step is added to now first and the sum handed over.
  void pass(uint64_t ms) { line.advance(now += ms); }
  bool saw(uint8_t type, int card) {
    // The second byte of a message is the length of its call reference, and the type follows the
    // reference. In 08 01 01 05 the length is 1, so the type 0x05 is at index 1 + 2 = 3. Direction
    // is not compared: a message from the card counts as much as one from the network.
    for (const dchannel_message& m : watcher.messages)
      if (m.card == card && m.q931.size() > 3 && m.q931[m.q931[1] + 2] == type)
        return true;
    return false;
  }
};

TEST_F(Services, LayerOneSwitchedOffClearsTheCardsCallsAndRefusesNewOnes) {
  // Card 1 gets one answered call and one still being offered to card 2, so that the switch-off
  // meets both states.
  uint32_t in = far_call_to(1, "100", 1, 2);
  ASSERT_EQ(line.assign(1, 3, sig_type, {}), 0xEF);
  ASSERT_EQ(line.assign(2, 1, sig_type, {}), 0xEF);
  req(2, 1, code::indicate);
  // The called number element: 0x70, length 4, 0x81 and three digits. 205 lies in card 2's range
  // 200-229.
  req(1, 3, code::call_req, {0x70, 0x04, 0x81, '2', '0', '5'});
  ASSERT_EQ(ind(2, 1, code::indicate).size(), 1u);
  EXPECT_EQ(line.calls(), 2u);

  // The last byte chooses: 0x06 switches layer 1 off, 0x07 on again.
  req(1, 1, code::sig_ctrl, {0x1C, 0x02, 0xFF, 0x06});
  EXPECT_EQ(rc(1, 1), code::ok);
  EXPECT_EQ(line.calls(), 0u);
  EXPECT_EQ(ind(1, 1, code::hangup).back(), cause_of_list(cause::out_of_order));
  EXPECT_EQ(ind(1, 2, code::n_disc).size(), 1u);
  EXPECT_EQ(ind(1, 3, code::hangup).back(), cause_of_list(cause::out_of_order));
  EXPECT_EQ(ind(2, 1, code::hangup).back(), cause_of_list(cause::out_of_order)) << "the other card is told";
  EXPECT_EQ(run("send " + std::to_string(in) + " 00"), "error no connected call " + std::to_string(in));
  EXPECT_EQ(watcher.layer1.back(), (std::pair<int, bool>{1, false}));

  // Nothing new while it is off: a call placed is cleared at once, a call to the card fails.
  req(1, 3, code::call_req, {0x70, 0x04, 0x81, '2', '0', '5'});
  // The request itself is accepted; the refusal arrives as a HANGUP, the second one for this
  // entity after that of the switch-off.
  EXPECT_EQ(rc(1, 3), code::ok);
  EXPECT_EQ(ind(1, 3, code::hangup).size(), 2u);
  // The entity listens again first; otherwise a missing offer would prove nothing about layer 1.
  req(1, 1, code::indicate);
  std::string error;
  // Placing the call still yields a number although the call fails at once, so the failure shows
  // in the missing offer and in calls() being 0.
  ASSERT_TRUE(line.far_call("555", "100", 7, &error));
  EXPECT_EQ(ind(1, 1, code::indicate).size(), 1u) << "not offered";
  EXPECT_EQ(line.calls(), 0u);
  req(1, 1, code::status_req);
  EXPECT_EQ(ind(1, 1, code::info).back(), (bytes{0x7F, 0x03, 0x00, 0x06, 0x00}));

  req(1, 1, code::sig_ctrl, {0x1C, 0x02, 0xFF, 0x07});
  // Entity 1 has not repeated its INDICATE request: the one made while layer 1 was off still
  // stands and gets this offer.
  ASSERT_TRUE(line.far_call("555", "100", 7, &error));
  EXPECT_EQ(ind(1, 1, code::indicate).size(), 2u) << "offered again once layer 1 is on";
  EXPECT_EQ(watcher.layer1.back(), (std::pair<int, bool>{1, true}));
}

TEST_F(Services, ACardReportsItsServicesAndTheProfileWordsOfItsCardsFile) {
  // Card 1 was added with a profile and card 3 without one, which has to show as zero words.
  struct {
    int card;
    uint32_t manufacturer, manufacturer2;
  } cases[] = {{1, 0x06000000, 0x12}, {3, 0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(line.assign(c.card, 9, sig_type, {}), 0xEF);
    req(c.card, 9, code::s_supported);
    // The length 4 covers 05 and three zero bytes; the last zero ends the list.
    EXPECT_EQ(ind(c.card, 9, code::s_supported).back(), (bytes{0x10, 0x04, 0x05, 0x00, 0x00, 0x00, 0x00}));
    req(c.card, 9, code::law_req);
    bytes law = ind(c.card, 9, code::info).back();
    ASSERT_EQ(law.size(), 79u);
    // Reads four bytes, lowest first. The top byte is widened to unsigned before the shift so that
    // it cannot run into the sign bit of an int. The profile starts at byte 14 of the answer, so
    // the later word sits at 14 + 56 = 70 to 73, inside the 79 bytes checked above.
    auto word = [&](size_t at) { return law[at] | law[at + 1] << 8 | law[at + 2] << 16 | uint32_t(law[at + 3]) << 24; };
    EXPECT_EQ(word(14 + 44), c.manufacturer) << c.card;
    EXPECT_EQ(word(14 + 56), c.manufacturer2) << c.card;
  }
}

TEST_F(Services, AHeldCallCarriesNothingAndARetrievedOneCarriesOnAChannelItGets) {
  uint32_t call = far_call_to(1, "100", 1, 2);
  std::string id = std::to_string(call);
  EXPECT_EQ(run("send " + id + " 0102"), "ok 2");
  // The first two bytes are delivered before the hold, so whatever arrives later can be told apart
  // from them.
  pass(10);
  EXPECT_EQ(received(1, 2), (bytes{1, 2}));

  // Holding takes the B channel from the call but keeps the call: it stays connected in the status
  // with channel B0, meaning none.
  req(1, 1, code::hold);
  EXPECT_EQ(rc(1, 1), code::ok);
  ASSERT_EQ(ind(1, 1, code::hold_ack).size(), 1u);
  EXPECT_TRUE(saw(q931::hold, 1));
  EXPECT_TRUE(saw(q931::hold_ack, 1));
  EXPECT_EQ(run("status"), "ok 1 calls; call " + id + " connected 555 -> 100 far card 1/B0 held;");
  // These two bytes are accepted and then lost. They are missing from the final check too, which
  // expects 1, 2, 5, 6, so a hold does not store data for the retrieve.
  EXPECT_EQ(run("send " + id + " 0304"), "ok 2") << "the far end talks on";
  req(1, 2, code::n_data, {9}, 1);
  EXPECT_EQ(rc(1, 2), code::wrong_command) << "no B channel";
  req(1, 2, code::n_edata, {9}, 1);
  EXPECT_EQ(rc(1, 2), code::wrong_command);
  pass(10);
  EXPECT_EQ(received(1, 2), (bytes{1, 2})) << "nothing reaches the held end";
  EXPECT_EQ(run("receive " + id), "ok ");

  // Its channel is free meanwhile: another call takes B1.
  uint32_t other = far_call_to(1, "101", 3, 4);
  ASSERT_FALSE(ind(1, 3, code::indicate).empty());
  // The channel element is searched for inside the offer because other elements surround it; its
  // last byte is 0x80 plus the channel, 0x81 for B1 and 0x82 for B2.
  const bytes offer = ind(1, 3, code::indicate)[0];
  const bytes b1{0x7F, 0x02, 0x18, 0x81};
  EXPECT_NE(std::search(offer.begin(), offer.end(), b1.begin(), b1.end()), offer.end()) << "B1 again";

  // With B1 now in use by the other call, the retrieve has to take a different channel from the
  // one the call had before the hold.
  req(1, 1, code::retrieve);
  EXPECT_EQ(rc(1, 1), code::ok);
  ASSERT_EQ(ind(1, 1, code::retrieve_ack).size(), 1u);
  EXPECT_EQ(ind(1, 1, code::retrieve_ack)[0], (bytes{0x7F, 0x02, 0x18, 0x82})) << "retrieved on B2";
  EXPECT_TRUE(saw(q931::retrieve_ack, 1));
  EXPECT_EQ(run("send " + id + " 0506"), "ok 2");
  req(1, 2, code::n_data, {7, 8}, 1);
  EXPECT_EQ(rc(1, 2), code::ok);
  pass(10);
  EXPECT_EQ(received(1, 2), (bytes{1, 2, 5, 6})) << "carried again";
  // The byte 9 refused during the hold does not turn up here; what was sent after the retrieve is
  // the whole content.
  EXPECT_EQ(run("receive " + id), "ok 0708");
  EXPECT_TRUE(line.far_clear(other, 16));
  EXPECT_TRUE(line.far_clear(call, 16));
  EXPECT_EQ(line.calls(), 0u);
}

TEST_F(Services, AHeldCallClearedByTheFarEndIsReleasedOnTheDChannel) {
  uint32_t call = far_call_to(1, "100", 1, 2);
  req(1, 1, code::hold);
  // Forgetting the setup and hold messages makes the checks below concern the clearing alone.
  watcher.messages.clear();
  EXPECT_TRUE(line.far_clear(call, 16));
  EXPECT_EQ(ind(1, 1, code::hangup).back(), cause_of_list(cause::normal));
  EXPECT_TRUE(saw(q931::disconnect, 1));
  EXPECT_TRUE(saw(q931::release_complete, 1));
  ASSERT_EQ(watcher.calls.size(), 1u);
  // The record still says connected: being held when it ends does not turn an answered call into a
  // failed one.
  EXPECT_TRUE(watcher.calls[0].connected);
  EXPECT_EQ(line.calls(), 0u);
}

TEST_F(Services, HoldAndRetrieveRefuseWhatTheCallsStateDoesNotAllow) {
  // Refusals come in two forms. Without a call the return code itself is wrong_command; with a
  // call in the wrong state the request is accepted with ok and a rejection indication carries the
  // cause. An indication of 0 in the table means that none is checked.
  struct {
    const char* what;
    uint8_t request;
    int holds_before;
    bool fill_channels;
    uint8_t rc, indication;
    bytes data;
  } cases[] = {
      {"hold without a call", code::hold, 0, false, code::wrong_command, 0, {}},
      {"retrieve without a call", code::retrieve, 0, false, code::wrong_command, 0, {}},
      {"hold twice", code::hold, 1, false, code::ok, code::hold_rej, cause_of_list(cause::wrong_state)},
      {"retrieve what is not held", code::retrieve, 0, false, code::ok, code::retrieve_rej,
       cause_of_list(cause::wrong_state)},
      {"retrieve with every channel busy", code::retrieve, 1, true, code::ok, code::retrieve_rej,
       cause_of_list(cause::no_circuit)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string what = c.what;
    // The case's text selects its preparation, so rewording "without a call" would change what the
    // case does.
    if (what.find("without a call") != std::string::npos) {
      ASSERT_EQ(line.assign(1, 1, sig_type, {}), 0xEF);
    } else {
      far_call_to(1, "100", 1, 2);
      for (int i = 0; i < c.holds_before; i++)
        req(1, 1, code::hold);
      // Card 1 has two B channels and the held call occupies neither, so two further calls are
      // needed to leave nothing for the retrieve.
      if (c.fill_channels) {
        far_call_to(1, "101", 3, 4);
        far_call_to(1, "101", 5, 6);
      }
    }
    req(1, 1, c.request);
    EXPECT_EQ(rc(1, 1), c.rc);
    if (c.indication) {
      ASSERT_EQ(ind(1, 1, c.indication).size(), 1u);
      EXPECT_EQ(ind(1, 1, c.indication)[0], c.data);
    }
    // Removing the signalling entities ends their calls. The ids 3 and 5 exist in one case only,
    // so removing an absent entity has to do no harm. The recorded events go as well, since the
    // next case counts indications from zero.
    for (uint8_t sig : {1, 3, 5})
      line.remove(1, sig);
    EXPECT_EQ(line.calls(), 0u);
    ports[1].events.clear();
  }
}

// Between two cards, the disconnecting end is answered by the line, not by the other card's
// client: that client may remove its entity on the N_DISC without acknowledging it.
TEST_F(Services, ADisconnectTowardsAnotherCardIsAcknowledgedOnce) {
  // Card 2 listens before card 1 dials, and its RESOURCES request answers the offer. On each card
  // network entity 2 then names signalling entity 1, and the connect and its acknowledgement bring
  // up the data connection that is to be taken down.
  ASSERT_EQ(line.assign(2, 1, sig_type, {}), 0xEF);
  req(2, 1, code::indicate);
  ASSERT_EQ(line.assign(1, 1, sig_type, {}), 0xEF);
  req(1, 1, code::call_req, {0x70, 0x04, 0x81, '2', '0', '5', code::cai, 0x01, 0x09});
  req(2, 1, code::resources, cai(0x09));
  ASSERT_EQ(ind(1, 1, code::call_con).size(), 1u);
  ASSERT_EQ(line.assign(1, 2, net_type, {code::cai, 0x01, 1}), 0xEF);
  ASSERT_EQ(line.assign(2, 2, net_type, {code::cai, 0x01, 1}), 0xEF);
  req(1, 2, code::n_connect, {}, 1);
  req(2, 2, code::n_connect_ack, {}, 1);
  ASSERT_EQ(ind(1, 2, code::n_connect_ack).size(), 1u);

  // The acknowledgement is checked before card 2's client has reacted at all, so it can come from
  // nowhere but the line. The client's own N_DISC_ACK afterwards is accepted but not passed on:
  // the count stays at 1.
  req(1, 2, code::n_disc, {}, 1);
  EXPECT_EQ(rc(1, 2), code::ok);
  EXPECT_EQ(ind(2, 2, code::n_disc).size(), 1u);
  EXPECT_EQ(ind(1, 2, code::n_disc_ack).size(), 1u) << "not left waiting for the other card's client";
  req(2, 2, code::n_disc_ack, {}, 1);
  EXPECT_EQ(rc(2, 2), code::ok);
  EXPECT_EQ(ind(1, 2, code::n_disc_ack).size(), 1u) << "answered once";
}

TEST_F(Services, ResourcesAnswersAnOfferAndChangesAConnectedCallsProtocol) {
  // To an offered entity: the call is answered, the caller connected, no CALL_IND.
  ASSERT_EQ(line.assign(2, 1, sig_type, {}), 0xEF);
  req(2, 1, code::indicate);
  ASSERT_EQ(line.assign(1, 1, sig_type, {}), 0xEF);
  req(1, 1, code::call_req, {0x70, 0x04, 0x81, '2', '0', '5', code::cai, 0x01, 0x05});
  req(2, 1, code::resources, cai(0x05));
  EXPECT_EQ(rc(2, 1), code::ok);
  EXPECT_EQ(ind(1, 1, code::call_con).size(), 1u);
  // An entity that answers with CALL_RES gets a CALL_IND; one that answers with RESOURCES does
  // not.
  EXPECT_TRUE(ind(2, 1, code::call_ind).empty());

  // In the connected call: framed HDLC becomes transparent; the card reports its channel.
  ASSERT_EQ(line.assign(1, 2, net_type, {code::cai, 0x01, 1}), 0xEF);
  ASSERT_EQ(line.assign(2, 2, net_type, {code::cai, 0x01, 1}), 0xEF);
  req(1, 2, code::n_connect, {}, 1);
  req(2, 2, code::n_connect_ack, {}, 1);
  // Only card 2 changes, from 0x05 to 0x09; card 1 goes on sending frames. What card 2 then
  // receives is the coded form of a frame, with flags, inserted bits and checksum, which is why
  // the expected bytes come from an encoder.
  req(2, 1, code::resources, cai(0x09));
  EXPECT_EQ(rc(2, 1), code::ok);
  EXPECT_EQ(ind(2, 1, code::info).back(), (bytes{0x7F, 0x02, 0x18, 0x81}));
  req(1, 2, code::n_data, {0x01, 0x3F}, 1);
  // Sent while the frame is still on its way, because time has not moved since the N_DATA above.
  req(2, 1, code::resources, cai(0x09));  // the same protocol again: nothing is dropped
  pass(100);
  EXPECT_EQ(received(2, 2), hdlc_encoder().encode({0x01, 0x3F})) << "now a byte stream";
  EXPECT_EQ(watcher.views.back().framing, "Transparent");

  // The other card holds: what this card sends is taken and goes nowhere until it retrieves.
  req(2, 1, code::hold);
  // The size so far is the mark to compare with: it must not change during the hold and must grow
  // after the retrieve.
  size_t got = received(2, 2).size();
  req(1, 2, code::n_udata, {0x11, 0x01}, 1);
  EXPECT_EQ(rc(1, 2), code::ok);
  req(1, 2, code::n_data, {0x02}, 1);
  EXPECT_EQ(rc(1, 2), code::ok);
  pass(100);
  EXPECT_TRUE(ind(2, 2, code::n_udata).empty());
  EXPECT_EQ(received(2, 2).size(), got);
  req(2, 1, code::retrieve);
  req(1, 2, code::n_data, {0x03}, 1);
  pass(100);
  EXPECT_GT(received(2, 2).size(), got) << "carried again";

  // Entity 7 has no call, so its request is refused before its elements matter. Entity 1 on card 2
  // and entity 8 on card 3 are in connected calls, so there the element is at fault: missing in
  // one case, asking for what the card's profile lacks in the other.
  struct {
    const char* what;
    int card;
    uint8_t id;
    bytes data;
    uint8_t rc;
  } refused[] = {
      {"no call", 3, 7, cai(0x05), code::wrong_command},
      {"no CAI", 2, 1, {}, code::wrong_ie},
      {"interconnect on a card without it", 3, 8, cai(code::line_interconnect), code::wrong_ie},
  };
  ASSERT_EQ(line.assign(3, 7, sig_type, {}), 0xEF);
  uint32_t third = far_call_to(3, "300", 8, 9);
  for (const auto& r : refused) {
    req(r.card, r.id, code::resources, r.data);
    EXPECT_EQ(rc(r.card, r.id), r.rc) << r.what;
  }
  EXPECT_TRUE(line.far_clear(third, 16));
}

TEST_F(Services, ACardWithoutTheInterconnectNamesNoEndpoint) {
  ASSERT_EQ(line.assign(3, 1, sig_type, {}), 0xEF);
  req(3, 1, code::indicate);
  std::string error;
  auto call = line.far_call("555", "300", 7, &error);
  ASSERT_TRUE(call);
  ASSERT_EQ(line.assign(3, 2, net_type, {code::cai, 0x01, 1}), 0xEF);
  req(3, 1, code::call_res, cai(code::line_interconnect));  // its answer asks for it anyway
  // The same kind of endpoint query that the interconnect tests send; on this card it is refused
  // by return code and gets no N_UDATA answer.
  req(3, 2, code::n_udata, {0x1C, 0x00, 0x00}, 1);
  EXPECT_EQ(rc(3, 2), code::wrong_command) << "no data connection, and no interconnect";
  EXPECT_TRUE(ind(3, 2, code::n_udata).empty());
  EXPECT_TRUE(line.far_clear(*call, 16));
}

TEST_F(Services, TheFarEndTriggersARedirectAndTheCardTakesItsTriggerBack) {
  uint32_t call = far_call_to(2, "207", 1, 2);
  // A called number element for 300 followed by a 0x7F element of 6 bytes; the card is to receive
  // these 14 bytes unchanged.
  const bytes trigger{0x70, 0x04, 0x81, '3', '0', '0', 0x7F, 0x06, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01};
  // The arguments are card, channel and data in hex. The two adjacent literals form one string, so
  // the trigger arrives as a single run of digits in which 333030 is "300".
  EXPECT_EQ(run("ssext 2 1 700481333030" "7f06ee31000e0001"), "ok");
  ASSERT_EQ(ind(2, 1, code::ssext_ind).size(), 1u);
  EXPECT_EQ(ind(2, 1, code::ssext_ind)[0], trigger);
  EXPECT_TRUE(saw(q931::facility, 2));
  // A channel without a call and a card that does not exist give the same error.
  EXPECT_EQ(run("ssext 2 2 00"), "error no call on that channel");
  EXPECT_EQ(run("ssext 2 1 zz"), "error data is hex digits");
  EXPECT_EQ(run("ssext 9 1 00"), "error no call on that channel");

  req(2, 1, code::ssext_ind, trigger);  // the redirect failed: the trigger goes back
  EXPECT_EQ(rc(2, 1), code::ok);
  req(2, 1, code::ssext_req, {0});
  EXPECT_EQ(rc(2, 1), code::ok);
  // A fresh entity shows that the trigger is taken back from an entity in a call, not from
  // whichever one on the card sends it.
  ASSERT_EQ(line.assign(2, 5, sig_type, {}), 0xEF);
  req(2, 5, code::ssext_ind, trigger);
  EXPECT_EQ(rc(2, 5), code::wrong_command) << "no call";
  EXPECT_TRUE(line.far_clear(call, 16));
}

// The redirector places its call with the call's CAI first and the trigger behind it: the
// called number of the trigger routes it, whatever precedes it in the list.
TEST_F(Services, ACallPlacedWithTheTriggerGoesToItsCalledNumber) {
  // The calling entity sends no CAI-free list here: the number element stands second, so a router
  // that looked at the first element alone would miss 300.
  ASSERT_EQ(line.assign(3, 1, sig_type, {}), 0xEF);
  req(3, 1, code::indicate);
  ASSERT_EQ(line.assign(1, 3, sig_type, {}), 0xEF);
  req(1, 3, code::call_req,
      {code::cai, 0x01, 0x05, 0x70, 0x04, 0x81, '3', '0', '0', 0x7F, 0x06, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01, 0});
  EXPECT_EQ(rc(1, 3), code::ok);
  ASSERT_EQ(ind(3, 1, code::indicate).size(), 1u) << "offered to the card owning 300";
  EXPECT_TRUE(ind(1, 3, code::hangup).empty());
}

TEST_F(Services, TheNetworkTransfersTwoCallsOfACardAndLetsGoOfTheCard) {
  uint32_t held = far_call_to(1, "100", 1, 2);
  req(1, 1, code::hold);
  uint32_t active = far_call_to(1, "101", 3, 4);
  watcher.calls.clear();
  // The CAI holds the service, 0x06 for the transfer, and the id of the entity whose call is to be
  // joined with the requester's own: 3 asks, 1 is the held one. The zero behind it ends the list.
  req(1, 3, code::s_service, {code::cai, 0x02, 0x06, 1, 0});  // transfer, naming the held call's entity
  EXPECT_EQ(rc(1, 3), code::ok);
  ASSERT_EQ(ind(1, 3, code::s_service).size(), 1u);
  EXPECT_EQ(ind(1, 3, code::s_service)[0][3], 0x00) << "result 0";
  for (uint8_t sig : {1, 3})
    EXPECT_EQ(ind(1, sig, code::hangup).back(), cause_of_list(cause::normal)) << int(sig);
  for (uint8_t net : {2, 4})
    EXPECT_EQ(ind(1, net, code::n_disc).size(), 1u) << int(net);
  // Records are written when the card loses the calls, although the line goes on counting both of
  // them, as the status below shows.
  EXPECT_EQ(watcher.calls.size(), 2u) << "the card's two calls ended for it";
  EXPECT_EQ(run("status"), "ok 2 calls; call " + std::to_string(held) + " connected 555 -> 100 far card 1 transferred;call " +
                               std::to_string(active) + " connected 555 -> 101 far card 1 transferred;");

  // The far ends talk to each other; the card's channels are free.
  EXPECT_EQ(run("send " + std::to_string(held) + " 0102"), "ok 2");
  EXPECT_EQ(run("send " + std::to_string(active) + " 0304"), "ok 2");
  pass(20);
  EXPECT_EQ(run("receive " + std::to_string(active)), "ok 0102");
  EXPECT_EQ(run("receive " + std::to_string(held)), "ok 0304");
  // Card 1 can take and answer a new call, which shows that the transferred ones have left its
  // entities and channels.
  uint32_t next = far_call_to(1, "100", 5, 6);
  EXPECT_EQ(ind(1, 5, code::indicate).size(), 1u);
  EXPECT_TRUE(line.far_clear(next, 16));
  // Switching layer 1 off would clear calls that still belong to the card; the count of 2 shows
  // that these no longer do.
  req(1, 1, code::sig_ctrl, {0x1C, 0x02, 0xFF, 0x06});
  EXPECT_EQ(line.calls(), 2u) << "the card's layer 1 no longer matters to them";

  // One far end hangs up: the other is cleared too.
  EXPECT_TRUE(line.far_clear(held, 16));
  EXPECT_EQ(line.calls(), 0u);
  // The one HANGUP is that of the transfer; neither the switch-off nor the end of the transferred
  // calls adds another.
  EXPECT_EQ(ind(1, 1, code::hangup).size(), 1u) << "the card hears nothing more";
}

TEST_F(Services, ATransferTheNetworkCannotMakeIsRejected) {
  // Entity 3 asks in each case. 0x33 was not assigned, 0x03 is the requester itself and 0x05
  // exists without a call; the fourth request leaves the peer out, and the fifth asks for service
  // 0x04 instead of 0x06.
  struct {
    const char* what;
    bytes request;
    uint8_t result;
  } cases[] = {
      {"a peer entity that does not exist", {code::cai, 0x02, 0x06, 0x33, 0}, cause::wrong_state},
      {"the call itself", {code::cai, 0x02, 0x06, 0x03, 0}, cause::wrong_state},
      {"a peer without a connected call", {code::cai, 0x02, 0x06, 0x05, 0}, cause::wrong_state},
      {"no peer", {code::cai, 0x01, 0x06, 0}, cause::wrong_state},
      {"another service", {code::cai, 0x02, 0x04, 0x01, 0}, cause::not_implemented},
  };
  far_call_to(1, "100", 1, 2);
  far_call_to(1, "101", 3, 4);
  ASSERT_EQ(line.assign(1, 5, sig_type, {}), 0xEF);
  for (const auto& c : cases) {
    req(1, 3, code::s_service, c.request);
    EXPECT_EQ(rc(1, 3), code::ok) << c.what;
    ASSERT_FALSE(ind(1, 3, code::s_service_rej).empty()) << c.what;
    // Rejections pile up over the loop, so the last one belongs to this case; byte 3 is the cause,
    // in the place where a successful answer has its 0.
    EXPECT_EQ(ind(1, 3, code::s_service_rej).back()[3], c.result) << c.what;
  }
  EXPECT_TRUE(ind(1, 3, code::s_service).empty());
  EXPECT_EQ(line.calls(), 2u);
  // Without a call of its own the requester is refused by return code and not by an indication.
  req(1, 5, code::s_service, {code::cai, 0x02, 0x06, 0x01, 0});
  EXPECT_EQ(rc(1, 5), code::wrong_command) << "no call of its own";
}

// Two far-end calls, one on each card, handed to the interconnect and joined: what one far end
// sends the other receives.
class Interconnect : public Services {
 protected:
  uint32_t first = 0, second = 0;
  void SetUp() override {
    Services::SetUp();
    first = far_call_to(1, "100", 1, 2);
    // The same entity ids as on card 1: ids are counted per card, so the two calls do not collide.
    second = far_call_to(2, "210", 1, 2);
  }
  // The transfer application's steps on one card's call: RESOURCES, a network entity, the
  // endpoint query; its answer.
  bytes endpoint(int card) {
    line.remove(card, 2);  // the call's own data connection goes, as a hold takes it
    req(card, 1, code::resources, {code::cai, 0x01, code::line_interconnect, code::uid, 0x04, '+', 'E', 'C', 'T', 0});
    EXPECT_EQ(rc(card, 1), code::ok);
    EXPECT_EQ(line.assign(card, 3, net_type, {code::cai, 0x01, 1, code::lli, 0x01, 0x31, code::llc, 0x02, 0x02, 0x04}),
              0xEF);
    EXPECT_TRUE(ind(card, 3, code::n_connect).empty()) << "the far end does not connect to the interconnect";
    req(card, 3, code::n_udata, {0x1C, static_cast<uint8_t>(card == 1 ? 0 : 10), 0x00}, 1);
    EXPECT_EQ(rc(card, 3), code::ok);
    // One answer is expected in total, so this helper is meant to run once per card in a test. The
    // empty result keeps back() from being called on an empty vector after a failed check.
    auto answers = ind(card, 3, code::n_udata);
    EXPECT_EQ(answers.size(), 1u);
    return answers.empty() ? bytes{} : answers.back();
  }
  // Names the other call's endpoint to this one: 0x1D, then bytes 1 to 12 of the other's answer,
  // then four fixed bytes, 17 in all. The answer must have at least 13 bytes, because they are
  // copied without a check.
  bytes activation(const bytes& other_endpoint) {
    bytes a{0x1D};
    a.insert(a.end(), other_endpoint.begin() + 1, other_endpoint.begin() + 13);
    a.insert(a.end(), {0x00, 0x00, 0x80, 0x00});
    return a;
  }
  // Takes the latest answer, so it is read right after a request; it needs at least one N_UDATA,
  // which endpoint() has already brought.
  bytes last_udata(int card) { return ind(card, 3, code::n_udata).back(); }
};

TEST_F(Interconnect, JoinsTheTwoCallsDataAfterEndpointsActivationAndMixer) {
  // Both endpoints are asked for before either activation, since each side has to be given the
  // other's. In the answers below the first byte repeats the request and the second is the result,
  // 0 when taken.
  bytes one = endpoint(1), two = endpoint(2);
  ASSERT_EQ(one.size(), 17u);
  EXPECT_EQ(one[0], 0x1C);
  EXPECT_NE(bytes(one.begin() + 1, one.begin() + 13), bytes(two.begin() + 1, two.begin() + 13));
  req(1, 3, code::n_udata, activation(two), 1);
  EXPECT_EQ(last_udata(1), (bytes{0x1D, 0x00, 0x00}));
  req(2, 3, code::n_udata, activation(one), 1);
  EXPECT_EQ(last_udata(2), (bytes{0x1D, 0x00, 0x00}));
  bytes bri_mixer{0x18, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80};
  // The rest of the table is filled with zeros up to 21 bytes. The two-channel card takes its
  // mixer as 0x18 with this table; the 30-channel card takes the three-byte 0x19 form.
  bri_mixer.resize(21);
  req(1, 3, code::n_udata, bri_mixer, 1);
  EXPECT_EQ(last_udata(1), (bytes{0x18, 0x00, 0x00}));
  req(2, 3, code::n_udata, {0x19, 0x00, 0x00}, 1);
  EXPECT_EQ(last_udata(2), (bytes{0x19, 0x00, 0x00}));
  // The join belongs to the calls and not to the entities that set it up, so data has to cross
  // after these are gone.
  line.remove(1, 3);
  line.remove(2, 3);

  EXPECT_EQ(run("send " + std::to_string(first) + " 0a0b0c"), "ok 3");
  EXPECT_EQ(run("send " + std::to_string(second) + " 1d1e"), "ok 2");
  pass(20);
  EXPECT_EQ(run("receive " + std::to_string(second)), "ok 0a0b0c");
  EXPECT_EQ(run("receive " + std::to_string(first)), "ok 1d1e");
  EXPECT_TRUE(ind(1, 2, code::n_data).empty()) << "the cards' own entities hear nothing";

  // A hold suspends the join, the retrieve resumes it.
  req(1, 1, code::hold);
  // One held side is enough to stop both directions: the call that is not held loses its
  // counterpart too. Unlike a held call outside the interconnect, the data is refused here instead
  // of being taken and lost.
  EXPECT_EQ(run("send " + std::to_string(second) + " 01"), "error no connected call " + std::to_string(second))
      << "its B channel leads nowhere now";
  EXPECT_EQ(run("send " + std::to_string(first) + " 02"), "error no connected call " + std::to_string(first));
  pass(20);
  req(1, 1, code::retrieve);
  ASSERT_EQ(ind(1, 1, code::retrieve_ack).size(), 1u);
  EXPECT_EQ(run("send " + std::to_string(second) + " 03"), "ok 1");
  pass(20);
  EXPECT_EQ(run("receive " + std::to_string(first)), "ok 03");
  // The refused 01 and 02 are not delivered late: 03 is all that crossed.
  EXPECT_EQ(run("receive " + std::to_string(second)), "ok ");

  // The transfer on the joined call: the result, and the other card is asked to join.
  req(1, 1, code::s_service, {code::cai, 0x02, 0x06, 0x01, 0});
  EXPECT_EQ(rc(1, 1), code::ok);
  ASSERT_EQ(ind(1, 1, code::s_service).size(), 1u);
  EXPECT_EQ(ind(1, 1, code::s_service)[0],
            (bytes{0x10, 0x05, 0xA2, 0x00, 0x00, 0x29, 0x06, 0x7F, 0x03, 0x7A, 0x01, 0x62, 0x00}));
  // The join state is the byte at index 10: 1 in this first message, 2 in the relayed request and
  // 3 in the answer. The byte at index 3 differs as well, 0x42 in the indication and 0x41 in the
  // requests.
  const bytes join_asked{0x7F, 0x0B, 0xED, 0x42, 0, 1, 0, 0, 0, 3, 1, 0, 0, 0x00};
  ASSERT_EQ(ind(1, 1, code::vswitch_ind).size(), 1u);
  EXPECT_EQ(ind(1, 1, code::vswitch_ind)[0], join_asked);
  // Relayed to the other card as a request in join state 2, it answers with state 3.
  req(2, 1, code::vswitch_req, {0x7F, 0x0B, 0xED, 0x41, 0, 1, 0, 0, 0, 3, 2, 0, 0, 0x00});
  EXPECT_EQ(rc(2, 1), code::ok);
  ASSERT_EQ(ind(2, 1, code::vswitch_req).size(), 1u);
  EXPECT_EQ(ind(2, 1, code::vswitch_req)[0], (bytes{0x7F, 0x0B, 0xED, 0x41, 0, 1, 0, 0, 0, 3, 3, 0, 0, 0x00}));
  // Card 2's answer is handed to card 1 as it came; a reply to it would make the two cards answer
  // each other without end.
  req(1, 1, code::vswitch_req, ind(2, 1, code::vswitch_req)[0]);
  EXPECT_EQ(rc(1, 1), code::ok);
  EXPECT_TRUE(ind(1, 1, code::vswitch_req).empty()) << "state 3 is the end of the join";
  req(1, 1, code::vswitch_req, {0x00, 0x05, 0x01});
  EXPECT_EQ(rc(1, 1), code::ok) << "raw virtual-switch data is taken";

  // One side hangs up: the other call goes on, no longer joined.
  EXPECT_TRUE(line.far_clear(first, 16));
  // The second call still exists after this error; removing its signalling entity is what brings
  // calls() to 0.
  EXPECT_EQ(run("send " + std::to_string(second) + " 00"), "error no connected call " + std::to_string(second));
  line.remove(2, 1);
  EXPECT_EQ(line.calls(), 0u);
}

struct Refusal {
  const char* what;
  bool cross_bits;  // the primary-rate card interconnects with other cards
  bool bad_endpoint;
  bool wrong_mixer;
  // The second byte of an answer is its result: in the activation 0 is taken, 1 an unknown
  // endpoint and 2 a card that does not interconnect with others; in the mixer 1 is the wrong
  // table.
  bytes activation_answer, mixer_answer;
};

class InterconnectRefuses : public Interconnect, public ::testing::WithParamInterface<Refusal> {
 protected:
  void SetUp() override {
    // Has to precede the base SetUp, which adds card 2 with this profile and places the calls.
    if (!GetParam().cross_bits)
      second_profile = {interconnect_local, 0};
    Interconnect::SetUp();
  }
};

TEST_P(InterconnectRefuses, AndNothingIsCarriedBetweenTheCalls) {
  const Refusal& c = GetParam();
  bytes one = endpoint(1), two = endpoint(2);
  // Byte 5 is among the twelve that activation() copies, so the altered endpoint reaches card 1's
  // request; flipping one bit makes it match neither call.
  if (c.bad_endpoint)
    two[5] ^= 0x40;  // another call's number
  req(1, 3, code::n_udata, activation(two), 1);
  EXPECT_EQ(last_udata(1), c.activation_answer);
  // Card 2's own activation names the correct endpoint in all three cases, so a failure on one
  // side has to be enough to prevent the join.
  req(2, 3, code::n_udata, activation(one), 1);
  bytes bri_table(21, 0);
  bri_table[0] = 0x18;
  req(1, 3, code::n_udata, c.wrong_mixer ? bytes{0x19, 0x00, 0x00} : bri_table, 1);
  EXPECT_EQ(last_udata(1), c.mixer_answer);
  req(2, 3, code::n_udata, {0x19, 0x00, 0x00}, 1);
  EXPECT_EQ(run("send " + std::to_string(first) + " 0a"), "error no connected call " + std::to_string(first))
      << "not joined: the far end's B channel leads nowhere";
  // The request that succeeds on a joined call is rejected here, which confirms from the
  // signalling side that no join exists.
  req(1, 1, code::s_service, {code::cai, 0x02, 0x06, 0x01, 0});
  ASSERT_EQ(ind(1, 1, code::s_service_rej).size(), 1u);
  EXPECT_EQ(ind(1, 1, code::s_service_rej)[0][3], cause::wrong_state);
}

// In the first two cases the activation fails and the mixer is still taken; in the third it is the
// other way round. Both steps are therefore needed for a join.
INSTANTIATE_TEST_SUITE_P(
    Cases, InterconnectRefuses,
    ::testing::Values(Refusal{"unknown endpoint", true, true, false, {0x1D, 0x01, 0x00}, {0x18, 0x00, 0x00}},
                      Refusal{"no cross-card interconnect", false, false, false, {0x1D, 0x02, 0x00}, {0x18, 0x00, 0x00}},
                      Refusal{"mixer table of the other card kind", true, false, true, {0x1D, 0x00, 0x00},
                              {0x19, 0x01, 0x00}}));

}  // namespace
}  // namespace vsim::line
