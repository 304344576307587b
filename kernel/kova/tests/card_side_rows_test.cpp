// The card-side machines held to their tables one transition at a time: the member watchdog,
// the Listen machine and the listener pool, the end states every call object shares; the card
// callback's receive-not-ready, the element list builder, the feature word of a profile and the
// merged feature word of the adapter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_profile.h"
#include "listen_actions.h"
#include "machine_harness.h"
#include "sig_usr.h"
#include "sig_xdi.h"
#include "sig_xdi_actions.h"
#include "sig_xdi_wathdog_actions.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

// What an object is set up with before its step.
struct Setup {
  vorn_u8 rc = 0;           // the card's last return code
  // Ticks counted before the step, so a row gives one less than the tick it wants to reach: 999
  // makes the tick it sends the 1000th.
  vorn_u32 counter = 0;     // the watchdog counter
  vorn_u8 layer1 = 0;       // what a client asked of layer 1
  bool disabled = false;    // management disabled the member
  bool assigned = true;     // the object's entity is known to the card
};

// One row of the watchdog's table: the state and message to start from, then what the step has to
// leave behind in the machine, on the card and in the adapter.
struct WathdogCase {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  Setup setup;
  // Name of the state after the step, as Transition reports it; a row where the state holds
  // repeats its own state here.
  const char* next;
  int request;  // the request the card received, -1 none
  // Separates the two ways to end in SigXdiDeleted: an orderly end leaves the adapter's
  // AdapterRejected at 0, a failed member raises it to 1.
  bool member_declared_dead;
};

// gtest builds a new fixture for each row, so a row starts with its own harness and nothing left
// by the row before it.
class WathdogRows : public ::testing::TestWithParam<WathdogCase> {
 protected:
  MachineHarness harness;
};

// The card takes requests and never answers while it lives, so that a case sees its own step
// alone; it speaks again before the adapter goes, which takes the card's entities back.
struct Silent {
  // Declare the guard after the harness: locals go in reverse order, so the card speaks again
  // before the harness is torn down. A fixture's harness outlives the test body anyway.
  explicit Silent(vsim::Card& card) : card(card) { card.set_silent(true); }
  ~Silent() { card.set_silent(false); }
  vsim::Card& card;
};

// The watchdog of the harness's member (whose card the caller silenced).
vorn_kova_xdi_entity* silent_wathdog(MachineHarness& harness) {
  vorn_kova_xdi_entity* object = nullptr;
  vsim::run("worker", [&] {
    auto* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&harness.adapter()->xdi_adapters);
    // No key is passed; the predicate alone picks the watchdog from among the member's call
    // objects.
    object = (vorn_kova_xdi_entity*)vorn_q_find(&member->call_objects, nullptr, vorn_entity_is_wathdog_active);
  });
  EXPECT_TRUE(object);
  return object;
}

TEST_P(WathdogRows, RunOneTransition) {
  const WathdogCase& c = GetParam();
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = silent_wathdog(harness);
  // Taken from the object before the step, because the set-up below needs the member and a row may
  // delete it.
  vorn_kova_xdi_adapter* member = object->member;
  // The set-up function fills in the object before the message is delivered, so the transition
  // under test sees the row's values.
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, c.state, c.message, [&] {
    // Rc matters in the assigning states, where the message alone does not decide: the rows
    // deliver SIG_XDI_RC_FAILED both for ASSIGN_OK, which goes on, and for 0xE7, which ends the
    // member.
    object->sig_e.Rc = c.setup.rc;
    object->wathdog_counter = c.setup.counter;
    harness.adapter()->layer1_requested = c.setup.layer1;
    member->disabled = c.setup.disabled;  // the member may be gone after the step
    // A one-byte indication stands ready in each row, but it is marked as held just for the
    // tunneling message, the state in which the card callback leaves an object.
    object->cur_ind = INFO_IND;
    object->cur_ind_length = 1;
    object->sig_ind_busy = c.message == SIG_USR_TUNNELING_IND;
  });
  EXPECT_EQ(t.state, c.next);
  std::vector<int> requests;
  // Synchronous requests are left out. The rest are compared as a whole list, so a second request
  // fails the row as surely as a missing one, and -1 demands an empty list.
  for (const vsim::CardRequest& r : t.card)
    if (!r.sync)
      requests.push_back(r.req);
  EXPECT_EQ(requests, c.request < 0 ? std::vector<int>{} : std::vector<int>{c.request});
  // Read from the adapter, since the member may no longer exist at this point.
  EXPECT_EQ(harness.adapter()->AdapterRejected, c.member_declared_dead ? 1u : 0u) << "the member goes, counted as rejected";
  if (c.message == SIG_USR_TUNNELING_IND) {
    EXPECT_EQ(object->sig_ind_busy, 0u) << "the card's indication is released";
  }
}

