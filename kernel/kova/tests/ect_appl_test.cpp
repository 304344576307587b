// The transfer application held to its table: each case puts EctAppl in a state, lets one of its
// four entity blocks call back with a return code or an indication as the virtual adapter would,
// and reads the next state and the requests the application handed to the adapter. Courses of
// several steps follow: the whole join, a hang-up during it, the join of two held calls, the
// management disconnect, and the virtual-switch relay after the join.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ect_appl_actions.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "machine_harness.h"

namespace {

using kova_test::MachineHarness;

// One request the application handed to the adapter.
struct Sent {
  // Index into the application's two parties: start() passes the initiator first, so 0 is the
  // initiator and 1 the peer.
  int party;
  bool network;
  vorn_u8 req;
  std::vector<vorn_u8> data;
};

// "0S:FF" is party 0's signalling entity with REMOVE, "1N:0A" party 1's network entity with
// N_UDATA; requests in the order they were handed over, separated by blanks.
std::string brief(const std::vector<Sent>& sent) {
  std::string text;
  char one[16];
  for (const Sent& s : sent) {
    snprintf(one, sizeof(one), "%s%d%c:%02X", text.empty() ? "" : " ", s.party, s.network ? 'N' : 'S', s.req);
    text += one;
  }
  return text;
}

// Takes ints so that character literals and computed values such as wide >> 8 can stand in the
// braces without a narrowing error; each is cut to its low eight bits.
std::vector<vorn_u8> bytes(std::initializer_list<int> values) {
  std::vector<vorn_u8> v;
  for (int b : values)
    v.push_back(static_cast<vorn_u8>(b));
  return v;
}

// The test plays the adapter for one application. start() creates it and takes its two ASSIGNs off
// the ring, rc() and ind() call its entity blocks back, and drain() collects what it asks for in
// return. run() ties these together in one worker step, and a course of several steps is several
// run(-1, ...) calls, each going on from the state the last one left.
class EctAppl : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  // The adapter never saw the REMOVEs the application sent: its records of the application's
  // entities go here, as the REMOVEs would have taken them.
  void TearDown() override {
    // Only addresses are compared here: the application may have ended by now, so neither app nor
    // the contents of its blocks are read.
    vsim::run("worker", [&] {
      vorn_q_header* users = &harness.adapter()->usr_entities;
      vorn_q_link* link = vorn_q_get_head(users);
      while (link) {
        // Fetched before the record can be freed, since the link is part of it.
        vorn_q_link* next = vorn_q_get_next(link);
        vorn_kova_usr_entity* user = (vorn_kova_usr_entity*)link;
        for (const void* b : blocks)
          if (user->sig_e == b) {
            vorn_q_remove(users, link);
            vorn_os_free(nullptr, link);
            // The record is gone, so the loop must not compare its sig_e with the remaining
            // blocks.
            break;
          }
        link = next;
      }
    });
  }

  // Two calls on the member, the application started on them with both signalling entities
  // assigned by the core as the adapter assigns a client's (their answers kept from the machine).
  void start(std::vector<vorn_u8> request, vorn_u8 emulation = 1) {
    // The initiator becomes party 0 and the peer party 1, which is how the tests' party numbers
    // are to be read.
    initiator = harness.call_object();
    peer = harness.call_object();
    vsim::run("worker", [&] {
      harness.adapter()->Emulation = emulation;
      app = ect_appl_create(harness.adapter(), request.data(), static_cast<int>(request.size()));
      ASSERT_TRUE(app);
      ect_appl_start(app, initiator, peer);
      // Takes the two ASSIGNs off the ring before the core handles the same blocks by hand below;
      // the tests compare them later through `started`.
      started = drain();
      for (ect_party& party : app->party) {
        blocks.push_back(&party.sig.e);
        // Without a callback the return code of this assign cannot reach the machine, which has to
        // stay in EctSigAssignPending until a test answers with rc(). The core still makes its
        // user record, which the application looks up when it takes the call over.
        party.sig.e.callback = nullptr;
        vorn_kova_process_user_sig_assign(harness.adapter(), &party.sig.e);
        party.sig.e.callback = ect_entity_callback;
        // Clears whatever answer the assign left in the block, so that the first return code the
        // application sees is the test's own.
        party.sig.e.Rc = 0;
      }
    });
  }

  // What the application handed to the adapter since the last drain; the adapter never sees it.
  std::vector<Sent> drain() {
    // Empties the adapter's ring under its lock and keeps the order in which the entities come off
    // it. A second drain without new requests gives an empty vector.
    std::vector<Sent> sent;
    vorn_kova_adapter* adapter = harness.adapter();
    vorn_kova_lock(adapter, "test");
    while (vorn_entity* e = vorn_kova_get_entity(&adapter->ring)) {
      // Zeroed first, so an entity that matches none of the four blocks would show up as party 0's
      // signalling entity.
      Sent s{};
      for (int p = 0; p < 2; p++) {
        if (e == &app->party[p].sig.e || e == &app->party[p].net.e) {
          s.party = p;
          s.network = e == &app->party[p].net.e;
        }
      }
      s.req = e->Req;
      // A request may be spread over several X buffers; they are joined into one run of bytes. The
      // bytes are copied, so a test can compare them after the application has reused its buffers.
      for (int i = 0; i < e->XNum; i++)
        s.data.insert(s.data.end(), e->X[i].data, e->X[i].data + e->X[i].length);
      sent.push_back(s);
    }
    vorn_kova_unlock(adapter, "test");
    return sent;
  }

