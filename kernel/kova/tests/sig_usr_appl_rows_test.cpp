// SigUsr held to its rows for the incoming and outgoing call's races, the redirector, the trigger
// given back to the card, hold and the transfer: one message at a time in a given state, with what the machine sent, what it answered
// and what the client heard caught before anybody else saw them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ect_appl.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_usr_appl_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi.h"

namespace {

using kova_test::MachineHarness;
using Bytes = std::vector<vorn_u8>;

// Where the message being handled came from.
enum class From { Client, Object, OwnSlot, ApplSlot, Other };

// Set up before the step.
enum Setup : unsigned {
  // Each value is its own bit, so a row joins them with |, as in kApplication | kStopPending,
  // which is 3. For most bits an absent bit is written too: run() then clears the pointer or flag,
  // so a step does not inherit it from the step before.
  kApplication = 1,     // a redirector runs
  kStopPending = 2,     // its STOP_APPLICATION is unanswered
  // Uses the call object's sig_ipc, the same slot as kIndWaits and From::Object. run() fills it in
  // that order, so of two set together the later one is what the machine finds.
  kObjectWaits = 4,     // the call object's SIG_XDI_HANGUP_USER is unanswered
  // The saved message lives in the fixture's slot `other`, which From::Other fills as well. A row
  // that combined the two would leave the machine with one slot for both messages.
  kSaved = 8,           // a peer's SIG_XDI_SUSPEND_ENTITY waits for its answer
  kInternal = 16,       // the internal request is with the call object
  kSavedTrigger = 32,   // a trigger was saved
  // Holds for the one step only: run() makes the user entity the owner again afterwards, so a test
  // of several steps has to give the bit at each of them.
  kHeldAlone = 64,      // the call object holds the call for nobody
  kRefuses = 128,       // the client refuses indications (RNR 1)
  kIndWaits = 256,      // the call object's indication is unanswered
  kQueued = 512,        // the client's network ASSIGN waits for the call
  kService = 1024,      // the entity is in service mode
};

// One row of the machine's table: state, message and setup go in, and the last four strings are
// what must come out. An empty string demands that nothing was sent, answered or heard; it does
// not switch the check off.
struct RowCase {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  From from;
  unsigned setup;
  // run() puts it to the client with a single 0 byte as its data. The code also matters to the
  // outcome: an accept with CALL_RES goes on to SigUserCIP, the same accept with RESOURCES
  // straight to SigUserConnected.
  vorn_u8 request;         // the client's pending request, 0 for none
  const char* next;
  const char* sent;        // messages the machine sent, in order
  // Names are joined by one space. Answers from the priority queue come first and those from the
  // ordinary queue after them, whatever order the machine gave them in.
  const char* answered;    // answers it gave
  // Kind and code of each event, the code as two upper-case hex digits: "RcFF Ind03" is a return
  // code 0xFF followed by an indication 0x03. The order is checked too.
  const char* heard;       // what the client heard
};

// Drops the prefix up to and including the first "::" so that the rows can use the bare message
// name. The debug name has to contain "::"; without it find() gives npos, and npos + 2 wraps round
// to 1.
std::string name_of(vorn_u32 message) {
  std::string text = SigUsr_sdl_fsm_debug_get_message_name(message);
  return text.substr(text.find("::") + 2);
}

// Puts a space between the parts but none before the first, so an empty list gives "" and compares
// equal to a row's empty string.
std::string join(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& p : parts)
    text += (text.empty() ? "" : " ") + p;
  return text;
}

// What a single run() caught, already in the text form of the rows, so that a failed comparison
// prints readable names.
struct Step {
  std::string state, sent, answered, heard;
};

// Fixture with one client, its user entity and one call object bound to each other. Tests drive
// SigUsr through run(), one message per call; as the same entities stay for the whole test,
// several runs in a row can follow a longer exchange.
class SigUsrApplRows : public ::testing::Test {
 public:
  MachineHarness h;
  // The order of these members matters: the client comes from the harness, the user entity from
  // the client, and they are initialised in the order in which they are declared. Destruction goes
  // the other way, so the harness outlives what points into it.
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  vorn_kova_ipc other{};  // a slot of another machine
  // Lends only its address, cast to a redirector's pointer. It is an int, so such a pointer may be
  // tested or cleared but not read through.
  static inline int fake_application;

  void SetUp() override {
    vsim::run("bind", [&] {
      // The link is made in both directions, as the machine reaches the call object through xdi
      // and the call object knows its client through owner.
      user->xdi = object;
      object->owner = user;
      object->sig_xdi->state = SigXdiDeleted;  // never runs: nothing is delivered
    });
  }

  // Compares addresses on the adapter's list and reads nothing from the entity itself, so it can
  // be asked about one that the machine has already removed.
  bool listed(vorn_kova_usr_entity* u) {
    for (vorn_q_link* l = vorn_q_get_head(&h.adapter()->usr_entities); l; l = vorn_q_get_next(l))
      if (l == &u->link)
        return true;
    return false;
  }

  void TearDown() override {
    vsim::run("unbind", [&] {
      // Rows that end in SigUsrRemoved take the entity off the list; it must not be touched any
      // more, and there is nothing left to unbind.
      if (!listed(user))
        return;
      // The pointer leads to an int and not to an application, so it has to be gone before the
      // harness takes the entity down.
      user->application = nullptr;
      user->xdi = nullptr;
      // Points at `other`, a member of this fixture, which a later cleanup must not follow.
      user->saved_ipc = nullptr;
      // A row may end in an RNR state, such as VornSigAssignedRNR after a refused HANGUP
      // indication, with the retry still outstanding.
      sig_usr_stop_rnr(0, user);
    });
  }

  // The slots need a function for their answer, but the tests read the answers off the adapter's
  // queues, so there is nothing to do here.
  static void answered(vorn_kova_ipc*) {}

  // Makes a slot look as if its sender had just sent the message and now waits for the answer. It
  // is not put on a queue: run() hands it to the machine directly, or leaves it as a message that
  // is still unanswered.
  static void sent_slot(vorn_kova_ipc* slot, vorn_u32 message, void* source) {
    slot->busy = KOVA_IPC_SENT;
    slot->msg = message;
    slot->source = source;
    slot->answer = answered;
  }

  // Takes a queue's slots off it, freeing them.
  static std::vector<std::string> take(vorn_q_header* queue) {
    std::vector<std::string> names;
    // Takes from the head until the queue is empty, so the names come out in the order in which
    // the slots were queued.
    while (vorn_q_link* l = vorn_q_get_head(queue)) {
      vorn_q_remove(queue, l);
      // The cast from link to slot holds only as long as the link is the first member of
      // vorn_kova_ipc.
      vorn_kova_ipc* slot = reinterpret_cast<vorn_kova_ipc*>(l);
      names.push_back(name_of(slot->msg));
      // No receiver will ever release the slot, so it is marked free here; the next step of the
      // same test may need it again. The message is read before that.
      slot->busy = KOVA_IPC_FREE;
    }
    return names;
  }

