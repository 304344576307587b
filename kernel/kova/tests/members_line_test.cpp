// A virtual adapter over a basic-rate card (2 B channels) and a primary-rate card (30) on the
// simulated line, in virtual time: the member watchdogs poll both cards, the adapter answers
// LAW_REQ, GET_FEATURES and SIG_CTRL itself, the listener pool follows the listening clients, a
// silent card is dropped and management Del removes a member.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "kova_xdi_entity.h"
#include "listen.h"
#include "man_client.h"
#include "sig_xdi_wathdog_actions.h"
#include "two_members.h"
#include "vorn_man.h"

namespace {

using kova_test::KovaCore;
using kova_test::count;
using kova_test::kEmpty;
using kova_test::kListenerAssign;
using kova_test::kListenRequest;
using kova_test::kTick;
using kova_test::kWathdogAssign;
using kova_test::Sent;
using kova_test::TwoMembers;

TEST_F(TwoMembers, BothCardsArePolledAndPolledAgainAfter20Seconds) {
  const std::vector<Sent> cycle = {{ASSIGN, kWathdogAssign}, {LAW_REQ, kEmpty}, {S_SUPPORTED, kEmpty},
                                   {STATUS_REQ, kEmpty}};
  EXPECT_EQ(first_cycle[0], cycle);
  EXPECT_EQ(first_cycle[1], cycle);
  vsim::advance((KOVA_WATHDOG_TICKS - 2) * kTick);
  EXPECT_TRUE(sent(0).empty()) << "the watchdog rests 1000 ticks";
  vsim::advance(4 * kTick);
  const std::vector<Sent> again(cycle.begin() + 1, cycle.end());
  EXPECT_EQ(sent(0), again);
  EXPECT_EQ(sent(1), again);
  EXPECT_EQ(members(), 2);
}

TEST_F(TwoMembers, LawRequestReportsAllChannelsAndTheMergedProfile) {
  auto c = client();
  c->send(LAW_REQ);
  ASSERT_EQ(c->events().size(), 2u);
  EXPECT_EQ(c->events()[0].kind, vsim::ClientEvent::Rc);
  EXPECT_EQ(c->events()[0].code, OK);
  const vsim::ClientEvent& ind = c->events()[1];
  EXPECT_EQ(ind.code, INFO_IND);
  ASSERT_EQ(ind.data.size(), 79u);
  auto u32 = [&](int at) { vorn_u32 v; std::memcpy(&v, &ind.data[at], 4); return v; };
  EXPECT_EQ(ind.data[16] | ind.data[17] << 8, 32) << "2 + 30 B channels";
  EXPECT_EQ(u32(22), 0x3FFu) << "B1 of both cards";
  EXPECT_EQ(u32(26), 0x1FFFu);
  EXPECT_EQ(u32(30), 0xFFu);
  EXPECT_EQ(u32(58), KOVA_MANUFACTURER_ALWAYS);
  EXPECT_TRUE(sent(0).empty() && sent(1).empty()) << "answered by the adapter itself";
  c->remove();
}

TEST_F(TwoMembers, GetFeaturesAnswersTheMergedProfileFeatures) {
  // Both cards: B1 0x3FF (modem bits), B2 0x1FFF (bit 0x80), B3 0xFF (bit 0x20).
  EXPECT_EQ(vsim::sync_get_features(KovaCore::entry(adapter)), 0xBD);
}

TEST_F(TwoMembers, ListenersFollowTheListeningClient) {
  auto c = client();
  c->send(INDICATE_REQ);
  EXPECT_EQ(c->last_rc(), OK);
  for (int n = 0; n < 2; n++) {
    std::vector<Sent> got = sent(n);
    size_t wanted = n == 0 ? 2 : 14;
    EXPECT_EQ(count(got, ASSIGN), wanted);
    EXPECT_EQ(count(got, INDICATE_REQ), wanted);
    for (const Sent& s : got)
      EXPECT_EQ(s.data, s.req == ASSIGN ? kListenerAssign : kListenRequest);
    EXPECT_EQ(card(n).entities(DSIG_ID).size(), wanted + 1) << "listeners and the watchdog";
  }

  c->events().clear();
  c->send(HANGUP);
  ASSERT_EQ(c->events().size(), 2u);
  EXPECT_EQ(c->events()[1].code, HANGUP);
  EXPECT_EQ(c->events()[1].data, (std::vector<vorn_u8>{0x7F, 3, 0x08, 0, 0, 0}));
  vsim::advance(249 * kTick - 1);
  EXPECT_EQ(count(sent(0), REMOVE) + count(sent(1), REMOVE), 0u) << "5 s of grace";
  vsim::advance(2 * kTick);
  std::vector<Sent> first = sent(0);
  EXPECT_EQ(count(first, REMOVE), 2u) << "one by one, each after the previous one's answer";
  EXPECT_EQ(card(0).entities(DSIG_ID).size(), 1u);
  EXPECT_EQ(count(sent(1), REMOVE), 14u);
  EXPECT_EQ(card(1).entities(DSIG_ID).size(), 1u) << "only the watchdog is left";
  c->remove();
}

// Listeners the card hangs up, and the pool's shutdown or a member's removal at the same time.
class HungUpListener : public TwoMembers {
 protected:
  // The card id of the first idle listener on the card of logical number 1.
  vorn_u8 first_listener_id() {
    vorn_u8 id = 0;
    vsim::run("find", [&] {
      auto* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->xdi_adapters);
      for (vorn_q_link* o = vorn_q_get_head(&member->call_objects); o && !id; o = vorn_q_get_next(o))
        if (((vorn_kova_xdi_entity*)o)->listen_active)
          id = ((vorn_kova_xdi_entity*)o)->sig_e.Id;
    });
    EXPECT_NE(id, 0);
    return id;
  }
  std::string listen_state() {
    std::string state;
    vsim::run("read", [&] { state = Listen_sdl_fsm_debug_get_state_name(adapter->listen); });
    return state;
  }
  const std::vector<vorn_u8> cause = {0x08, 2, 0x80, 0x90, 0};
};