  vorn_entity* block(int party, bool network) {
    return network ? &app->party[party].net.e : &app->party[party].sig.e;
  }

  // The adapter gives a block its return code.
  void rc(int party, bool network, vorn_u8 code) {
    // Nothing is touched after the callback, because a return code can be the event that ends the
    // application.
    vorn_entity* e = block(party, network);
    e->Rc = code;
    e->complete = COMPLETE_RC;
    e->callback(e);
  }

  // The adapter hands a block an indication whole in phase 1; answers the RNR it got.
  vorn_u8 ind(int party, bool network, vorn_u8 code, std::vector<vorn_u8> data = {}) {
    // Builds the buffer with a two-byte length, low byte first, and then the data: 17 bytes of
    // data begin with 11 00. Unlike rc(), this reads the block again after the callback, so the
    // block must outlive the call.
    vorn_entity* e = block(party, network);
    std::vector<vorn_u8> rbuffer = {static_cast<vorn_u8>(data.size()), static_cast<vorn_u8>(data.size() >> 8)};
    rbuffer.insert(rbuffer.end(), data.begin(), data.end());
    e->Ind = code;
    e->complete = COMPLETE_PHASE1_WHOLE;
    // Preset so that a changed value can be seen afterwards: the relay tests read RNR_NOT_READY or
    // RNR_DISCARD here.
    e->RNR = RNR_TAKEN;
    e->RNum = 1;
    e->RBuffer = rbuffer.data();
    e->callback(e);
    // rbuffer dies with this call, so the block must not keep pointing at it.
    e->RBuffer = nullptr;
    return e->RNR;
  }

  std::string state() { return EctAppl_sdl_fsm_debug_get_state_name(app->fsm); }
  // Compares link addresses only and walks the adapter's list, so call it on the worker while
  // other work may change that list.
  bool listed() {
    for (vorn_q_link* l = vorn_q_get_head(&harness.adapter()->ect_applications); l; l = vorn_q_get_next(l))
      if (l == &app->link)
        return true;
    return false;
  }

  // Runs `events` as the worker, with the machine in `state` first (unless -1); the requests.
  std::vector<Sent> run(int state_number, const std::function<void()>& events) {
    std::vector<Sent> sent;
    vsim::run("worker", [&] {
      // Sets the state number alone. Flags and results that the normal way into that state would
      // have left are missing, so a test has to set those its transition reads, such as li_result
      // before the last activation result.
      if (state_number >= 0)
        app->fsm->state = static_cast<vorn_u32>(state_number);
      events();
      // Drained in the same worker step as the events, so the result holds all requests of the
      // step, including those already answered within it.
      sent = drain();
    });
    return sent;
  }

  // An endpoint answer whose endpoint bytes count up from `first`: 0xB0 gives 1C B0 B1 B2 and so
  // on, then four zeros. Different first bytes for the two parties let a test see whose endpoint
  // was sent to whom.
  static std::vector<vorn_u8> endpoint_answer(vorn_u8 first) {
    std::vector<vorn_u8> a = {0x1C};
    for (int i = 0; i < ECT_LI_ENDPOINT_SIZE; i++)
      a.push_back(static_cast<vorn_u8>(first + i));
    a.insert(a.end(), {0, 0, 0, 0});
    return a;
  }

  MachineHarness harness;
  vorn_kova_xdi_entity* initiator = nullptr;
  vorn_kova_xdi_entity* peer = nullptr;
  // Tests that run the application to its end set this to null; TearDown works from `blocks`
  // instead.
  ect_application* app = nullptr;
  std::vector<Sent> started;
  std::vector<const void*> blocks;  // the application's signalling blocks, by address only
};

TEST_F(EctAppl, StartAssignsTwoInternalSignallingEntitiesThatAskForWideIds) {
  // An ASSERT, because the lines below index into `started` and must not run with fewer than two
  // requests. The list was drained in start(), before any answer was given.
  ASSERT_EQ(brief(started), "0S:01 1S:01");
  const std::vector<vorn_u8> parms = bytes({0x2C, 0x04, '+', 'E', 'C', 'T', 0x6C, 0x01, 0xFD, 0x10, 0x01, 0xC0, 0x96,
                                            0x01, 0x02, 0x00, 0x00, 0x19, 0x02, 0x02, 0x06, 0x00});
  EXPECT_EQ(started[0].data, parms);
  EXPECT_EQ(started[1].data, parms);
  EXPECT_EQ(state(), "EctSigAssignPending");
  EXPECT_TRUE(listed());
  EXPECT_TRUE(harness.kova().logged("start ECT application"));
}

