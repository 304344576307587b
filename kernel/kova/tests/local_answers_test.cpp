// What a virtual adapter answers its clients itself, without a card: supported services, layer-1
// control, the made-up HANGUP, REMOVE; the retry of an indication the client refused, and an
// indication the client takes in the second phase.
#include <gtest/gtest.h>

#include <vector>

#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_usr_delivery.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;
using Bytes = std::vector<vorn_u8>;

// One request sent by an idle client and the whole answer expected: a return code and at most one
// indication behind it.
struct LocalCase {
  const char* name;
  vorn_u8 req;
  Bytes data;
  vorn_u8 rc;
  int ind;  // the indication that follows the return code, -1 none
  Bytes ind_data;
};

class LocalAnswers : public ::testing::TestWithParam<LocalCase> {
 protected:
  MachineHarness harness;
};

// The number of events is checked as well as their content, so an indication too many fails the
// row just as a missing one does.
TEST_P(LocalAnswers, AnsweredByTheAdapter) {
  const LocalCase& c = GetParam();
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  // Creating the client may already have left entries in the card's transcript, so it is emptied
  // to judge this request alone.
  harness.card().clear_transcript();
  client.send(c.req, 0, c.data);
  ASSERT_FALSE(client.events().empty());
  EXPECT_EQ(client.events()[0].kind, vsim::ClientEvent::Rc);
  EXPECT_EQ(client.events()[0].code, c.rc);
  if (c.ind < 0) {
    EXPECT_EQ(client.events().size(), 1u);
  } else {
    ASSERT_EQ(client.events().size(), 2u);
    EXPECT_EQ(client.events()[1].code, c.ind);
    EXPECT_EQ(client.events()[1].data, c.ind_data);
  }
  // Requests marked sync are let through; any other entry would mean that the client's request had
  // reached the card.
  for (const vsim::CardRequest& r : harness.card().transcript())
    EXPECT_TRUE(r.sync) << "nothing went to the card";
}

// The supported services come back as element 0x10 with four bytes, lowest first: 5 is bit 0 and
// bit 2 together, and the last zero ends the list. The two SIG_CTRL rows differ in one byte, 0x07
// against 0x05, which decides between OK and WRONG_COMMAND.
INSTANTIATE_TEST_SUITE_P(
    Idle, LocalAnswers,
    ::testing::Values(
        // The member card on the line reports hold and retrieve (bit 0) and call transfer (bit 2).
        LocalCase{"supported_services", S_SUPPORTED, {0}, OK, S_SUPPORTED, {0x10, 4, 5, 0, 0, 0, 0}},
        LocalCase{"layer1_on", SIG_CTRL, {0x1C, 2, 0xFF, 0x07, 0}, OK, -1, {}},
        LocalCase{"sig_ctrl_of_anything_else", SIG_CTRL, {0x1C, 2, 0xFF, 0x05, 0}, WRONG_COMMAND, -1, {}},
        LocalCase{"another_request_in_idle", INFO_REQ, {0}, WRONG_COMMAND, -1, {}},
        LocalCase{"hangup_without_a_call_has_the_normal_cause", HANGUP, {0}, OK, HANGUP,
                  {0x7F, 3, 0x08, 0, 0, 0}},
        LocalCase{"call_response_without_a_call", CALL_RES, {0}, WRONG_COMMAND, -1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalAnswersRemove, RemoveAnswersWithIdZero) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  client.remove();
  ASSERT_EQ(client.events().size(), 1u);
  EXPECT_EQ(client.events()[0].code, OK);
  EXPECT_EQ(client.events()[0].id, 0);
}

TEST(LocalAnswersRnr, AnIndicationRefusedInIdleIsTheExceptionAndNotOfferedAgain) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  client.answer_indications_with(RNR_NOT_READY);
  client.send(HANGUP);
  EXPECT_EQ(user->sig_usr_exception.line, 230);
  EXPECT_EQ(user->sig_usr->state, static_cast<vorn_u32>(VornSigAssigned));
  // What the client has seen so far is dropped, so an event after the wait could only be a new
  // offer.
  client.events().clear();
  vsim::advance(20);
  EXPECT_TRUE(client.events().empty());
}

