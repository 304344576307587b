// Every client signalling request gets exactly one return code: in every state where the client
// has no request outstanding, each request is answered at once, or held or passed on by the
// state (and answered later); none is left without a word. And the requests that cross a call's
// end on the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "incoming_calls.h"
#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_xdi.h"

namespace {

using kova_test::codes;
using kova_test::heard;
using kova_test::IncomingCalls;
using kova_test::key;
using kova_test::MachineHarness;
using kova_test::Transition;

// SigUsr states in which the client has no request outstanding.
const SigUsr_state kFree[] = {
    VornSigAssigned,    SigUsrListenOn,        SigUserIncLP,   SigUserIncP,
    SigUserCIP,         SigUserConnected,      SigUserConnectedRNR,
    SigUserConnectedApplicationStartP,         SigUserApplStartedHupIndPStopP,
    SigUserConnectedInternalRcP,               SigUserConnectedInternalRcP2Hup,
    SigUserConnectedECTFailedRNR,              SigUserConnectedXdiSuspendPending,
    SigUserConnectedXdiSuspendPendingHupIP,    VornSigAssignedRNRHupISaved,
    VornSigAssignedRNR};

struct Request {
  vorn_u32 message;
  vorn_u8 code;
};
const Request kRequests[] = {{SIG_USR_INDICATE_REQ, INDICATE_REQ}, {SIG_USR_TUNNELING_REQ, INFO_REQ},
                             {SIG_USR_LAW_REQ, LAW_REQ},           {SIG_USR_IDI_ALERT_REQ, CALL_ALERT},
                             {SIG_USR_IDI_CALL_RES_REQ, CALL_RES}, {SIG_USR_CALL_REQ, CALL_REQ}};

class EveryRequest : public ::testing::TestWithParam<SigUsr_state> {};

TEST_P(EveryRequest, IsAnsweredOnceOrHeldOrPassedOn) {
  for (const Request& r : kRequests) {
    MachineHarness harness;
    harness.card().set_silent(true);
    vsim::ClientEntity& client = harness.client(DSIG_ID);
    vorn_kova_usr_entity* user = harness.user(client);
    vorn_kova_xdi_entity* object = harness.call_object();
    vsim::run("bind", [&] {
      user->xdi = object;
      object->sig_xdi->state = SigXdiDeleted;  // takes what it is sent and stays
    });
    harness.hold_request(client, r.code, {0});
    Transition t = harness.step(SigUsr_ops, user->sig_usr, GetParam(), r.message);
    int rcs = 0;
    for (const vsim::ClientEvent& e : t.client)
      rcs += e.kind == vsim::ClientEvent::Rc;
    std::string where = std::string(SigUsr_sdl_fsm_debug_get_message_name(r.message));
    EXPECT_LE(rcs, 1) << where;
    EXPECT_TRUE(rcs == 1 || t.changed) << where << ": no return code and nothing holds the request";
    EXPECT_EQ(user->sig_usr_exception.message, nullptr) << where;
    harness.card().set_silent(false);
  }
}

INSTANTIATE_TEST_SUITE_P(States, EveryRequest, ::testing::ValuesIn(kFree), [](const auto& info) {
  vorn_kova_fsm fsm{};
  fsm.state = info.param;
  return std::string(SigUsr_sdl_fsm_debug_get_state_name(&fsm));
});

// What the answers are where the state names none itself.
struct Answer {
  const char* name;
  SigUsr_state state;
  Request request;
  vorn_u8 rc;
};

class Answers : public ::testing::TestWithParam<Answer> {};

TEST_P(Answers, AreTheseAtOnce) {
  const Answer& c = GetParam();
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  harness.hold_request(client, c.request.code, {0});
  Transition t = harness.step(SigUsr_ops, user->sig_usr, c.state, c.request.message);
  ASSERT_FALSE(t.client.empty());
  EXPECT_EQ(t.client[0].kind, vsim::ClientEvent::Rc);
  EXPECT_EQ(t.client[0].code, c.rc);
  EXPECT_FALSE(t.changed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Answers,
    ::testing::Values(Answer{"alert_in_idle", VornSigAssigned, {SIG_USR_IDI_ALERT_REQ, CALL_ALERT}, WRONG_COMMAND},
                      Answer{"accept_while_listening", SigUsrListenOn, {SIG_USR_IDI_CALL_RES_REQ, CALL_RES},
                             WRONG_COMMAND},
                      Answer{"listen_while_offered", SigUserIncP, {SIG_USR_INDICATE_REQ, INDICATE_REQ}, OK},
                      Answer{"law_while_connected", SigUserConnected, {SIG_USR_LAW_REQ, LAW_REQ}, WRONG_COMMAND},
                      Answer{"alert_while_connected", SigUserConnected, {SIG_USR_IDI_ALERT_REQ, CALL_ALERT},
                             WRONG_COMMAND},
                      Answer{"call_while_connected", SigUserConnected, {SIG_USR_CALL_REQ, CALL_REQ}, WRONG_COMMAND},
                      Answer{"listen_while_connected", SigUserConnected, {SIG_USR_INDICATE_REQ, INDICATE_REQ},
                             WRONG_COMMAND},
                      Answer{"call_after_a_transfer", VornSigAssignedRNRHupISaved, {SIG_USR_CALL_REQ, CALL_REQ},
                             WRONG_COMMAND},
                      Answer{"listen_after_a_transfer", VornSigAssignedRNRHupISaved,
                             {SIG_USR_INDICATE_REQ, INDICATE_REQ}, WRONG_COMMAND}),
    [](const auto& info) { return std::string(info.param.name); });

// A LAW_REQ while the client refuses its HANGUP indication waits, and is answered as in idle.
TEST(HeldRequests, ALawRequestWaitsForTheRefusedIndication) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  harness.hold_request(client, LAW_REQ, {0});
  Transition t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssignedRNR, SIG_USR_LAW_REQ);
  EXPECT_EQ(t.state, "VornSigAssignedRNRReqP");
  EXPECT_TRUE(t.client.empty());
  t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssignedRNRReqP, IDI_RNR_TO, [&] {
    user->rnr_ind = HANGUP;
    user->rnr_save.length = 1;
    user->rnr_save.data[0] = 0;
  });
  EXPECT_EQ(codes(client), (std::vector<vorn_u8>{HANGUP, OK, INFO_IND})) << "the HANGUP, then the LAW request's answer";
  EXPECT_EQ(user->sig_usr_exception.message, nullptr);
}

