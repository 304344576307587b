// The call redirector held to its tables: RdrApplSig and RdrApplNet one transition at a time, with
// what the application handed to the adapter and the messages it sent caught before anybody saw
// them; then its creation from the owner's ASSIGN, the CALL_REQ with the trigger, the network
// ASSIGN like the owner's, the 10 s wait, and the swap of the two calls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "machine_harness.h"
#include "rdr_appl.h"

namespace {

using kova_test::MachineHarness;

// One request as it was when drained: which of the application's two blocks it came from, its
// code, and its data fragments joined into one run of bytes.
struct Sent {
  bool network;
  vorn_u8 req;
  std::vector<vorn_u8> data;
};

// "S:01" the signalling block with ASSIGN, "N:04" the network block with N_DISC.
std::string brief(const std::vector<Sent>& sent) {
  std::string text;
  char one[16];
  for (const Sent& s : sent) {
    // A space goes in front of each entry but the first, so two requests read "S:03 N:FF" and none
    // gives an empty string, which the tables use for "nothing sent".
    snprintf(one, sizeof(one), "%s%c:%02X", text.empty() ? "" : " ", s.network ? 'N' : 'S', s.req);
    text += one;
  }
  return text;
}

// The cases of the tables below drive a fixture through its helpers, which are public for them.
class Rdr : public ::testing::Test {
 public:
  // Builds an owner with a stored ASSIGN, network ASSIGN, trigger and call, then creates the
  // application from it. The owner's data must be in place before the creation, which reads it.
  void SetUp() override {
    owner_client = &harness.client(DSIG_ID);
    owner = harness.user(*owner_client);
    ASSERT_TRUE(owner);
    old_call = harness.call_object();
    new_call = harness.call_object();
    vsim::run("worker", [&] {
      // the owner's own ASSIGN: KEY "AB", UID "123456"
      const vorn_u8 assign[] = {KEY, 2, 'A', 'B', UID, 6, '1', '2', '3', '4', '5', '6', 0};
      memcpy(owner->sig_assign, assign, sizeof(assign));
      owner->sig_assign_length = sizeof(assign);
      // The CAI value 0xFF is a placeholder for the signalling id, and the first LLC byte 2 is the
      // layer 2 protocol; the network ASSIGN case checks that both are replaced.
      const vorn_u8 net_assign[] = {CAI, 1, 0xFF, LLC, 2, 2, 4, 0};
      memcpy(owner->net_assign, net_assign, sizeof(net_assign));
      owner->net_assign_length = sizeof(net_assign);
      const vorn_u8 trigger[] = {ESC, 6, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01, 0};
      memcpy(owner->trigger.data, trigger, sizeof(trigger));
      owner->trigger.length = sizeof(trigger);
      owner->xdi = old_call;
      old_call->owner = owner;
      app = vorn_kova_create_rdr_application(owner);
      // Inside the lambda a failed ASSERT leaves the lambda and not SetUp. own then stays null,
      // and the ASSERT after the run stops the case.
      ASSERT_TRUE(app);
      owner->application = app;
      // Keeps the ASSIGN that the creation queued for its own case and leaves the ring empty, so
      // later drains show nothing but what the tested event caused.
      created = drain();
      // The ASSIGN is processed by hand to get a user entity for the application. With no callback
      // set meanwhile, no answer can reach the state machine, which stays waiting until a case
      // delivers a return code itself.
      app->sig.e.callback = nullptr;
      vorn_kova_process_user_sig_assign(harness.adapter(), &app->sig.e);
      app->sig.e.callback = vorn_kova_appl_callback;
      own = vorn_get_user_entity_from_id(harness.adapter(), &app->sig.e);
    });
    ASSERT_TRUE(own);
  }

  // A case that ended its application sets app to null. Otherwise the callback and timer links are
  // taken out of the adapter's queues, which would go on pointing into it, and the internal user
  // entity is unlinked before it is freed.
  void TearDown() override {
    vsim::run("worker", [&] {
      owner->application = nullptr;
      if (app && listed()) {
        if (app->swap_callback.installed)
          vorn_q_remove(&harness.adapter()->appl_callbacks, &app->swap_callback.link);
        if (app->net_timer.installed)
          vorn_q_remove(&harness.adapter()->appl_timers, &app->net_timer.link);
      }
      vorn_q_remove(&harness.adapter()->usr_entities, &own->link);
      vorn_os_free(nullptr, own);
    });
  }