// The first ASSIGN_OK alone sends nothing; both RESOURCES requests come out at the second one,
// when both signalling entities exist.
TEST_F(EctAppl, BothAssignsTakeTheCallsOverAndChangeTheirResources) {
  std::vector<Sent> sent = run(-1, [&] {
    rc(0, false, ASSIGN_OK);
    rc(1, false, ASSIGN_OK);
  });
  EXPECT_EQ(state(), "EctApplSigAssignedResourceReqPending");
  ASSERT_EQ(brief(sent), "0S:0F 1S:0F");
  EXPECT_EQ(sent[0].data, bytes({0x10, 0x01, 0x14, 0x2D, 0x04, '+', 'E', 'C', 'T', 0x00}));
  vsim::run("worker", [&] {
    for (ect_party& party : app->party) {
      // Finds the record that start() had the core make for this block; by now the application
      // must have tied it to the party's call, in both directions.
      vorn_kova_usr_entity* user = vorn_get_user_entity_from_id(harness.adapter(), &party.sig.e);
      ASSERT_TRUE(user);
      EXPECT_EQ(user->xdi, party.xdi);
      EXPECT_EQ(party.xdi->owner, user);
      EXPECT_TRUE(user->transfer_owned);
      EXPECT_STREQ(SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr), "SigUserConnected");
      EXPECT_TRUE(user->can_start_net_assign) << "its network entity may be assigned on the card";
    }
  });
}

// One row of the transition table. The starting state is a number and the expected one a name:
// state 24, for example, is EctApplConnected. Any rc from 0 up is given as a return code and then
// ind and data are not used; -1 selects the indication. `requests` has the form brief() gives,
// with an empty string where the application must stay silent.
struct RowCase {
  const char* name;
  int state;
  std::function<void(ect_application*)> setup;  // flags the row reads
  int party;                                    // whose block calls back
  bool network;
  int rc;                                       // a return code, or -1 for the indication below
  vorn_u8 ind;
  std::vector<vorn_u8> data;
  const char* next;
  const char* requests;
};

class EctApplRows : public EctAppl, public ::testing::WithParamInterface<RowCase> {};

TEST_P(EctApplRows, RunOneTransition) {
  const RowCase& c = GetParam();
  std::vector<Sent> sent = run(c.state, [&] {
    // Runs after the state is set and before the event, in the same worker step, so the transition
    // sees the flags as if earlier events had left them.
    if (c.setup)
      c.setup(app);
    if (c.rc >= 0)
      rc(c.party, c.network, static_cast<vorn_u8>(c.rc));
    else
      ind(c.party, c.network, c.ind, c.data);
  });
  EXPECT_EQ(state(), c.next);
  EXPECT_EQ(brief(sent), c.requests);
}

// The held mark belongs to the call object, not to the application, which reads it once both
// signalling entities are assigned.
void held0(ect_application* a) { a->party[0].xdi->held = 1; }
void held_both(ect_application* a) {
  a->party[0].xdi->held = 1;
  a->party[1].xdi->held = 1;
}
void retrieved1(ect_application* a) { a->party[1].retrieve_ack = 1; }
void endpoint0(ect_application* a) { a->party[0].endpoint_received = 1; }
void li0(ect_application* a) { a->party[0].li_result = 1; }
void mixer0(ect_application* a) { a->party[0].mixer_result = 1; }
void requested(ect_application* a) { a->disconnect_requested = 1; }
// One byte is enough here: a non-empty saved request makes the end of the join go on to the relay
// instead of resting in EctApplConnected.
void saved(ect_application* a) {
  a->saved_request.data[0] = 0x10;
  a->saved_request.length = 1;
}

// The refusal for requests other than ASSIGN; refused assigns use a code built on ASSIGN_RC, and
// refused signalling REMOVEs use WRONG_ID.
const int RC_FAIL = WRONG_COMMAND;
// Must stay above `rows`: both are set up at program start in the order they are written, and the
// rows copy this vector.
std::vector<vorn_u8> endpoint = {0x1C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 0};