// The Rc with which an assign counts as done. The rows using it still send SIG_XDI_RC_FAILED,
// which shows that the watchdog looks at the code itself while it is assigning.
constexpr vorn_u8 kAssigned = ASSIGN_OK;
// A poll asks for the law, the services and the status, and a request is finished when both its
// return code and its indication have come, in either order. For the law: LawReqP, code, LawIndP,
// indication, SuppSrvReqP; or LawReqP, indication, LawIndReqP, code, SuppSrvReqP. One counter
// serves two limits of 1000 ticks: at rest a count of 998 stays and 999 polls again, while in a
// pending request 999 declares the member dead. The row names become test names, so they must be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, WathdogRows,
    ::testing::Values(
        WathdogCase{"assigned_asks_for_the_law", SXdiWathdogAssignP, SIG_XDI_RC_FAILED, {.rc = kAssigned},
                    "SXdiWathdogLawReqP", LAW_REQ, false},
        WathdogCase{"assign_refused_is_a_dead_member", SXdiWathdogAssignP, SIG_XDI_RC_FAILED, {.rc = 0xE7},
                    "SigXdiDeleted", -1, true},
        WathdogCase{"shutdown_while_assigning_waits", SXdiWathdogAssignP, SIG_XDI_GRACEFUL_SHUTDOWN, {},
                    "SXdiWathdogAssignP2R", -1, false},
        WathdogCase{"law_rc_then_indication", SXdiWathdogLawReqP, SIG_XDI_RC_OK, {}, "SXdiWathdogLawIndP", -1, false},
        WathdogCase{"law_refused", SXdiWathdogLawReqP, SIG_XDI_RC_FAILED, {}, "SXdiWathdogRemoveP2AdapterDel", REMOVE,
                    false},
        WathdogCase{"law_indication_before_its_rc", SXdiWathdogLawReqP, SIG_USR_TUNNELING_IND, {},
                    "SXdiWathdogLawIndReqP", -1, false},
        WathdogCase{"law_indication_asks_for_services", SXdiWathdogLawIndP, SIG_USR_TUNNELING_IND, {},
                    "SXdiWathdogSuppSrvReqP", S_SUPPORTED, false},
        WathdogCase{"law_rc_after_its_indication", SXdiWathdogLawIndReqP, SIG_XDI_RC_OK, {}, "SXdiWathdogSuppSrvReqP",
                    S_SUPPORTED, false},
        WathdogCase{"shutdown_awaiting_law_removes", SXdiWathdogLawIndP, SIG_XDI_GRACEFUL_SHUTDOWN, {},
                    "SXdiWathdogRemoveP", REMOVE, false},
        WathdogCase{"services_refused_goes_on_with_status", SXdiWathdogSuppSrvReqP, SIG_XDI_RC_FAILED, {},
                    "SXdiWathdogStatusReqP", STATUS_REQ, false},
        WathdogCase{"services_indication_asks_for_status", SXdiWathdogSuppSrvIndP, SIG_USR_TUNNELING_IND, {},
                    "SXdiWathdogStatusReqP", STATUS_REQ, false},
        WathdogCase{"status_indication_rests", SXdiWathdogStatusIndP, SIG_USR_TUNNELING_IND, {},
                    "SXdiWathdogWaitTimeout", -1, false},
        WathdogCase{"status_rc_after_indication_rests", SXdiWathdogStatusIndReqP, SIG_XDI_RC_OK, {},
                    "SXdiWathdogWaitTimeout", -1, false},
        WathdogCase{"status_refused", SXdiWathdogStatusReqP, SIG_XDI_RC_FAILED, {}, "SXdiWathdogRemoveP2AdapterDel",
                    REMOVE, false},
        WathdogCase{"rest_counts_its_ticks", SXdiWathdogWaitTimeout, IDI_RNR_TO, {.counter = 998},
                    "SXdiWathdogWaitTimeout", -1, false},
        WathdogCase{"the_1000th_tick_polls_again", SXdiWathdogWaitTimeout, IDI_RNR_TO, {.counter = 999},
                    "SXdiWathdogLawReqP", LAW_REQ, false},
        WathdogCase{"layer1_request_is_carried_out", SXdiWathdogWaitTimeout, IDI_RNR_TO, {.layer1 = 6},
                    "SXdiWathdogAnyReqP", SIG_CTRL, false},
        WathdogCase{"disabled_member_last_object_removes", SXdiWathdogWaitTimeout, IDI_RNR_TO, {.disabled = true},
                    "SXdiWathdogRemoveP", REMOVE, false},
        WathdogCase{"shutdown_while_resting_removes", SXdiWathdogWaitTimeout, SIG_XDI_GRACEFUL_SHUTDOWN, {},
                    "SXdiWathdogRemoveP", REMOVE, false},
        WathdogCase{"layer1_answer_rests", SXdiWathdogAnyReqP, SIG_XDI_RC_FAILED, {}, "SXdiWathdogWaitTimeout", -1,
                    false},
        WathdogCase{"orderly_remove_done", SXdiWathdogRemoveP, SIG_XDI_RC_OK, {}, "SigXdiDeleted", -1, false},
        WathdogCase{"remove_refused_is_a_dead_member", SXdiWathdogRemoveP, SIG_XDI_RC_FAILED, {}, "SigXdiDeleted", -1,
                    true},
        WathdogCase{"assigned_after_shutdown_removes", SXdiWathdogAssignP2R, SIG_XDI_RC_FAILED, {.rc = kAssigned},
                    "SXdiWathdogRemoveP", REMOVE, false},
        WathdogCase{"request_answered_after_shutdown_removes", SXdiWathdogLawReqP2Remove, SIG_XDI_RC_OK, {},
                    "SXdiWathdogRemoveP", REMOVE, false},
        WathdogCase{"request_refused_after_shutdown", SXdiWathdogLawReqP2Remove, SIG_XDI_RC_FAILED, {},
                    "SXdiWathdogRemoveP2AdapterDel", REMOVE, false},
        WathdogCase{"silent_card_after_1000_ticks_is_dead", SXdiWathdogStatusReqP, IDI_RNR_TO, {.counter = 999},
                    "SigXdiDeleted", -1, true},
        WathdogCase{"silent_card_before_that_waits", SXdiWathdogStatusReqP, IDI_RNR_TO, {.counter = 500},
                    "SXdiWathdogStatusReqP", -1, false},
        WathdogCase{"remove_after_failure_answered", SXdiWathdogRemoveP2AdapterDel, SIG_XDI_RC_OK, {}, "SigXdiDeleted",
                    -1, true},
        WathdogCase{"remove_after_failure_unanswered", SXdiWathdogRemoveP2AdapterDel, IDI_RNR_TO, {.counter = 999},
                    "SigXdiDeleted", -1, true},
        WathdogCase{"member_removed_ends_it", SXdiWathdogStatusIndP, SIG_XDI_ADAPTER_REMOVED, {}, "SigXdiDeleted", -1,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WathdogRowsSent, ASuspendRequestIsRefusedAndAnUnlistedMessageIsTheException) {
  MachineHarness harness;
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = silent_wathdog(harness);
  // Goes through the object's message input rather than step, because the point here is the answer
  // the sender gets, which send collects in t.answers. The refusal must leave the watchdog
  // resting.
  Transition t = harness.send(&SigXdi_ops, object->sig_xdi, SXdiWathdogWaitTimeout, vorn_kova_sig_xdi_ipc_input,
                              object, nullptr, SIG_XDI_SUSPEND_ENTITY);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_SUSPEND_ENTITY_NACK});
  EXPECT_EQ(t.state, "SXdiWathdogWaitTimeout");
  // An orderly remove is already under way, and this state has no entry for another shutdown: the
  // state stays and the message is recorded as the exception.
  t = harness.step(SigXdi_ops, object->sig_xdi, SXdiWathdogRemoveP, SIG_XDI_GRACEFUL_SHUTDOWN);
  EXPECT_EQ(t.state, "SXdiWathdogRemoveP");
  // The exception text is the machine's name and the message's name joined by "::". EXPECT_STREQ
  // also copes with a null pointer, so a missing exception fails the test instead of crashing it.
  EXPECT_STREQ(object->sig_xdi_exception.message, "SigXdi::SIG_XDI_GRACEFUL_SHUTDOWN");
}