  bool listed() {
    // Compares addresses and reads nothing from the application, so it can also be asked right
    // after the application has ended.
    for (vorn_q_link* l = vorn_q_get_head(&harness.adapter()->rdr_applications); l; l = vorn_q_get_next(l))
      if (l == &app->link)
        return true;
    return false;
  }

  // What the application handed to the adapter since the last drain.
  std::vector<Sent> drain() {
    std::vector<Sent> sent;
    vorn_kova_adapter* adapter = harness.adapter();
    vorn_kova_lock(adapter, "test");
    // Empties the ring under the adapter's lock and copies code and data at once, because the
    // application uses the same two blocks again for its next request.
    while (vorn_entity* e = vorn_kova_get_entity(&adapter->ring)) {
      Sent s{e == &app->net.e, e->Req, {}};
      for (int i = 0; i < e->XNum; i++)
        s.data.insert(s.data.end(), e->X[i].data, e->X[i].data + e->X[i].length);
      sent.push_back(s);
    }
    vorn_kova_unlock(adapter, "test");
    return sent;
  }

  // The messages sent meanwhile, taken off the queue (their slots stay sent, to be answered).
  std::vector<vorn_kova_ipc*> messages() {
    std::vector<vorn_kova_ipc*> slots;
    vorn_kova_adapter* adapter = harness.adapter();
    vorn_kova_lock(adapter, "test");
    while (vorn_q_link* l = vorn_q_get_head(&adapter->ipc_send)) {
      vorn_q_remove(&adapter->ipc_send, l);
      // The cast from link to message holds because the queue link sits at the start of the slot.
      slots.push_back(reinterpret_cast<vorn_kova_ipc*>(l));
    }
    vorn_kova_unlock(adapter, "test");
    return slots;
  }

  void rc(bool network, vorn_u8 code) {
    vorn_entity* e = network ? &app->net.e : &app->sig.e;
    // Plays the adapter's part: fills in the return code, marks the block as completed by it and
    // calls the callback directly, so the transition has run when this returns.
    e->Rc = code;
    e->complete = COMPLETE_RC;
    e->callback(e);
  }

  void ind(bool network, vorn_u8 code, std::vector<vorn_u8> data = {}) {
    vorn_entity* e = network ? &app->net.e : &app->sig.e;
    // The receive buffer starts with the data length, low byte first: 300 bytes give 0x2C, 0x01,
    // and an indication without data gives two zeros.
    std::vector<vorn_u8> rbuffer = {static_cast<vorn_u8>(data.size()), static_cast<vorn_u8>(data.size() >> 8)};
    rbuffer.insert(rbuffer.end(), data.begin(), data.end());
    e->Ind = code;
    e->complete = COMPLETE_PHASE1_WHOLE;
    e->RBuffer = rbuffer.data();
    e->callback(e);
    // The buffer is local to this call, so the block must not keep pointing to it.
    e->RBuffer = nullptr;
  }

  // The answer `code` to a message the application sent through `slot`.
  void answer(vorn_kova_ipc* slot, vorn_u32 code) {
    slot->msg = code;
    // The slot is freed before the answer function runs, so that function finds it free when it
    // looks at it.
    slot->busy = KOVA_IPC_FREE;
    slot->answer(slot);
  }

  // RdrApplSig sent `message` to the network side, which has not answered yet.
  void net_side_sent(vorn_u32 message) {
    // Fills the slot as a real send would but queues nothing, so messages() does not report it and
    // a case sees only what comes after.
    app->net_side_ipc.busy = KOVA_IPC_SENT;
    app->net_side_ipc.answer = vorn_kova_rdr_appl_ipc_ack;
    app->net_side_ipc.source = app;
    app->net_side_ipc.destination = app;
    app->net_side_ipc.msg = message;
  }

