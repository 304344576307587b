// Data connections of incoming calls through a virtual adapter over two cards on the simulated
// line, in virtual time. Both cards number their data connections 5; the clients see the
// adapter's user channels.
#include <gtest/gtest.h>

#include <string>

#include "kova_fixture.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"

namespace {

using kova_test::KovaCore;
using kova_test::pattern;
using vsim::key;

constexpr unsigned long kTick = 2;  // jiffies of one 20 ms tick
// Both cards get the same number on purpose: a mix-up between the cards' channels would otherwise
// hide behind different numbers. A card request must carry 5, while a client event must carry the
// adapter's own user channel.
constexpr vorn_u8 kCardCh = 5;

// A client's call: its signalling and network entities and the far end's call number.
struct Call {
  // Both pointers are borrowed from the fixture's clients list, so a Call can be copied freely and
  // must not outlive the fixture.
  vsim::ClientEntity* sig = nullptr;
  vsim::ClientEntity* net = nullptr;
  uint32_t far = 0;
  // Stays 0 until an N_CONNECT indication names a channel, so 0 means no data connection has come
  // up.
  vorn_u8 usr_ch = 0;
};

class NetOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create_over_cards_1_and_2(101);
    ASSERT_TRUE(adapter);
  }
  // The index is zero-based, unlike the logical numbers: card(0) is the BRI at number 100 and
  // card(1) the PRI that takes 200 to 229, so a call to "203" shows up in card(1).
  vsim::Card& card(int n) { return *kova.core().cards()[n]; }
  // Clients outlive the adapter, which may still hold their blocks when a case fails.
  vsim::ClientEntity* entity(vorn_u8 type, std::vector<vorn_u8> assign) {
    // Each client has its own heap allocation, so the pointers handed out stay valid when the
    // vector grows for a later client.
    clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
    clients.back()->assign(type, std::move(assign));
    return clients.back().get();
  }
  uint32_t far_call(const std::string& called) { return kova.far_call(called); }
  std::vector<vsim::CardRequest> net_requests(int n) {
    std::vector<vsim::CardRequest> out;
    // Leaves out synchronous requests and those of signalling entities; what remains keeps the
    // transcript's order.
    for (const vsim::CardRequest& r : card(n).transcript())
      if (!r.sync && r.entity_type == NL_ID)
        out.push_back(r);
    return out;
  }
  // A listening client answers a far-end call to `called` with its N-ASSIGN sent before the
  // answer, and takes the data connection the far end brings up.
  Call answered(const std::string& called, const std::string& app) {
    Call c;
    c.sig = entity(DSIG_ID, key(app));
    c.sig->send(INDICATE_REQ);
    c.far = far_call(called);
    EXPECT_TRUE(heard(*c.sig, INDICATE_IND));
    // The CAI holds the client's signalling id, which ties the network entity to this call. The id
    // is the one the client knows, not the card's, so the adapter has to translate it before the
    // card sees the ASSIGN.
    c.net = entity(NL_ID, {CAI, 1, c.sig->id(), 0});
    EXPECT_EQ(c.net->last_rc(), ASSIGN_OK) << "answered at once";
    c.sig->send(CALL_RES);
    EXPECT_TRUE(heard(*c.sig, CALL_IND));
    // The far end's N_CONNECT needs virtual time to pass, so the events are searched after a tick
    // has gone by.
    vsim::advance(kTick);
    for (const vsim::ClientEvent& e : c.net->events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_CONNECT)
        c.usr_ch = e.ch;
    EXPECT_NE(c.usr_ch, 0) << "the far end connects the B channel";
    c.net->send(N_CONNECT_ACK, c.usr_ch);
    EXPECT_EQ(c.net->last_rc(), OK);
    // Both logs start empty for the caller, so a case can count events from zero without the ones
    // that set the call up.
    c.sig->events().clear();
    c.net->events().clear();
    return c;
  }
  bool far_send(uint32_t call, const std::vector<vorn_u8>& data) {
    bool sent = false;
    kova.core().line_call([&](vsim::line::isdn_line& line) { sent = line.far_send(call, data); });
    vsim::settle();
    return sent;
  }
  std::vector<vorn_u8> far_take(uint32_t call) {
    std::vector<vorn_u8> got;
    // If the line has nothing to hand over, value_or falls back to the still empty vector, so the
    // caller gets no bytes rather than an error.
    kova.core().line_call([&](vsim::line::isdn_line& line) { got = line.far_take(call).value_or(got); });
    return got;
  }
  vorn_u8 card_net_id(const Call& c) {
    vorn_u8 id = 0;
    // Goes from the client's block to the adapter's user entity and on to its call object, whose
    // network block holds the id the card knows. The result is 0 when the client is unknown or has
    // no call.
    vsim::run("find", [&] {
      vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(adapter, &c.sig->block());
      id = user && user->xdi ? user->xdi->net_e.Id : 0;
    });
    return id;
  }
  void end(Call& c) {
    // The network entity goes first, while its call still exists. The ticks after HANGUP let the
    // clearing finish before the signalling entity is removed.
    c.net->remove();
    c.sig->send(HANGUP);
    vsim::advance(5 * kTick);
    c.sig->remove();
  }

  // Declared ahead of kova because members are destroyed in reverse order: the core, and the
  // adapter with it, goes first and the client blocks it may still point to go last.
  std::vector<std::unique_ptr<vsim::ClientEntity>> clients;
  KovaCore kova{{{.name = "BRI", .channels = 2, .logical_number = 1, .number = "100", .net_channel = kCardCh},
                 {.name = "PRI", .channels = 30, .serial = 2000, .logical_number = 2, .number = "200-229",
                  .net_channel = kCardCh}}};
  vorn_kova_adapter* adapter = nullptr;
};

