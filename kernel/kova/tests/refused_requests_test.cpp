// A client whose accept or request the call object refused is answered Rc 2 on every road,
// also when its network ASSIGN was started in between or the object lets go of it only later.
#include <gtest/gtest.h>

#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

struct Refused : ::testing::Test {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();

  void SetUp() override {
    vsim::run("bind", [&] {
      user->xdi = object;
      object->sig_xdi->state = SigXdiDeleted;  // takes the answers and stays
    });
  }
  Transition step(vorn_u32 state, vorn_u32 message) { return h.step(SigUsr_ops, user->sig_usr, state, message); }
  // SIG_XDI_HANGUP_USER from the object, through the slot it uses for an offered client or its owner.
  std::vector<vsim::ClientEvent> let_go(bool owner) {
    c.events().clear();
    vsim::run("object", [&] {
      vorn_kova_ipc* slot = &object->sig_ipc;
      if (owner) {
        object->owner = user;
      } else {
        object->offered[0] = user;
        slot = &object->offer_ipc[0];
      }
      vorn_kova_send_ipc(h.adapter(), slot, vorn_kova_sig_usr_ipc_input, vorn_kova_ipc_sig_xdi_ipc_ack, user, object,
                         SIG_XDI_HANGUP_USER, 0, 0);
    });
    vsim::settle();
    return c.events();
  }
  static bool rc_then_hangup(const std::vector<vsim::ClientEvent>& events, vorn_u8 rc) {
    return events.size() == 2 && events[0].kind == vsim::ClientEvent::Rc && events[0].code == rc &&
           events[1].kind == vsim::ClientEvent::Ind && events[1].code == HANGUP;
  }
};

TEST_F(Refused, AnAcceptRefusedWhileTheNetworkAssignStartsIsAnsweredRc2) {
  h.hold_request(c, CALL_RES, {0});
  EXPECT_EQ(step(SigUserAcptPNetAssignP, SIG_XDI_USER_ACCEPTED_NACK).state, "SigUserAcceptedNetAssignP");
  Transition t = step(SigUserAcceptedNetAssignP, NET_USR_START_ASSIGN_ACK);
  EXPECT_EQ(t.state, "SigUserAcptRejectedWaitHup");
  EXPECT_TRUE(t.client.empty()) << "the return code waits for the object to let go";
  EXPECT_TRUE(rc_then_hangup(let_go(false), WRONG_COMMAND));
  EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), "VornSigAssigned");
}

TEST_F(Refused, AnAcceptRefusedAfterTheObjectLetGoIsAnsweredRc2) {
  h.hold_request(c, CALL_RES, {0});
  EXPECT_EQ(step(SigUserAcptPNetAssignP, SIG_XDI_USER_ACCEPTED_NACK).state, "SigUserAcceptedNetAssignP");
  EXPECT_TRUE(let_go(false).empty()) << "held until the network ASSIGN is answered";
  Transition t = step(SigUserAcceptedNetAssignP2H, NET_USR_START_ASSIGN_ACK);
  EXPECT_TRUE(rc_then_hangup(t.client, WRONG_COMMAND));
}

TEST_F(Refused, AnAcceptTakenAfterTheNetworkAssignIsStillAnsweredRcOk) {
  h.hold_request(c, CALL_RES, {0});
  EXPECT_EQ(step(SigUserAcptPNetAssignP, SIG_XDI_USER_ACCEPTED_ACK).state, "SigUserAcceptedNetAssignP");
  Transition t = step(SigUserAcceptedNetAssignP, NET_USR_START_ASSIGN_ACK);
  EXPECT_EQ(t.state, "SigUserCIP");
  ASSERT_EQ(t.client.size(), 1u);
  EXPECT_EQ(t.client[0].code, OK);
}

TEST_F(Refused, ACallRequestRefusedBeforeTheObjectLetGoIsAnsweredRc2) {
  h.hold_request(c, CALL_REQ, {0});
  EXPECT_EQ(step(VornSigCalloutPending, SIG_USR_TUNNELING_REQ_NACK).state, "VornSigCalloutFailedHupP");
  EXPECT_TRUE(rc_then_hangup(let_go(true), WRONG_COMMAND));
  EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), "VornSigAssigned");
}

TEST_F(Refused, AHangUpTheObjectRefusedStillEndsTheCall) {
  h.hold_request(c, HANGUP, {0});
  Transition t = step(SigUserXdiHP, SIG_XDI_USER_REJECTED_NACK);
  EXPECT_EQ(t.state, "VornSigAssigned");
  EXPECT_TRUE(rc_then_hangup(t.client, WRONG_COMMAND));
}

// The call object lets go while the client's network ASSIGN, started for its answer or its
// call, is on its way: the hang-up waits for the ASSIGN's answer (and an accept's for the card's
// answer), so that the network side never races the release. Then one return code, one HANGUP
// indication and one answer to the object.
struct NetStartCase {
  const char* name;
  vorn_u8 request;
  SigUsr_state state;          // where the object lets go
  const char* waiting;         // the state that holds the hang-up
  std::vector<vorn_u32> then;  // the answers still to come, in order; the last one ends the call
};

class HangUpWhileTheNetworkStarts : public Refused, public ::testing::WithParamInterface<NetStartCase> {};

TEST_P(HangUpWhileTheNetworkStarts, WaitsForTheNetworkAssignsAnswer) {
  const NetStartCase& k = GetParam();
  h.hold_request(c, k.request, {0});
  vsim::run("state", [&] { user->sig_usr->state = k.state; });
  EXPECT_TRUE(let_go(true).empty()) << "nothing before the network ASSIGN is answered";
  EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), k.waiting);
  EXPECT_NE(object->sig_ipc.busy, static_cast<vorn_u32>(KOVA_IPC_FREE)) << "the object's message waits";
  Transition t;
  for (vorn_u32 message : k.then) {
    EXPECT_TRUE(t.client.empty()) << "the call ended before its last answer";
    t = step(user->sig_usr->state, message);
  }
  EXPECT_TRUE(rc_then_hangup(t.client, OK));
  EXPECT_EQ(t.state, "VornSigAssigned");
  EXPECT_EQ(object->sig_ipc.busy, static_cast<vorn_u32>(KOVA_IPC_FREE)) << "the object's message answered";
  EXPECT_EQ(user->sig_usr_exception.message, nullptr)
      << user->sig_usr_exception.message << " in " << user->sig_usr_exception.state;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HangUpWhileTheNetworkStarts,
    ::testing::Values(NetStartCase{"accept_with_the_card", CALL_RES, SigUserAcptPNetAssignP,
                                   "SigUserAcptPNetAssignPHupP", {NET_USR_START_ASSIGN_ACK, SIG_XDI_USER_ACCEPTED_ACK}},
                      NetStartCase{"accept_taken", CALL_RES, SigUserAcceptedNetAssignP, "SigUserAcceptedNetAssignP2H",
                                   {NET_USR_START_ASSIGN_ACK}},
                      NetStartCase{"call_placed", CALL_REQ, VornSigCalloutPendingNetAssignP,
                                   "VornSigCalloutPendingNetAssignPHupP", {NET_USR_START_ASSIGN_ACK}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