  // The owner's STOP_APPLICATION, from a slot of the test.
  void stop() {
    // The slot is a member and not a local because the application may keep a pointer to it and
    // answer much later, once its network side has stopped.
    stop_slot = {};
    stop_slot.busy = KOVA_IPC_SENT;
    stop_slot.msg = STOP_APPLICATION;
    stop_slot.destination = app;
    stop_slot.source = owner;
    vorn_kova_rdr_appl_ipc_input(&stop_slot);
  }

  struct Result {
    std::string sig_state, net_state;
    std::vector<Sent> sent;
    std::vector<vorn_u32> messages;  // codes sent, in order
    std::vector<vorn_kova_ipc*> slots;
  };

  // Forces the given states, where a negative number keeps the present one, runs the events, and
  // then collects requests, messages and states. All of it happens in one worker run, so no other
  // work comes between an event and what is read of its effect.
  Result run(int sig_state, int net_state, const std::function<void()>& events) {
    Result r;
    vsim::run("worker", [&] {
      if (sig_state >= 0)
        app->sig_fsm->state = static_cast<vorn_u32>(sig_state);
      if (net_state >= 0)
        app->net_fsm->state = static_cast<vorn_u32>(net_state);
      events();
      r.sent = drain();
      // Messages the application sent come first in the result and the answers it gave follow,
      // whatever order they were made in. The sent slots stay busy so that a case can answer them
      // later.
      r.slots = messages();
      for (vorn_kova_ipc* s : r.slots)
        r.messages.push_back(s->msg);
      // answers the application gave come back on the answer queue
      vorn_kova_adapter* adapter = harness.adapter();
      vorn_kova_lock(adapter, "test");
      while (vorn_q_link* l = vorn_q_get_head(&adapter->ipc_answer)) {
        vorn_q_remove(&adapter->ipc_answer, l);
        r.messages.push_back(reinterpret_cast<vorn_kova_ipc*>(l)->msg);
        // Nobody will take this answer any further, so the slot is freed here for the next use.
        reinterpret_cast<vorn_kova_ipc*>(l)->busy = KOVA_IPC_FREE;
      }
      vorn_kova_unlock(adapter, "test");
      r.sig_state = RdrApplSig_sdl_fsm_debug_get_state_name(app->sig_fsm);
      r.net_state = RdrApplNet_sdl_fsm_debug_get_state_name(app->net_fsm);
    });
    return r;
  }