// Return codes and results are counted apart. With both queries answered but only party 0's
// endpoint in, the machine goes to EctApplWaitLIEndpointInfo, and the next requests leave when
// party 1's endpoint arrives. A hang-up while return codes are still due sends nothing and only
// changes what is done once they are in; with none due, as in states 17 and 24, the removal goes
// out at once. Refused REMOVEs count as answered, or the clearing would stop halfway.
const RowCase rows[] = {
    {"FirstAssignOk", 0, {}, 0, false, ASSIGN_OK, 0, {}, "EctSigOneAssignPending", ""},
    {"FirstAssignRefused", 0, {}, 0, false, ASSIGN_RC + 7, 0, {}, "EctSigAssignPendingOneFailed", ""},
    {"OtherAssignOkAfterFailure", 1, {}, 1, false, ASSIGN_OK, 0, {}, "EctApplWaitOneRc2Del", "1S:FF"},
    {"BothAssignsRefused", 1, {}, 1, false, ASSIGN_RC + 7, 0, {}, "EctApplDeleted", ""},
    {"SecondAssignRefused", 10, {}, 1, false, ASSIGN_RC + 7, 0, {}, "EctApplWaitOneRc2Del", "0S:FF"},
    {"OneCallHeld", 10, held0, 1, false, ASSIGN_OK, 0, {}, "EctSigRetrieve2RcPending", "1S:0F 0S:23"},
    {"BothCallsHeld", 10, held_both, 1, false, ASSIGN_OK, 0, {}, "EctApplSigAssignedTwoRcP2Remove", "0S:03 1S:03"},
    {"ResourcesRefused", 2, {}, 0, false, RC_FAIL, 0, {}, "EctApplSigAssignedOneRcP2Remove", ""},
    {"HangupDuringResources", 2, {}, 0, false, -1, HANGUP, {}, "EctApplSigAssignedTwoRcP2Remove", ""},
    {"ResourcesOk", 2, {}, 0, false, OK, 0, {}, "EctApplSigAssignedRcP2NetAssign", ""},
    {"OneRcToRemove", 3, {}, 0, false, OK, 0, {}, "EctApplSigAssignedTwoRcP2Del", "0S:FF 1S:FF"},
    {"TwoRcsToRemove", 4, {}, 0, false, RC_FAIL, 0, {}, "EctApplSigAssignedOneRcP2Remove", ""},
    {"FirstRemoveAnswered", 5, {}, 0, false, OK, 0, {}, "EctApplWaitOneRc2Del", ""},
    {"SecondRemoveAnswered", 25, {}, 1, false, OK, 0, {}, "EctApplDeleted", ""},
    {"FirstRemoveRefused", 5, {}, 0, false, WRONG_ID, 0, {}, "EctApplWaitOneRc2Del", ""},
    {"SecondRemoveRefusedStillEnds", 25, {}, 1, false, WRONG_ID, 0, {}, "EctApplDeleted", ""},
    {"DeletedTakesNothing", 8, {}, 1, false, OK, 0, {}, "EctApplDeleted", ""},
    {"SecondResourcesOk", 26, {}, 1, false, OK, 0, {}, "EctApplNetAssignPending", "0N:01 1N:01"},
    {"SecondResourcesRefused", 26, {}, 1, false, RC_FAIL, 0, {}, "EctApplSigAssignedTwoRcP2Del", "0S:FF 1S:FF"},
    {"NetAssignOk", 6, {}, 0, true, ASSIGN_OK, 0, {}, "EctApplOneNetAssignPending", ""},
    {"NetAssignRefused", 6, {}, 0, true, ASSIGN_RC + 7, 0, {}, "EctNetAssignFailed", ""},
    {"HangupDuringNetAssign", 6, {}, 0, false, -1, HANGUP, {}, "EctApplNetAssignPending2Remove", ""},
    {"BothNetAssigned", 7, {}, 1, true, ASSIGN_OK, 0, {}, "EctApplLIEndpointInfoPending", "0N:0A 1N:0A"},
    {"SecondNetAssignRefused", 7, {}, 1, true, ASSIGN_RC + 7, 0, {}, "EctApplSigAssignedOneRcP2Remove", "0N:FF"},
    {"HangupWithOneNetAssigned", 7, {}, 1, false, -1, HANGUP, {}, "EctApplOneNetAssignPending2NetRemove", ""},
    {"OtherNetAssignOkAfterFailure", 9, {}, 1, true, ASSIGN_OK, 0, {}, "EctApplSigAssignedOneRcP2Remove", "1N:FF"},
    {"BothNetAssignsFailed", 9, {}, 1, true, ASSIGN_RC + 7, 0, {}, "EctApplSigAssignedTwoRcP2Del", "0S:FF 1S:FF"},
    {"NetAssignOkAfterHangup", 11, {}, 1, true, ASSIGN_OK, 0, {}, "EctApplSigAssignedTwoRcP2Remove", "0N:FF 1N:FF"},
    {"NetAssignRefusedAfterHangup", 11, {}, 1, true, ASSIGN_RC + 7, 0, {}, "EctApplSigAssignedOneRcP2Remove", "0N:FF"},
    {"EndpointQueryRefused", 13, {}, 0, true, RC_FAIL, 0, {}, "EctApplOneReqP2NetRemove", ""},
    {"HangupDuringEndpointQueries", 13, {}, 1, false, -1, HANGUP, {}, "EctApplTwoReqP2NetRemove", ""},
    {"EndpointAnswerBeforeRc", 13, {}, 0, true, -1, N_UDATA, endpoint, "EctApplLIEndpointInfoPending", ""},
    {"EndpointQueriesAnsweredOneEndpoint", 16, endpoint0, 1, true, OK, 0, {}, "EctApplWaitLIEndpointInfo", ""},
    {"LastEndpointArrives", 17, endpoint0, 1, true, -1, N_UDATA, endpoint, "EctApplLIReqPending", "0N:0A 1N:0A"},
    {"ShortEndpointIsNotTaken", 17, endpoint0, 1, true, -1, N_UDATA, {0x1C, 1, 2}, "EctApplWaitLIEndpointInfo", ""},
    {"WrongEndpointIsNotTaken", 17, endpoint0, 1, true, -1, N_UDATA, std::vector<vorn_u8>(17, 0x1D), "EctApplWaitLIEndpointInfo", ""},
    {"HangupWaitingForEndpoint", 17, {}, 1, false, -1, HANGUP, {}, "EctApplSigAssignedTwoRcP2Remove", "0N:FF 1N:FF"},
    {"ActivationRefused", 19, {}, 1, true, RC_FAIL, 0, {}, "EctApplSigAssignedTwoRcP2Remove", "0N:FF 1N:FF"},
    {"ActivationsAnsweredOneResult", 19, {}, 1, true, OK, 0, {}, "EctApplWaitLIResult", ""},
    {"LastActivationResult", 31, li0, 1, true, -1, N_UDATA, {0x1D, 0, 0}, "EctApplMixerReqPending", "0N:0A 1N:0A"},
    {"ActivationFailureStillGoesOn", 31, li0, 1, true, -1, N_UDATA, {0x1D, 5, 0}, "EctApplMixerReqPending", "0N:0A 1N:0A"},
    {"MixerAnsweredBothResults", 21, [](ect_application* a) { a->party[0].mixer_result = a->party[1].mixer_result = 1; }, 1, true, OK, 0, {}, "EctApplNetRemovePending2Connected", "0N:FF 1N:FF"},
    {"LastMixerResult", 22, mixer0, 1, true, -1, N_UDATA, {0x18}, "EctApplNetRemovePending2Connected", "0N:FF 1N:FF"},
    {"FirstNetRemoveAnswered", 27, {}, 0, true, OK, 0, {}, "EctApplOneNetRemovePending2Connected", ""},
    {"JoinedIdle", 23, {}, 1, true, OK, 0, {}, "EctApplConnected", ""},
    {"JoinedWithDisconnectRequested", 23, requested, 1, true, OK, 0, {}, "EctApplSigAssignedTwoRcP2Remove", "0S:03 1S:03"},
    {"JoinedWithSavedRequest", 23, saved, 1, true, OK, 0, {}, "EctApplVSwitchActive", "0S:29"},
    {"RefusedNetRemoveStillJoins", 23, {}, 1, true, RC_FAIL, 0, {}, "EctApplConnected", ""},
    {"HangupWhileJoined", 24, {}, 0, false, -1, HANGUP, {}, "EctApplSigAssignedTwoRcP2Del", "0S:FF 1S:FF"},
    {"RetrieveAcknowledgedBeforeRcs", 30, {}, 0, false, -1, 37, {}, "EctSigRetrieve2RcPending", ""},
    {"RetrieveRejected", 30, {}, 0, false, -1, 39, {}, "EctApplSigAssignedTwoRcP2Remove", ""},
    {"RetrievedThenRc", 28, retrieved1, 1, false, OK, 0, {}, "EctApplSigAssignedRcP2NetAssign", "1S:0F"},
    {"RcBeforeRetrieveAnswer", 28, {}, 1, false, OK, 0, {}, "EctSigRetrieveAckPending", ""},
    {"RetrieveAnswerLast", 29, {}, 1, false, -1, 37, {}, "EctApplSigAssignedRcP2NetAssign", "1S:0F"},
    {"RetrieveRejectedLast", 29, {}, 1, false, -1, 39, {}, "EctApplSigAssignedTwoRcP2Del", "0S:FF 1S:FF"},
    {"UnlistedMessageKeepsTheState", 24, {}, 0, true, OK, 0, {}, "EctApplConnected", ""},
    {"IndicationsOffAreNotSeen", 24, [](ect_application* a) { a->indications_off = 1; }, 0, false, -1, HANGUP, {}, "EctApplConnected", ""},
};

