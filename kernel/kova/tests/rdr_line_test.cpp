// The call redirector on the simulated line, in virtual time: the network's trigger on a client's
// connected data call makes its SigUsr start the redirector, which places the new call; the
// client's hang-up stops it first; a redirector whose call fails ends and leaves the client on
// its old call.
#include <gtest/gtest.h>

#include <string>

#include "kova_fixture.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "line/line.h"
#include "sig_usr.h"

namespace {

using kova_test::KovaCore;
using vsim::key;

constexpr unsigned long kTick = 2;

// A client's call: its signalling and network entities.
struct Call {
  vsim::ClientEntity* sig = nullptr;
  vsim::ClientEntity* net = nullptr;
  vorn_u8 usr_ch = 0;
};

class RdrOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create_over_cards_1_and_2(101);
    ASSERT_TRUE(adapter);
    vsim::advance(10 * kTick);
  }

  vsim::ClientEntity* entity(vorn_u8 type, std::vector<vorn_u8> assign) {
    clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
    clients.back()->assign(type, std::move(assign));
    return clients.back().get();
  }

  // A listening client with KEY `app` whose N-ASSIGN (layer 2 of kind 2 over layer 3 of kind 4)
  // is queued before it answers the offered call with CALL_RES.
  Call listener(const std::string& app) {
    Call c;
    c.sig = entity(DSIG_ID, key(app));
    c.sig->send(INDICATE_REQ);
    return c;
  }
  void answer(Call& c) {
    EXPECT_TRUE(heard(*c.sig, INDICATE_IND));
    c.net = entity(NL_ID, {CAI, 1, c.sig->id(), LLC, 2, 2, 4, 0});
    c.sig->send(CALL_RES);
    EXPECT_TRUE(heard(*c.sig, CALL_IND));
    vsim::advance(kTick);
  }
  // The client takes (or brings up) its data connection.
  void connected(Call& c) {
    for (const vsim::ClientEvent& e : c.net->events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_CONNECT)
        c.usr_ch = e.ch;
    ASSERT_NE(c.usr_ch, 0) << "the data connection comes up";
    c.net->send(N_CONNECT_ACK, c.usr_ch);
    c.sig->events().clear();
    c.net->events().clear();
  }

  uint32_t far_call(const std::string& called) { return kova.far_call(called); }

  // The card channel of a client's call and its card.
  std::pair<int, int> where(const Call& c) {
    std::pair<int, int> at{0, 0};
    vsim::run("find", [&] {
      vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(adapter, &c.sig->block());
      if (user && user->xdi && user->xdi->member)
        at = {static_cast<int>(user->xdi->member->logical_number), user->xdi->b_channel};
    });
    return at;
  }

  // The network's trigger on the call of `c`, asking for a new call to `number`; its data.
  std::vector<vorn_u8> trigger(const Call& c, const std::string& number) {
    std::vector<vorn_u8> data = {ESC, 6, 0xEE, 0x31, 0x01, 0x0E, 0x00, 0x01, 0x70,
                                 static_cast<vorn_u8>(1 + number.size()), 0x81};
    data.insert(data.end(), number.begin(), number.end());
    data.push_back(0);
    auto [card, channel] = where(c);
    EXPECT_NE(channel, 0);
    bool sent = false;
    kova.core().line_call([&](vsim::line::isdn_line& line) { sent = line.far_ssext(card, channel, data); });
    EXPECT_TRUE(sent);
    vsim::settle();
    return data;
  }

  std::string sig_state(const Call& c) {
    std::string state;
    vsim::run("state", [&] {
      vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(adapter, &c.sig->block());
      state = user ? SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr) : "gone";
    });
    return state;
  }

  int redirectors() {
    int n = -1;
    vsim::run("count", [&] { n = vorn_q_get_nr_of_entries(&adapter->rdr_applications); });
    return n;
  }

  std::vector<vorn_u8> data_heard(const Call& c) {
    std::vector<vorn_u8> got;
    for (const vsim::ClientEvent& e : c.net->events())
      if (e.kind == vsim::ClientEvent::Ind && (e.code & N_CODE_MASK) == N_DATA)
        got.insert(got.end(), e.data.begin(), e.data.end());
    return got;
  }

  void end(Call& c) {
    c.net->remove();
    c.sig->send(HANGUP);
    vsim::advance(5 * kTick);
    c.sig->remove();
  }

  std::vector<std::unique_ptr<vsim::ClientEntity>> clients;  // outlive the adapter
  KovaCore kova{{{.name = "PRI-A", .channels = 30, .serial = 1000, .logical_number = 1, .number = "200-229"},
                 {.name = "PRI-B", .channels = 30, .serial = 2000, .logical_number = 2, .number = "300-329"}}};
  vorn_kova_adapter* adapter = nullptr;
};