// The end states every role shares.
struct EndCase {
  // Like a watchdog row, without a set-up or a verdict on the member: these states depend on the
  // message alone.
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  const char* next;
  int request;
};

class EndRows : public ::testing::TestWithParam<EndCase> {
 protected:
  MachineHarness harness;
};

TEST_P(EndRows, RunOneTransition) {
  const EndCase& c = GetParam();
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = harness.call_object();
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, c.state, c.message, [&] {
    // The two indication messages arrive with the indication still held, as after the card
    // callback; return codes, ticks and removal come without one.
    object->sig_ind_busy = c.message == SIG_XDI_HANGUP_IND || c.message == SIG_USR_TUNNELING_IND;
  });
  EXPECT_EQ(t.state, c.next);
  std::vector<int> requests;
  // Unlike the watchdog rows, synchronous requests count here too, so -1 means that nothing at all
  // reached the card.
  for (const vsim::CardRequest& r : t.card)
    requests.push_back(r.req);
  EXPECT_EQ(requests, c.request < 0 ? std::vector<int>{} : std::vector<int>{c.request});
  // Ignoring a message is a listed transition as well: the rows that change nothing must not pass
  // by way of the exception. The text is streamed only on failure, when it is not null.
  EXPECT_EQ(object->sig_xdi_exception.message, nullptr) << object->sig_xdi_exception.message;
}