TEST_F(NetOnLine, TheCardSeesANetworkAssignNamingItsOwnSignallingEntityOnlyAfterTheAnswer) {
  vsim::ClientEntity* a = entity(DSIG_ID, key("A"));
  a->send(INDICATE_REQ);
  far_call("203");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  // Drops the requests made while the call was being offered, so whatever net_requests finds below
  // was sent after this point.
  card(1).clear_transcript();
  vsim::ClientEntity* net = entity(NL_ID, {CAI, 1, a->id(), 0});
  EXPECT_EQ(net->last_rc(), ASSIGN_OK);
  EXPECT_TRUE(net_requests(1).empty()) << "held until the call is answered";
  a->send(CALL_RES);
  EXPECT_EQ(a->last_rc(), OK);
  // The id the card sees in CALL_RES is the card's own number for the call's signalling entity.
  // The held ASSIGN must name this one and not the id the client put in its CAI.
  vorn_u8 answered_by = 0;
  for (const vsim::CardRequest& r : card(1).transcript())
    if (!r.sync && r.req == CALL_RES)
      answered_by = r.id;
  std::vector<vsim::CardRequest> sent = net_requests(1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].req, ASSIGN);
  EXPECT_EQ(sent[0].data, (std::vector<vorn_u8>{CAI, 1, answered_by, 0})) << "the call's own signalling entity";
  // The client got ASSIGN_OK while the request was still held. The card's real answer comes later
  // and must be swallowed, so the count has to stay at one.
  int rcs = 0;
  for (const vsim::ClientEvent& e : net->events())
    rcs += e.kind == vsim::ClientEvent::Rc;
  EXPECT_EQ(rcs, 1) << "no second return code";
  net->remove();
  a->send(HANGUP);
  vsim::advance(5 * kTick);
  a->remove();
}

TEST_F(NetOnLine, CallsOnTwoCardsBothOnCardChannel5GetDistinctUserChannels) {
  // "100" rings on card(0) and "203" on card(1), so the two connections share channel number 5 but
  // not a card.
  Call a = answered("100", "A");
  Call b = answered("203", "B");
  EXPECT_NE(a.usr_ch, b.usr_ch);
  std::vector<vsim::CardRequest> acks = net_requests(1);
  // The client sent its N_CONNECT_ACK with the user channel; finding 5 in card(1)'s transcript
  // proves the number was translated on the way down.
  bool acked_on_5 = false;
  for (const vsim::CardRequest& r : acks)
    acked_on_5 |= r.req == N_CONNECT_ACK && r.ch == kCardCh;
  EXPECT_TRUE(acked_on_5) << "the client's user channel became the card's channel 5";
  end(a);
  end(b);
}