// The trigger starts the redirector for the client, which places the new call; the client's
// hang-up meanwhile stops the redirector first and then both calls end.
TEST_F(RdrOnLine, TheTriggerStartsTheRedirectorWhichPlacesTheNewCall) {
  Call a = listener("A");
  far_call("200");
  answer(a);
  ASSERT_NO_FATAL_FAILURE(connected(a));
  Call b = listener("B");  // the new destination: another client of the adapter, on the other card
  trigger(a, "300");
  vsim::advance(5 * kTick);
  EXPECT_FALSE(heard(*a.sig, SSEXT_IND)) << "the client never sees the trigger";
  EXPECT_EQ(sig_state(a), "SigUserConnectedApplicationStartP");
  EXPECT_EQ(redirectors(), 1);
  answer(b);
  EXPECT_TRUE(heard(*b.sig, CALL_IND)) << "the redirector's call reached the new destination";
  b.net->send(N_CONNECT);
  vsim::advance(5 * kTick);

  a.net->remove();
  a.sig->send(HANGUP);
  vsim::advance(50 * kTick);
  EXPECT_EQ(a.sig->last_rc(), OK);
  EXPECT_TRUE(heard(*a.sig, HANGUP));
  EXPECT_EQ(sig_state(a), "VornSigAssigned");
  EXPECT_EQ(redirectors(), 0) << "the redirector stopped and cleared its call";
  EXPECT_TRUE(heard(*b.sig, HANGUP));
  size_t calls = 99;
  kova.core().line_call([&](vsim::line::isdn_line& line) { calls = line.calls(); });
  EXPECT_EQ(calls, 0u);
  a.sig->remove();
  end(b);
}

// Once the new call's data connection is up the redirector swaps the two calls under the client,
// which keeps its ids and user channel; its next data goes to the new call's card channel, and
// the old call is hung up.
TEST_F(RdrOnLine, TheClientIsSwappedOntoTheNewCall) {
  Call a = listener("A");
  far_call("200");
  answer(a);
  ASSERT_NO_FATAL_FAILURE(connected(a));
  vorn_u8 sig_id = a.sig->id(), net_id = a.net->id();
  auto old_place = where(a);
  Call b = listener("B");
  trigger(a, "300");
  vsim::advance(5 * kTick);
  answer(b);
  vsim::advance(5 * kTick);  // the redirector's network entity is assigned
  b.net->send(N_CONNECT);
  vsim::advance(50 * kTick);
  EXPECT_EQ(sig_state(a), "SigUserConnected") << "connected again once the redirector stopped";
  EXPECT_EQ(redirectors(), 0) << "the redirector ended";
  auto new_place = where(a);
  EXPECT_NE(new_place, old_place) << "the client's call is the new one";
  EXPECT_EQ(a.sig->id(), sig_id);
  EXPECT_EQ(a.net->id(), net_id);
  size_t calls = 99;
  kova.core().line_call([&](vsim::line::isdn_line& line) { calls = line.calls(); });
  EXPECT_EQ(calls, 1u) << "the old call was hung up";
  vorn_u8 new_entity = 0;
  vsim::run("find", [&] {
    vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(adapter, &a.sig->block());
    new_entity = user && user->xdi ? user->xdi->net_e.Id : 0;
  });
  ASSERT_NE(new_entity, 0);
  vsim::Card& card = *kova.core().cards()[new_place.first - 1];
  card.clear_transcript();
  a.net->send(N_DATA, a.usr_ch, {1, 2, 3, 4});
  int on_new_call = 0;
  for (const vsim::CardRequest& r : card.transcript())
    on_new_call += !r.sync && r.entity_type == NL_ID && r.req == N_DATA && r.id == new_entity &&
                   r.data == std::vector<vorn_u8>{1, 2, 3, 4};
  EXPECT_EQ(on_new_call, 1) << "the client's data goes to the new call's network entity";
  EXPECT_EQ(a.net->last_rc(), OK);
  vsim::advance(10 * kTick);
  EXPECT_EQ(data_heard(b), (std::vector<vorn_u8>{1, 2, 3, 4})) << "and reaches the new destination";
  b.net->send(N_DATA, b.usr_ch, {9, 8, 7});
  vsim::advance(10 * kTick);
  EXPECT_EQ(data_heard(a), (std::vector<vorn_u8>{9, 8, 7})) << "whose answer comes on the client's channel";
  end(a);
  end(b);
}

// A redirector whose new call fails ends and the trigger goes back to the card as request 49; the
// client never saw the trigger and keeps its old call, which still carries its data.
TEST_F(RdrOnLine, AFailingRedirectorLeavesTheClientOnItsCall) {
  Call a = listener("A");
  uint32_t far = far_call("200");
  answer(a);
  ASSERT_NO_FATAL_FAILURE(connected(a));
  auto old_place = where(a);
  int card = where(a).first;
  kova.core().cards()[card - 1]->clear_transcript();
  std::vector<vorn_u8> sent = trigger(a, "555");  // nobody's number, and the far end does not answer it
  vsim::advance(50 * kTick);
  std::vector<vsim::CardRequest> given_back;
  for (const vsim::CardRequest& r : kova.core().cards()[card - 1]->transcript())
    if (!r.sync && r.entity_type == DSIG_ID && r.req != CALL_REQ && r.req != ASSIGN && r.req != REMOVE &&
        r.req != HANGUP)
      given_back.push_back(r);
  ASSERT_EQ(given_back.size(), 1u) << "the trigger alone goes back to the card";
  EXPECT_EQ(given_back[0].req, 49);
  EXPECT_EQ(given_back[0].data, sent);
  EXPECT_FALSE(heard(*a.sig, SSEXT_IND));
  EXPECT_EQ(redirectors(), 0) << "the redirector ended";
  EXPECT_EQ(sig_state(a), "SigUserConnected");
  EXPECT_EQ(where(a), old_place);
  std::vector<vorn_u8> hello = {1, 2, 3, 4, 5};
  a.net->send(N_DATA, a.usr_ch, hello);
  EXPECT_EQ(a.net->last_rc(), OK);
  vsim::advance(20 * kTick);
  std::vector<vorn_u8> got;
  kova.core().line_call([&](vsim::line::isdn_line& line) { got = line.far_take(far).value_or(got); });
  EXPECT_EQ(got, hello);
  end(a);
}

}  // namespace