// A hang-up is finished by its return code and its indication, and REMOVE goes out once, after the
// later of the two: SXHupP2Rem, code, SXHupIP2R, indication, SXRemP2Del; or SXHupP2Rem,
// indication, SXRcP2Remove, code, SXRemP2Del. A refused hang-up brings no indication to wait for,
// so REMOVE follows at once. A refused REMOVE still ends in SigXdiDeleted, so an object cannot be
// stuck on a card that says no.
INSTANTIATE_TEST_SUITE_P(
    Table, EndRows,
    ::testing::Values(EndCase{"removed_then_deleted", SXRemP2Del, SIG_XDI_RC_OK, "SigXdiDeleted", -1},
                      EndCase{"remove_refused_deleted_too", SXRemP2Del, SIG_XDI_RC_FAILED, "SigXdiDeleted", -1},
                      EndCase{"hangup_answered_then_remove", SXRcP2Remove, SIG_XDI_RC_OK, "SXRemP2Del", REMOVE},
                      EndCase{"hangup_taken_awaits_its_indication", SXHupP2Rem, SIG_XDI_RC_OK, "SXHupIP2R", -1},
                      EndCase{"hangup_refused_removes", SXHupP2Rem, SIG_XDI_RC_FAILED, "SXRemP2Del", REMOVE},
                      EndCase{"hangup_indicated_before_its_rc", SXHupP2Rem, SIG_XDI_HANGUP_IND, "SXRcP2Remove", -1},
                      EndCase{"other_indication_released", SXHupIP2R, SIG_USR_TUNNELING_IND, "SXHupIP2R", -1},
                      EndCase{"hangup_indication_removes", SXHupIP2R, SIG_XDI_HANGUP_IND, "SXRemP2Del", REMOVE},
                      EndCase{"member_gone_deletes", SXHupIP2R, SIG_XDI_ADAPTER_REMOVED, "SigXdiDeleted", -1},
                      EndCase{"deleted_ignores_everything", SigXdiDeleted, SIG_XDI_RC_OK, "SigXdiDeleted", -1},
                      EndCase{"remove_pending_ignores_a_tick", SXRemP2Del, IDI_RNR_TO, "SXRemP2Del", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A listener the card hangs up leaves the pool: Listen neither counts it nor asks it to shut down.
TEST(ListenerRows, ACardHangUpTakesTheListenerOutOfThePool) {
  MachineHarness harness;
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = harness.call_object();
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, SigXdiLstnActive, SIG_XDI_HANGUP_IND, [&] {
    // Marks the object by hand as one of the pool's listeners, so that the check at the end sees
    // the mark being taken away.
    object->listen_active = 1;
    object->sig_ind_busy = 1;
  });
  EXPECT_EQ(t.state, "SXRemP2Del");
  // Fatal on purpose: the next line reads the first element. The card has hung up already, so a
  // single REMOVE is expected and no HANGUP before it.
  ASSERT_EQ(t.card.size(), 1u);
  EXPECT_EQ(t.card[0].req, REMOVE);
  EXPECT_EQ(object->listen_active, 0u);
}

// A shutdown on its way to a listener that stopped listening meanwhile is answered wherever it
// lands, so the pool's shutdown and a member's removal go on.
TEST(ListenerRows, AShutdownReachingAnObjectPastListeningIsAnswered) {
  // States an object can be in once it has left the idle pool, from a notification still pending
  // to deleted.
  const vorn_u32 states[] = {SigXdiDeleted, SXRemP2Del, SXRcP2Remove, SXLstnNfyPending, SXGLNfyAckP2Del, SXdiBCastSent};
  for (vorn_u32 state : states) {
    // A new harness for each state, so that no exception or request of the previous state is taken
    // for this one's.
    MachineHarness harness;
    Silent silent(harness.card());
    vorn_kova_xdi_entity* object = harness.call_object();
    Transition t = harness.send(&SigXdi_ops, object->sig_xdi, state, vorn_kova_sig_xdi_ipc_input, object, nullptr,
                                SIG_XDI_GRACEFUL_SHUTDOWN);
    EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_GRACEFUL_SHUTDOWN_ACK}) << t.state;
    // The acknowledgement is the whole effect: the object goes on with what it was doing, the card
    // hears nothing, and the message is a listed one rather than an exception.
    EXPECT_FALSE(t.changed) << t.state;
    EXPECT_TRUE(t.card.empty()) << t.state;
    EXPECT_EQ(object->sig_xdi_exception.message, nullptr) << t.state;
  }
}

// The Listen machine.
struct ListenCase {
  // One row of the Listen table. The client count is checked apart from the state, because LSTN_UP
  // and LSTN_DOWN change it even where the state holds.
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  vorn_u32 clients;      // listening clients before the step
  vorn_u32 ticks;        // ticks of the delay so far
  bool listeners;        // the member has idle listeners
  // The harness's member is the one the machine has to work with, so disabling it leaves Listen
  // without a usable member.
  bool disabled;         // the member is disabled
  const char* next;
  vorn_u32 clients_after;
  // The adapter's listen_tick after the step: 1 in exactly the rows that end in
  // LstnShutdownWaitTo.
  vorn_u32 delay_runs_after;
};

class ListenRows : public ::testing::TestWithParam<ListenCase> {
 protected:
  MachineHarness harness;
};