// The card never answers the hung-up listener's REMOVE: the pool's shutdown goes past it.
TEST_F(HungUpListener, ThePoolIsShutDownPastIt) {
  auto c = client();
  c->send(INDICATE_REQ);
  vorn_u8 id = first_listener_id();
  card(0).set_silent(true);
  card(0).indicate(id, HANGUP, 0, cause);
  vsim::settle();
  sent(0), sent(1);
  c->send(HANGUP);
  vsim::advance(251 * kTick);
  EXPECT_EQ(count(sent(1), REMOVE), 14u) << "every listener of the other card too";
  EXPECT_EQ(listen_state(), "LstnIdle");
  card(0).set_silent(false);
  c->remove();
}

// Management removes the member in the worker pass that took the card's hang-up of a listener.
TEST_F(HungUpListener, AManagementDelInTheSamePassRemovesTheMember) {
  auto c = client();
  c->send(INDICATE_REQ);
  vorn_u8 id = first_listener_id();
  auto man = client({0}, MAN_ID);
  EXPECT_EQ(kova_test::man_write(*man, "Cfg\\Adapters\\Adapter", kova_test::u32_value(1), MIF_UINT), OK);
  std::vector<vorn_u8> del = kova_test::man_element("Cfg\\Adapters\\Del");
  vorn_buffer_descr piece{static_cast<vorn_u16>(del.size()), 0, del.data()};
  vsim::run("at once", [&] {
    card(0).indicate(id, HANGUP, 0, cause);
    vorn_entity& e = man->block();
    e.Req = MAN_EXECUTE;
    e.ReqCh = 0;
    e.XNum = 1;
    e.X = &piece;
    e.Rc = 0;
    KovaCore::entry(adapter)(&e);
  });
  vsim::settle();
  EXPECT_EQ(man->last_rc(), OK);
  vsim::advance(2 * kTick);
  EXPECT_EQ(members(), 1) << "both listeners went, then the member";
  EXPECT_EQ(card(0).entities(DSIG_ID).size(), 0u);
  man->remove();
  c->remove();
}

