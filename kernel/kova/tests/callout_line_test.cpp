// Calls a client places through the virtual adapter on the simulated line, in virtual time: the
// member chosen, the client's ASSIGN and CALL_REQ forwarded there, the fail-over to the next
// member on a clearing that points at the member or the network, the end on one that points at
// the called side, and the client's return code at the first sign of progress.
#include <gtest/gtest.h>

#include "incoming_calls.h"

namespace {

using kova_test::codes;
using kova_test::IncomingCalls;
using kova_test::key;
using kova_test::kTick;
using kova_test::Sent;

const std::vector<vorn_u8> kCallFar = {0x70, 0x04, 0x81, '5', '5', '5', 0};

size_t count(const std::vector<Sent>& sent, vorn_u8 req, const std::vector<vorn_u8>& data) {
  return std::count(sent.begin(), sent.end(), Sent{req, data});
}

class CallOut : public IncomingCalls {
 protected:
  void SetUp() override {
    IncomingCalls::SetUp();
    // Layer 1 up on both cards, so that the basic-rate card's status passes the check.
    auto c = client();
    c->send(SIG_CTRL, 0, {0x1C, 2, 0xFF, 0x07, 0});
    vsim::advance(2 * kTick);
    c->remove();
    // CALL PROCEEDING, which the line sends at once, is no sign of progress here.
    vsim::run("switch", [&] { adapter->IgnoreCallProceeding = 1; });
    sent(0), sent(1);
  }
  // Both B channels of card 1 busy with calls from the far end.
  void fill_card_1() {
    auto l = listening(key("L"));
    auto m = listening(key("M"));
    far_call("100");
    l->send(CALL_RES);
    m->send(INDICATE_REQ);
    far_call("100");
    m->send(CALL_RES);
    ASSERT_TRUE(kova_test::heard(*l, CALL_IND));
    ASSERT_TRUE(kova_test::heard(*m, CALL_IND));
    busy_.push_back(std::move(l));
    busy_.push_back(std::move(m));
    sent(0), sent(1);
  }
  void TearDown() override {
    for (auto& c : busy_)
      c->remove();
  }
  std::vector<std::unique_ptr<vsim::ClientEntity>> busy_;
};

TEST_F(CallOut, ALocalClearingOnCard1MovesTheCallToCard2AndTheAlertBringsTheReturnCode) {
  fill_card_1();
  kova.core().line_call([](vsim::line::isdn_line& line) { line.far_answer("555", true); });
  auto c = client(key("C"));
  c->send(CALL_REQ, 0, kCallFar);
  vsim::advance(2 * kTick);
  // ASSIGN and CALL_REQ share the code 1: the data tells them apart.
  const std::vector<Sent> card1 = {{ASSIGN, key("C")}, {STATUS_REQ, {0}}, {CALL_REQ, kCallFar}, {REMOVE, {0}}};
  EXPECT_EQ(sent(0), card1) << "a basic-rate member's line is looked at first; no channel there: the entity goes";
  const std::vector<Sent> card2 = {{ASSIGN, key("C")}, {CALL_REQ, kCallFar}};
  EXPECT_EQ(sent(1), card2);
  ASSERT_GE(c->events().size(), 3u);
  EXPECT_EQ(c->events()[0].kind, vsim::ClientEvent::Rc);
  EXPECT_EQ(c->events()[0].code, OK);
  const std::vector<vorn_u8> alerting = {0x7F, 3, 0x7A, 1, 1};
  EXPECT_TRUE(std::equal(alerting.begin(), alerting.end(), c->events()[1].data.begin())) << "at the alert";
  EXPECT_EQ(c->events()[2].code, CALL_CON);
  c->events().clear();
  c->send(HANGUP);
  EXPECT_EQ(codes(*c), (std::vector<vorn_u8>{OK, HANGUP}));
  EXPECT_EQ(call_objects(), 2) << "the two calls on card 1 alone";
  EXPECT_EQ(exceptions(), "");
  c->remove();
}

// A listening client places a call when management has taken every member away: once it stopped
// listening, no member can carry the call, and the client is told so (Rc 2), idle again.
TEST_F(IncomingCalls, ACallPlacedWhileListeningWithNoMemberLeftIsRefused) {
  auto a = listening(key("A"));
  auto man = client({0}, MAN_ID);
  for (vorn_u32 member : {1u, 2u}) {
    EXPECT_EQ(kova_test::man_write(*man, "Cfg\\Adapters\\Adapter", kova_test::u32_value(member), MIF_UINT), OK);
    EXPECT_EQ(kova_test::man_execute(*man, "Cfg\\Adapters\\Del"), OK);
  }
  man->remove();
  vsim::advance(2 * kTick);
  ASSERT_EQ(members(), 0);
  a->send(CALL_REQ, 0, kCallFar);
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{WRONG_COMMAND})) << "refused, not reported placed";
  const char* state = nullptr;
  vsim::run("state", [&] {
    state = SigUsr_sdl_fsm_debug_get_state_name(vorn_get_user_entity_from_id(adapter, &a->block())->sig_usr);
  });
  EXPECT_STREQ(state, "VornSigAssigned");
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

struct CauseCase {
  const char* name;
  vorn_u8 cause;
  size_t card1_calls, card2_calls;  // CALL_REQs each card received
};

class Causes : public CallOut, public ::testing::WithParamInterface<CauseCase> {};

TEST_P(Causes, DecideWhetherTheNextMemberIsTried) {
  const CauseCase& k = GetParam();
  kova.core().line_call([&](vsim::line::isdn_line& line) { line.far_fault("555", vsim::line::fault::cause, k.cause); });
  auto c = client(key("C"));
  c->send(CALL_REQ, 0, kCallFar);
  vsim::advance(10 * kTick);
  EXPECT_EQ(count(sent(0), CALL_REQ, kCallFar), k.card1_calls);
  EXPECT_EQ(count(sent(1), CALL_REQ, kCallFar), k.card2_calls);
  ASSERT_EQ(codes(*c), (std::vector<vorn_u8>{WRONG_COMMAND, HANGUP})) << "refused, then told";
  const std::vector<vorn_u8>& hangup = c->events()[1].data;
  ASSERT_GE(hangup.size(), 4u);
  EXPECT_EQ(hangup[3] & 0x7F, k.cause) << "the last member's cause";
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  c->remove();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Causes,
    ::testing::Values(CauseCase{"user_busy_is_final", 0x11, 1, 0}, CauseCase{"cause_88_is_final", 88, 1, 0},
                      CauseCase{"normal_clearing_is_final", 0x10, 1, 0},
                      // two passes over both members; in the third the basic-rate one's line is not idle
                      CauseCase{"no_circuit_tries_every_member_three_times", 0x22, 2, 3},
                      CauseCase{"cause_6_is_local", 6, 2, 3}),
    [](const ::testing::TestParamInfo<CauseCase>& info) { return std::string(info.param.name); });

}  // namespace
