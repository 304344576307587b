// The card network entity's ASSIGN against the call's end, through a client's NetUsr and the call
// object's NetXdi over a card slow to answer: a release while the card has the ASSIGN waits for
// the card's answer, takes the entity back from the card and only then answers SigXdi; a new
// owner's ASSIGN that crosses the call's end is refused, so that its client is answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "machine_harness.h"
#include "net_usr.h"
#include "net_usr_actions.h"
#include "net_xdi.h"
#include "net_xdi_actions.h"

namespace {

using kova_test::MachineHarness;
using kova_test::SigXdiPeer;

class NetAssignRaces : public ::testing::Test {
 protected:
  // A client's call on a call object of the member; SigUsr lets its network entity go to the card.
  void SetUp() override {
    sig = &harness.client(DSIG_ID);
    user = harness.user(*sig);
    object = harness.call_object();
    vsim::run("worker", [&] {
      user->xdi = object;
      object->owner = user;
      user->can_start_net_assign = 1;
    });
    net = std::make_unique<vsim::ClientEntity>(kova_test::KovaCore::entry(harness.adapter()));
  }
  void TearDown() override {
    harness.card().hold_answers(false);
    vsim::settle();
  }

  std::string net_xdi_state() {
    std::string name;
    vsim::run("read", [&] { name = NetXdi_sdl_fsm_debug_get_state_name(object->net_xdi); });
    return name;
  }
  // What the card was asked for network entities since the last look.
  std::vector<vsim::CardRequest> network_requests() {
    const std::vector<vsim::CardRequest>& all = harness.card().transcript();
    std::vector<vsim::CardRequest> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out),
                 [](const vsim::CardRequest& r) { return !r.sync && r.entity_type == NL_ID; });
    harness.card().clear_transcript();
    return out;
  }
  std::vector<vorn_u8> rcs() {
    std::vector<vorn_u8> out;
    for (const vsim::ClientEvent& e : net->events())
      if (e.kind == vsim::ClientEvent::Rc)
        out.push_back(e.code);
    return out;
  }
  // The client's network ASSIGN, the card's answer to it held back.
  void assign_held_at_the_card() {
    harness.card().hold_answers(true);
    net->assign(NL_ID, {CAI, 1, sig->id(), 0});
    ASSERT_EQ(net_xdi_state(), "NetXdiAssignPending");
    std::vector<vsim::CardRequest> sent = network_requests();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].req, ASSIGN);
    ASSERT_TRUE(rcs().empty()) << "the client waits for the card";
  }

  MachineHarness harness;
  vsim::ClientEntity* sig = nullptr;
  vorn_kova_usr_entity* user = nullptr;
  vorn_kova_xdi_entity* object = nullptr;
  std::unique_ptr<vsim::ClientEntity> net;
  SigXdiPeer sig_xdi;
};

TEST_F(NetAssignRaces, AReleaseWhileTheCardHasTheAssignWaitsForItThenTakesTheEntityBackAndAnswers) {
  assign_held_at_the_card();
  sig_xdi.send(object, SIG_XDI_SIG_DISC_NET);
  EXPECT_TRUE(sig_xdi.answers.empty()) << "not while the card has the ASSIGN";
  EXPECT_EQ(net_xdi_state(), "NetXdiAssignPendingCancelled");
  ASSERT_EQ(rcs().size(), 1u) << "the client's ASSIGN is answered now";
  EXPECT_EQ(rcs()[0] & 0xF0, ASSIGN_RC);
  EXPECT_NE(rcs()[0], ASSIGN_OK) << "refused: the call is gone";
  EXPECT_TRUE(network_requests().empty()) << "nothing to take back before the card gave an id";

  harness.card().deliver_held_answers();  // the ASSIGN's 0xEF with the entity's id
  vsim::settle();
  std::vector<vsim::CardRequest> sent = network_requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].req, REMOVE);
  vsim::run("read", [&] {
    EXPECT_EQ(sent[0].id, object->net_e.Id) << "the entity the card just assigned";
    EXPECT_EQ(object->net_discard_ind, 1u) << "what the card says meanwhile is dropped";
  });
  EXPECT_NE(sent[0].id, 0);
  EXPECT_TRUE(sig_xdi.answers.empty()) << "not before the card gave the entity back";
  EXPECT_EQ(net_xdi_state(), "NetXdiAssignPendingCancelledRP2Idle");

  harness.card().hold_answers(false);  // the REMOVE's answer
  vsim::settle();
  EXPECT_EQ(sig_xdi.answers, std::vector<vorn_u32>{SIG_XDI_SIG_DISC_NET_ACK});
  EXPECT_EQ(net_xdi_state(), "NetXdiIdle");
  EXPECT_TRUE(harness.card().entities(NL_ID).empty()) << "no entity left on the card";
  vsim::run("read", [&] { EXPECT_EQ(object->net_entity_in_use, 0u); });
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