  // Gives the machine one message in a forced state and catches the outcome. Setting up, calling
  // the machine and emptying the queues happen inside one vsim::run, so the messages are off the
  // queues before another machine can take them. Whatever has no setup bit, such as the saved
  // trigger or the transfer data, stays as the previous step left it.
  Step run(vorn_u32 state, vorn_u32 message, From from, unsigned setup, vorn_u8 request,
           const std::function<void()>& more = {}) {
    // With 0 the client's pending request is left alone. The transfer tests rely on this: they
    // place an S_SERVICE themselves and then run several steps on it.
    if (request)
      h.hold_request(c, request, {0});
    // Set at every step, so a client that refused in one step takes indications again in the next
    // unless kRefuses is repeated.
    c.answer_indications_with(setup & kRefuses ? RNR_NOT_READY : RNR_TAKEN);
    // Lets everything still under way finish first; only then are the events cleared, so that what
    // the client hears from here on belongs to this step.
    vsim::settle();
    c.events().clear();
    Step s;
    vsim::run("worker", [&] {
      vorn_kova_adapter* adapter = h.adapter();
      // The state is written directly instead of being reached through earlier messages. A row
      // therefore has to supply by its setup bits what the machine would have set on the way, for
      // example kInternal for SigUserConnectedInternalRcP.
      user->sig_usr->state = state;
      user->application = setup & kApplication ? reinterpret_cast<rdr_application*>(&fake_application) : nullptr;
      user->appl_stop_pending = setup & kStopPending ? 1 : 0;
      user->internal_request = setup & kInternal ? 1 : 0;
      user->net_assign_queued = setup & kQueued ? 1 : 0;
      user->in_service_mode = setup & kService ? 1 : 0;
      // Only the message name goes into the slot; this is the HANGUP that the machine has to
      // answer once it has finished with the client.
      if (setup & kObjectWaits)
        sent_slot(&object->sig_ipc, SIG_XDI_HANGUP_USER, object);
      if (setup & kIndWaits)
        sent_slot(&object->sig_ipc, SIG_USR_TUNNELING_IND, object);
      if (setup & kSaved) {
        sent_slot(&other, SIG_XDI_SUSPEND_ENTITY, &other);
        user->saved_ipc = &other;
      }
      if (setup & kSavedTrigger) {
        const vorn_u8 trigger[] = {ESC, 6, 0xEE, 0x31, 0x00, 0x0E, 0x00, 0x01, 0};
        memcpy(user->trigger.data, trigger, sizeof(trigger));
        user->trigger.length = sizeof(trigger);
      }
      if (setup & kHeldAlone)
        object->owner = nullptr;
      // Runs after the setup bits, so a test can override what they did, and before the slot of
      // the message is chosen.
      if (more)
        more();
      vorn_kova_ipc* current = nullptr;
      // Messages from the call object or another machine expect an answer, so their slot is made
      // up as a sent one. In the entity's own two slots an answer comes back to it, so only the
      // message is replaced. A client request has no slot, and current stays null.
      switch (from) {
        case From::Client: break;
        case From::Object: current = &object->sig_ipc, sent_slot(current, message, object); break;
        case From::OwnSlot: current = &user->sig_ipc, current->msg = message; break;
        case From::ApplSlot: current = &user->appl_ipc, current->msg = message; break;
        case From::Other: current = &other, sent_slot(current, message, &other); break;
      }
      // The machine finds the slot of the message it handles here. It is set just for the call and
      // cleared after it, so no later step can answer a stale slot.
      user->current_ipc = current;
      SigUsr_call_fsm(message, user->sig_usr);
      user->current_ipc = nullptr;
      // Read while still inside the same vsim::run. For rows that remove the entity this means its
      // memory has to last at least until the end of this block.
      s.state = SigUsr_sdl_fsm_debug_get_state_name(user->sig_usr);
      // The send queue is emptied here, before the block ends, because a message left on it would
      // go to its real receiver and set off further steps.
      s.sent = join(take(&adapter->ipc_send));
      // The two answer queues are joined into one list, priority first. A row expecting two
      // answers therefore sees them in queue order and not always in the order in which they were
      // given.
      std::vector<std::string> answers = take(&adapter->ipc_priority_answer);
      for (const std::string& a : take(&adapter->ipc_answer))
        answers.push_back(a);
      s.answered = join(answers);
      // Nobody will acknowledge the stop or answer these slots, so what is still pending is undone
      // by hand; otherwise the next step or the teardown would start with a message nobody
      // answers.
      user->appl_stop_pending = 0;
      object->sig_ipc.busy = KOVA_IPC_FREE;
      other.busy = KOVA_IPC_FREE;
      // Undoes kHeldAlone and any change of owner by the step. Tests that need a suspended call in
      // the following step set the owner to null again.
      object->owner = user;
    });
    std::vector<std::string> heard;
    char one[16];
    for (const vsim::ClientEvent& e : c.events()) {
      // An indication is reported in two phases; counting just the complete first one gives a
      // single "Ind" for it in the row.
      if (e.kind == vsim::ClientEvent::Ind && e.complete != COMPLETE_PHASE1_WHOLE)
        continue;  // the second phase of the same indication
      snprintf(one, sizeof(one), "%s%02X", e.kind == vsim::ClientEvent::Rc ? "Rc" : "Ind", e.code);
      heard.push_back(one);
    }
    s.heard = join(heard);
    return s;
  }
};

// Joins the fixture with a RowCase parameter, so that the tables below and the hand-written
// TEST_Fs go through the same run().
struct RowTable : SigUsrApplRows, ::testing::WithParamInterface<RowCase> {};

TEST_P(RowTable, Transition) {
  const RowCase& r = GetParam();
  Step s = run(r.state, r.message, r.from, r.setup, r.request);
  EXPECT_EQ(s.state, r.next);
  EXPECT_EQ(s.sent, r.sent);
  EXPECT_EQ(s.answered, r.answered);
  EXPECT_EQ(s.heard, r.heard);
  // The exception record lies in the entity, so the list is asked first whether the entity is
  // still there. After a row that removes it, the state and the three strings are all that is
  // checked.
  bool alive = false;
  vsim::run("find", [&] { alive = listed(user); });
  if (alive) {  // a removed entity is gone
    // A line other than 0 means that the machine noted an exception on its way. That fails the row
    // even if the state and the messages came out as expected.
    EXPECT_EQ(user->sig_usr_exception.line, 0) << user->sig_usr_exception.state << " " << user->sig_usr_exception.message;
  }
}

// Stands in the request column for "nothing pending" and matches the test for 0 in run().
constexpr vorn_u8 kNone = 0;