// The row's name becomes part of the test's name, so names must be unique and made of letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, EctApplRows, ::testing::ValuesIn(rows),
                         [](const ::testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

// The same event as in the row UnlistedMessageKeepsTheState, which checks only that the state
// stays; here the record it leaves and the log line are read.
TEST_F(EctAppl, UnlistedMessageIsRecordedAsTheException) {
  run(24, [&] { rc(0, true, OK); });
  EXPECT_STREQ(app->exception.state, "EctApplConnected");
  EXPECT_STREQ(app->exception.message, "EctAppl::SIG_XDI_RC_OK");
  EXPECT_EQ(app->exception.line, ECT_SITE_UNEXPECTED);
  EXPECT_TRUE(harness.kova().logged("exception(EctApplConnected : EctAppl::SIG_XDI_RC_OK)"));
}

// The whole join on basic-rate members, then the management disconnect; the application ends
// off the adapter's list.
TEST_F(EctAppl, JoinsTwoCallsAndEndsOnDisconnect) {
  std::vector<Sent> sent = run(-1, [&] {
    rc(0, false, ASSIGN_OK);
    rc(1, false, ASSIGN_OK);
    rc(0, false, OK);
    rc(1, false, OK);
  });
  ASSERT_EQ(brief(sent), "0S:0F 1S:0F 0N:01 1N:01");
  // The network ASSIGN carries the 16-bit id of the party's own signalling entity, low byte first:
  // an id of 0x0123 would go out as 23 01. It is sent[2] because the two RESOURCES requests of the
  // same step come first.
  vorn_u16 wide = vorn_entity_id(&app->party[0].sig.e);
  EXPECT_EQ(sent[2].data, bytes({0x10, 0x02, wide & 0xFF, wide >> 8, 0x19, 0x01, 0x31, 0x7C, 0x02, 0x02, 0x04, 0x00}));
  sent = run(-1, [&] {
    rc(0, true, ASSIGN_OK);
    rc(1, true, ASSIGN_OK);
  });
  ASSERT_EQ(brief(sent), "0N:0A 1N:0A");
  EXPECT_EQ(sent[0].data, bytes({0x1C, 0x00, 0x00})) << "basic rate: port 0";
  sent = run(-1, [&] {
    // Party 1's endpoint comes before any return code and party 0's after both. The activations
    // may leave only at the last of the four events, as each one needs the other party's endpoint.
    ind(1, true, N_UDATA, endpoint_answer(0xB0));
    rc(0, true, OK);
    rc(1, true, OK);
    ind(0, true, N_UDATA, endpoint_answer(0xA0));
  });
  ASSERT_EQ(brief(sent), "0N:0A 1N:0A");
  std::vector<vorn_u8> activation = {0x1D};
  for (int i = 0; i < ECT_LI_ENDPOINT_SIZE; i++)
    activation.push_back(static_cast<vorn_u8>(0xB0 + i));
  activation.insert(activation.end(), {0x00, 0x00, 0x80, 0x00});
  EXPECT_EQ(sent[0].data, activation) << "party 0 is told party 1's endpoint";
  EXPECT_EQ(sent[1].data[1], 0xA0);
  sent = run(-1, [&] {
    // Here each party's return code is followed by its own result; the mixer requests wait until
    // both parties have both.
    rc(0, true, OK);
    ind(0, true, N_UDATA, {0x1D, 0, 0});
    rc(1, true, OK);
    ind(1, true, N_UDATA, {0x1D, 0, 0});
  });
  ASSERT_EQ(brief(sent), "0N:0A 1N:0A");
  // Basic rate gets this 21-byte form, zero except at offsets 0, 5 and 9; the primary-rate test
  // below expects three bytes instead.
  std::vector<vorn_u8> bri_mixer(21, 0);
  bri_mixer[0] = 0x18;
  bri_mixer[5] = 0x80;
  bri_mixer[9] = 0x80;
  EXPECT_EQ(sent[0].data, bri_mixer);
  sent = run(-1, [&] {
    rc(0, true, OK);
    rc(1, true, OK);
    ind(0, true, N_UDATA, {0x18});
    ind(1, true, N_UDATA, {0x18});
    // The second mixer result above has just made the application hand over both network REMOVEs;
    // these two codes answer them within the same step, so the drained list still shows the
    // REMOVEs while the state is already EctApplConnected.
    rc(0, true, OK);
    rc(1, true, OK);
  });
  EXPECT_EQ(brief(sent), "0N:FF 1N:FF");
  EXPECT_EQ(state(), "EctApplConnected");
  EXPECT_TRUE(app->idle);
  // The application is idle, so the disconnect goes out at once. It takes two rounds of answers:
  // the first pair of codes answers request 03 and brings the signalling REMOVEs, the second
  // answers those and ends the application.
  sent = run(-1, [&] { ect_appl_management_disconnect(app); });
  EXPECT_EQ(brief(sent), "0S:03 1S:03");
  EXPECT_EQ(state(), "EctApplSigAssignedTwoRcP2Remove");
  sent = run(-1, [&] {
    rc(0, false, OK);
    rc(1, false, OK);
  });
  EXPECT_EQ(brief(sent), "0S:FF 1S:FF");
  run(-1, [&] {
    rc(0, false, OK);
    rc(1, false, OK);
    // Checked inside the worker step, straight after the last return code; app is then cleared so
    // that the test does not use the ended application.
    EXPECT_EQ(state(), "EctApplDeleted");
    EXPECT_FALSE(listed());
  });
  app = nullptr;
}

TEST_F(EctAppl, PrimaryRateCallsUseTheirBChannelAndTheShortMixer) {
  vsim::run("worker", [&] {
    // Thirty channels on the member choose the primary-rate forms. The initiator's B channel then
    // goes out as the port, low byte first: 17 becomes 11 00.
    initiator->member->channels = 30;
    initiator->b_channel = 17;
  });
  std::vector<Sent> sent = run(7, [&] { rc(1, true, ASSIGN_OK); });
  ASSERT_EQ(brief(sent), "0N:0A 1N:0A");
  EXPECT_EQ(sent[0].data, bytes({0x1C, 17, 0}));
  EXPECT_EQ(sent[1].data, bytes({0x1C, 0, 0})) << "party 1 has no B channel yet";
  // Jumps over the activation itself: with party 0's result set by hand, party 1's is the last one
  // missing and brings the mixer requests.
  sent = run(31, [&] {
    app->party[0].li_result = 1;
    ind(1, true, N_UDATA, {0x1D, 0, 0});
  });
  ASSERT_EQ(brief(sent), "0N:0A 1N:0A");
  EXPECT_EQ(sent[0].data, bytes({0x19, 0x00, 0x00}));
}

// The three pairs of return codes answer, in turn, the endpoint queries, the network REMOVEs and
// the signalling REMOVEs. Each new pair of requests waits for the full pair before it. No request
// 03 appears, unlike the clearing after a management disconnect.
TEST_F(EctAppl, PeerHangingUpDuringTheEndpointQueriesRemovesEverythingInTurn) {
  std::vector<std::string> states;
  std::vector<Sent> sent = run(13, [&] {
    ind(1, false, HANGUP);
    states.push_back(state());
    rc(0, true, OK);
    states.push_back(state());
    rc(1, true, OK);
    states.push_back(state());
    rc(0, true, OK);
    states.push_back(state());
    rc(1, true, OK);
    states.push_back(state());
    rc(0, false, OK);
    states.push_back(state());
    rc(1, false, OK);
    states.push_back(state());
  });
  EXPECT_EQ(states, (std::vector<std::string>{"EctApplTwoReqP2NetRemove", "EctApplOneReqP2NetRemove",
                                              "EctApplSigAssignedTwoRcP2Remove", "EctApplSigAssignedOneRcP2Remove",
                                              "EctApplSigAssignedTwoRcP2Del", "EctApplWaitOneRc2Del",
                                              "EctApplDeleted"}));
  EXPECT_EQ(brief(sent), "0N:FF 1N:FF 0S:FF 1S:FF");
  app = nullptr;
}

// Two held calls cannot be joined; the application used to wait for a second return code that
// never came. It now clears both calls and ends.
TEST_F(EctAppl, TwoHeldCallsAreClearedInsteadOfHanging) {
  std::vector<Sent> sent = run(-1, [&] {
    held_both(app);
    rc(0, false, ASSIGN_OK);
    rc(1, false, ASSIGN_OK);
  });
  EXPECT_EQ(brief(sent), "0S:03 1S:03");
  EXPECT_EQ(app->exception.line, ECT_SITE_BOTH_HELD);
  // Four codes are enough, two for request 03 and two for the signalling REMOVEs, since no network
  // entity was assigned yet.
  run(-1, [&] {
    rc(0, false, OK);
    rc(1, false, OK);
    rc(0, false, OK);
    rc(1, false, OK);
    EXPECT_EQ(state(), "EctApplDeleted");
    EXPECT_FALSE(listed());
  });
  app = nullptr;
}

// In state 27 both network REMOVEs are still unanswered, so the request is only noted; the second
// return code, which would otherwise complete the join, starts the clearing.
TEST_F(EctAppl, ManagementDisconnectDuringTheJoinWaitsForIt) {
  std::vector<Sent> sent = run(27, [&] { ect_appl_management_disconnect(app); });
  EXPECT_EQ(brief(sent), "");
  EXPECT_TRUE(app->disconnect_requested);
  sent = run(-1, [&] {
    rc(0, true, OK);
    rc(1, true, OK);
  });
  EXPECT_EQ(brief(sent), "0S:03 1S:03");
  EXPECT_EQ(state(), "EctApplSigAssignedTwoRcP2Remove");
}

// ---- the virtual-switch relay ----

class EctRelay : public EctAppl {
 protected:
  // Emulation 2 with a client request, then the last return code of the join, brings the
  // application straight into the relay. Its first act is to send the saved request, so every test
  // here begins with party 0's request outstanding; one that needs party 0 free has to give rc(0,
  // false, OK) first.
  void SetUp() override {
    start({0x10, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00}, 2);
    sent = run(23, [&] { rc(1, true, OK); });
  }
  // A virtual-switch element 7F L ED c0..c9.
  static std::vector<vorn_u8> vsjoin(vorn_u8 kind, vorn_u8 join, vorn_u8 length = 11) {
    std::vector<vorn_u8> e = {ESC, length, 0xED};
    std::vector<vorn_u8> c = {kind, 0, 1, 0, 0, 0, 3, join, 0, 0};
    c.resize(length - 1u);
    e.insert(e.end(), c.begin(), c.end());
    e.push_back(0);
    return e;
  }
  std::vector<Sent> sent;
};

TEST_F(EctRelay, SendsTheClientsSavedRequestAndRelaysOnJoin) {
  EXPECT_EQ(state(), "EctApplVSwitchActive");
  ASSERT_EQ(brief(sent), "0S:29");
  EXPECT_EQ(sent[0].data, bytes({0x10, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(app->vswitch_active);
  EXPECT_TRUE(app->party[0].request_outstanding);
}

// Party 0 announces join state 1, which reaches party 1 as a request with state 2. Party 1 answers
// with 3, which is passed to party 0 unchanged and makes party 1 joined at once; party 0 follows
// only when its own relayed request is answered.
TEST_F(EctRelay, VsjoinHandshakeBringsBothPartiesToState3) {
  std::vector<Sent> out = run(-1, [&] {
    rc(0, false, OK);  // the saved request's answer
    ind(0, false, VSWITCH_IND, vsjoin(0x42, 1));
  });
  ASSERT_EQ(brief(out), "1S:41");
  std::vector<vorn_u8> relayed = vsjoin(0x41, 2);
  EXPECT_EQ(out[0].data, relayed) << "kind becomes request, join state 2";
  EXPECT_EQ(app->party[0].vswitch_state, 1);
  out = run(-1, [&] {
    rc(1, false, OK);
    ind(1, false, VSWITCH_REQ, vsjoin(0x41, 3));
  });
  ASSERT_EQ(brief(out), "0S:41");
  EXPECT_EQ(out[0].data, vsjoin(0x41, 3));
  EXPECT_EQ(app->party[1].vswitch_state, 3);
  run(-1, [&] { rc(0, false, OK); });
  EXPECT_EQ(app->party[0].vswitch_state, 3) << "its request answered, A is joined too";
  // now other virtual-switch messages pass, raw ones too
  out = run(-1, [&] {
    // Not a VSJOIN: it has 0, 2 after the kind where a VSJOIN has 0, 1. The message further down
    // does not even start with ESC and must arrive byte for byte.
    ind(0, false, VSWITCH_IND, {ESC, 0x09, 0xED, 0x42, 0, 2, 0, 0, 0, 0, 0, 0});
    rc(1, false, OK);
    ind(1, false, VSWITCH_IND, {0x00, 0x05, 0x01, 0x02});
  });
  ASSERT_EQ(brief(out), "1S:41 0S:41");
  EXPECT_EQ(out[1].data, bytes({0x00, 0x05, 0x01, 0x02}));
}

// The element is well formed in itself, only one byte short, so the refusal rests on the length
// alone: nothing is relayed, the join state stays 0 and the length is logged in decimal.
TEST_F(EctRelay, VsjoinOfWrongLengthIsRefused) {
  std::vector<Sent> out = run(-1, [&] {
    rc(0, false, OK);
    ind(0, false, VSWITCH_IND, vsjoin(0x42, 1, 10));
  });
  EXPECT_EQ(brief(out), "");
  EXPECT_EQ(app->party[0].vswitch_state, 0);
  char text[64];
  snprintf(text, sizeof(text), "EctApplVSwitch VSJOIN Id:%04x length:10", vorn_entity_id(&app->party[0].sig.e));
  EXPECT_TRUE(harness.kova().logged(text));
}

TEST_F(EctRelay, OtherElementsWaitForBothJoined) {
  std::vector<Sent> out = run(-1, [&] {
    rc(0, false, OK);
    // Party 1 is made joined by hand while party 0 stays at 0, which shows that one joined side is
    // not enough to let either message through.
    app->party[1].vswitch_state = 3;
    ind(0, false, VSWITCH_IND, {ESC, 0x09, 0xED, 0x42, 0, 2, 0, 0, 0, 0, 0, 0});
    ind(0, false, VSWITCH_IND, {0x00, 0x05, 0x01});
  });
  EXPECT_EQ(brief(out), "");
}

TEST_F(EctRelay, IndicationIsHeldBackWhileTheOtherPartyIsBusy) {
  vorn_u8 rnr = 0;
  // Party 1's message would have to go out on party 0's signalling entity, which can't take
  // another request before its return code; so it is turned down with nothing sent, and the same
  // message passes once that code is in.
  std::vector<Sent> out = run(-1, [&] { rnr = ind(1, false, VSWITCH_IND, vsjoin(0x42, 1)); });
  EXPECT_EQ(rnr, RNR_NOT_READY) << "party 0's S_SERVICE is still outstanding";
  EXPECT_EQ(brief(out), "");
  out = run(-1, [&] {
    rc(0, false, OK);
    rnr = ind(1, false, VSWITCH_IND, vsjoin(0x42, 1));
  });
  EXPECT_EQ(rnr, RNR_DISCARD);
  EXPECT_EQ(brief(out), "0S:41");
}

// Unlike a hang-up in EctApplConnected, which brings the REMOVEs at once, this one is only noted
// as a disconnect request until party 0's return code arrives.
TEST_F(EctRelay, HangupDuringARelayedRequestDisconnectsAtItsAnswer) {
  std::vector<Sent> out = run(-1, [&] { ind(1, false, HANGUP); });
  EXPECT_EQ(brief(out), "");
  EXPECT_TRUE(app->disconnect_requested);
  out = run(-1, [&] { rc(0, false, OK); });
  EXPECT_EQ(brief(out), "0S:03 1S:03");
  EXPECT_EQ(state(), "EctApplSigAssignedTwoRcP2Remove");
  EXPECT_FALSE(app->vswitch_active);
}

TEST_F(EctRelay, ServiceResultsAreKept) {
  run(-1, [&] {
    rc(0, false, OK);
    // The result kept is the fourth byte, 7; the rejection and the fact that a result came are
    // held in flags of their own.
    ind(0, false, S_SERVICE_REJ, {0x10, 0x02, 0x06, 0x07, 0x00});
  });
  EXPECT_TRUE(app->s_service_rejected);
  EXPECT_TRUE(app->s_service_result_seen);
  EXPECT_EQ(app->s_service_result, 7);
}

// The saved request counts as work in progress, so the application isn't idle and the disconnect
// takes effect at the return code rather than in the call itself.
TEST_F(EctRelay, ManagementDisconnectWaitsForTheOutstandingRequest) {
  std::vector<Sent> out = run(-1, [&] { ect_appl_management_disconnect(app); });
  EXPECT_EQ(brief(out), "") << "the saved request is still outstanding";
  out = run(-1, [&] { rc(0, false, OK); });
  EXPECT_EQ(brief(out), "0S:03 1S:03");
}

}  // namespace