TEST_F(NetAssignRaces, AReleaseWhileTheCardHasTheAssignItRefusesIsAnsweredAtTheRefusal) {
  harness.card().answer_next_with(ASSIGN_RC + OUT_OF_RESOURCES);
  assign_held_at_the_card();
  sig_xdi.send(object, SIG_XDI_SIG_DISC_NET);
  EXPECT_TRUE(sig_xdi.answers.empty()) << "not while the card has the ASSIGN";
  harness.card().deliver_held_answers();
  vsim::settle();
  EXPECT_EQ(sig_xdi.answers, std::vector<vorn_u32>{SIG_XDI_SIG_DISC_NET_ACK});
  EXPECT_EQ(net_xdi_state(), "NetXdiIdle");
  EXPECT_TRUE(network_requests().empty()) << "nothing on the card to take back";
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

// The client assigns its network entity again while the call object takes back what the card
// made of the refused one: refused too, before and after the card's answer.
TEST_F(NetAssignRaces, AnotherAssignWhileTheRefusedOnesEntityIsTakenBackIsRefused) {
  assign_held_at_the_card();
  sig_xdi.send(object, SIG_XDI_SIG_DISC_NET);
  auto assign_again = [&] {
    net->events().clear();
    net->assign(NL_ID, {CAI, 1, sig->id(), 0});
    std::vector<vorn_u8> got = rcs();
    EXPECT_EQ(got.size(), 1u) << "answered";
    EXPECT_TRUE(got.size() == 1 && (got[0] & 0xF0) == ASSIGN_RC && got[0] != ASSIGN_OK) << "refused";
  };
  assign_again();
  EXPECT_EQ(net_xdi_state(), "NetXdiAssignPendingCancelled");
  harness.card().deliver_held_answers();
  vsim::settle();
  assign_again();
  EXPECT_EQ(net_xdi_state(), "NetXdiAssignPendingCancelledRP2Idle");
  harness.card().hold_answers(false);
  vsim::settle();
  EXPECT_EQ(sig_xdi.answers, std::vector<vorn_u32>{SIG_XDI_SIG_DISC_NET_ACK});
  EXPECT_EQ(net_xdi_state(), "NetXdiIdle");
  EXPECT_TRUE(harness.card().entities(NL_ID).empty());
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

// The card's HANGUP reached a redirected call while the new owner's acceptance was answered: the
// call object removes the card network entity (the old owner's) while the new owner's NetUsr
// asks for it. That ASSIGN is refused, and the request its client sent meanwhile is answered.
TEST_F(NetAssignRaces, ANewOwnersAssignCrossingTheCallsEndIsRefusedAndItsClientAnswered) {
  vsim::run("worker", [&] { user->can_start_net_assign = 0; });
  net->assign(NL_ID, {CAI, 1, sig->id(), 0});
  EXPECT_EQ(net->last_rc(), ASSIGN_OK) << "queued until the call is the client's";
  net->send(N_CONNECT_ACK, 1);
  EXPECT_EQ(rcs().size(), 1u) << "held with the queued ASSIGN";
  vsim::run("worker", [&] {
    object->net_xdi->state = NetXdiAssignedOnHoldRP2Idle;  // the card has the REMOVE
    object->net_entity_in_use = 1;
  });
  kova_test::Transition t = harness.send(&NetUsr_ops, user->net_usr, VornNetStartedAssignQueuedUserReqSaved,
                                         vorn_kova_ipc_net_usr_ipc_input, user, user, NET_USR_START_ASSIGN);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{NET_USR_START_ASSIGN_ACK});
  EXPECT_EQ(rcs(), (std::vector<vorn_u8>{ASSIGN_OK, WRONG_ID})) << "the held request is answered";
  EXPECT_EQ(net_xdi_state(), "NetXdiAssignedOnHoldRP2Idle") << "still waiting for the REMOVE's answer";
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
  vsim::run("tidy", [&] {
    object->net_xdi->state = NetXdiIdle;
    object->net_entity_in_use = 0;
  });
}

}  // namespace