// While a redirector runs, a hang-up or remove first sends STOP_APPLICATION, or nothing if
// kStopPending says one is under way, and the call object hears of it only after the
// acknowledgement. APPLICATION_END_ERROR comes in another machine's slot and is answered;
// STOP_APPLICATION_ACK is itself an answer and gets none. Where a request was held, its return
// code precedes the HANGUP: "RcFF Ind03".
INSTANTIATE_TEST_SUITE_P(
    Redirector, RowTable,
    ::testing::Values(
        RowCase{"running_stopped_is_connected_again", SigUserConnectedApplicationStartP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending, kNone, "SigUserConnected", "", "", ""},
        RowCase{"running_failed_gives_the_trigger_back", SigUserConnectedApplicationStartP, APPLICATION_END_ERROR,
                From::Other, kApplication, kNone, "SigUserConnectedInternalRcP", "SIG_USR_TUNNELING_REQ",
                "APPLICATION_END_ERROR_ACK", ""},
        RowCase{"running_remove_stops_it_first", SigUserConnectedApplicationStartP, SIG_USR_REMOVE_REQ, From::Client,
                kApplication, REMOVE, "SigUserApplStartedRemoveReqP", "STOP_APPLICATION", "", ""},
        RowCase{"running_hangup_stops_it_first", SigUserConnectedApplicationStartP, SIG_USR_HANGUP_REQ, From::Client,
                kApplication, HANGUP, "SigUserApplStartedHupReqPStopP", "STOP_APPLICATION", "", ""},
        RowCase{"running_hangup_with_a_stop_under_way_sends_none", SigUserConnectedApplicationStartP,
                SIG_USR_HANGUP_REQ, From::Client, kApplication | kStopPending, HANGUP,
                "SigUserApplStartedHupReqPStopP", "", "", ""},
        RowCase{"running_holds_a_request", SigUserConnectedApplicationStartP, SIG_USR_TUNNELING_REQ, From::Client,
                kApplication, INFO_REQ, "SigUserApplStartedReqP", "", "", ""},
        RowCase{"running_object_lets_go", SigUserConnectedApplicationStartP, SIG_XDI_HANGUP_USER, From::Object,
                kApplication, kNone, "SigUserApplStartedHupIndPStopP", "STOP_APPLICATION", "", ""},
        RowCase{"running_indications_reach_the_client", SigUserConnectedApplicationStartP, SIG_XDI_CALL_IND,
                From::Object, kApplication, kNone, "SigUserConnectedApplicationStartP", "", "SIG_XDI_CALL_IND_ACK",
                "Ind02"},
        RowCase{"hangup_waits_stopped_goes_to_the_object", SigUserApplStartedHupReqPStopP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending, HANGUP, "SigUserXdiHP", "SIG_XDI_USER_REJECTED", "", ""},
        RowCase{"hangup_waits_object_lets_go", SigUserApplStartedHupReqPStopP, SIG_XDI_HANGUP_USER, From::Object,
                kApplication | kStopPending, HANGUP, "SigUserApplStartedHupIndPReqPStopP", "", "", ""},
        RowCase{"let_go_stopped_client_hears_hangup", SigUserApplStartedHupIndPStopP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending | kObjectWaits, kNone, "VornSigAssigned", "",
                "SIG_XDI_HANGUP_USER_ACK", "Ind03"},
        RowCase{"let_go_stopped_refused_hangup_is_retried", SigUserApplStartedHupIndPStopP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending | kObjectWaits | kRefuses, kNone, "VornSigAssignedRNR", "",
                "SIG_XDI_HANGUP_USER_ACK", ""},
        RowCase{"let_go_then_remove_waits", SigUserApplStartedHupIndPStopP, SIG_USR_REMOVE_REQ, From::Client,
                kApplication | kStopPending, REMOVE, "SigUserApplStartedRemoveReqPHupIndP", "", "", ""},
        RowCase{"let_go_with_request_stopped", SigUserApplStartedHupIndPReqPStopP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending | kObjectWaits, INFO_REQ, "VornSigAssigned", "",
                "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        // Mended: the redirector's normal end while a request is held releases it and runs the request.
        RowCase{"held_request_stopped_runs_the_request", SigUserApplStartedReqP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending, INFO_REQ, "SigUserConnected", "SIG_USR_TUNNELING_REQ", "",
                ""},
        RowCase{"held_request_failed_trigger_first", SigUserApplStartedReqP, APPLICATION_END_ERROR, From::Other,
                kApplication, INFO_REQ, "SigUserConnectedInternalRcPUReqSaved", "SIG_USR_TUNNELING_REQ",
                "APPLICATION_END_ERROR_ACK", ""},
        RowCase{"held_request_object_lets_go", SigUserApplStartedReqP, SIG_XDI_HANGUP_USER, From::Object,
                kApplication, INFO_REQ, "SigUserApplStartedHupIndPReqPStopP", "STOP_APPLICATION", "", ""},
        RowCase{"remove_waits_stopped_goes_to_the_object", SigUserApplStartedRemoveReqP, STOP_APPLICATION_ACK,
                From::ApplSlot, kApplication | kStopPending, REMOVE, "SigUserRejectP2R", "SIG_XDI_USER_REJECTED", "",
                ""},
        RowCase{"remove_waits_object_lets_go", SigUserApplStartedRemoveReqP, SIG_XDI_HANGUP_USER, From::Object,
                kApplication | kStopPending, REMOVE, "SigUserApplStartedRemoveReqPHupIndP", "", "", ""},
        // Mended: the object's hang-up is answered before the entity goes.
        RowCase{"remove_and_let_go_stopped_answers_the_object", SigUserApplStartedRemoveReqPHupIndP,
                STOP_APPLICATION_ACK, From::ApplSlot, kApplication | kStopPending | kObjectWaits, REMOVE,
                "SigUsrRemoved", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF"},
        RowCase{"stopping_failure_is_answered", SigUserApplStartedHupIndPReqPStopP, APPLICATION_END_ERROR,
                From::Other, kApplication | kStopPending, INFO_REQ, "SigUserApplStartedHupIndPReqPStopP", "",
                "APPLICATION_END_ERROR_ACK", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Mended: requests a connected or just transferred client cannot make are answered Rc 2.
INSTANTIATE_TEST_SUITE_P(
    Refused, RowTable,
    ::testing::Values(
        RowCase{"connected_call_req", SigUserConnected, SIG_USR_CALL_REQ, From::Client, 0, CALL_REQ,
                "SigUserConnected", "", "", "Rc02"},
        RowCase{"connected_indicate_req", SigUserConnected, SIG_USR_INDICATE_REQ, From::Client, 0, INDICATE_REQ,
                "SigUserConnected", "", "", "Rc02"},
        RowCase{"transferred_indicate_req", VornSigAssignedRNRHupISaved, SIG_USR_INDICATE_REQ, From::Client, 0,
                INDICATE_REQ, "VornSigAssignedRNRHupISaved", "", "", "Rc02"},
        RowCase{"transferred_hangup_gets_the_hangup", VornSigAssignedRNRHupISaved, SIG_USR_HANGUP_REQ, From::Client,
                0, HANGUP, "VornSigAssigned", "", "", "RcFF Ind03"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client did not make the internal request, so neither its ACK nor its NACK is reported; both
// lead on in the same way. What the client asks meanwhile waits for that answer: a request goes
// out as SIG_USR_TUNNELING_REQ, a hang-up or remove as SIG_XDI_USER_REJECTED. Once the call object
// has let go, an ordinary request can no longer be carried out and gets Rc02 at once.
INSTANTIATE_TEST_SUITE_P(
    InternalRequest, RowTable,
    ::testing::Values(
        RowCase{"answered_is_connected", SigUserConnectedInternalRcP, SIG_USR_TUNNELING_REQ_ACK, From::OwnSlot,
                kInternal, kNone, "SigUserConnected", "", "", ""},
        RowCase{"refused_is_connected", SigUserConnectedInternalRcP, SIG_USR_TUNNELING_REQ_NACK, From::OwnSlot,
                kInternal, kNone, "SigUserConnected", "", "", ""},
        RowCase{"a_request_waits", SigUserConnectedInternalRcP, SIG_USR_TUNNELING_REQ, From::Client, kInternal,
                INFO_REQ, "SigUserConnectedInternalRcPUReqSaved", "", "", ""},
        RowCase{"the_waiting_request_follows", SigUserConnectedInternalRcPUReqSaved, SIG_USR_TUNNELING_REQ_ACK,
                From::OwnSlot, kInternal, INFO_REQ, "SigUserConnectedRcP", "SIG_USR_TUNNELING_REQ", "", ""},
        RowCase{"hangup_waits", SigUserConnectedInternalRcP, SIG_USR_HANGUP_REQ, From::Client, kInternal, HANGUP,
                "SigUserConnectedInternalRcPHupP", "", "", ""},
        RowCase{"hangup_follows", SigUserConnectedInternalRcPHupP, SIG_USR_TUNNELING_REQ_NACK, From::OwnSlot,
                kInternal, HANGUP, "SigUserXdiHP", "SIG_XDI_USER_REJECTED", "", ""},
        RowCase{"remove_follows", SigUserConnectedInternalRcPRemoveP, SIG_USR_TUNNELING_REQ_ACK, From::OwnSlot,
                kInternal, REMOVE, "SigUserRejectP2R", "SIG_XDI_USER_REJECTED", "", ""},
        RowCase{"object_lets_go_with_a_request_waiting", SigUserConnectedInternalRcPUReqSaved, SIG_XDI_HANGUP_USER,
                From::Object, kInternal, INFO_REQ, "SigUserConnectedInternalRcP2Hup", "", "", "Rc02"},
        // Mended: the client hears the hang-up also when a request of its waited (54 -> 57).
        RowCase{"let_go_answered", SigUserConnectedInternalRcP2Hup, SIG_USR_TUNNELING_REQ_ACK, From::OwnSlot,
                kInternal | kObjectWaits, kNone, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "Ind03"},
        RowCase{"let_go_requests_refused", SigUserConnectedInternalRcP2Hup, SIG_USR_TUNNELING_REQ, From::Client,
                kInternal, INFO_REQ, "SigUserConnectedInternalRcP2Hup", "", "", "Rc02"},
        RowCase{"let_go_and_remove_answered", SigUserConnectedInternalRcPHupIPRemP, SIG_USR_TUNNELING_REQ_NACK,
                From::OwnSlot, kInternal | kObjectWaits, REMOVE, "SigUsrRemoved", "", "SIG_XDI_HANGUP_USER_ACK",
                "RcFF"},
        RowCase{"let_go_and_hangup_answered", SigUserConnectedInternalRcPHupPHupIP, SIG_USR_TUNNELING_REQ_ACK,
                From::OwnSlot, kInternal | kObjectWaits, HANGUP, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK",
                "RcFF Ind03"}),
    [](const auto& info) { return std::string(info.param.name); });

// Another machine's SIG_XDI_SUSPEND_ENTITY is kept (kSaved) while the entity asks the call object
// in its own slot. The call object's ACK or NACK is then passed back as the same verdict. On ACK
// the client loses the call and hears Ind03; on NACK it stays connected, unless the call object
// let go in the meantime, as in let_go_then_refused.
INSTANTIATE_TEST_SUITE_P(
    Hold, RowTable,
    ::testing::Values(
        RowCase{"connected_suspends", SigUserConnected, SIG_XDI_SUSPEND_ENTITY, From::Other, 0, kNone,
                "SigUserConnectedXdiSuspendPending", "SIG_XDI_SUSPEND_ENTITY", "", ""},
        RowCase{"running_redirector_refuses", SigUserConnectedApplicationStartP, SIG_XDI_SUSPEND_ENTITY, From::Other,
                kApplication, kNone, "SigUserConnectedApplicationStartP", "", "SIG_XDI_SUSPEND_ENTITY_NACK", ""},
        RowCase{"request_pending_waits", SigUserConnectedRcP, SIG_XDI_SUSPEND_ENTITY, From::Other, 0, INFO_REQ,
                "SigUserConnectedRcPSuspendXdiPending", "", "", ""},
        RowCase{"answered_then_suspends", SigUserConnectedRcPSuspendXdiPending, SIG_USR_TUNNELING_REQ_ACK,
                From::OwnSlot, kSaved, INFO_REQ, "SigUserConnectedXdiSuspendPending", "SIG_XDI_SUSPEND_ENTITY", "",
                "RcFF"},
        RowCase{"answered_with_a_redirector_refuses_and_starts_nothing", SigUserConnectedRcPSuspendXdiPending,
                SIG_USR_TUNNELING_REQ_NACK, From::OwnSlot, kSaved | kApplication, INFO_REQ, "SigUserConnected", "",
                "SIG_XDI_SUSPEND_ENTITY_NACK", "Rc02"},
        // Mended: the refused indication is answered so that the call object can hold.
        RowCase{"refused_indication_given_up_for_the_hold", SigUserConnectedRcPRNRRcOK, SIG_XDI_SUSPEND_ENTITY,
                From::Other, kIndWaits, INFO_REQ, "SigUserConnectedXdiSuspendPending", "SIG_XDI_SUSPEND_ENTITY",
                "SIG_USR_TUNNELING_IND_ACK", "RcFF"},
        RowCase{"suspended_lets_go", SigUserConnectedXdiSuspendPending, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot,
                kSaved, kNone, "VornSigAssigned", "", "SIG_XDI_SUSPEND_ENTITY_ACK", "Ind03"},
        RowCase{"not_suspended_stays", SigUserConnectedXdiSuspendPending, SIG_XDI_SUSPEND_ENTITY_NACK, From::OwnSlot,
                kSaved, kNone, "SigUserConnected", "", "SIG_XDI_SUSPEND_ENTITY_NACK", ""},
        RowCase{"a_request_waits_for_the_hold", SigUserConnectedXdiSuspendPending, SIG_USR_TUNNELING_REQ,
                From::Client, kSaved, INFO_REQ, "SigUserConnectedXdiSuspendPendingReqP", "", "", ""},
        RowCase{"suspended_runs_the_waiting_request", SigUserConnectedXdiSuspendPendingReqP,
                SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kSaved, INFO_REQ, "VornSigAssigned",
                "SIG_USR_TUNNELING_REQ", "SIG_XDI_SUSPEND_ENTITY_ACK", "Ind03"},
        RowCase{"let_go_during_the_hold", SigUserConnectedXdiSuspendPending, SIG_XDI_HANGUP_USER, From::Object,
                kSaved, kNone, "SigUserConnectedXdiSuspendPendingHupIP", "", "", ""},
        RowCase{"let_go_then_refused", SigUserConnectedXdiSuspendPendingHupIP, SIG_XDI_SUSPEND_ENTITY_NACK,
                From::OwnSlot, kSaved | kObjectWaits, kNone, "VornSigAssigned", "",
                "SIG_XDI_SUSPEND_ENTITY_NACK SIG_XDI_HANGUP_USER_ACK", "Ind03"}),
    [](const auto& info) { return std::string(info.param.name); });

// The races of a call's answers with the call object's SIG_XDI_HANGUP_USER: one return code for
// the client's request, one HANGUP indication, one answer to each of the object's messages.
INSTANTIATE_TEST_SUITE_P(
    CallRaces, RowTable,
    ::testing::Values(
        RowCase{"let_go_while_offered", SigUserIncP, SIG_XDI_HANGUP_USER, From::Object, 0, kNone, "VornSigAssigned", "",
                "SIG_XDI_HANGUP_USER_ACK", "Ind03"},
        RowCase{"hangup_answered", SigUserXdiHP, SIG_XDI_USER_REJECTED_ACK, From::OwnSlot, 0, HANGUP, "VornSigAssigned",
                "", "", "RcFF Ind03"},
        RowCase{"alert_pending_let_go_waits", SigUserIncPA, SIG_XDI_HANGUP_USER, From::Object, 0, CALL_ALERT,
                "SigUserIncPA2H", "", "", ""},
        RowCase{"alert_answered_after_let_go", SigUserIncPA2H, SIG_XDI_USER_ALERTED_ACK, From::OwnSlot, kObjectWaits,
                CALL_ALERT, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "Ind03 RcFF"},
        RowCase{"accept_taken_waits_for_the_call_ind", SigUserAcptP, SIG_XDI_USER_ACCEPTED_ACK, From::OwnSlot, 0,
                CALL_RES, "SigUserCIP", "", "", "RcFF"},
        RowCase{"resources_taken_is_connected", SigUserAcptP, SIG_XDI_USER_ACCEPTED_ACK, From::OwnSlot, 0, RESOURCES,
                "SigUserConnected", "", "", "RcFF"},
        RowCase{"accept_taken_net_queued_starts_it", SigUserAcptP, SIG_XDI_USER_ACCEPTED_ACK, From::OwnSlot, kQueued,
                CALL_RES, "SigUserAcceptedNetAssignP", "NET_USR_START_ASSIGN", "", ""},
        RowCase{"accept_refused_waits_for_the_hangup", SigUserAcptP, SIG_XDI_USER_ACCEPTED_NACK, From::OwnSlot, 0,
                CALL_RES, "SigUserAcptRejectedWaitHup", "", "", ""},
        RowCase{"accept_pending_let_go_waits", SigUserAcptP, SIG_XDI_HANGUP_USER, From::Object, 0, CALL_RES,
                "SigUserAcptP2H", "", "", ""},
        RowCase{"net_pending_accept_taken_after_let_go", SigUserAcptPNetAssignPHupP, SIG_XDI_USER_ACCEPTED_ACK,
                From::OwnSlot, kObjectWaits, CALL_RES, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"accept_taken_after_let_go", SigUserAcptP2H, SIG_XDI_USER_ACCEPTED_ACK, From::OwnSlot, kObjectWaits,
                CALL_RES, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"accept_refused_after_let_go", SigUserAcptP2H, SIG_XDI_USER_ACCEPTED_NACK, From::OwnSlot, kObjectWaits,
                CALL_RES, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "Rc02 Ind03"},
        RowCase{"accept_taken_after_let_go_net_queued", SigUserAcptP2H, SIG_XDI_USER_ACCEPTED_ACK, From::OwnSlot,
                kObjectWaits | kQueued, CALL_RES, "SigUserAcptP2HWaitNetRejected", "NET_USR_REJECT_QUEUED_ASSIGN", "",
                ""},
        RowCase{"held_request_answered_when_let_go", SigUserCIPURSaved, SIG_XDI_HANGUP_USER, From::Object, 0, INFO_REQ,
                "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"held_request_follows_the_call_ind", SigUserCIPURSaved, SIG_XDI_CALL_IND, From::Object, 0, INFO_REQ,
                "SigUserConnectedRcP", "SIG_USR_TUNNELING_REQ", "SIG_XDI_CALL_IND_ACK", "Ind02"},
        RowCase{"queued_net_dropped_then_answered", SigUserAcptP2HWaitNetRejected, NET_USR_REJECT_QUEUED_ASSIGN_ACK,
                From::OwnSlot, kObjectWaits, CALL_RES, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"lost_accept_answered_at_the_hangup", SigUserAcptRejectedWaitHup, SIG_XDI_HANGUP_USER, From::Object, 0,
                CALL_RES, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "Rc02 Ind03"},
        RowCase{"call_out_answered_is_connected", VornSigCalloutPending, SIG_USR_TUNNELING_REQ_ACK, From::OwnSlot, 0,
                CALL_REQ, "SigUserConnected", "", "", "RcFF"},
        RowCase{"call_out_refused_waits_for_the_hangup", VornSigCalloutPending, SIG_USR_TUNNELING_REQ_NACK,
                From::OwnSlot, 0, CALL_REQ, "VornSigCalloutFailedHupP", "", "", ""},
        RowCase{"call_out_let_go_waits_for_the_answer", VornSigCalloutPending, SIG_XDI_HANGUP_USER, From::Object, 0,
                CALL_REQ, "VornSigCalloutFailedTunAckP", "", "", ""},
        RowCase{"call_out_let_go_then_answered", VornSigCalloutFailedTunAckP, SIG_USR_TUNNELING_REQ_ACK, From::OwnSlot,
                kObjectWaits, CALL_REQ, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"call_out_let_go_then_refused", VornSigCalloutFailedTunAckP, SIG_USR_TUNNELING_REQ_NACK, From::OwnSlot,
                kObjectWaits, CALL_REQ, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "Rc02 Ind03"},
        RowCase{"call_out_net_started_is_connected", VornSigCalloutPendingNetAssignP, NET_USR_START_ASSIGN_ACK,
                From::OwnSlot, 0, CALL_REQ, "SigUserConnected", "", "", "RcFF"},
        RowCase{"call_out_net_pending_let_go_waits", VornSigCalloutPendingNetAssignP, SIG_XDI_HANGUP_USER, From::Object,
                0, CALL_REQ, "VornSigCalloutPendingNetAssignPHupP", "", "", ""},
        RowCase{"call_out_net_started_after_let_go", VornSigCalloutPendingNetAssignPHupP, NET_USR_START_ASSIGN_ACK,
                From::OwnSlot, kObjectWaits, CALL_REQ, "VornSigAssigned", "", "SIG_XDI_HANGUP_USER_ACK", "RcFF Ind03"},
        RowCase{"held_request_runs_again_after_a_refused_hold", SigUserConnectedXdiSuspendPendingHupIPReqP,
                SIG_XDI_SUSPEND_ENTITY_NACK, From::OwnSlot, kSaved | kObjectWaits, INFO_REQ, "VornSigAssigned",
                "SIG_USR_TUNNELING_REQ", "SIG_XDI_SUSPEND_ENTITY_NACK SIG_XDI_HANGUP_USER_ACK", "Ind03"}),
    [](const auto& info) { return std::string(info.param.name); });

// A card indication copied to the offered client while it still stops listening is kept and
// given right after the INDICATE_IND.
TEST_F(SigUsrApplRows, AnIndicationDuringTheOfferFollowsTheIndicateInd) {
  // The message itself carries only its name; code, data and length of the indication are read
  // from the call object. Here it is an INFO_IND of one 0 byte, and the user entity is entered as
  // the first client the call is offered to.
  vsim::run("offer", [&] {
    object->offered[0] = user;
    object->sig_ind_busy = 1;
    object->cur_ind = INFO_IND;
    object->cur_ind_data[0] = 0;
    object->cur_ind_length = 1;
  });
  Step s = run(SigUserIncLP, SIG_USR_TUNNELING_IND, From::Object, 0, kNone);
  EXPECT_EQ(s.state, "SigUserIncLP");
  EXPECT_EQ(s.heard, "") << "not yet: the offer is not the client's yet";
  // The call object gets its answer at once, although the client has heard nothing. It may then
  // reuse its buffer, so the data must have been copied by this point.
  EXPECT_EQ(s.answered, "SIG_USR_TUNNELING_IND_ACK");
  // The acknowledgement comes in the entity's own slot, while the offer still waits in
  // offer_ipc[0]. That slot is marked as sent here because the step has to answer it.
  s = run(SigUserIncLP, LSTN_DOWN_ACK, From::OwnSlot, 0, kNone,
          [&] { sent_slot(&object->offer_ipc[0], SIG_XDI_BCAST_SETUP, object); });
  EXPECT_EQ(s.state, "SigUserIncP");
  // The offer comes first and the kept INFO_IND second; the other way round the client would get
  // an indication for a call it does not know yet.
  EXPECT_EQ(s.heard, "Ind0A Ind0D");
  EXPECT_EQ(s.answered, "SIG_XDI_BCAST_SETUP_ACK");
  // run() and TearDown know nothing of the offer, so the call object's pointer to the client and
  // the offer slot are cleared here.
  vsim::run("tidy", [&] {
    object->offered[0] = nullptr;
    object->offer_ipc[0].busy = KOVA_IPC_FREE;
  });
}

// Service mode ends with every client HANGUP and with a CALL_REQ in idle.
struct ServiceCase {
  // There are no columns for the outcome, because every row expects the same one: the service mode
  // flag is 0 afterwards.
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  unsigned setup;
  // Need not be HANGUP: the offered call is turned down with REJECT, which reaches the machine as
  // SIG_USR_HANGUP_REQ too.
  vorn_u8 request;
};

struct ServiceMode : SigUsrApplRows, ::testing::WithParamInterface<ServiceCase> {};

TEST_P(ServiceMode, EndsWithTheClientsHangup) {
  const ServiceCase& c = GetParam();
  // kService is added to each row here. The flag is read after the step, so a row must not remove
  // the entity, which rules out REMOVE.
  run(c.state, c.message, From::Client, kService | c.setup, c.request);
  EXPECT_EQ(user->in_service_mode, 0) << "still in service mode after " << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceMode,
    ::testing::Values(ServiceCase{"idle_hangup", VornSigAssigned, SIG_USR_HANGUP_REQ, 0, HANGUP},
                      ServiceCase{"idle_call_req", VornSigAssigned, SIG_USR_CALL_REQ, 0, CALL_REQ},
                      ServiceCase{"listening_hangup", SigUsrListenOn, SIG_USR_HANGUP_REQ, 0, HANGUP},
                      ServiceCase{"offered_hangup", SigUserIncP, SIG_USR_HANGUP_REQ, 0, REJECT},
                      ServiceCase{"connected_hangup", SigUserConnected, SIG_USR_HANGUP_REQ, 0, HANGUP},
                      ServiceCase{"redirector_running_hangup", SigUserConnectedApplicationStartP,
                                  SIG_USR_HANGUP_REQ, kApplication, HANGUP}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the trigger ----

struct TriggerCase {
  const char* name;
  // Copied to the call object's L2 and L3. With 2 and 4 the same bytes are taken as a trigger, as
  // ATriggerWaitsForTheAnswerToTheClientsRequest shows.
  vorn_u8 l2, l3;
  Bytes indication;  // the card's SSEXT_IND
  unsigned setup;
};

// Each case fails just one of the conditions for a trigger, so a condition dropped from the
// machine shows up as one failing row.
struct NotATrigger : SigUsrApplRows, ::testing::WithParamInterface<TriggerCase> {};

// What is not the trigger on a call the redirector can take reaches the client as it came.
TEST_P(NotATrigger, ReachesTheClient) {
  const TriggerCase& t = GetParam();
  // The extra setup plays the call object's part: it fills in the layers and the current
  // indication before the machine is told of it.
  Step s = run(SigUserConnected, SIG_USR_TUNNELING_IND, From::Object, t.setup, kNone, [&] {
    object->L2 = t.l2;
    object->L3 = t.l3;
    object->sig_ind_busy = 1;
    object->cur_ind = SSEXT_IND;
    // The indication has to fit into cur_ind_data; the longest one in the table has 9 bytes.
    memcpy(object->cur_ind_data, t.indication.data(), t.indication.size());
    object->cur_ind_length = static_cast<vorn_u16>(t.indication.size());
  });
  EXPECT_EQ(s.state, "SigUserConnected");
  EXPECT_EQ(s.heard, "Ind31");
  EXPECT_EQ(s.answered, "SIG_USR_TUNNELING_IND_ACK");
  EXPECT_EQ(user->trigger.length, 0) << "nothing kept for a redirector";
  // Stops here if nothing was heard, since the next line takes the first event without looking.
  ASSERT_FALSE(c.events().empty());
  // Compared as a whole, including the closing 0, so an indication that is shortened or rewritten
  // on its way also fails.
  EXPECT_EQ(c.events()[0].data, t.indication);
}

// One ESC element of 6 bytes and the closing 0, 9 bytes in all. Behind the leading 0xEE are five
// content bytes, counted from 0 in the row names below: byte 3 is the 0x00 after 0x0E.
const Bytes kTrigger = {ESC, 6, 0xEE, 0x31, 0x07, 0x0E, 0x00, 0x01, 0};

// The first three rows change the bytes: content byte 3 from 0 to 1, the length to one content
// byte fewer, and 0x0E to 0x0F. The other three send kTrigger unchanged and vary the layers or the
// redirector, so there the bytes cannot be the reason.
INSTANTIATE_TEST_SUITE_P(
    Table, NotATrigger,
    ::testing::Values(
        TriggerCase{"byte_3_not_zero", 3, 4, {ESC, 6, 0xEE, 0x31, 0x07, 0x0E, 0x01, 0x01, 0}, 0},
        TriggerCase{"four_content_bytes", 3, 4, {ESC, 5, 0xEE, 0x31, 0x07, 0x0E, 0x00, 0}, 0},
        TriggerCase{"another_operation", 2, 4, {ESC, 6, 0xEE, 0x31, 0x07, 0x0F, 0x00, 0x01, 0}, 0},
        TriggerCase{"layer_2_of_another_kind", 5, 4, kTrigger, 0},
        TriggerCase{"layer_3_of_another_kind", 3, 0, kTrigger, 0},
        TriggerCase{"a_redirector_runs_already", 3, 4, kTrigger, kApplication}),
    [](const auto& info) { return std::string(info.param.name); });

// A trigger while a request of the client is at the card is kept for its answer.
TEST_F(SigUsrApplRows, ATriggerWaitsForTheAnswerToTheClientsRequest) {
  // INFO_REQ is the client's request that is still at the card. With layers 2 and 4 and no
  // redirector running, kTrigger counts as a trigger here.
  Step s = run(SigUserConnectedRcP, SIG_USR_TUNNELING_IND, From::Object, 0, INFO_REQ, [&] {
    object->L2 = 2;
    object->L3 = 4;
    object->sig_ind_busy = 1;
    object->cur_ind = SSEXT_IND;
    memcpy(object->cur_ind_data, kTrigger.data(), kTrigger.size());
    object->cur_ind_length = static_cast<vorn_u16>(kTrigger.size());
  });
  // The state still waits for the client's return code; the trigger must not replace that wait,
  // only be remembered beside it.
  EXPECT_EQ(s.state, "SigUserConnectedRcP");
  EXPECT_EQ(s.heard, "") << "the client never sees the trigger";
  // The call object is answered although the trigger has not been acted on, which is why the
  // entity needs its own copy, checked next.
  EXPECT_EQ(s.answered, "SIG_USR_TUNNELING_IND_ACK");
  EXPECT_EQ(Bytes(user->trigger.data, user->trigger.data + user->trigger.length), kTrigger);
  // The call ends first: the trigger goes with it.
  s = run(SigUserConnectedRcP, SIG_XDI_HANGUP_USER, From::Object, 0, INFO_REQ);
  EXPECT_EQ(s.state, "SigUserConnectedRcP2H");
  // run() does not clear the trigger, so the length of 0 is the machine's doing. A trigger left
  // behind could otherwise be acted on in the client's next call.
  EXPECT_EQ(user->trigger.length, 0);
}

// The failed redirector's trigger is what the call object is to send the card as request 49;
// without one, a single 0 byte.
TEST_F(SigUsrApplRows, TheFailedRedirectorsTriggerBecomesTheInternalRequest) {
  // Fills in by hand what a failed redirector leaves in appl_error; the APPLICATION_END_ERROR
  // itself carries only its name.
  vsim::run("worker", [&] {
    memcpy(user->appl_error.data, kTrigger.data(), kTrigger.size());
    user->appl_error.length = static_cast<vorn_u16>(kTrigger.size());
  });
  run(SigUserConnectedApplicationStartP, APPLICATION_END_ERROR, From::Other, kApplication, kNone);
  EXPECT_EQ(Bytes(user->internal_req.data, user->internal_req.data + user->internal_req.length), kTrigger);
  // run() wrote 0 before the step, since kInternal is not given, so the 1 comes from the machine.
  EXPECT_EQ(user->internal_request, 1u);
  // run() leaves this pointer as the machine left it, so the null here shows that the machine let
  // go of the application it had at the start of the step.
  EXPECT_FALSE(user->application) << "released";
  // Only the length is reset. It alone says that there is no trigger, whatever bytes the buffer
  // may still hold.
  vsim::run("worker", [&] { user->appl_error.length = 0; });
  run(SigUserConnectedApplicationStartP, APPLICATION_END_ERROR, From::Other, kApplication, kNone);
  // The request is not left empty: a list without elements still needs its closing 0, so the
  // length is 1.
  EXPECT_EQ(Bytes(user->internal_req.data, user->internal_req.data + user->internal_req.length), Bytes{0});
}

// ---- the transfer ----

class Transfer : public SigUsrApplRows {
 public:
  // A second client with its own user entity and call object. The base class is built first, so
  // the harness and `object` exist by now.
  vsim::ClientEntity& peer_client = h.client(DSIG_ID);
  vorn_kova_usr_entity* peer = h.user(peer_client);
  vorn_kova_xdi_entity* peer_object = h.call_object();
  vorn_kova_xdi_adapter* member = object->member;

  void SetUp() override {
    // The base binds the first pair; the same is then done here for the peer, whose call object
    // must not run either.
    SigUsrApplRows::SetUp();
    vsim::run("worker", [&] {
      peer->xdi = peer_object;
      peer_object->owner = peer;
      peer_object->sig_xdi->state = SigXdiDeleted;
      // The peer's machine is never run by step(); it only has to look like a connected client
      // when the first one checks it.
      peer->sig_usr->state = SigUserConnected;
      // Both conditions for a transfer by the driver are met here, the emulation and the member's
      // interconnect bit. The first two tests each take one of them away.
      h.adapter()->Emulation = 2;
      set_interconnect(member, 0x02000000);
    });
  }

  void TearDown() override {
    vsim::run("worker", [&] {
      // Drops what a test that stopped half-way has prepared, while the peer and its call object
      // still exist.
      sig_usr_clear_ect_data(0, user);
      peer->xdi = nullptr;
      // A transfer application that started ends here, its requests taken back off the ring.
      vorn_kova_adapter* adapter = h.adapter();
      // The ring is emptied before the applications are freed, since an entry left on it could
      // still refer to one of them.
      vorn_kova_lock(adapter, "test");
      while (vorn_kova_get_entity(&adapter->ring)) {
      }
      vorn_kova_unlock(adapter, "test");
      // A joined transfer leaves its application on the adapter's list. It is taken off first and
      // then handed to the deferred free, so the list never holds a released entry.
      while (vorn_q_link* l = vorn_q_get_head(&adapter->ect_applications)) {
        vorn_q_remove(&adapter->ect_applications, l);
        vorn_kova_defer_free(adapter, l);
      }
    });
    // Comes last: the base class unbinds the first user entity, which the calls above still use.
    SigUsrApplRows::TearDown();
  }

  // A member profile whose manufacturer word holds `bits`.
  static void set_interconnect(vorn_kova_xdi_adapter* m, vorn_u32 bits) {
    // The element's length byte counts the type byte and the profile, so the array is 2 + 1 +
    // KOVA_PROFILE_SIZE bytes long. The bytes not named here are 0, so the profile claims nothing
    // except the manufacturer word.
    vorn_u8 profile[2 + KOVA_PROFILE_SIZE + 1] = {ESC, 1 + KOVA_PROFILE_SIZE, KOVA_ESC_PROFILE};
    // Lowest byte first: 0x02000000 is stored as 00 00 00 02.
    for (int b = 0; b < 4; b++)
      profile[3 + KOVA_PROFILE_MANUFACTURER + b] = static_cast<vorn_u8>(bits >> (8 * b));
    memcpy(m->law_ind.data, profile, sizeof(profile));
    // The closing 0 lies behind the copied element and is counted in the length, hence the + 1.
    m->law_ind.data[sizeof(profile)] = 0;
    m->law_ind.length = sizeof(profile) + 1;
  }

  // The client's S_SERVICE asking to join its call with the peer's.
  void ask_transfer() {
    // The peer is named by the low four bytes of its block's address, lowest first, so 0x12345678
    // goes out as 78 56 34 12. Service 6 in the first CAI asks for the transfer.
    unsigned long address = reinterpret_cast<unsigned long>(&peer_client.block());
    h.hold_request(c, S_SERVICE, {0x10, 2, 6, 0, 0x10, 4, static_cast<vorn_u8>(address),
                                  static_cast<vorn_u8>(address >> 8), static_cast<vorn_u8>(address >> 16),
                                  static_cast<vorn_u8>(address >> 24), 0});
  }

  // Passes kNone, so run() leaves the S_SERVICE from ask_transfer() as the client's pending
  // request throughout all the steps.
  Step step(vorn_u32 state, vorn_u32 message, From from, unsigned setup = 0, const std::function<void()>& more = {}) {
    return run(state, message, from, setup, kNone, more);
  }

  // Counts the transfers that were handed over to the adapter: 1 after a join, 0 after one that
  // was given up.
  int applications() {
    int n = 0;
    vsim::run("count", [&] { n = vorn_q_get_nr_of_entries(&h.adapter()->ect_applications); });
    return n;
  }
};

TEST_F(Transfer, WithTheEmulationOffTheRequestGoesToTheCard) {
  vsim::run("worker", [&] { h.adapter()->Emulation = 0; });
  ask_transfer();
  // The same request that would start a transfer is sent on like an ordinary one, and nothing is
  // prepared for a join.
  Step s = step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  EXPECT_EQ(s.state, "SigUserConnectedRcP");
  EXPECT_EQ(s.sent, "SIG_USR_TUNNELING_REQ");
  EXPECT_FALSE(user->ect_prepared);
}

TEST_F(Transfer, WithoutTheInterconnectTheRequestGoesToTheCard) {
  // A different bit from the one SetUp gives. It does not help two calls on the same member, as
  // LineInterconnect's row one_member_without_it shows too.
  vsim::run("worker", [&] { set_interconnect(member, 0x04000000); });
  ask_transfer();
  Step s = step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  EXPECT_EQ(s.state, "SigUserConnectedRcP");
  EXPECT_FALSE(user->ect_peer);
}

// Both calls suspended in turn; the transfer application owns them; the client is told.
TEST_F(Transfer, BothCallsSuspendedThenJoined) {
  ask_transfer();
  // Only the own call is asked to suspend at first. The peer is already looked up and remembered,
  // but hears nothing until the own call has been suspended.
  Step s = step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  EXPECT_EQ(s.state, "SigUserConnectedECTReqPXdiSuspendP");
  EXPECT_EQ(s.sent, "SIG_XDI_SUSPEND_ENTITY");
  EXPECT_TRUE(user->ect_prepared);
  EXPECT_EQ(user->ect_peer, peer);
  // kHeldAlone stands for what a successful suspension leaves: a call object without an owner.
  s = step(SigUserConnectedECTReqPXdiSuspendP, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kHeldAlone);
  EXPECT_EQ(s.state, "SigUserConnectedPeerSuspendP");
  EXPECT_EQ(s.sent, "SIG_XDI_SUSPEND_ENTITY") << "to the peer";
  // Now both calls must be without an owner. run() gave the first one back to the user entity
  // after the last step, so the bit is needed again; the peer's call is cut loose by hand.
  s = step(SigUserConnectedPeerSuspendP, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kHeldAlone,
           [&] { peer_object->owner = nullptr; });
  EXPECT_EQ(s.state, "VornSigAssigned");
  // The service request is answered first, then comes the transfer-complete indication, and the
  // HANGUP indication last, because the client no longer has a call.
  EXPECT_EQ(s.heard, "RcFF Ind29 Ind03");
  EXPECT_FALSE(user->xdi);
  EXPECT_FALSE(user->ect_prepared) << "the adapter's list owns it";
  EXPECT_EQ(applications(), 1);
  // The first 15 of 17 bytes. Byte 15, the second one in the last ESC element, is left out of the
  // comparison, and byte 16 is the closing 0.
  const Bytes complete = {0x10, 0x05, 0xA2, 0x00, 0x00, 0x29, 0x06, ESC, 0x03, 0x7A, 0x01, 0x62, ESC, 0x02, 0x04};
  const vsim::ClientEvent* ind = nullptr;
  for (const vsim::ClientEvent& e : c.events())
    if (e.kind == vsim::ClientEvent::Ind && e.code == S_SERVICE)
      ind = &e;
  ASSERT_TRUE(ind);
  // An assertion that stops the test, since the lines after it take 15 bytes and then index 16.
  ASSERT_EQ(ind->data.size(), 17u);
  EXPECT_EQ(Bytes(ind->data.begin(), ind->data.begin() + 15), complete);
  EXPECT_EQ(ind->data[16], 0);
}

// The transfer-complete indication refused: the HANGUP indication follows once it is taken.
TEST_F(Transfer, TheRefusedCompleteIndicationIsFollowedByTheHangup) {
  ask_transfer();
  // Needed only for its effect: it looks up the peer and prepares the transfer, on which the next
  // step builds.
  step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  // The step in which the own call's suspension is acknowledged is skipped here, so the peer's
  // call object, which that step would have noted, is set by hand.
  Step s = step(SigUserConnectedPeerSuspendP, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kHeldAlone | kRefuses,
                [&] { peer_object->owner = nullptr; user->ect_peer_xdi = peer_object; });
  EXPECT_EQ(s.state, "VornSigAssignedRNRHupISaved");
  // The retry comes while the client still refuses, so nothing may be lost: both indications stay
  // due and the state does not change.
  s = step(VornSigAssignedRNRHupISaved, IDI_RNR_TO, From::Client, kRefuses);
  EXPECT_EQ(s.state, "VornSigAssignedRNRHupISaved");
  s = step(VornSigAssignedRNRHupISaved, IDI_RNR_TO, From::Client);
  EXPECT_EQ(s.state, "VornSigAssigned");
  // One retry delivers both. The HANGUP does not need a timeout of its own once the first
  // indication has been taken.
  EXPECT_EQ(s.heard, "Ind29 Ind03");
}

// Mended: a transfer that does not happen once the own call is suspended leaves the entity idle,
// pointing at no call object (the card side frees a held call nobody takes).
TEST_F(Transfer, APeerGoneAfterTheOwnSuspensionLeavesNoCallBehind) {
  ask_transfer();
  step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  // The peer loses its call between the first check and this acknowledgement, so what was found at
  // the start has to be checked again here.
  Step s = step(SigUserConnectedECTReqPXdiSuspendP, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kHeldAlone,
                [&] { peer->xdi = nullptr; });
  EXPECT_EQ(s.state, "VornSigAssigned");
  // The request fails with Rc02, but the own call is already suspended and does not come back, so
  // the client also has to hear the HANGUP.
  EXPECT_EQ(s.heard, "Rc02 Ind03");
  EXPECT_FALSE(user->xdi);
  EXPECT_FALSE(user->ect_prepared);
  EXPECT_EQ(applications(), 0);
}

TEST_F(Transfer, APeerThatDoesNotSuspendLeavesNoCallBehind) {
  ask_transfer();
  step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  // Here the peer is still there but refuses. The own call is already without an owner, so the
  // result is the same as for a peer that is gone.
  Step s = step(SigUserConnectedPeerSuspendP, SIG_XDI_SUSPEND_ENTITY_NACK, From::OwnSlot, kHeldAlone);
  EXPECT_EQ(s.state, "VornSigAssigned");
  EXPECT_EQ(s.heard, "Rc02 Ind03");
  EXPECT_FALSE(user->xdi);
  EXPECT_EQ(applications(), 0);
}

// Mended: a suspended call the card side freed while the peer's answer was awaited is not joined.
TEST_F(Transfer, AnOwnCallFreedMeanwhileIsNotJoined) {
  ask_transfer();
  step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  // Taking the call object off its member's list stands for the freeing. Its memory stays valid,
  // so only a look at the list can tell the machine that the call is gone.
  vsim::run("free", [&] { vorn_q_remove(&member->call_objects, &object->link); });
  Step s = step(SigUserConnectedPeerSuspendP, SIG_XDI_SUSPEND_ENTITY_ACK, From::OwnSlot, kHeldAlone,
                [&] { peer_object->owner = nullptr; });
  // Put back before the checks, so that the harness finds the call object on its list when it
  // cleans up, whatever the outcome.
  vsim::run("back", [&] { vorn_q_add_tail(&member->call_objects, &object->link); });
  EXPECT_EQ(s.state, "VornSigAssigned");
  EXPECT_EQ(s.heard, "Rc02 Ind03");
  EXPECT_EQ(applications(), 0);
}

TEST_F(Transfer, AnOwnCallNotSuspendedSendsTheRequestToTheCard) {
  ask_transfer();
  step(SigUserConnected, SIG_USR_TUNNELING_REQ, From::Client);
  // No kHeldAlone: the own call was not suspended and still belongs to the client. Nothing is lost
  // yet, so the request can go to the card instead of being refused.
  Step s = step(SigUserConnectedECTReqPXdiSuspendP, SIG_XDI_SUSPEND_ENTITY_NACK, From::OwnSlot);
  EXPECT_EQ(s.state, "SigUserConnectedRcP");
  EXPECT_EQ(s.sent, "SIG_USR_TUNNELING_REQ");
  EXPECT_FALSE(user->ect_prepared);
}

struct LiCase {
  const char* name;
  // If true, both entries of the array name the same member, and bits_theirs has no influence on
  // the result.
  bool same_member;
  vorn_u32 bits_mine, bits_theirs;
  // If false, the profile is replaced by an element with only the law, so bits_mine no longer
  // counts.
  bool profile_mine;  // the member's LAW indication has the profile
  // If false, the length is set to 0 while the bytes stay in the buffer, so the length must be
  // what decides.
  bool law_mine;      // the member told its LAW indication at all
  bool supported;
};

struct LineInterconnect : Transfer, ::testing::WithParamInterface<LiCase> {};

TEST_P(LineInterconnect, NeedsTheBitsOfBothMembers) {
  const LiCase& t = GetParam();
  // Hides the fixture's slot of the same name; here it is the second member.
  vorn_kova_xdi_adapter other{};
  // Neither of the two possible answers, so a call that did not take place cannot pass for "not
  // supported".
  int result = -1;
  vsim::run("worker", [&] {
    // Written first in every case; the two conditions below then take the profile or the whole
    // indication away again.
    set_interconnect(member, t.bits_mine);
    if (!t.profile_mine) {
      const vorn_u8 law_only[] = {ESC, 2, KOVA_ESC_LAW, 0, 0};
      memcpy(member->law_ind.data, law_only, sizeof(law_only));
      member->law_ind.length = sizeof(law_only);
    }
    if (!t.law_mine)
      member->law_ind.length = 0;
    set_interconnect(&other, t.bits_theirs);
    vorn_kova_xdi_adapter* members[2] = {member, t.same_member ? member : &other};
    result = sig_usr_check_li_supported(members, 2);
  });
  EXPECT_EQ(result, t.supported ? 1 : 0);
}

// Two calls on one member need 0x02000000. Across two members both must also have 0x04000000:
// 0x06000000 on each passes, 0x06000000 with 0x02000000 does not. A member that told its law
// without a profile is let through, one that told nothing is not.
INSTANTIATE_TEST_SUITE_P(
    Table, LineInterconnect,
    ::testing::Values(LiCase{"one_member_own_calls_bit", true, 0x02000000, 0, true, true, true},
                      LiCase{"one_member_without_it", true, 0x04000000, 0, true, true, false},
                      LiCase{"two_members_both_bits", false, 0x06000000, 0x06000000, true, true, true},
                      LiCase{"two_members_one_lacks_the_cross_bit", false, 0x06000000, 0x02000000, true, true, false},
                      LiCase{"a_member_without_profile_passes", false, 0, 0x06000000, false, true, true},
                      LiCase{"a_member_that_told_nothing_fails", false, 0x06000000, 0x06000000, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