  MachineHarness harness;
  vsim::ClientEntity* owner_client = nullptr;
  vorn_kova_usr_entity* owner = nullptr;
  vorn_kova_usr_entity* own = nullptr;
  vorn_kova_xdi_entity* old_call = nullptr;
  vorn_kova_xdi_entity* new_call = nullptr;
  rdr_application* app = nullptr;
  std::vector<Sent> created;
  vorn_kova_ipc stop_slot{};
};

TEST_F(Rdr, AssignsAnInternalEntityWithTheOwnersParameters) {
  ASSERT_EQ(brief(created), "S:01");
  // Key and UID keep their lengths and get '+' as first character: "AB" becomes "+B" and "123456"
  // becomes "+23456". The new entity thus listens under a different key than its owner.
  EXPECT_EQ(created[0].data, (std::vector<vorn_u8>{KEY, 2, '+', 'B', UID, 6, '+', '2', '3', '4', '5', '6', 0}));
  EXPECT_STREQ(RdrApplSig_sdl_fsm_debug_get_state_name(app->sig_fsm), "SigRdrAssignPending");
  EXPECT_STREQ(RdrApplNet_sdl_fsm_debug_get_state_name(app->net_fsm), "NetRdrIdle");
  EXPECT_TRUE(listed());
}

TEST_F(Rdr, AssignedItPlacesTheCallWithTheCallsCaiAndTheTrigger) {
  vsim::run("worker", [&] {
    // Four bytes without a closing zero. In the CALL_REQ the trigger follows directly, and the
    // zero that ends the trigger ends the whole list.
    const vorn_u8 cai[] = {CAI, 2, 0x09, 0x01};
    memcpy(old_call->effective_cai.data, cai, sizeof(cai));
    old_call->effective_cai.length = sizeof(cai);
  });
  Result r = run(-1, -1, [&] { rc(false, ASSIGN_OK); });
  EXPECT_EQ(r.sig_state, "SigRdrCallReqP");
  ASSERT_EQ(brief(r.sent), "S:01");
  EXPECT_EQ(r.sent[0].data, (std::vector<vorn_u8>{CAI, 2, 0x09, 0x01, ESC, 6, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01, 0}));
  EXPECT_TRUE(own->appl_start_disabled) << "the new call starts no redirector of its own";
}

TEST_F(Rdr, ATriggerThatDoesNotFitIsLeftOut) {
  vsim::run("worker", [&] {
    // 268 bytes of trigger leave no room for a CAI beside them, so the call must go out without
    // the trigger and not be given up.
    memset(owner->trigger.data, 0x11, 268);
    owner->trigger.length = 268;
    // The application works from its own copy made at creation, so changing the owner's trigger
    // alone would have no effect here.
    app->trigger = owner->trigger;
  });
  Result r = run(-1, -1, [&] { rc(false, ASSIGN_OK); });
  ASSERT_EQ(brief(r.sent), "S:01");
  EXPECT_EQ(r.sent[0].data, (std::vector<vorn_u8>{CAI, 1, 0xC0, 0})) << "the default CAI alone";
  // Leaving the trigger out does not fail the call, so the recorded exception site is the one
  // trace of it.
  EXPECT_EQ(app->sig_exception.line, RDR_SITE_TRIGGER_LEFT_OUT);
}

// One row of the signalling table: the state forced before the event, the event, and the expected
// state name, requests in brief form and message codes.
struct SigCase {
  const char* name;
  int state;
  std::function<void(Rdr&)> event;
  const char* next;
  const char* requests;
  std::vector<vorn_u32> messages;
};

class RdrSigRows : public Rdr, public ::testing::WithParamInterface<SigCase> {};

TEST_P(RdrSigRows, RunOneTransition) {
  const SigCase& c = GetParam();
  // The network side keeps its state, so a row shows the signalling machine alone; what it wants
  // from the other side appears as a message.
  Result r = run(c.state, -1, [&] { c.event(*this); });
  EXPECT_EQ(r.sig_state, c.next);
  EXPECT_EQ(brief(r.sent), c.requests);
  EXPECT_EQ(r.messages, c.messages);
}

// These builders return a function that a row can store and that gets the fixture when the case
// runs, since no fixture exists yet when the table is filled.
auto rc_sig(vorn_u8 code) { return [code](Rdr& t) { t.rc(false, code); }; }
auto ind_sig(vorn_u8 code) { return [code](Rdr& t) { t.ind(false, code); }; }
auto owner_stop() { return [](Rdr& t) { t.stop(); }; }
auto answered(vorn_u32 code) {
  return [code](Rdr& t) {
    // A slot on the stack is enough: the answer is handled before this call returns.
    vorn_kova_ipc slot{};
    slot.busy = KOVA_IPC_SENT;
    slot.source = t.app;
    slot.answer = vorn_kova_rdr_appl_ipc_ack;
    t.answer(&slot, code);
  };
}

const vorn_u32 STOP_ACK = STOP_APPLICATION_ACK;
// States are given by number and checked by name. In the requests S:FF is REMOVE and S:03 the
// HANGUP. Rows whose owner has gone go on quietly, without APPLICATION_END_ERROR: a late ASSIGN_OK
// in state 1 just removes the new entity. After a HANGUP, state 9 takes the return code and the
// indication in either order. Two rows show that an event the state has no use for leaves state
// and queues alone.
const SigCase sig_rows[] = {
    {"AssignRefused", 0, rc_sig(ASSIGN_RC + 7), "SigRdrFailedP2Del", "", {APPLICATION_END_ERROR}},
    {"OwnerGoneDuringAssign", 0, owner_stop(), "SigRdrAssignP2Del", "", {STOP_ACK}},
    {"AssignAnsweredAfterOwnerLeft", 1, rc_sig(ASSIGN_OK), "SigRdrRemoveP2Del", "S:FF", {}},
    {"RemoveAnswered", 2, rc_sig(OK), "SigRdrDeleted", "", {}},
    {"FailureAnswered", 3, answered(APPLICATION_END_ERROR_ACK), "SigRdrDeleted", "", {}},
    {"FailedIgnoresTheRest", 3, rc_sig(OK), "SigRdrFailedP2Del", "", {}},
    {"CallPlaced", 4, rc_sig(OK), "SigRdrWaitCallConn", "", {}},
    {"CallRefused", 4, rc_sig(WRONG_COMMAND), "SigRdrAssignedAckP2Rem", "", {APPLICATION_END_ERROR}},
    {"OwnerGoneDuringCallReq", 4, owner_stop(), "SigReqP2Hup", "", {STOP_ACK}},
    {"CallReqAnsweredAfterOwnerLeft", 7, rc_sig(OK), "SigReqHupReqP", "S:03", {}},
    {"FailureAnsweredThenRemove", 5, answered(APPLICATION_END_ERROR_ACK), "SigRdrRemoveP2Del", "S:FF", {}},
    {"Connected", 12, ind_sig(CALL_CON), "SigRdrConnectedWaitNetStarted", "", {SIG_USR_CAN_START_NET}},
    {"NetworkHangsTheNewCallUp", 12, ind_sig(HANGUP), "SigRdrAssignedAckP2Rem", "", {APPLICATION_END_ERROR}},
    {"OwnerGoneWhileCalling", 12, owner_stop(), "SigReqHupReqP", "S:03", {STOP_ACK}},
    {"NetworkSideReady", 13, answered(SIG_USR_CAN_START_NET_ACK), "SigRdrConnected", "", {}},
    {"NetworkSideFailed", 13, answered(SIG_USR_CAN_START_NET_NACK), "SigRdrNetFailedDiscOwnerP", "", {APPLICATION_END_ERROR}},
    {"OwnerStopsAfterSwap", 20, owner_stop(), "SigRdrConnectedWaitNetStopDiscOwnerSaved", "", {NET_USR_FORCED_DISCONNECT}},
    {"NewCallHungUpBeforeSwap", 20, ind_sig(HANGUP), "SigRdrWaitNetStopP2DiscOwner", "", {NET_USR_FORCED_DISCONNECT}},
    {"HangupAnswered", 9, rc_sig(OK), "SigReqWaitHupInd2Rem", "", {}},
    {"HangupIndicatedThenRemove", 8, ind_sig(HANGUP), "SigRdrRemoveP2Del", "S:FF", {}},
    {"HangupIndicatedBeforeItsRc", 9, ind_sig(HANGUP), "SigHupP2Remove", "", {}},
    {"NetFailureAnswered", 21, answered(APPLICATION_END_ERROR_ACK), "SigReqHupReqP", "S:03", {}},
    {"OtherIndicationsAreIgnored", 20, ind_sig(INFO_IND), "SigRdrConnected", "", {}},
    {"UnlistedKeepsTheState", 12, rc_sig(OK), "SigRdrWaitCallConn", "", {}},
};

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, RdrSigRows, ::testing::ValuesIn(sig_rows),
                         [](const ::testing::TestParamInfo<SigCase>& info) { return std::string(info.param.name); });