TEST(LocalAnswersRnr, ARefusedIndicationIsOfferedOnEveryRetryUntilTaken) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  const Bytes cause = {0x7F, 3, 0x08, 0x90, 0, 0};
  // Puts the entity where an earlier refusal would have left it: the indication's code in rnr_ind
  // and its data in rnr_save, from which the retry offers it again.
  auto refused = [&] {
    vsim::run("worker", [&] {
      user->rnr_ind = HANGUP;
      std::copy(cause.begin(), cause.end(), user->rnr_save.data);
      user->rnr_save.length = static_cast<vorn_u16>(cause.size());
    });
  };
  client.answer_indications_with(RNR_NOT_READY);
  kova_test::Transition t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssignedRNR, IDI_RNR_TO, refused);
  EXPECT_EQ(t.state, "VornSigAssignedRNR") << "refused again: it stays";
  EXPECT_EQ(user->rnr_queued, 1u) << "and waits for the next retry";
  client.answer_indications_with(RNR_TAKEN);
  // This step has no preparation of its own. It delivers what the refused retry before it left in
  // place, so the cause arriving whole shows that a refusal does not consume the saved indication.
  t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssignedRNR, IDI_RNR_TO);
  EXPECT_EQ(t.state, "VornSigAssigned");
  ASSERT_EQ(t.client.size(), 1u);
  EXPECT_EQ(t.client[0].code, HANGUP);
  EXPECT_EQ(t.client[0].data, cause);
  EXPECT_EQ(user->rnr_queued, 0u);
  EXPECT_EQ(user->rnr_ind, 0);
}

}  // namespace

namespace {

TEST(LocalAnswersRnr, ARequestHeldBehindARefusedIndicationRunsOnceItIsTaken) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  const Bytes cause = {0x7F, 3, 0x08, 0x90, 0, 0};
  // The refusal is written straight into the entity, so the request sent next meets a client that
  // still owes an answer to its indication.
  vsim::run("worker", [&] {  // an indication the client refused waits for its retry
    user->sig_usr->state = VornSigAssignedRNR;
    user->rnr_ind = HANGUP;
    std::copy(cause.begin(), cause.end(), user->rnr_save.data);
    user->rnr_save.length = static_cast<vorn_u16>(cause.size());
  });
  client.send(INDICATE_REQ);
  EXPECT_TRUE(client.events().empty()) << "held";
  EXPECT_EQ(user->sig_usr->state, static_cast<vorn_u32>(VornSigAssignedRNRReqP));
  // One retry does both jobs: it delivers the saved HANGUP and then runs the held request, which
  // takes the entity on to SigUsrListenOn.
  kova_test::Transition t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssignedRNRReqP, IDI_RNR_TO);
  ASSERT_EQ(t.client.size(), 2u);
  EXPECT_EQ(t.client[0].code, HANGUP) << "the refused indication first";
  EXPECT_EQ(t.client[1].kind, vsim::ClientEvent::Rc) << "then the held request's answer";
  EXPECT_EQ(t.client[1].code, OK);
  EXPECT_EQ(user->sig_usr->state, static_cast<vorn_u32>(SigUsrListenOn));
}

// A client that takes its indications in the second phase, into two receive buffers of 64 bytes.
struct SecondPhaseClient {
  struct Call {
    vorn_u8 complete, ind, rnum;
    Bytes data;  // phase 1: what RBuffer offered; phase 2: what each receive buffer got, in turn
    std::vector<vorn_u16> lengths;
  };
  // The callback is a plain function that gets only the entity, so its records are static. They
  // outlast a test, which therefore has to clear them before use.
  static inline std::vector<Call> calls;
  static inline std::vector<vorn_u8> rcs;
  static inline vorn_u8 room[2][64];
  static inline vorn_buffer_descr buffers[2];
  // Return codes are set aside first, so calls holds indications only. The first indication is
  // treated as the offer and a later one as the data, judged by whether calls is empty; the entry
  // is therefore appended at the very end.
  static void callback(vorn_entity* e) {
    if (e->complete == COMPLETE_RC) {
      rcs.push_back(e->Rc);
      return;
    }
    Call call{e->complete, e->Ind, e->RNum, {}, {}};
    if (!calls.empty()) {  // the second call, whatever it says it is
      for (int i = 0; i < e->RNum; i++) {
        call.lengths.push_back(e->R[i].length);
        call.data.insert(call.data.end(), e->R[i].data, e->R[i].data + e->R[i].length);
      }
    } else {
      // RBuffer starts with a length of two bytes, low byte first, and the data follows: 79 bytes
      // are announced as 4F 00.
      call.data.assign(e->RBuffer + 2, e->RBuffer + 2 + (e->RBuffer[0] | e->RBuffer[1] << 8));
      for (int i = 0; i < 2; i++)
        buffers[i] = {sizeof(room[i]), 0, room[i]};
      // Taking the indication and naming the buffers go together: RNum tells how many descriptors
      // R points to. Their length is the room at this point, 64 each, and in the second call it is
      // read as the number of bytes received.
      e->RNR = RNR_TAKEN;
      e->R = buffers;
      e->RNum = 2;
    }
    calls.push_back(call);
  }
};