TEST_F(NetOnLine, DataCrossesBothWaysByteExact) {
  Call a = answered("203", "A");
  std::vector<vorn_u8> out = pattern(1200, 1);
  a.net->send(N_DATA, a.usr_ch, out);
  EXPECT_EQ(a.net->last_rc(), OK);
  vsim::advance(20 * kTick);
  EXPECT_EQ(far_take(a.far), out);
  a.net->events().clear();

  std::vector<vorn_u8> in = pattern(1500, 9);
  // The client takes the data in a second phase with room for 2048 bytes, so the 1500 bytes fit
  // and must arrive as one single indication.
  a.net->receive_in_phase2(2048);
  ASSERT_TRUE(far_send(a.far, in));
  vsim::advance(20 * kTick);
  ASSERT_EQ(a.net->events().size(), 1u);
  EXPECT_EQ(a.net->events()[0].code, N_DATA);
  EXPECT_EQ(a.net->events()[0].ch, a.usr_ch);
  EXPECT_EQ(a.net->events()[0].data, in);
  end(a);
}

TEST_F(NetOnLine, AnIndicationRefusedWithRnr1ComesAgainOnTheNextTick) {
  Call a = answered("203", "A");
  // A refused indication leaves no event in the client's log, so an empty log after ten ticks
  // means each attempt so far was turned down.
  a.net->answer_indications_with(RNR_NOT_READY);
  ASSERT_TRUE(far_send(a.far, {1, 2, 3}));
  vsim::advance(10 * kTick);
  EXPECT_TRUE(a.net->events().empty());
  a.net->answer_indications_with(RNR_TAKEN);
  // Settling runs the pending work without moving the clock. That nothing arrives here shows the
  // retry hangs on the tick and not on the client's change of mind.
  vsim::settle();
  EXPECT_TRUE(a.net->events().empty());
  vsim::advance(kTick);
  ASSERT_EQ(a.net->events().size(), 1u) << "on the next tick";
  EXPECT_EQ(a.net->events()[0].data, (std::vector<vorn_u8>{1, 2, 3}));
  end(a);
}

TEST_F(NetOnLine, AThreeRecordCombinedIndicationArrivesAsThreeIndications) {
  Call a = answered("203", "A");
  // Each record is a code, a channel, a length with its low byte first, and the data: N_UDATA, 5,
  // 2, 0, 'y', 'z' holds two bytes. The three records differ in code and length, so a wrong step
  // from one to the next would show in the events.
  card(1).indicate(card_net_id(a), N_CDATA, 0,
                   {N_DATA, kCardCh, 1, 0, 'x', N_UDATA, kCardCh, 2, 0, 'y', 'z', N_DATA, kCardCh, 1, 0, 'w'});
  vsim::settle();
  ASSERT_EQ(a.net->events().size(), 3u);
  EXPECT_EQ(a.net->events()[0].data, std::vector<vorn_u8>{'x'});
  EXPECT_EQ(a.net->events()[1].code, N_UDATA);
  EXPECT_EQ(a.net->events()[1].data, (std::vector<vorn_u8>{'y', 'z'}));
  EXPECT_EQ(a.net->events()[2].data, std::vector<vorn_u8>{'w'});
  for (const vsim::ClientEvent& e : a.net->events())
    EXPECT_EQ(e.ch, a.usr_ch);
  end(a);
}

TEST_F(NetOnLine, AFlowControlCodeAndItsFinalCodeBothReachTheClient) {
  Call a = answered("203", "A");
  // The card takes 2048 bytes ahead of the line at once; the third block waits for the line.
  a.net->send(N_DATA, a.usr_ch, pattern(1024, 0));
  // After this block 2 x 1024 = 2048 bytes are taken and the card's allowance is used up, so the
  // next one gets OK_FC at first and its final OK once the line has drained.
  a.net->send(N_DATA, a.usr_ch, pattern(1024, 1));
  a.net->send(N_DATA, a.usr_ch, pattern(1024, 2));
  vsim::advance(30 * kTick);
  std::vector<vorn_u8> codes;
  for (const vsim::ClientEvent& e : a.net->events()) {
    codes.push_back(e.code);
    EXPECT_EQ(e.ch, a.usr_ch);
  }
  EXPECT_EQ(codes, (std::vector<vorn_u8>{OK, OK, OK_FC, OK})) << "the third waits for the line";
  end(a);
}

