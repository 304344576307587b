// Calls handed from one client to another on the simulated line, in virtual time: a rejected
// offer that names the KEY of the clients to offer it to next, a connected call whose owner
// hangs up naming them (its data connection shown as ended, the call kept on the card, the new
// owner's B channel set with RESOURCES, its data connection replayed), and a held call that a
// client takes within 250 ticks or that is removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "incoming_calls.h"
#include "sig_usr.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"

namespace {

using kova_test::codes;
using kova_test::count;
using kova_test::heard;
using kova_test::IncomingCalls;
using kova_test::key;
using kova_test::KovaCore;
using kova_test::kTick;
using kova_test::Sent;

// Redirect data: the block 0x22 with `block`, then `after` at top level, then the list's end.
std::vector<vorn_u8> redirect(const std::vector<vorn_u8>& block, const std::vector<vorn_u8>& after = {}) {
  std::vector<vorn_u8> data = {0x22, (vorn_u8)block.size()};
  data.insert(data.end(), block.begin(), block.end());
  data.insert(data.end(), after.begin(), after.end());
  data.push_back(0);
  return data;
}
const std::vector<vorn_u8> kKey1 = {0x2C, 4, 'K', 'E', 'Y', '1'};

std::vector<vorn_u8> plus(std::vector<vorn_u8> a, const std::vector<vorn_u8>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool contains(const std::vector<vorn_u8>& data, const std::vector<vorn_u8>& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

class Redirect : public IncomingCalls {
 protected:
  vsim::ClientEntity* keep(std::unique_ptr<vsim::ClientEntity> c) {
    clients.push_back(std::move(c));
    return clients.back().get();
  }
  vsim::ClientEntity* listener(const std::string& k) { return keep(listening(key(k))); }
  vsim::ClientEntity* net_of(vsim::ClientEntity& sig) { return keep(client({CAI, 1, sig.id(), 0}, NL_ID)); }
  vorn_kova_usr_entity* user(vsim::ClientEntity& c) {
    vorn_kova_usr_entity* u = nullptr;
    vsim::run("find", [&] { u = vorn_get_user_entity_from_id(adapter, &c.block()); });
    return u;
  }
  // The user channel of the N_CONNECT a network client heard, 0 when none.
  static vorn_u8 connected_on(const vsim::ClientEntity& net) {
    for (const vsim::ClientEvent& e : net.events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_CONNECT)
        return e.ch;
    return 0;
  }
  static bool disconnected_on(const vsim::ClientEntity& net, vorn_u8 ch) {
    for (const vsim::ClientEvent& e : net.events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_DISC && e.ch == ch)
        return true;
    return false;
  }
  // A answers a far call on card 2 with its network entity assigned first, and takes the data
  // connection the far end brings up; answers its user channel.
  vorn_u8 answered_with_data(vsim::ClientEntity& a, vsim::ClientEntity*& net) {
    far = far_call("203");
    EXPECT_TRUE(heard(a, INDICATE_IND));
    net = net_of(a);
    a.send(CALL_RES);
    EXPECT_TRUE(heard(a, CALL_IND));
    vsim::advance(kTick);
    vorn_u8 ch = connected_on(*net);
    EXPECT_NE(ch, 0) << "the far end connects the B channel";
    net->send(N_CONNECT_ACK, ch);
    EXPECT_EQ(net->last_rc(), OK);
    a.events().clear();
    net->events().clear();
    sent(1);
    return ch;
  }
  vorn_kova_xdi_entity* object_of(vsim::ClientEntity& c) {
    vorn_kova_xdi_entity* x = nullptr;
    vsim::run("find", [&] { x = vorn_get_user_entity_from_id(adapter, &c.block())->xdi; });
    return x;
  }
  std::string state_of(vorn_kova_xdi_entity* object) {
    std::string s;
    vsim::run("state", [&] { s = SigXdi_sdl_fsm_debug_get_state_name(object->sig_xdi); });
    return s;
  }
  // A transfer initiator asks the owner's SigUsr to hold its call: the owner suspends its call
  // object and lets go of the call; the initiator hears _ACK.
  void hold(vsim::ClientEntity& owner) {
    vorn_kova_usr_entity* u = user(owner);
    static vorn_kova_ipc initiator;
    static vorn_u32 answer;
    answer = 0;
    vsim::run("hold", [&] {
      vorn_kova_send_ipc(adapter, &initiator, vorn_kova_sig_usr_ipc_input,
                         [](vorn_kova_ipc* slot) {
                           answer = slot->msg;
                           slot->busy = KOVA_IPC_FREE;
                         },
                         u, nullptr, SIG_XDI_SUSPEND_ENTITY, 0, 0);
    });
    vsim::settle();
    EXPECT_EQ(answer, SIG_XDI_SUSPEND_ENTITY | 0x80000000u) << "the call is held";
    EXPECT_EQ(u->xdi, nullptr) << "the owner let go of it";
    EXPECT_TRUE(heard(owner, HANGUP)) << "and its client hears the call end";
  }
  // The requests card 2 received for one entity, by its id, without clearing the transcript.
  std::vector<vorn_u8> requests_of(vorn_u8 type, vorn_u8 id) {
    std::vector<vorn_u8> out;
    for (const vsim::CardRequest& r : card(1).transcript())
      if (!r.sync && r.entity_type == type && r.id == id)
        out.push_back(r.req);
    return out;
  }
  // A client bound to a held call the way the transfer application binds its own entities;
  // `owner` also makes it the call's owner without a request of its own.
  void bind(vsim::ClientEntity& c, vorn_kova_xdi_entity* object, bool owner) {
    vsim::run("bind", [&] {
      vorn_kova_usr_entity* u = vorn_get_user_entity_from_id(adapter, &c.block());
      u->xdi = object;
      if (owner)
        object->owner = u;
      vorn_kova_fsm_step(adapter, &SigUsr_ops, u->sig_usr, SIG_USR_MOVE_TO_CONNECTED, "test", u, 1, 1);
    });
    vsim::settle();
  }
  void SetUp() override {
    clients.clear();  // the last case's, once its adapter is gone
    IncomingCalls::SetUp();
  }
  void TearDown() override {
    for (auto& c : clients)
      c->remove();
    vsim::advance(5 * kTick);
  }

  // Clients outlive the adapter, which may still hold their blocks when a case fails.
  static inline std::vector<std::unique_ptr<vsim::ClientEntity>> clients;
  uint32_t far = 0;
};

TEST_F(Redirect, ARejectedOfferIsOfferedToTheRedirectKeyOnlyWithTheAmendedData) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* k1 = listener("KEY1");
  vsim::ClientEntity* k1b = listener("KEY1");
  vsim::ClientEntity* k2 = listener("KEY2");
  vsim::ClientEntity* k2b = listener("KEY2");
  far = far_call("204");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  ASSERT_TRUE(heard(*k1, INDICATE_IND));
  ASSERT_TRUE(heard(*k2, INDICATE_IND));
  const std::vector<vorn_u8> offered = a->events().front().data;

  k1->send(HANGUP);
  k2->send(HANGUP);
  const std::vector<vorn_u8> called = {0x70, 2, 0x81, '9'};
  const std::vector<vorn_u8> added = {0x1C, 1, 0x05};
  a->send(HANGUP, 0, redirect(plus(plus(called, added), kKey1)));
  EXPECT_EQ(a->last_rc(), OK);
  EXPECT_EQ(count(sent(1), HANGUP), 0u) << "the call is not cleared on the card";

  ASSERT_TRUE(heard(*k1b, INDICATE_IND)) << "the next listening client of KEY1";
  EXPECT_FALSE(heard(*k2b, INDICATE_IND)) << "other KEYs are not offered the call again";
  const std::vector<vorn_u8>& amended = k1b->events().front().data;
  EXPECT_TRUE(std::equal(added.begin(), added.end(), amended.begin())) << "an added element comes first";
  EXPECT_TRUE(contains(amended, called)) << "the block's called number replaces the line's";
  EXPECT_FALSE(contains(amended, kKey1)) << "the KEY is not copied";
  ASSERT_EQ(offered[0], 0x70);
  ASSERT_EQ(amended.back(), 0) << "the amended data end with their end byte";
  EXPECT_EQ(amended.size() - 1, offered.size() - (offered[1] + 2u) + called.size() + added.size());
  EXPECT_EQ(adapter->CallRedirected, 1u);

  k1b->send(CALL_RES);
  EXPECT_TRUE(heard(*k1b, CALL_IND));
  EXPECT_EQ(count(sent(1), CALL_RES), 1u);
  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far, 0x10)); });
  vsim::settle();
  EXPECT_TRUE(heard(*k1b, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

TEST_F(Redirect, AConnectedOwnerHandsItsCallToTheFirstClientOfAKeyThatAccepts) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  vorn_u8 ch = answered_with_data(*a, a_net);
  vsim::ClientEntity* k1 = listener("KEY1");
  vsim::ClientEntity* k2 = listener("KEY2");

  // KEY1, and an empty CAI: the new owner's own CAI goes to the card.
  a->send(HANGUP, 0, redirect(plus(kKey1, {CAI, 0})));
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{OK, HANGUP})) << "the old owner is let go";
  EXPECT_TRUE(disconnected_on(*a_net, ch)) << "its data connection is shown as ended";
  ASSERT_TRUE(heard(*k1, INDICATE_IND));
  EXPECT_FALSE(heard(*k2, INDICATE_IND)) << "only the redirect KEY is offered the call";
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 0u) << "the call stays up on the card";
  EXPECT_EQ(count(got, REMOVE), 0u);

  vsim::ClientEntity* k1_net = net_of(*k1);
  k1->events().clear();
  k1->send(CALL_RES, 0, {CAI, 1, 0x05, 0});
  vsim::advance(kTick);
  got = sent(1);
  ASSERT_EQ(count(got, RESOURCES), 1u) << "the B channel for the new owner";
  EXPECT_EQ(std::find_if(got.begin(), got.end(), [](const Sent& s) { return s.req == RESOURCES; })->data,
            (std::vector<vorn_u8>{CAI, 1, 0x05, 0}))
      << "with the winner's CAI";
  EXPECT_EQ(count(got, CALL_RES), 0u) << "the card's call is answered already";
  EXPECT_EQ(codes(*k1), (std::vector<vorn_u8>{OK, CALL_IND})) << "the made-up CALL_IND";
  EXPECT_EQ(connected_on(*k1_net), ch) << "the N_CONNECT replayed on the old user channel";
  card(1).clear_transcript();
  k1_net->send(N_CONNECT_ACK, ch);
  EXPECT_EQ(k1_net->last_rc(), OK) << "answered here: the card had the old owner's";
  for (const vsim::CardRequest& r : card(1).transcript())
    EXPECT_FALSE(r.entity_type == NL_ID && r.req == N_CONNECT_ACK) << "not passed to the card";

  // The new owner's data reaches the far end.
  k1_net->send(N_DATA, ch, {'h', 'i'});
  vsim::advance(kTick);
  std::vector<vorn_u8> far_got;
  kova.core().line_call([&](vsim::line::isdn_line& line) { far_got = line.far_take(far).value_or(far_got); });
  EXPECT_TRUE(contains(far_got, {'h', 'i'}));

  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_TRUE(heard(*k1, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

// REDIRECT_NET: the old data connection goes on the card before the offer, the new owner's
// network entity is assigned with the redirect's parameters, and the extra frame follows the
// N_CONNECT the far end brings to it.
TEST_F(Redirect, ARedirectWithItsOwnNetworkParametersEndsTheOldConnectionFirst) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  answered_with_data(*a, a_net);
  vorn_u8 old_net = object_of(*a)->net_e.Id;
  vsim::ClientEntity* k1 = listener("KEY1");
  const std::vector<vorn_u8> frame = {0x23, 3, 'x', 'y', 'z'};
  const std::vector<vorn_u8> net_assign = {CAI, 1, 0, 0x7C, 2, 3, 4, 0};
  a->send(HANGUP, 0, redirect(plus(kKey1, frame), plus({REDIRECT_NET, (vorn_u8)net_assign.size()}, net_assign)));
  ASSERT_TRUE(heard(*k1, INDICATE_IND));
  EXPECT_EQ(requests_of(NL_ID, old_net), std::vector<vorn_u8>{REMOVE}) << "before the offer";
  card(1).clear_transcript();

  vsim::ClientEntity* k1_net = net_of(*k1);
  k1->send(CALL_RES);
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*k1), (std::vector<vorn_u8>{INDICATE_IND, OK, CALL_IND}));
  bool assigned = false;
  for (const vsim::CardRequest& r : card(1).transcript())
    assigned |= r.entity_type == NL_ID && r.req == ASSIGN && contains(r.data, {0x7C, 2, 3, 4});
  EXPECT_TRUE(assigned) << "the new network entity has the redirect's layers";
  vorn_u8 ch = connected_on(*k1_net);
  ASSERT_NE(ch, 0) << "the far end connects to the new network entity";
  std::vector<vorn_u8> extra;
  for (const vsim::ClientEvent& e : k1_net->events())
    if (e.kind == vsim::ClientEvent::Ind && e.code == N_DATA && e.ch == ch)
      extra = e.data;
  EXPECT_EQ(extra, (std::vector<vorn_u8>{'x', 'y', 'z'})) << "the extra frame after the N_CONNECT";

  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_TRUE(heard(*k1, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

// A new owner that took the call with RESOURCES is connected at once; its CALL_RES after that
// does not reach the card, which answered the call long ago: it is answered with the made-up
// CALL_IND.
TEST_F(Redirect, ANewOwnerThatTookTheCallWithResourcesHasItsCallResAnsweredHere) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  answered_with_data(*a, a_net);
  vsim::ClientEntity* k1 = listener("KEY1");
  a->send(HANGUP, 0, redirect(kKey1));
  ASSERT_TRUE(heard(*k1, INDICATE_IND));
  k1->events().clear();
  k1->send(RESOURCES, 0, {CAI, 1, 0x05, 0});
  EXPECT_EQ(codes(*k1), (std::vector<vorn_u8>{OK})) << "connected with the return code";
  k1->events().clear();
  sent(1);
  k1->send(CALL_RES);
  EXPECT_EQ(codes(*k1), (std::vector<vorn_u8>{OK, CALL_IND}));
  EXPECT_EQ(count(sent(1), CALL_RES), 0u) << "the card sees no CALL_RES";

  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_TRUE(heard(*k1, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

TEST_F(Redirect, AConnectedCallThatNobodyOfTheKeyTakesIsLostAfterSevenTicks) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  answered_with_data(*a, a_net);
  a->send(HANGUP, 0, redirect(kKey1));
  vsim::advance(10 * kTick);
  EXPECT_EQ(adapter->CallLost, 1u);
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 1u);
  EXPECT_EQ(count(got, REMOVE), 1u);
  EXPECT_TRUE(heard(*a, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

TEST_F(Redirect, AHeldCallIsTakenByAnotherClientsRequest) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  vorn_u8 ch = answered_with_data(*a, a_net);
  vorn_kova_xdi_entity* object = object_of(*a);
  hold(*a);
  EXPECT_EQ(state_of(object), "SigXdiOnHoldNoNet");
  EXPECT_TRUE(disconnected_on(*a_net, ch));
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 0u) << "the call stays up on the card";

  vsim::ClientEntity* b = keep(client(key("B")));
  vsim::advance(200 * kTick);
  bind(*b, object, false);
  b->send(INFO_REQ, 0, {0x7F, 3, 0x7A, 1, 0x62, 0});
  EXPECT_EQ(b->last_rc(), OK);
  EXPECT_EQ(count(sent(1), INFO_REQ), 1u) << "the taker's request goes to the card";
  EXPECT_EQ(state_of(object), "SXdiConnected");
  vsim::advance(100 * kTick);
  EXPECT_EQ(calls(), 1u) << "taken, the call is not removed";

  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_TRUE(heard(*b, HANGUP));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

TEST_F(Redirect, AHeldCallNobodyTakesIsRemovedAfter250Ticks) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  answered_with_data(*a, a_net);
  vorn_kova_xdi_entity* object = object_of(*a);
  vorn_u8 sig_id = object->sig_e.Id, net_id = object->net_e.Id;
  hold(*a);
  vsim::advance(248 * kTick);
  EXPECT_EQ(requests_of(NL_ID, net_id), std::vector<vorn_u8>{REMOVE}) << "the card's network entity went at the hold";
  EXPECT_TRUE(requests_of(DSIG_ID, sig_id).empty());
  EXPECT_EQ(calls(), 1u);
  vsim::advance(4 * kTick);
  EXPECT_EQ(requests_of(DSIG_ID, sig_id), std::vector<vorn_u8>{REMOVE}) << "the card is told";
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

// The transfer application makes its entity the owner of a held call without a request: when
// it never speaks, the call still ends after 250 ticks, and the entity is told first, so it
// keeps no pointer to the freed call object.
TEST_F(Redirect, AHeldCallWhoseBoundOwnerNeverSpeaksTellsItBeforeItGoes) {
  vsim::ClientEntity* a = listener("A");
  vsim::ClientEntity* a_net = nullptr;
  answered_with_data(*a, a_net);
  vorn_kova_xdi_entity* object = object_of(*a);
  vorn_u8 sig_id = object->sig_e.Id;
  hold(*a);
  vsim::ClientEntity* b = keep(client(key("B")));
  bind(*b, object, true);
  vsim::advance(252 * kTick);
  EXPECT_TRUE(heard(*b, HANGUP));
  EXPECT_EQ(user(*b)->xdi, nullptr);
  EXPECT_EQ(requests_of(DSIG_ID, sig_id), std::vector<vorn_u8>{REMOVE});
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

}  // namespace