TEST_F(TwoMembers, Layer1ControlReachesBothCardsOnTheNextTick) {
  auto c = client();
  sent(0), sent(1);
  c->send(SIG_CTRL, 0, {0x1C, 2, 0xFF, 0x06, 0});
  EXPECT_EQ(c->last_rc(), OK);
  EXPECT_EQ(adapter->layer1_requested, 0x06);
  vsim::advance(kTick);
  const std::vector<Sent> control = {{SIG_CTRL, {0x1C, 2, 0xFF, 0x06, 0}}};
  EXPECT_EQ(sent(0), control);
  EXPECT_EQ(sent(1), control);
  vsim::advance(10 * kTick);
  EXPECT_TRUE(sent(0).empty()) << "sent once, the card took it";
  c->remove();
}

TEST_F(TwoMembers, ASilentCardIsDroppedAndListeningClientsLearnWhichOne) {
  // KEY "APPL", LLI asking for profile notifications.
  auto c = client({0x2C, 4, 'A', 'P', 'P', 'L', 0x19, 2, 0x00, 0x02, 0});
  c->send(INDICATE_REQ);
  vorn_request_fn silent = card(0).descriptor().request;
  card(0).set_silent(true);
  c->events().clear();
  vsim::advance(KOVA_WATHDOG_TICKS * kTick + kTick);  // the next LAW_REQ goes out, unanswered
  EXPECT_EQ(members(), 2);
  vsim::advance(KOVA_WATHDOG_TICKS * kTick);
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(adapter->AdapterRejected, 1u);
  EXPECT_TRUE(kova.logged("KOVA(101) internal 'adapter removed' A(1) SN:1000"));
  ASSERT_FALSE(c->events().empty());
  const vsim::ClientEvent& told = c->events().back();
  EXPECT_EQ(told.code, INFO_IND);
  std::vector<vorn_u8> named = {0x7F, 0x0A, 0x1C, 0x81, 0x01, 0x01, 0x04};
  unsigned long entry = reinterpret_cast<unsigned long>(silent);
  for (int b = 0; b < 4; b++)
    named.push_back(static_cast<vorn_u8>(entry >> (8 * b)));
  named.push_back(0);
  ASSERT_GE(told.data.size(), named.size());
  EXPECT_TRUE(std::search(told.data.begin(), told.data.end(), named.begin(), named.end()) != told.data.end());
  EXPECT_EQ(told.data[16], 30) << "the partner's channels only";
  card(0).set_silent(false);
  c->remove();
}

// The dropped card never gave the watchdog's entity back: when it speaks again, what it sends
// lands in the parked object (discarded), never in freed memory; unload takes the entity back.
TEST_F(TwoMembers, ADroppedCardThatSpeaksAgainWritesIntoNoFreedMemory) {
  std::vector<vorn_u8> held = card(0).entities(DSIG_ID);
  ASSERT_EQ(held.size(), 1u) << "the watchdog's entity";
  card(0).set_silent(true);
  vsim::advance(2 * KOVA_WATHDOG_TICKS * kTick + kTick);
  ASSERT_EQ(members(), 1);
  EXPECT_TRUE(kova.logged("kept: the card still holds"));
  card(0).set_silent(false);
  const std::vector<vorn_u8> status = {0x7F, 4, 0x00, 2, 1, 1, 0};
  for (int n = 0; n < 3; n++)
    card(0).indicate(held[0], INFO_IND, 0, status);
  vsim::advance(10 * kTick);
  EXPECT_EQ(card(0).entities(DSIG_ID), held) << "parked until the adapter goes";
  kova.destroy(adapter);
  adapter = nullptr;
  EXPECT_TRUE(card(0).entities(DSIG_ID).empty()) << "unload took it back";
}