TEST_F(Rdr, NetworkStopAnsweredAnswersTheOwnerAndHangsTheOldCallUp) {
  Result r = run(20, -1, [&] { stop(); });
  ASSERT_EQ(r.messages, (std::vector<vorn_u32>{NET_USR_FORCED_DISCONNECT}));
  // The owner's message is held and not answered yet. It may be answered once the network side
  // reports that it has stopped, or the owner would go on while its connection is still in use.
  EXPECT_EQ(app->saved_owner_msg, &stop_slot);
  r = run(-1, -1, [&] { answer(&app->net_side_ipc, NET_USR_FORCED_DISCONNECT_ACK); });
  EXPECT_EQ(r.sig_state, "SigReqHupReqP");
  EXPECT_EQ(brief(r.sent), "S:03");
  EXPECT_EQ(r.messages, (std::vector<vorn_u32>{STOP_APPLICATION_ACK}));
  // With the answer given the link to the owner is cut; what follows, the hanging up and the
  // removal, no longer involves it.
  EXPECT_FALSE(app->owner);
}

TEST_F(Rdr, EndingLeavesTheListsAndHandsTheExceptionsToTheAdapter) {
  run(2, -1, [&] {
    // An exception of the network side is recorded first, so there is something to hand over when
    // the application ends; the adapter's copy is checked after the run, when the application can
    // no longer be asked.
    rdr_appl_net_exception_w_line(IDI_RNR_TO, app, RDR_NET_SITE_TIMER);
    app->owner = nullptr;
    rc(false, OK);
    EXPECT_FALSE(listed());
  });
  EXPECT_STREQ(harness.adapter()->saved_exception.kind, "RdrApplNet");
  // The application ended itself, so TearDown must not look at it again.
  app = nullptr;
}