// The far end hangs up: the call's network entity leaves the card before the client hears the
// HANGUP.
TEST_F(NetOnLine, ACardHangUpRemovesTheNetworkEntityBeforeTheClientsHangup) {
  Call a = answered("203", "A");
  // Starts at a count the card will not reach, so the final check for 0 also fails if the hook
  // never saw a HANGUP.
  size_t net_entities_at_hangup = 99;
  vorn_callback_fn forward = a.sig->block().callback;
  // The block takes a plain function pointer, which a lambda with captures cannot become. The
  // statics let the captureless lambda below reach both the hook and the client's original
  // callback.
  static std::function<void(vorn_entity*)> hook;
  static vorn_callback_fn next;
  next = forward;
  hook = [&](vorn_entity* e) {
    // Return codes pass through the same callback, so complete is tested first; Ind has a meaning
    // here for indications alone.
    if (e->complete != COMPLETE_RC && e->Ind == HANGUP)
      net_entities_at_hangup = card(1).entities(NL_ID).size();
  };
  a.sig->block().callback = [](vorn_entity* e) {
    hook(e);
    next(e);
  };
  kova.core().line_call([&](vsim::line::isdn_line& line) { ASSERT_TRUE(line.far_clear(a.far, 0x10)); });
  vsim::advance(5 * kTick);
  // The hook refers to locals of this case, so the client's own callback is put back before they
  // go out of scope.
  a.sig->block().callback = forward;
  EXPECT_TRUE(heard(*a.sig, HANGUP));
  EXPECT_EQ(net_entities_at_hangup, 0u);
  EXPECT_TRUE(heard(*a.net, N_DISC));
  a.net->remove();
  EXPECT_EQ(a.net->last_rc(), OK);
  a.sig->remove();
}

// The client asks for a data connection as the far end's comes in: the card takes the client's
// N_CONNECT as the answer to its own, one connection is up, and when the caller clears the call
// ends for the client and both its entities go at once.
TEST_F(NetOnLine, ConnectRequestsThatCrossLeaveOneConnection) {
  Call c;
  c.sig = entity(DSIG_ID, key("A"));
  c.sig->send(INDICATE_REQ);
  c.far = far_call("203");
  ASSERT_TRUE(heard(*c.sig, INDICATE_IND));
  c.net = entity(NL_ID, {CAI, 1, c.sig->id(), 0});
  c.sig->send(CALL_RES);
  ASSERT_TRUE(heard(*c.sig, CALL_IND));
  vsim::advance(kTick);
  ASSERT_TRUE(heard(*c.net, N_CONNECT));
  vorn_u8 usr_ch = c.net->events().back().ch;
  c.net->events().clear();
  // Channel 0 because the client acts as if it had no connection yet, although the far end's
  // N_CONNECT has already given it one.
  c.net->send(N_CONNECT, 0);  // sent before it read the far end's
  // A single event, the return code, means the crossing request raised no second N_CONNECT; its
  // channel must be the one already in use.
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->last_rc(), OK);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch) << "the one connection";
  c.net->events().clear();
  c.sig->events().clear();
  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(c.far, 0x10)); });
  vsim::advance(5 * kTick);
  EXPECT_TRUE(heard(*c.net, N_DISC));
  EXPECT_TRUE(heard(*c.sig, HANGUP)) << "the call ended for the client";
  c.net->events().clear();
  c.sig->events().clear();
  c.net->remove();
  c.sig->remove();
  vsim::advance(2 * kTick);
  EXPECT_EQ(c.net->last_rc(), OK);
  EXPECT_EQ(c.sig->last_rc(), OK);
  EXPECT_EQ(kova_test::call_objects_left(adapter), 0) << "no call object is left";
}

}  // namespace