// The listeners of a card dropped while it never answered their REMOVE stay on it too: whatever
// the card sends them when it speaks again lands in parked objects, never in freed memory.
class ListeningMembers : public TwoMembers {
 protected:
  void drop_silent_listening_card(bool through_management) {
    auto c = client();
    c->send(INDICATE_REQ);
    std::vector<vorn_u8> held = card(0).entities(DSIG_ID);
    ASSERT_EQ(held.size(), 3u) << "two listeners and the watchdog";
    card(0).set_silent(true);
    if (through_management) {
      auto man = client({0}, MAN_ID);
      EXPECT_EQ(kova_test::man_write(*man, "Cfg\\Adapters\\Adapter", kova_test::u32_value(1), MIF_UINT), OK);
      EXPECT_EQ(kova_test::man_execute(*man, "Cfg\\Adapters\\Del"), OK);
      man->remove();
    }
    vsim::advance(2 * KOVA_WATHDOG_TICKS * kTick + kTick);
    ASSERT_EQ(members(), 1);
    card(0).set_silent(false);
    for (vorn_u8 id : held) {
      card(0).indicate(id, INDICATE_IND, 0, {0x04, 2, 0x88, 0x90, 0x70, 4, 0x81, '1', '0', '0', 0});
      card(0).indicate(id, INFO_IND, 0, {0x7F, 4, 0x00, 2, 1, 1, 0});
    }
    vsim::advance(300 * kTick);
    EXPECT_EQ(members(), 1);
    EXPECT_EQ(card(0).entities(DSIG_ID), held) << "parked until the adapter goes";
    c->remove();
    kova.destroy(adapter);
    adapter = nullptr;
    EXPECT_TRUE(card(0).entities(DSIG_ID).empty()) << "unload took them back";
  }
};

TEST_F(ListeningMembers, DroppedByTheWatchdog) { drop_silent_listening_card(false); }

TEST_F(ListeningMembers, DeletedThroughManagement) { drop_silent_listening_card(true); }

// A card that refuses one watchdog poll is declared dead but still answers: the listeners it
// holds are removed from it before their call objects go, so that nothing is left on it.
TEST_F(TwoMembers, ACardDroppedForARefusedPollKeepsNoListener) {
  auto c = client();
  c->send(INDICATE_REQ);
  ASSERT_EQ(card(0).entities(DSIG_ID).size(), 3u) << "two listeners and the watchdog";
  sent(0);
  card(0).answer_next_with(WRONG_COMMAND);  // the watchdog's next LAW_REQ
  vsim::advance(KOVA_WATHDOG_TICKS * kTick + kTick);
  ASSERT_EQ(members(), 1);
  EXPECT_EQ(adapter->AdapterRejected, 1u);
  vsim::advance(2 * kTick);
  EXPECT_EQ(count(sent(0), REMOVE), 3u) << "the watchdog and both listeners";
  EXPECT_TRUE(card(0).entities(DSIG_ID).empty());
  EXPECT_EQ(vorn_q_get_nr_of_entries(&adapter->cleanup), 0) << "nothing parked";
  EXPECT_FALSE(kova.logged("kept: the card still holds"));
  c->remove();
}

TEST_F(TwoMembers, ManagementDelRemovesTheMember) {
  EXPECT_EQ(info_channels(), 32u);
  auto man = client({0}, MAN_ID);
  EXPECT_EQ(kova_test::man_write(*man, "Cfg\\Adapters\\Adapter", kova_test::u32_value(1), MIF_UINT), OK);
  EXPECT_EQ(kova_test::man_execute(*man, "Cfg\\Adapters\\Del"), OK);
  man->remove();
  vsim::advance(2 * kTick);
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(adapter->AdapterRemoved, 1u);
  EXPECT_EQ(adapter->AdapterRejected, 0u);
  EXPECT_EQ(count(sent(0), REMOVE), 1u) << "the watchdog's entity";
  EXPECT_EQ(info_channels(), 30u);
}

TEST_F(TwoMembers, ManagementDelShutsTheMembersListenersDownFirst) {
  auto c = client();
  c->send(INDICATE_REQ);
  sent(0);
  auto man = client({0}, MAN_ID);
  EXPECT_EQ(kova_test::man_write(*man, "Cfg\\Adapters\\Adapter", kova_test::u32_value(1), MIF_UINT), OK);
  EXPECT_EQ(kova_test::man_execute(*man, "Cfg\\Adapters\\Del"), OK);
  man->remove();
  EXPECT_EQ(count(sent(0), REMOVE), 2u) << "both listeners, one after the other";
  vsim::advance(2 * kTick);
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(count(sent(1), REMOVE), 0u) << "the partner keeps its listeners";
  c->remove();
}

}  // namespace