// ---- RdrApplNet ----

TEST_F(Rdr, NetworkAssignIsTheOwnersBoundToTheRedirector) {
  Result r = run(-1, -1, [&] {
    // The slot is filled as if the signalling side had sent it and then handed straight to the
    // network side's input, which is what the adapter's message loop would do.
    net_side_sent(SIG_USR_CAN_START_NET);
    vorn_kova_rdr_appl_net_ipc_input(&app->net_side_ipc);
  });
  EXPECT_EQ(r.net_state, "NetRdrAssignP");
  ASSERT_EQ(brief(r.sent), "N:01");
  // The CAI now names the redirector's signalling entity in place of 0xFF. The lengths and the
  // second LLC byte stay as the owner had them.
  EXPECT_EQ(r.sent[0].data, (std::vector<vorn_u8>{CAI, 1, app->sig.e.Id, LLC, 2, 3, 4, 0})) << "layer 2: 2 becomes 3";
}

// The network counterpart of SigCase; here the messages are mostly the answers given to the
// waiting signalling side.
struct NetCase {
  const char* name;
  int state;
  std::function<void(Rdr&)> event;
  const char* next;
  const char* requests;
  std::vector<vorn_u32> messages;
};

class RdrNetRows : public Rdr, public ::testing::WithParamInterface<NetCase> {
 protected:
  // 114 was sent and waits for its answer.
  void start_sent() {
    vsim::run("worker", [&] { net_side_sent(SIG_USR_CAN_START_NET); });
  }
};

TEST_P(RdrNetRows, RunOneTransition) {
  const NetCase& c = GetParam();
  start_sent();
  // State 13 is the signalling side waiting for the network to start. The answer is collected from
  // the queue and not delivered, so that side does not react and the row shows the network machine
  // alone.
  Result r = run(13, c.state, [&] { c.event(*this); });
  EXPECT_EQ(r.net_state, c.next);
  EXPECT_EQ(brief(r.sent), c.requests);
  EXPECT_EQ(r.messages, c.messages);
}

auto rc_net(vorn_u8 code) { return [code](Rdr& t) { t.rc(true, code); }; }
auto ind_net(vorn_u8 code) { return [code](Rdr& t) { t.ind(true, code); }; }
// Channel 1 of the owner's call is mapped to user channel 5, which is how the application sees
// that the owner's data connection is up.
void owner_up(Rdr& t) {
  t.old_call->net_entity_in_use = 1;
  t.old_call->channels[1].xdi_ch = 1;
  t.old_call->channels[1].usr_ch = 5;
}
// The owner has a network entity but no mapped channel. To match it, the application must take its
// own new connection down again, hence the N_DISC in that row.
void owner_down(Rdr& t) { t.old_call->net_entity_in_use = 1; }
// The owner's connection is up and one N_UDATA of a single byte is still waiting to be sent; the
// new connection gets it before the start is reported as done.
void saved_command(Rdr& t) {
  owner_up(t);
  t.old_call->saved_net_cmd_code = N_UDATA;
  t.old_call->saved_net_cmd.data[0] = 0x11;
  t.old_call->saved_net_cmd.length = 1;
}
void removed(Rdr& t) {
  // An OK counts as the end of the removal when the block carries REMOVE and its id has gone to 0.
  // The row with a plain OK in the same state shows that it keeps waiting otherwise.
  t.app->net.e.Req = REMOVE;
  t.app->net.e.Id = 0;
  t.rc(true, OK);
}