TEST_P(ListenRows, RunOneTransition) {
  const ListenCase& c = GetParam();
  vorn_kova_adapter* adapter = harness.adapter();
  vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->xdi_adapters);
  Silent silent(harness.card());
  if (c.listeners) {
    vorn_kova_xdi_entity* listener = harness.call_object();
    // Setting the mark is enough to make an ordinary call object count as a listener for the
    // machine.
    listener->listen_active = 1;
  }
  Transition t = harness.step(Listen_ops, adapter->listen, c.state, c.message, [&] {
    adapter->listen_clients = c.clients;
    adapter->listen_ticks = c.ticks;
    // Kept in agreement with the starting state: the delay is running in LstnShutdownWaitTo and in
    // no other. A step that leaves that state must clear it.
    adapter->listen_tick = c.state == LstnShutdownWaitTo;
    member->disabled = c.disabled;
  });
  EXPECT_EQ(t.state, c.next);
  EXPECT_EQ(adapter->listen_clients, c.clients_after);
  EXPECT_EQ(adapter->listen_tick, c.delay_runs_after);
}

// The delay ends with its 250th tick: a count of 100 goes on, 249 expires. Clients are counted
// even while nothing can listen, so a member that comes up later finds the count at 1 and starts
// listening. A client that returns during the delay cancels it at once; one that returns in
// LstnShutdownPending only raises the count from 0 to 1, and the last acknowledgement then leads
// to LstnActive instead of LstnIdle.
INSTANTIATE_TEST_SUITE_P(
    Table, ListenRows,
    ::testing::Values(
        ListenCase{"first_client_with_a_member", LstnIdle, LSTN_UP, 0, 0, false, false, "LstnActive", 1, 0},
        ListenCase{"first_client_without_usable_member", LstnIdle, LSTN_UP, 0, 0, false, true, "LstnIdle", 1, 0},
        ListenCase{"down_never_below_zero", LstnIdle, LSTN_DOWN, 0, 0, false, false, "LstnIdle", 0, 0},
        ListenCase{"member_up_while_a_client_listens", LstnIdle, LSTN_ADAPTER_UP, 1, 0, false, false, "LstnActive", 1,
                   0},
        ListenCase{"one_of_two_stops", LstnActive, LSTN_DOWN, 2, 0, true, false, "LstnActive", 1, 0},
        ListenCase{"last_stops_delay_starts", LstnActive, LSTN_DOWN, 1, 0, true, false, "LstnShutdownWaitTo", 0, 1},
        ListenCase{"last_stops_without_listeners", LstnActive, LSTN_DOWN, 1, 0, false, false, "LstnIdle", 0, 0},
        ListenCase{"last_member_gone", LstnActive, LSTN_ADAPTER_SHUTDOWN, 1, 0, false, true, "LstnIdle", 1, 0},
        ListenCase{"delay_runs", LstnShutdownWaitTo, IDI_RNR_TO, 0, 100, true, false, "LstnShutdownWaitTo", 0, 1},
        ListenCase{"delay_expires_shutdown_begins", LstnShutdownWaitTo, IDI_RNR_TO, 0, 249, true, false,
                   "LstnShutdownPending", 0, 0},
        ListenCase{"delay_expires_nothing_to_shut", LstnShutdownWaitTo, IDI_RNR_TO, 0, 249, false, false, "LstnIdle",
                   0, 0},
        ListenCase{"client_back_during_the_delay", LstnShutdownWaitTo, LSTN_UP, 0, 150, true, false, "LstnActive", 1,
                   0},
        ListenCase{"last_listener_answered", LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK, 0, 0, false, false,
                   "LstnIdle", 0, 0},
        ListenCase{"client_back_during_the_shutdown", LstnShutdownPending, SIG_XDI_GRACEFUL_SHUTDOWN_ACK, 1, 0, true,
                   false, "LstnActive", 1, 0},
        ListenCase{"up_during_the_shutdown_waits_for_the_answer", LstnShutdownPending, LSTN_UP, 0, 0, true, false,
                   "LstnShutdownPending", 1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListenerPool, EachMemberGetsItsChannelsUpToTenElseFourteen) {
  // Pairs of channels and listeners. 10 and 11 lie on either side of the limit: 10 channels get 10
  // listeners, 11 already get 14, more than there are channels, and 30 get no more than that.
  const std::pair<vorn_u8, int> cases[] = {{2, 2}, {10, 10}, {11, 14}, {30, 14}};
  for (auto [channels, wanted] : cases) {
    // Listeners stay with their member, so a harness shared between the cases would add the
    // earlier ones to the count.
    MachineHarness harness;
    Silent silent(harness.card());
    vorn_kova_xdi_adapter* member = (vorn_kova_xdi_adapter*)vorn_q_get_head(&harness.adapter()->xdi_adapters);
    int listeners = 0;
    vsim::run("worker", [&] {
      // The channel count is set on the member directly; the pool is sized from it, so the
      // simulated card need not have that many.
      member->channels = channels;
      lstn_restart_listeners(0, harness.adapter());
      lstn_restart_listeners(0, harness.adapter());  // a second top-up adds nothing
      listeners = vorn_get_adapter_listener_count(member);
    });
    EXPECT_EQ(listeners, wanted) << static_cast<int>(channels) << " channels";
  }
}

// The card callback.

// The card indicates to the object's signalling entity in two phases, writing all of `data`
// into the room it was given in the second.
void card_indicates(vorn_kova_xdi_entity* object, vorn_u8 ind, const std::vector<vorn_u8>& data) {
  vorn_entity* e = &object->sig_e;
  vsim::run("card", [&] {
    e->Ind = ind;
    e->complete = COMPLETE_PHASE1_WHOLE;
    // Cleared before the first phase, so that what stands here afterwards is the callback's own
    // answer.
    e->RNR = 0;
    e->RNum = 0;
    sig_xdi_entity_callback(e);
    // No single receive buffer was offered: the indication was put off or discarded, RNR says
    // which, and there is no second phase.
    if (e->RNum != 1)
      return;
    std::memcpy(e->R[0].data, data.data(), data.size());
    // The length is what the card wrote, not what it was offered; cutting it down is left to the
    // callback.
    e->R[0].length = static_cast<vorn_u16>(data.size());
    e->complete = COMPLETE_PHASE2;
    sig_xdi_entity_callback(e);
  });
}

TEST(CardCallback, AHeldIndicationKeepsTheNextBackAndDiscardDropsIt) {
  MachineHarness harness;
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = harness.call_object();
  vorn_entity* e = &object->sig_e;
  auto indicate = [&](vorn_u8 ind, std::vector<vorn_u8> data) { card_indicates(object, ind, data); };
  indicate(HANGUP, {0x08, 2, 0x90, 0x00});
  EXPECT_EQ(object->sig_ind_busy, 1u);
  EXPECT_EQ(e->Ind, 0) << "cleared after every call";
  // The same indication with another cause byte, 0x91 for 0x90, so that the saved copy shows later
  // which of the two was kept.
  indicate(HANGUP, {0x08, 2, 0x91, 0x00});
  EXPECT_EQ(e->RNR, RNR_NOT_READY) << "held: offered again later";
  EXPECT_EQ(e->RNum, 0);
  // Releases the indication by hand, in place of the machine, so that the next one is accepted.
  vsim::run("worker", [&] { object->sig_ind_busy = 0; });
  indicate(HANGUP, {0x08, 2, 0x91, 0x00});
  // The third call was accepted, yet the saved copy still ends in 0x90: a later HANGUP does not
  // replace the first.
  EXPECT_EQ(std::vector<vorn_u8>(object->saved_hangup.data, object->saved_hangup.data + object->saved_hangup.length),
            (std::vector<vorn_u8>{0x08, 2, 0x90, 0x00}))
      << "the first HANGUP is the one kept";
  // With the flag set the card is told to drop the indication, not to offer it again as it was for
  // RNR_NOT_READY.
  vsim::run("worker", [&] { sig_xdi_set_discard_xdi_ind_flag(0, object); });
  indicate(INFO_IND, {0});
  EXPECT_EQ(e->RNR, RNR_DISCARD);
  vorn_u8 buffer[272];
  vorn_u16 length = 0;
  vsim::run("worker", [&] {
    // With neither the discard flag nor a held indication the accessor has nothing to hand out. It
    // answers HANGUP, so its caller ends the call, and records an exception.
    object->discard_ind = 0;
    object->sig_ind_busy = 0;
    EXPECT_EQ(sig_xdi_get_current_ind(object, buffer, &length), HANGUP) << "no indication handled: a HANGUP";
  });
  // Turns the pointer into a fixed word, so the check is that some message was recorded, whatever
  // its wording.
  EXPECT_STREQ(object->sig_xdi_exception.message != nullptr ? "recorded" : nullptr, "recorded");
}

// A card that writes more than the room it was given: the indication is cut to that room on its
// way in, and what the owner is handed of it never reaches past its own area.
TEST(CardCallback, AnIndicationLongerThanItsRoomIsCutToIt) {
  MachineHarness harness;
  Silent silent(harness.card());
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* owner = harness.user(client);
  vorn_kova_xdi_entity* object = harness.call_object();
  vsim::run("worker", [&] {
    // Owner and call object are linked in both directions and both machines put into their
    // connected states, so that an INFO_IND travels from the card through the object to the
    // client.
    object->sig_xdi->state = SXdiConnected;
    object->owner = owner;
    owner->xdi = object;
    owner->sig_usr->state = SigUserConnected;
    // A known value to recognise an overrun by: a copy running past the area would change it.
    owner->rnr_ind = 0x5A;  // the field behind the owner's indication area
  });
  std::vector<vorn_u8> data = kova_test::pattern(KOVA_IE_LIST_SIZE + 2, 1);  // two bytes past the room
  card_indicates(object, INFO_IND, data);
  // The callback only takes the indication in; its way through the owner to the client is finished
  // when the simulation has settled.
  vsim::settle();
  EXPECT_EQ(object->cur_ind_length, KOVA_IE_LIST_SIZE);
  // Fatal on purpose, because the next line takes the last event and needs one to exist.
  ASSERT_TRUE(vsim::heard(client, INFO_IND));
  EXPECT_EQ(client.events().back().data, std::vector<vorn_u8>(data.begin(), data.begin() + KOVA_IE_LIST_SIZE));
  EXPECT_EQ(owner->rnr_ind, 0x5A) << "nothing written past the owner's indication area";
}

// What the user side reads of a call object is never more than its own area holds, whatever
// length the object claims.
TEST(CardCallback, TheAccessorsCopyNoMoreThanAnIndicationArea) {
  MachineHarness harness;
  vorn_kova_xdi_entity* object = harness.call_object();
  // Exactly as large as an indication area, so the two bytes claimed beyond it would have no place
  // to go.
  std::vector<vorn_u8> room(KOVA_IE_LIST_SIZE);
  vorn_u16 length = 0;
  vsim::run("worker", [&] {
    object->cur_ind = INFO_IND;
    object->cur_ind_length = KOVA_IE_LIST_SIZE + 2;
    // The indication must count as held, or the accessor would answer with HANGUP instead of
    // INFO_IND.
    object->sig_ind_busy = 1;
    EXPECT_EQ(sig_xdi_get_current_ind(object, room.data(), &length), INFO_IND);
    EXPECT_EQ(length, KOVA_IE_LIST_SIZE);
    object->sig_ind_busy = 0;
  });
}

TEST(ElementList, AddPAndAddIeKeepOneTerminator) {
  vorn_kova_ie_list list{};
  // add_p takes the content with its length in front: one byte, 0xFD.
  const vorn_u8 sending_complete[] = {1, 0xFD};
  // The result is the length of the whole list without its terminator. The first element gives 6C
  // 01 FD, so 3; the second is the single byte 96, so 4, not 1. list.length counts the terminator
  // as well and ends at 5, and the second call writes over the first one's terminator.
  EXPECT_EQ(add_p(&list, 0x6C, sending_complete), 3);
  EXPECT_EQ(add_p(&list, 0x96, nullptr), 4);
  EXPECT_EQ(std::vector<vorn_u8>(list.data, list.data + list.length), (std::vector<vorn_u8>{0x6C, 1, 0xFD, 0x96, 0}));
  // Codes from 0x80 up are complete in one byte, as 0x96 above; a lower one needs content. The
  // refusal returns 0 and leaves the list as it was.
  EXPECT_EQ(add_ie(&list, 0x10, nullptr, 0), 0) << "a code below 0x80 without content";
  EXPECT_EQ(list.length, 5);
}

// profile2features.
std::vector<vorn_u8> law_ind(vorn_u32 b1, vorn_u32 b2, vorn_u32 b3, vorn_u32 manufacturer = 0, vorn_u32 rtp = 0,
                             int profile_bytes = 64, vorn_u16 channels = 2) {
  // Builds an element list of one element: 0x7F, its length, 0xEF, the profile and a terminating
  // 0. The length includes the 0xEF byte, so 64 profile bytes give 65 and a list of 68 bytes. It
  // has to fit one byte, so a profile may have at most 254 bytes, and at least 4 for the channel
  // count.
  std::vector<vorn_u8> profile(profile_bytes, 0);
  auto put = [&](int at, vorn_u32 v) {
    // Words that do not fit completely are left out, which makes short profiles possible: with 40
    // bytes the words at 44 and 48 are missing, the ones at 8, 12 and 16 are there.
    if (at + 4 <= profile_bytes)
      std::memcpy(&profile[at], &v, 4);
  };
  std::memcpy(&profile[2], &channels, 2);
  put(8, b1), put(12, b2), put(16, b3), put(44, manufacturer), put(48, rtp);
  std::vector<vorn_u8> list = {0x7F, static_cast<vorn_u8>(profile_bytes + 1), 0xEF};
  list.insert(list.end(), profile.begin(), profile.end());
  list.push_back(0);
  return list;
}

TEST(Profile, FeaturesOfAProfile) {
  // The first and third rows differ in the 0x100 of the first word, which adds 0x08 to the result:
  // 0xA5 becomes 0xAD. The manufacturer bit 0x2000 gives features only together with a nonzero rtp
  // word. A profile of 40 bytes yields 0 although its first three words are set, and so does an
  // empty indication.
  struct Case {
    std::vector<vorn_u8> ind;
    vorn_u32 features;
  } cases[] = {
      {law_ind(0x100, 0x80, 0), 0xAD},
      {law_ind(0, 0, 0x20), 0xB1},
      {law_ind(0, 0x80, 0), 0xA5},
      {law_ind(0, 0, 0, 0x2000, 1), 0xE1},
      {law_ind(0, 0, 0, 0x2000, 0), 0},
      {law_ind(0x100, 0x80, 0x20, 0, 0, 40), 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    // Needed for the call; the test judges the returned word alone.
    vorn_u32 channels, support, cross;
    EXPECT_EQ(profile2features(c.ind.data(), static_cast<int>(c.ind.size()), &channels, &support, &cross), c.features);
  }
}

// The adapter's merged feature word, over two members whose cards keep silent while the test
// plays their watchdogs' LAW answers.
class MergedFeatures : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create(101);
    // Silenced before the members are added, so that no real LAW answer from a card mixes with the
    // ones the tests play.
    for (auto& card : kova.core().cards())
      card->set_silent(true);
    add(1), add(2);
  }
  // gtest runs this before the fixture's members are destroyed, so the cards answer again when
  // their entities are taken back.
  void TearDown() override {
    for (auto& card : kova.core().cards())
      card->set_silent(false);
  }
  void add(vorn_u32 number) {
    vsim::run("management", [&] {
      // The adapter's filter names the logical numbers it takes, and number 1 goes into slot 0.
      // Setting it again for a member that returns is harmless.
      adapter->filter.numbers[number - 1] = number;
      vorn_kova_insert_xdi_adapter(adapter, number);
    });
    vsim::settle();
  }
  // Looked up afresh at each use, so that no pointer to a member is kept across leave and add.
  vorn_kova_xdi_adapter* member(vorn_u32 number) {
    for (vorn_q_link* l = vorn_q_get_head(&adapter->xdi_adapters); l; l = vorn_q_get_next(l))
      if (((vorn_kova_xdi_adapter*)l)->logical_number == number)
        return (vorn_kova_xdi_adapter*)l;
    return nullptr;
  }
  // The member's watchdog receives this LAW answer; the adapter's features after it.
  vorn_u32 law_answer(vorn_u32 number, const std::vector<vorn_u8>& ind) {
    vorn_u32 features = 0;
    vsim::run("worker", [&] {
      auto* wathdog = (vorn_kova_xdi_entity*)vorn_q_find(&member(number)->call_objects, nullptr,
                                                         vorn_entity_is_wathdog_active);
      // Puts the answer straight into the watchdog's indication area, past the card callback and
      // the state machine, so that storing the profile and merging the features are tested alone.
      std::memcpy(wathdog->cur_ind_data, ind.data(), ind.size());
      wathdog->cur_ind_length = static_cast<vorn_u16>(ind.size());
      sig_xdi_store_law_profile_ind(0, wathdog);
      // Read in the same run, before other work can change the word again.
      features = adapter->features;
    });
    return features;
  }
  void leave(vorn_u32 number) {
    vsim::run("card gone", [&] { vorn_kova_remove_xdi_adapter(adapter, member(number)->request); });
    vsim::settle();
  }

  // The logical numbers are those that SetUp passes to add.
  kova_test::KovaCore kova{{{.name = "A", .channels = 2, .logical_number = 1},
                            {.name = "B", .channels = 2, .serial = 2, .logical_number = 2}}};
  vorn_kova_adapter* adapter = nullptr;
};

TEST_F(MergedFeatures, MembersSharingNoFeatureBitsDoNotMakeTheWordFlip) {
  const std::vector<vorn_u8> fax_only = law_ind(0, 0, 0x20), nothing = law_ind(0, 0, 0);
  // One round would not show a flip: the word has to stay the same when both members answer again,
  // as they do at each poll of their watchdogs.
  for (int poll = 0; poll < 3; poll++) {
    // In the first round member 2 has not answered yet and does not count, so the word is member
    // 1's own 0xB1. From then on 0xB1 AND 0 is 0, and a repeated answer from member 1 must not
    // bring its bits back.
    EXPECT_EQ(law_answer(1, fax_only), poll == 0 ? 0xB1u : 0u) << "poll " << poll;
    EXPECT_EQ(law_answer(2, nothing), 0u) << "poll " << poll;
  }
}

TEST_F(MergedFeatures, ABitLostWhileAMemberWasAwayComesBackWithIt) {
  // With ORFeatures set the word is the union of the members': 0xAD OR 0xB1 is 0xBD.
  adapter->ORFeatures = 1;
  law_answer(1, law_ind(0x100, 0x80, 0));
  EXPECT_EQ(law_answer(2, law_ind(0, 0, 0x20)), 0xBDu);
  leave(2);
  EXPECT_EQ(adapter->features, 0xADu) << "what the remaining member has";
  // Adding the member is not enough to bring its bits back; the union is checked after its
  // watchdog has had a new LAW answer.
  add(2);
  EXPECT_EQ(law_answer(2, law_ind(0, 0, 0x20)), 0xBDu);

  // From here the word is the intersection. Member 1 now reports all three service words, 0xBD by
  // itself; member 2 still has 0xB1 from its last answer, and when it leaves nothing restricts
  // member 1 any more.
  adapter->ORFeatures = 0;
  EXPECT_EQ(law_answer(1, law_ind(0x100, 0x80, 0x20)), 0xB1u) << "AND of 0xBD and 0xB1";
  leave(2);
  EXPECT_EQ(adapter->features, 0xBDu);
}

}  // namespace