// A client that hangs up while its call is being held for another client's transfer: its HANGUP
// is answered once, with one HANGUP indication, whether the hold is done (65) or refused after
// the call object let go (67).
struct HoldCase {
  const char* name;
  SigUsr_state state;
  vorn_u32 answer;
  bool let_go;  // the call object's SIG_XDI_HANGUP_USER waits for its answer
};

class HangUpDuringAHold : public ::testing::TestWithParam<HoldCase> {};

void answered_nowhere(vorn_kova_ipc*) {}

TEST_P(HangUpDuringAHold, IsAnsweredWithOneHangUpIndication) {
  const HoldCase& c = GetParam();
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  vorn_kova_xdi_entity* object = harness.call_object();
  vorn_kova_ipc peer{};  // the transfer initiator's SIG_XDI_SUSPEND_ENTITY, kept for its answer
  harness.hold_request(client, HANGUP, {0});
  Transition t = harness.step(SigUsr_ops, user->sig_usr, c.state, c.answer, [&] {
    user->xdi = object;
    object->owner = user;
    object->sig_xdi->state = SigXdiDeleted;
    peer.busy = KOVA_IPC_SENT;
    peer.msg = SIG_XDI_SUSPEND_ENTITY;
    peer.answer = answered_nowhere;
    user->saved_ipc = &peer;
    if (c.let_go) {
      object->sig_ipc.busy = KOVA_IPC_SENT;
      object->sig_ipc.msg = SIG_XDI_HANGUP_USER;
      object->sig_ipc.answer = answered_nowhere;
    }
  });
  EXPECT_EQ(codes(client), (std::vector<vorn_u8>{OK, HANGUP}));
  EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), "VornSigAssigned");
  EXPECT_EQ(user->sig_usr_exception.message, nullptr) << user->sig_usr_exception.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HangUpDuringAHold,
    ::testing::Values(HoldCase{"held", SigUserConnectedXdiSuspendPendingReqP, SIG_XDI_SUSPEND_ENTITY_ACK, false},
                      HoldCase{"refused_after_let_go", SigUserConnectedXdiSuspendPendingHupIPReqP,
                               SIG_XDI_SUSPEND_ENTITY_NACK, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The caller hangs up as the offered client alerts: the client hears the call end, then its
// CALL_ALERT is refused.
TEST_F(IncomingCalls, AnAlertCrossingTheCallersHangUpIsRefused) {
  auto a = listening(key("A"));
  uint32_t call = far_call("206");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  a->events().clear();
  at_once(*a, CALL_ALERT, [&] {
    kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  });
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, WRONG_COMMAND}));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

// The offered client assigned its network entity and asked for a connection; the caller hangs
// up first: the held request is refused, and the next call knows nothing of it.
TEST_F(IncomingCalls, ANetworkRequestHeldDuringTheOfferIsRefusedWhenTheCallerHangsUp) {
  auto a = listening(key("A"));
  uint32_t call = far_call("207");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  vsim::ClientEntity net(kova_test::KovaCore::entry(adapter));
  net.assign(NL_ID, {0x10, 1, a->id(), 0});
  EXPECT_EQ(net.last_rc(), ASSIGN_OK) << "answered at once, the call is not the client's yet";
  net.events().clear();
  net.send(N_CONNECT, 1);
  EXPECT_TRUE(net.events().empty()) << "held";
  a->events().clear();
  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  vsim::advance(2 * kova_test::kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP}));
  EXPECT_EQ(codes(net), (std::vector<vorn_u8>{WRONG_ID})) << "the held N_CONNECT is refused";
  net.events().clear();

  a->send(INDICATE_REQ);
  far_call("208");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  sent(1, true);
  a->send(CALL_RES);
  EXPECT_TRUE(heard(*a, CALL_IND));
  for (const vsim::CardRequest& r : card(1).transcript())
    EXPECT_NE(r.entity_type, NL_ID) << "nothing of the first call's network entity reaches the card";
  EXPECT_TRUE(net.events().empty());
  EXPECT_EQ(exceptions(), "");
  net.remove();
  a->remove();
}

}  // namespace