const vorn_u32 START_OK = SIG_USR_CAN_START_NET_ACK;
const vorn_u32 START_FAILED = SIG_USR_CAN_START_NET_NACK;
// Every way out ends in one answer to the signalling side, START_OK once the connection matches
// the owner's or START_FAILED once the entity is gone. A disconnect needs both its return code and
// N_DISC_ACK, in either order: from state 7 the return code leads to the state waiting for the
// acknowledgement, and the other way round, and the second of the two reports the start.
const NetCase net_rows[] = {
    {"AssignRefused", 0, rc_net(ASSIGN_RC + 7), "NetRdrIdle", "", {START_FAILED}},
    {"AssignedWaitsForTheConnection", 0, rc_net(ASSIGN_OK), "NetRdrWaitConnected", "", {}},
    // The new connection is taken first (mended: it stayed half-open), then made like the owner's.
    {"ConnectionTaken", 3, ind_net(N_CONNECT), "NetRdrConnectAckPending", "N:03", {}},
    {"ConnectedLikeTheOwner", 11, [](Rdr& t) { owner_up(t); t.rc(true, OK); }, "NetRdrConnected", "", {START_OK}},
    {"ConnectedOwnerDown", 11, [](Rdr& t) { owner_down(t); t.rc(true, OK); }, "NetRdrConnectedNetDiscPending", "N:04",
     {}},
    {"ConnectedWithSavedCommand", 11, [](Rdr& t) { saved_command(t); t.rc(true, OK); },
     "NetRdrConnectedNetCommandPending", "N:0A", {}},
    {"ConnectionTakingRefused", 11, rc_net(WRONG_COMMAND), "NetRdrRemoveP2Idle", "N:FF", {}},
    {"DisconnectedWhileTaking", 11, ind_net(N_DISC), "NetRdrCommandPending", "", {}},
    {"DisconnectedWhileWaiting", 3, ind_net(N_DISC), "NetRdrRemoveP2Idle", "N:FF", {}},
    {"SavedCommandAnswered", 2, [](Rdr& t) { owner_up(t); t.rc(true, OK); }, "NetRdrConnected", "", {START_OK}},
    {"SavedCommandRefused", 2, rc_net(WRONG_COMMAND), "NetRdrRemoveP2Idle", "N:FF", {}},
    {"DiscAnsweredFirst", 7, rc_net(OK), "NetRdrConnectedNetDiscAckPending", "", {}},
    {"DiscAckFirst", 7, ind_net(N_DISC_ACK), "NetRdrConnectedNetDiscPending2Connected", "", {}},
    {"DiscAckAfterRc", 9, ind_net(N_DISC_ACK), "NetRdrConnected", "", {START_OK}},
    {"RcAfterDiscAck", 8, rc_net(OK), "NetRdrConnected", "", {START_OK}},
    {"ConnectWhileDiscPending", 7, ind_net(N_CONNECT), "NetRdrCommandPending", "", {}},
    {"RemovedAfterFailure", 6, removed, "NetRdrIdle", "", {START_FAILED}},
    {"OtherRcWhileRemoving", 6, rc_net(OK), "NetRdrRemoveP2Idle", "", {}},
    {"RemoveRefusedStillEnds", 6, rc_net(WRONG_COMMAND), "NetRdrIdle", "", {START_FAILED}},
};

INSTANTIATE_TEST_SUITE_P(Table, RdrNetRows, ::testing::ValuesIn(net_rows),
                         [](const ::testing::TestParamInfo<NetCase>& info) { return std::string(info.param.name); });