// The LAW answer (79 bytes) taken in the second phase: the first buffer gets 64 bytes, the second
// the other 15, and the second call marks the delivery complete as its second phase.
TEST(LocalAnswersDelivery, AnIndicationTakenInTheSecondPhaseIsMarkedPhaseTwo) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  SecondPhaseClient::calls.clear();
  SecondPhaseClient::rcs.clear();
  harness.hold_request(client, LAW_REQ, {0});
  vorn_callback_fn own = client.block().callback;
  // The callback is exchanged only for this step, so the other traffic of the client still reaches
  // its own one. It is put back before the harness goes away.
  harness.step(SigUsr_ops, user->sig_usr, VornSigAssigned, SIG_USR_LAW_REQ,
               [&] { client.block().callback = SecondPhaseClient::callback; });
  client.block().callback = own;
  // One side is made a std::string so that the text is compared and not two pointers.
  EXPECT_EQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), std::string("VornSigAssigned"));
  EXPECT_EQ(SecondPhaseClient::rcs, (std::vector<vorn_u8>{OK}));
  const auto& calls = SecondPhaseClient::calls;
  ASSERT_EQ(calls.size(), 2u) << "the first phase, then the second";
  EXPECT_EQ(calls[0].complete, COMPLETE_PHASE1_WHOLE);
  ASSERT_EQ(calls[0].data.size(), 79u);
  EXPECT_EQ(calls[1].complete, COMPLETE_PHASE2);
  EXPECT_EQ(calls[1].ind, INFO_IND);
  EXPECT_EQ(calls[1].rnum, 2);
  // 79 bytes over two buffers of 64 leave 15 for the second, so the lengths show that the first is
  // filled before the next is begun.
  EXPECT_EQ(calls[1].lengths, (std::vector<vorn_u16>{64, 15}));
  EXPECT_EQ(calls[1].data, calls[0].data) << "the whole indication, as offered in the first phase";
}

// A call-out object begins with an empty last hang-up, so its HANGUP indication never carries
// an earlier call's cause; a service object keeps it.
TEST(LocalAnswersLastHangUp, EmptiedForACallOutKeptForAServiceRequest) {
  const std::vector<vorn_u8> earlier = {0x08, 2, 0x80, 0x91, 0};
  struct Case {
    vorn_u32 message;
    vorn_u8 req;
    size_t kept;
  } cases[] = {{SIG_USR_CALL_REQ, CALL_REQ, 0}, {SIG_USR_TUNNELING_REQ, S_SERVICE, earlier.size()}};
  // A new harness for each case keeps the hang-up of one from reaching the other. The card stays
  // silent, so that the object just made is still pending when the state is checked.
  for (const Case& c : cases) {
    MachineHarness harness;
    harness.card().set_silent(true);
    vsim::ClientEntity& client = harness.client(DSIG_ID);
    vorn_kova_usr_entity* user = harness.user(client);
    harness.hold_request(client, c.req, {0x10, 2, 9, 0, 0});
    // The earlier hang-up is in place before the message runs. The call-out must bring its length
    // from 5 down to 0, while the service request must leave it at 5.
    Transition t = harness.step(SigUsr_ops, user->sig_usr, VornSigAssigned, c.message, [&] {
      std::copy(earlier.begin(), earlier.end(), user->last_hangup.data);
      user->last_hangup.length = static_cast<vorn_u16>(earlier.size());
    });
    EXPECT_EQ(t.state, "VornSigCalloutPending") << "an object was made";
    // The cast makes a failure print the request as a number, since a byte would come out as a
    // character.
    EXPECT_EQ(user->last_hangup.length, c.kept) << static_cast<int>(c.req);
    harness.card().set_silent(false);
  }
}

}  // namespace