TEST_F(Rdr, TheNewConnectionIsWaitedForTenSeconds) {
  // State 0 with ASSIGN_OK is what starts the wait, so the timer must be in the adapter's list
  // from here on.
  run(-1, 0, [&] { rc(true, ASSIGN_OK); });
  EXPECT_TRUE(app->net_timer.installed);
  Result r = run(-1, -1, [&] {
    // The wait is counted in timer calls: 500 calls at 20 ms make the 10 s. After 499 the state
    // must be unchanged, and the next call gives up and removes the entity.
    for (int i = 0; i < 499; i++)
      rdr_application_net_timer_proc(app);
  });
  EXPECT_EQ(r.net_state, "NetRdrWaitConnected") << "the 499th tick still waits";
  r = run(-1, -1, [&] { rdr_application_net_timer_proc(app); });
  EXPECT_EQ(r.net_state, "NetRdrRemoveP2Idle");
  EXPECT_EQ(brief(r.sent), "N:FF");
  // The timer is taken out when the wait ends, or it would fire again during the removal.
  EXPECT_FALSE(app->net_timer.installed);
}

TEST_F(Rdr, AfterTheSwapStoppingRemovesTheNetworkEntity) {
  Result r = run(-1, 1, [&] {
    net_side_sent(NET_USR_FORCED_DISCONNECT);
    vorn_kova_rdr_appl_net_ipc_input(&app->net_side_ipc);
  });
  EXPECT_EQ(r.net_state, "NetRdrRemoveP");
  EXPECT_EQ(brief(r.sent), "N:FF");
  // The same REMOVE as after a failed start, but the answer differs: here the signalling side
  // asked for the disconnect, so it gets that acknowledgement and not a failed start.
  r = run(-1, -1, [&] { removed(*this); });
  EXPECT_EQ(r.net_state, "NetRdrIdle");
  EXPECT_EQ(r.messages, (std::vector<vorn_u32>{NET_USR_FORCED_DISCONNECT_ACK}));
}

// ---- the swap ----

TEST_F(Rdr, SwapExchangesTheCallsAndTheirUserChannelsWhenBothAreQuiet) {
  Result r = run(20, -1, [&] {
    // The application's internal user holds the new call and the owner the old one, each linked in
    // both directions, which is what the swap has to exchange.
    own->xdi = new_call;
    new_call->owner = own;
    old_call->channels[1].usr_ch = 5;
    new_call->channels[1].usr_ch = 9;
    owner->net_ipc.busy = KOVA_IPC_SENT;  // the owner's network side is busy: no swap
    // A first call with the owner's network slot in use must leave everything as it was. The
    // callback can simply come again later, and the second call, with the slot free, does the
    // swap.
    rdr_application_callback_proc(app);
    EXPECT_EQ(owner->xdi, old_call);
    owner->net_ipc.busy = KOVA_IPC_FREE;
    rdr_application_callback_proc(app);
  });
  EXPECT_EQ(owner->xdi, new_call);
  EXPECT_EQ(own->xdi, old_call);
  EXPECT_EQ(new_call->owner, owner);
  EXPECT_EQ(old_call->owner, own);
  // The calls change hands but the numbers stay with the users: the old call had 5 and the new one
  // 9, and afterwards the new call, now the owner's, has 5. The owner's client therefore notices
  // no change of channel.
  EXPECT_EQ(new_call->channels[1].usr_ch, 5) << "the owner's client keeps its user channel";
  EXPECT_EQ(old_call->channels[1].usr_ch, 9);
  EXPECT_TRUE(app->swap_done);
  EXPECT_TRUE(owner->appl_stop_pending);
  ASSERT_EQ(r.messages, (std::vector<vorn_u32>{STOP_APPLICATION})) << "the owner stops the application";
  EXPECT_TRUE(harness.kova().logged("RdrApplComplete"));
  vsim::run("worker", [&] { sig_user_stop_application(owner); });
  // The swap has already sent one STOP_APPLICATION that is still unanswered, so a further stop
  // must be turned down and leave its exception line.
  EXPECT_EQ(owner->sig_usr_exception.line, 1081) << "a second stop while one is pending is refused";
  // Undoes the links by hand, since TearDown frees the internal user while the old call still
  // names it as owner. The stop message was taken off its queue and will get no answer, so its
  // slot is freed here too.
  vsim::run("worker", [&] {
    owner->xdi = nullptr;
    own->xdi = nullptr;
    old_call->owner = new_call->owner = nullptr;
    owner->appl_ipc.busy = KOVA_IPC_FREE;
  });
}

}  // namespace
