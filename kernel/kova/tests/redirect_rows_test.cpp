// The card-side rows of a call handed on, one transition at a time: the redirect of a connected
// call, the B-channel change, the hold and the bounded wait for a card's HANGUP; and the reading
// of redirect data, the amended offer and the new owner's CAI.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "machine_harness.h"
#include "sig_xdi_redirect_actions.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

// The card takes requests and never answers, so that a case sees its own step alone.
struct Silent {
  // The harness is declared before this guard in the tests, so the guard is destroyed first and
  // its reference to the card is still valid when answering is switched back on.
  explicit Silent(vsim::Card& card) : card(card) { card.set_silent(true); }
  ~Silent() { card.set_silent(false); }
  vsim::Card& card;
};

// Copies exactly length bytes, so a comparison with an expected vector checks the length as well
// as the content, while bytes left behind the end of the list don't matter.
std::vector<vorn_u8> list_of(const vorn_kova_ie_list& l) { return {l.data, l.data + l.length}; }

// What the owner's pending message was answered with.
std::vector<vorn_u32> owner_answers;
// Installed as the answer callback of the owner's slot. The slot's msg by then holds the answer,
// the request with kAck or kNack in it, and it is recorded before the slot is freed for reuse.
void owner_answered(vorn_kova_ipc* slot) {
  owner_answers.push_back(slot->msg);
  slot->busy = KOVA_IPC_FREE;
}

// The defaults describe an owned call with nothing pending, so a row names just what differs. Rows
// use designated initialisers, which C++ accepts only in declaration order: a new field has to be
// named in the rows at the place it has here.
struct Setup {
  vorn_u32 owner_message = 0;  // the owner's message waiting for its answer (0: none)
  vorn_u8 owner_req = 0;       // the owner's client request, held in its block
  std::vector<vorn_u8> owner_data = {0};
  bool net = false;            // the network entity is in use
  // Marks the object's own slot as sent before the step. The test then reports sent as 0, because
  // a busy slot would come from this setup and not from the transition.
  bool sync_pending = false;   // the object's own KOVA_SYNC is unanswered
  bool gone = false;           // the member was removed
  bool offered_other = false;  // another client is offered the call, its offer answered
  std::vector<vorn_u8> redirect_cai;  // the redirect's CAI content
  // Ticks already counted before the step. The message IDI_RNR_TO adds one more, so a limit is
  // tested from both sides: 5 becomes six ticks and the wait goes on, 6 becomes seven and it ends.
  vorn_u32 counter = 0;
  bool timer = false;
  bool owned = true;
  bool early_b3 = false;
  // When not empty, it also sets the owner's internal_request flag. The row then expects SSEXT_IND
  // on the card with exactly these bytes, whatever request the client holds.
  std::vector<vorn_u8> internal;  // the owner's own request (request 49) in place of its client's
};

// One row is a starting state, one message and the full visible result: next state, card requests,
// answer to the owner and message sent by the object. The last four are positional, so their order
// matters when a row is added.
struct RowCase {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  Setup setup;
  const char* next;
  std::vector<int> card;  // the signalling requests the card received
  // The whole answer value, request and answer bits together, for example SIG_XDI_USER_REJECTED |
  // kAck. With 0 the owner's message has to be still unanswered after the step.
  vorn_u32 owner_answer;  // 0 none
  vorn_u32 sent;          // what the object's own slot carries after the step (0: nothing)
};

class RedirectRows : public ::testing::TestWithParam<RowCase> {
 protected:
  MachineHarness harness;
};

// The setup is written straight into the object and its owner inside the step's callback, then the
// one message is handled. Afterwards the object's slot is read and its timer stopped before the
// results are compared, so nothing of the case keeps running during the checks.
TEST_P(RedirectRows, RunOneTransition) {
  const RowCase& c = GetParam();
  Silent silent(harness.card());
  vsim::ClientEntity& owner_client = harness.client(DSIG_ID);
  vsim::ClientEntity& other_client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* owner = harness.user(owner_client);
  vorn_kova_usr_entity* other = harness.user(other_client);
  vorn_kova_xdi_entity* object = harness.call_object();
  if (c.setup.owner_req)
    harness.hold_request(owner_client, c.setup.owner_req, c.setup.owner_data);
  // The vector has file scope and outlives a case, so without this an answer recorded by an
  // earlier row would be counted in this one.
  owner_answers.clear();
  vorn_u32 sent = 0;
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, c.state, c.message, [&] {
    if (c.setup.owned)
      object->owner = owner;
    if (c.setup.owner_message) {
      // Builds the slot as if the owner had really sent the message. The answer callback is what
      // makes the reply observable, and source and destination tell the object who asked.
      vorn_kova_ipc& slot = owner->sig_ipc;
      slot.busy = KOVA_IPC_SENT;
      slot.msg = c.setup.owner_message;
      slot.source = owner;
      slot.destination = object;
      slot.answer = owner_answered;
    }
    object->net_entity_in_use = c.setup.net;
    if (c.setup.sync_pending)
      object->sig_ipc.busy = KOVA_IPC_SENT;
    if (c.setup.gone)
      sig_xdi_move_to_cleanup_list(0, object);
    // Uses place 1 of the offer table, with the offer already acknowledged, so that a withdrawal
    // has a client to go to. Place 0 is not filled by this setup.
    if (c.setup.offered_other) {
      object->offered[1] = other;
      object->offer_acked[1] = 1;
    }
    if (!c.setup.redirect_cai.empty()) {
      object->redirect_cai.length = static_cast<vorn_u16>(c.setup.redirect_cai.size());
      std::copy(c.setup.redirect_cai.begin(), c.setup.redirect_cai.end(), object->redirect_cai.data);
    }
    // Preset so that a single tick reaches the limit under test: 249 and one IDI_RNR_TO make 250,
    // while 248 gives 249 and the call stays held.
    object->wathdog_counter = c.setup.counter;
    object->early_b3 = c.setup.early_b3;
    // Flag, length and bytes all come from the same vector, so they can't disagree: an empty one
    // clears the flag, sets length 0 and copies nothing.
    owner->internal_request = !c.setup.internal.empty();
    owner->internal_req.length = static_cast<vorn_u16>(c.setup.internal.size());
    std::copy(c.setup.internal.begin(), c.setup.internal.end(), owner->internal_req.data);
    if (c.setup.timer)
      sig_xdi_start_timer(0, object);
    // Set for the two messages that stand for an indication from the card and cleared for the
    // others, since a row that finishes an indication expects it to be in progress.
    object->sig_ind_busy = c.message == SIG_XDI_HANGUP_IND || c.message == SIG_USR_TUNNELING_IND;
    // The owner's message stays the current one even when the step's message is something else,
    // such as KOVA_SYNC_ACK or a tick. That is how a row can answer the owner long after its
    // request came in.
    object->current_ipc = c.setup.owner_message ? &owner->sig_ipc : nullptr;
  });
  // Once this state is reached the object may not be touched: its slot, timer and exception record
  // are skipped below, and sent keeps its initial 0.
  bool deleted = t.state == "SigXdiDeleted";  // the object is gone after the step
  if (!deleted)
    vsim::run("read", [&] {
      // Has to be read before the slot is freed on the next line, since a free slot counts as
      // nothing sent. The condition covers the whole test in front of the question mark, the
      // pending sync included.
      sent = object->sig_ipc.busy != KOVA_IPC_FREE && !c.setup.sync_pending ? object->sig_ipc.msg : 0;
      object->sig_ipc.busy = KOVA_IPC_FREE;
      sig_xdi_stop_timer_safe(0, object);
    });
  EXPECT_EQ(t.state, c.next);
  std::vector<int> requests;
  // Syncs and requests of other entity types are left out. A row that makes the object sync, such
  // as resources_answered_syncs_then_completes, can therefore expect an empty list.
  for (const vsim::CardRequest& r : t.card)
    if (!r.sync && r.entity_type == DSIG_ID)
      requests.push_back(r.req);
  EXPECT_EQ(requests, c.card);
  // Does work just for rows that expect SSEXT_IND. It proves that the internal bytes went out and
  // not the data of the client's own request.
  for (const vsim::CardRequest& r : t.card) {
    if (r.req == SSEXT_IND) {
      EXPECT_EQ(r.data, c.setup.internal) << "the entity's own request data";
    }
  }
  // Compares the complete list, so a second answer to the same message fails as much as a missing
  // or a wrong one.
  EXPECT_EQ(owner_answers, c.owner_answer ? std::vector<vorn_u32>{c.owner_answer} : std::vector<vorn_u32>{});
  EXPECT_EQ(sent, c.sent);
  if (!deleted) {
    EXPECT_EQ(object->sig_xdi_exception.message, nullptr) << object->sig_xdi_exception.message;
  }
  // The adapter outlives the object, so this check also holds for the row that ends in
  // SigXdiDeleted.
  EXPECT_EQ(harness.adapter()->exception.file, nullptr) << harness.adapter()->exception.note;
}

constexpr vorn_u32 kAck = 0x80000000u;
// Contains the bit of kAck plus 0x10000000, so testing the top bit alone can't tell a refusal from
// an acceptance. The tests therefore compare the whole value.
constexpr vorn_u32 kNack = 0x90000000u;

// Many rows come in pairs that differ in one condition. With the counter at 249 a tick ends the
// hold: without an owner REMOVE goes to the card, with one the card gets nothing and
// SIG_XDI_HANGUP_USER goes out first. The row's name becomes the test's name, so it must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RedirectRows,
    ::testing::Values(
        // The owner hangs up with redirect data; the sync answered without a client to offer.
        RowCase{"no_client_yet_retries_on_the_tick", SigXdiConnectedSyncIpcPending, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_USER_REJECTED}, "SigXdiConnectedSyncIpcPending", {}, 0, 0},
        RowCase{"no_client_for_seven_ticks_clears", SigXdiConnectedSyncIpcPending, IDI_RNR_TO,
                {.owner_message = SIG_XDI_USER_REJECTED, .counter = 6, .timer = true}, "SXdiOwnedHupRP", {HANGUP}, 0, 0},
        RowCase{"no_client_waits_six_ticks", SigXdiConnectedSyncIpcPending, IDI_RNR_TO,
                {.owner_message = SIG_XDI_USER_REJECTED, .counter = 5, .timer = true}, "SigXdiConnectedSyncIpcPending", {}, 0, 0},
        // The member goes while the sync is unanswered: the slot it travels in stays untouched
        // until the answer, then the owner is told through it.
        RowCase{"member_gone_during_sync_waits_for_it", SigXdiConnectedSyncIpcPending, SIG_XDI_ADAPTER_REMOVED,
                {.owner_message = SIG_XDI_USER_REJECTED, .sync_pending = true}, "SigXdiConnectedSyncIpcPending2Cleanup", {}, 0, 0},
        RowCase{"sync_answered_after_member_gone_tells_owner", SigXdiConnectedSyncIpcPending2Cleanup, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_USER_REJECTED, .gone = true}, "SXdiOwnedDiscP2Del", {}, SIG_XDI_USER_REJECTED | kAck, SIG_XDI_HANGUP_USER},
        // The card's HANGUP came during the sync: the call is over on the card, no HANGUP goes.
        RowCase{"sync_answered_after_card_hung_up_ends_the_call", SigXdiConnectedSyncIpcPending2Cleanup, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_USER_REJECTED}, "SXdiDiscOwnerP2Rem", {}, SIG_XDI_USER_REJECTED | kAck,
                SIG_XDI_HANGUP_USER},
        RowCase{"member_gone_after_sync_no_net", SigXdiConnectedSyncIpcPending, SIG_XDI_ADAPTER_REMOVED,
                {.owner_message = SIG_XDI_USER_REJECTED}, "SXdiOwnedDiscP2Del", {}, SIG_XDI_USER_REJECTED | kAck, SIG_XDI_HANGUP_USER},
        RowCase{"net_kept_when_no_redirect_net", SXdiSuspendedWaitNetSuspended, SIG_XDI_NET_SIMULATE_DISC_ACK,
                {.owner_message = SIG_XDI_USER_REJECTED, .net = true}, "SXdiSuspendedBCastSent", {}, SIG_XDI_USER_REJECTED | kAck, 0},
        RowCase{"simulated_disconnect_refused_clears", SXdiSuspendedWaitNetSuspended, SIG_XDI_NET_SIMULATE_DISC_NACK,
                {.owner_message = SIG_XDI_USER_REJECTED, .net = true}, "SXdiOwnedHupRP", {HANGUP}, 0, 0},
        // The new owner: the others withdrawn, then RESOURCES when a CAI is asked for, in every
        // road (92 too).
        RowCase{"last_withdrawn_with_new_cai_sends_resources", SXdiSuspendedDiscBCast, SIG_XDI_HANGUP_USER_ACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED, .owner_req = CALL_RES, .redirect_cai = {0x89}},
                "SXdiChangeB12CallInd", {RESOURCES}, 0, 0},
        RowCase{"last_withdrawn_resources_owner_is_connected", SXdiSuspendedDiscBCast, SIG_XDI_HANGUP_USER_ACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED, .owner_req = RESOURCES}, "SXdiConnected", {}, SIG_XDI_USER_ACCEPTED | kAck, 0},
        RowCase{"last_withdrawn_call_res_owner_reads_call_ind", SXdiSuspendedDiscBCast, SIG_XDI_HANGUP_USER_ACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED, .owner_req = CALL_RES}, "SXdiWaitCallIndAck", {}, SIG_XDI_USER_ACCEPTED | kAck, SIG_XDI_CALL_IND},
        RowCase{"offer_refused_last_with_new_cai_sends_resources", SXdiSuspendedWaitBcastAck, SIG_XDI_BCAST_SETUP_NACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED, .owner_req = CALL_RES, .redirect_cai = {0x89}},
                "SXdiChangeB12CallInd", {RESOURCES}, 0, 0},
        RowCase{"offer_refused_last_without_cai_completes", SXdiSuspendedWaitBcastAck, SIG_XDI_BCAST_SETUP_NACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED, .owner_req = CALL_RES}, "SXdiWaitCallIndAck", {}, SIG_XDI_USER_ACCEPTED | kAck, SIG_XDI_CALL_IND},
        // The sync is answered in the same pass: the owner then reads its made-up CALL_IND.
        RowCase{"resources_answered_syncs_then_completes", SXdiChangeB12CallInd, SIG_XDI_RC_OK,
                {.owner_message = SIG_XDI_USER_ACCEPTED}, "SXdiChangedB12CallIndSyncP", {}, SIG_XDI_USER_ACCEPTED | kAck,
                SIG_XDI_CALL_IND},
        RowCase{"card_hangs_up_during_resources", SXdiChangeB12CallInd, SIG_XDI_HANGUP_IND,
                {.owner_message = SIG_XDI_USER_ACCEPTED}, "SXdiDiscOwnerP2Rem", {}, SIG_XDI_USER_ACCEPTED | kAck, SIG_XDI_HANGUP_USER},
        RowCase{"member_gone_during_second_sync", SXdiChangedB12CallIndSyncPARem, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_USER_ACCEPTED}, "SXdiOwnedDiscP2Del", {}, SIG_XDI_USER_ACCEPTED | kAck, SIG_XDI_HANGUP_USER},
        RowCase{"member_gone_offer_acked_withdraws", SXdiSuspendedBCastSent, SIG_XDI_ADAPTER_REMOVED,
                {.offered_other = true, .owned = false}, "SXBcastDiscP2Del", {}, 0, 0},
        // Early B3: the owner that took the call with RESOURCES answers it once more.
        RowCase{"early_b3_call_res_is_answered_here", SXdiConnected, SIG_USR_TUNNELING_REQ,
                {.owner_message = SIG_USR_TUNNELING_REQ, .owner_req = CALL_RES, .early_b3 = true}, "SXdiChangedB12CallIndSyncP", {},
                SIG_USR_TUNNELING_REQ | kAck, SIG_XDI_CALL_IND},
        RowCase{"early_b3_other_request_goes_to_the_card", SXdiConnected, SIG_USR_TUNNELING_REQ,
                {.owner_message = SIG_USR_TUNNELING_REQ, .owner_req = INFO_REQ, .early_b3 = true}, "SXdiConnectedReqP", {INFO_REQ}, 0, 0},
        RowCase{"early_b3_call_res_waits_for_the_indication", SXdiConnectedTunAckP, SIG_USR_TUNNELING_REQ,
                {.owner_message = SIG_USR_TUNNELING_REQ, .owner_req = CALL_RES, .early_b3 = true}, "SXdiConnectedTunAckPEarlyReqB3P", {}, 0, 0},
        // The redirector's trigger given back goes in place of the client's request, even a CALL_RES.
        RowCase{"internal_request_goes_as_49", SXdiConnected, SIG_USR_TUNNELING_REQ,
                {.owner_message = SIG_USR_TUNNELING_REQ, .owner_req = CALL_RES, .early_b3 = true, .internal = {0x7F, 2, 0xEE, 0x31, 0}},
                "SXdiConnectedReqP", {SSEXT_IND}, 0, 0},
        // Hold.
        RowCase{"hold_without_net_waits_for_a_taker", SigXdiUsrSuspendReqPSyncIpcP, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_SUSPEND_ENTITY}, "SigXdiOnHoldNoNet", {}, SIG_XDI_SUSPEND_ENTITY | kAck, 0},
        RowCase{"hold_card_hung_up_refuses", SigXdiUsrSuspendReqPSyncIpcPHupP, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_SUSPEND_ENTITY}, "SXdiDiscOwnerP2Rem", {}, SIG_XDI_SUSPEND_ENTITY | kNack, SIG_XDI_HANGUP_USER},
        // The network side still hands the call to this owner and refuses: the call stays.
        RowCase{"hold_refused_by_the_network_side_stays_connected", SigXdiUsrOnHoldWaitNetSuspended,
                SIG_XDI_NET_SIMULATE_DISC_NACK, {.owner_message = SIG_XDI_SUSPEND_ENTITY, .net = true}, "SXdiConnected", {},
                SIG_XDI_SUSPEND_ENTITY | kNack, 0},
        RowCase{"hold_member_gone_refuses", SigXdiUsrSuspendReqPSyncIpcPARem, KOVA_SYNC_ACK,
                {.owner_message = SIG_XDI_SUSPEND_ENTITY, .gone = true}, "SXdiOwnedDiscP2Del", {}, SIG_XDI_SUSPEND_ENTITY | kNack, SIG_XDI_HANGUP_USER},
        RowCase{"held_waits_up_to_250_ticks", SigXdiOnHoldNoNet, IDI_RNR_TO, {.counter = 248, .timer = true, .owned = false},
                "SigXdiOnHoldNoNet", {}, 0, 0},
        RowCase{"held_250_ticks_removed", SigXdiOnHoldNoNet, IDI_RNR_TO, {.counter = 249, .timer = true, .owned = false},
                "SXRemP2Del", {REMOVE}, 0, 0},
        RowCase{"held_bound_owner_told_first", SigXdiOnHoldNoNet, IDI_RNR_TO, {.counter = 249, .timer = true},
                "SXdiDiscOwnerP2Rem", {}, 0, SIG_XDI_HANGUP_USER},
        // A hang-up the card took and never indicated.
        RowCase{"hangup_indication_awaited_40_s", SXdiOwnedHupIP, IDI_RNR_TO,
                {.owner_message = SIG_XDI_USER_REJECTED, .counter = SIG_XDI_HANGUP_TICKS - 2, .timer = true}, "SXdiOwnedHupIP", {}, 0, 0},
        RowCase{"hangup_never_indicated_ends_the_call", SXdiOwnedHupIP, IDI_RNR_TO,
                {.owner_message = SIG_XDI_USER_REJECTED, .counter = SIG_XDI_HANGUP_TICKS - 1, .timer = true}, "SXdiDiscOwnerP2Rem", {},
                SIG_XDI_USER_REJECTED | kAck, SIG_XDI_HANGUP_USER},
        // The card's HANGUP while the owner's hang-up is to be repeated: kept, not asked for again.
        RowCase{"hangup_indicated_before_the_repeat_is_kept", SXdiOwnedHupRPRepeatHup, SIG_XDI_HANGUP_IND,
                {.owner_message = SIG_XDI_USER_REJECTED}, "SXdiOwnedHupRPHupIndicated", {}, 0, 0},
        RowCase{"hangup_answered_after_its_indication_tells_owner", SXdiOwnedHupRPHupIndicated, SIG_XDI_RC_OK,
                {.owner_message = SIG_XDI_USER_REJECTED}, "SXdiDiscOwnerP2Rem", {}, SIG_XDI_USER_REJECTED | kAck,
                SIG_XDI_HANGUP_USER},
        RowCase{"own_hangup_never_indicated_removes", SXHupIP2R, IDI_RNR_TO,
                {.counter = SIG_XDI_HANGUP_TICKS - 1, .timer = true, .owned = false}, "SXRemP2Del", {REMOVE}, 0, 0},
        RowCase{"held_member_gone_250_ticks_deleted", SigXdiOnHoldNoNetARem, IDI_RNR_TO,
                {.gone = true, .counter = 249, .timer = true, .owned = false}, "SigXdiDeleted", {}, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A connected call's SIG_XDI_SUSPEND_ENTITY is taken only from its owner, and only in 52 and
// 60; every other state refuses it.
TEST(RedirectRowsSuspend, OnlyTheOwnerOfAConnectedCallHoldsIt) {
  MachineHarness harness;
  Silent silent(harness.card());
  vorn_kova_usr_entity* owner = harness.user(harness.client(DSIG_ID));
  vorn_kova_usr_entity* other = harness.user(harness.client(DSIG_ID));
  vorn_kova_xdi_entity* object = harness.call_object();
  // Puts the object into the given state and sends the hold request in the name of from. Owner and
  // sig_ind_susp are written anew on each call, so one attempt can't influence the next.
  auto suspend = [&](vorn_u32 state, vorn_kova_usr_entity* from) {
    return harness.send(&SigXdi_ops, object->sig_xdi, state, vorn_kova_sig_xdi_ipc_input, object, from,
                        SIG_XDI_SUSPEND_ENTITY, [&] {
                          object->owner = owner;
                          object->sig_ind_susp = 0;
                        });
  };
  // The harness slot is nobody's own: the owner's request comes through the owner's slot.
  Transition t = suspend(SXdiConnected, other);
  // The sender is a valid user but not the owner, so the refusal is due to that alone. The
  // unchanged state shows that a stranger's request does not disturb the connected call.
  EXPECT_EQ(t.state, "SXdiConnected");
  EXPECT_EQ(t.answers, (std::vector<vorn_u32>{SIG_XDI_SUSPEND_ENTITY | kNack}));
  // Here the real owner asks, which leaves the state as the one reason for the refusal. An already
  // held call is among the samples: holding it twice is refused too.
  for (vorn_u32 state : {SXdiConnectedReqP, SXdiWaitCallIndAck, SigXdiOnHoldNoNet, SXdiSuspendedBCastSent}) {
    t = suspend(state, owner);
    EXPECT_EQ(t.answers, (std::vector<vorn_u32>{SIG_XDI_SUSPEND_ENTITY | kNack})) << t.state;
  }
  // A step may leave the object's timer running, and a tick must not arrive while the test is
  // being taken down.
  vsim::run("stop", [&] { sig_xdi_stop_timer_safe(0, object); });
}

// A client's request takes the held call: it goes to the card, and from then on a hang-up the
// object makes itself carries the normal clearing cause.
TEST(HeldCall, TakenByARequestWhoseLaterInternalHangUpIsNormal) {
  MachineHarness harness;
  Silent silent(harness.card());
  vsim::ClientEntity& taker = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(taker);
  // The request has to be in the client's block before the step, because the object forwards it
  // from there when the tunnelling message is handled.
  harness.hold_request(taker, INFO_REQ, {0});
  vorn_kova_xdi_entity* object = harness.call_object();
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, SigXdiOnHoldNoNet, SIG_USR_TUNNELING_REQ, [&] {
    // Timer and suspended indications are switched on first, as they are during a hold. Without
    // that the checks below that both are off would pass for a row that never touched them.
    sig_xdi_start_timer(0, object);
    object->sig_ind_susp = 1;
    vorn_kova_ipc& slot = user->sig_ipc;
    slot.busy = KOVA_IPC_SENT;
    slot.source = user;
    slot.answer = owner_answered;
    // The object learns who takes the call from the current message: its source, this user, is
    // what the test later expects as owner.
    object->current_ipc = &slot;
  });
  EXPECT_EQ(t.state, "SXdiConnectedReqP");
  // Asserted and not merely expected, since the next line indexes the first entry.
  ASSERT_EQ(t.card.size(), 1u);
  EXPECT_EQ(t.card[0].req, INFO_REQ);
  EXPECT_EQ(object->owner, user);
  EXPECT_EQ(object->sig_ind_susp, 0u) << "indications flow again";
  EXPECT_EQ(object->sig_to_set, 0u) << "the hold's timer is off";
  // Runs on the same object after the take, because the cause depends on the call having been
  // handed on. The expected list is one element, code 0x7F with length 3 and three bytes of
  // content, followed by the closing zero.
  vsim::run("hang up", [&] {
    sig_xdi_set_internal_cause(0, object);
    EXPECT_EQ(list_of(object->req_data), (std::vector<vorn_u8>{0x7F, 3, 0x08, 0x10, 0x00, 0x00}));
  });
}

// Redirect data read and the offer amended.
struct RebuildCase {
  const char* name;
  std::vector<vorn_u8> offered;
  // Data of the rejecting client's HANGUP. A redirect starts with 0x22 and a length, and the
  // elements inside that block are what changes the offer.
  std::vector<vorn_u8> redirect;
  std::vector<vorn_u8> amended;  // the offered INDICATE data afterwards
  // The expected redirect_key: 0x99, the value preset by the test, when no redirect is recognised,
  // and 0 when there is one without a key element.
  vorn_u32 key;
  bool redirected;
};

class RedirectData : public ::testing::TestWithParam<RebuildCase> {};

// Calls sig_xdi_check_redirect directly instead of stepping the state machine. The function
// reaches the HANGUP data through current_ipc and its source, so the held request and the slot
// both have to be in place.
TEST_P(RedirectData, AmendsTheOffer) {
  const RebuildCase& c = GetParam();
  MachineHarness harness;
  Silent silent(harness.card());
  vsim::ClientEntity& rejecter = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(rejecter);
  harness.hold_request(rejecter, HANGUP, c.redirect);
  vorn_kova_xdi_entity* object = harness.call_object();
  // Neither true nor false, so a worker that never ran can't be taken for a result.
  int redirected = -1;
  vsim::run("worker", [&] {
    object->indicate_data.length = static_cast<vorn_u16>(c.offered.size());
    std::copy(c.offered.begin(), c.offered.end(), object->indicate_data.data);
    // A value none of the redirects carries. It separates a key left alone, still 0x99, from one
    // reset to 0.
    object->redirect_key = 0x99;
    vorn_kova_ipc& slot = user->sig_ipc;
    slot.source = user;
    object->current_ipc = &slot;
    redirected = sig_xdi_check_redirect(0, object);
    object->current_ipc = nullptr;
  });
  EXPECT_EQ(redirected, c.redirected);
  EXPECT_EQ(list_of(object->indicate_data), c.amended);
  EXPECT_EQ(object->redirect_key, c.key);
  // The harness is new for each case, so the counter starts from nothing and shows that a redirect
  // is counted once and other data not at all.
  EXPECT_EQ(harness.adapter()->CallRedirected, c.redirected ? 1u : 0u);
}

// Two elements and the closing zero: code 0x04 with 3 bytes and code 0x70 with 2, so 5 + 4 + 1 =
// 10 bytes.
const std::vector<vorn_u8> kOffered = {0x04, 3, 0x80, 0x90, 0xA3, 0x70, 2, 0x81, 0x31, 0};
// In the first row the block length 10 covers 0x70 (4 bytes), 0x1C (3) and 0x2C (3). 0x70 exists
// in the offer and is replaced where it stands, 0x1C is new and goes to the front, and 0x2C is
// taken as the key 0x41. In the last row the block claims 9 bytes but 3 follow, so the offer stays
// as it was.
INSTANTIATE_TEST_SUITE_P(
    Table, RedirectData,
    ::testing::Values(
        RebuildCase{"element_replaced_one_added_key_not_copied", kOffered,
                    {0x22, 10, 0x70, 2, 0x81, 0x32, 0x1C, 1, 0x05, 0x2C, 1, 0x41},
                    {0x1C, 1, 0x05, 0x04, 3, 0x80, 0x90, 0xA3, 0x70, 2, 0x81, 0x32, 0}, 0x41, true},
        RebuildCase{"an_empty_element_removes_it", kOffered, {0x22, 2, 0x70, 0, 0},
                    {0x04, 3, 0x80, 0x90, 0xA3, 0}, 0, true},
        RebuildCase{"the_last_key_counts", kOffered, {0x22, 6, 0x2C, 1, 'A', 0x2C, 1, 'B', 0},
                    {0x04, 3, 0x80, 0x90, 0xA3, 0x70, 2, 0x81, 0x31, 0}, 'B', true},
        RebuildCase{"escape_elements_match_by_sub_code", {0x7F, 2, 0x18, 0x81, 0x7F, 2, 0x08, 0x90, 0},
                    {0x22, 4, 0x7F, 2, 0x08, 0x91, 0}, {0x7F, 2, 0x18, 0x81, 0x7F, 2, 0x08, 0x91, 0}, 0, true},
        RebuildCase{"another_element_first_is_no_redirect", kOffered, {0x2C, 1, 'A', 0x22, 0, 0}, kOffered, 0x99, false},
        RebuildCase{"a_block_longer_than_the_data_is_no_redirect", kOffered, {0x22, 9, 0x2C, 1, 'A'}, kOffered, 0x99,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever a client sends and a card offered, the reading stays inside both lists and the
// amended offer inside its room.
TEST(RedirectDataLimits, AnyDataIsReadWithinItsBounds) {
  MachineHarness harness;
  Silent silent(harness.card());
  vsim::ClientEntity& rejecter = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(rejecter);
  vorn_kova_xdi_entity* object = harness.call_object();
  // A fixed seed gives the same 2000 rounds on every run, so a failing round number can be
  // reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; round++) {
    // The client's data gets 2 to 270 bytes, enough for the block header in any case, and the
    // offer 1 to 270.
    std::vector<vorn_u8> data(2 + random() % 269), offered(1 + random() % 270);
    // Three bytes in four are below 0x30. Small values make short lengths, so the reading gets
    // through several elements instead of stopping at the first one that overruns.
    for (vorn_u8& b : data)
      b = static_cast<vorn_u8>(random() % 4 ? random() % 0x30 : random());
    for (vorn_u8& b : offered)
      b = static_cast<vorn_u8>(random());
    data[0] = 0x22;
    // Gives 0 to size - 1, while the block may have size - 2 bytes at most. With 10 bytes of data,
    // lengths up to 8 fit and 9 is one too many, so the boundary itself is drawn.
    data[1] = static_cast<vorn_u8>(random() % data.size());
    harness.hold_request(rejecter, HANGUP, data);
    int redirected = 0;
    vsim::run("worker", [&] {
      object->indicate_data.length = static_cast<vorn_u16>(offered.size());
      std::copy(offered.begin(), offered.end(), object->indicate_data.data);
      user->sig_ipc.source = user;
      object->current_ipc = &user->sig_ipc;
      redirected = sig_xdi_check_redirect(0, object);
      object->current_ipc = nullptr;
    });
    ASSERT_EQ(redirected, data.size() >= 2 && data[1] <= data.size() - 2) << round;
    // An empty block is still a redirect but has no elements to apply. The random offer may be 270
    // bytes long without a closing zero, so length and end are checked only where the block had
    // content.
    if (redirected && data[1]) {
      ASSERT_LE(object->indicate_data.length, 269) << round;
      ASSERT_EQ(object->indicate_data.data[object->indicate_data.length - 1], 0) << round;
    }
  }
}

TEST(RedirectDataLimits, ElementsBeyond268BytesAreDroppedAndLogged) {
  MachineHarness harness;
  Silent silent(harness.card());
  vorn_kova_xdi_entity* object = harness.call_object();
  vsim::run("worker", [&] {
    vorn_kova_ie_list& offered = object->indicate_data;
    offered.length = 0;
    // Each element takes 102 bytes with its header. The lengths run 0, 102, 204, and 204 + 102 =
    // 306 is over 268, so the offer holds the two elements 0x40 and 0x41.
    for (vorn_u8 code = 0x40; offered.length + 102 <= 268; code++) {  // 100-byte elements
      offered.data[offered.length++] = code;
      offered.data[offered.length++] = 100;
      // Skips the content without writing it, since codes and lengths alone decide what fits.
      offered.length += 100;
    }
    offered.data[offered.length++] = 0;
    // Fills redirect_data by hand and calls the rebuild itself, without a client's request. The
    // added 102 bytes and element 0x40 make 204, and 0x41 would need 306, so it is the one dropped
    // and named in the log.
    vorn_kova_ie_list& r = object->redirect_data;
    std::vector<vorn_u8> block = {0x22, 102, 0x1C, 100};  // a 102-byte element to add
    block.resize(block.size() + 100, 0x55);
    block.push_back(0);
    std::copy(block.begin(), block.end(), r.data);
    r.length = static_cast<vorn_u16>(block.size());
    vorn_kova_rebuild_indicate_ind(object);
  });
  // The limit is 268 bytes of elements and one for the closing zero.
  EXPECT_LE(object->indicate_data.length, 269);
  EXPECT_EQ(object->indicate_data.data[0], 0x1C) << "the added element comes first";
  EXPECT_EQ(object->indicate_data.data[object->indicate_data.length - 1], 0);
  EXPECT_TRUE(harness.kova().logged("SigXdi exception I.E. 41 discarded")) << "the element that no longer fits";
}

// The new owner's RESOURCES.
struct CaiCase {
  const char* name;
  std::vector<vorn_u8> redirect_cai;
  // Passed on as redirect_discard_cai. In the table it goes with an empty redirect_cai, and the
  // winner's own request is then where a CAI is looked for.
  bool empty_cai;
  std::vector<vorn_u8> owner_request;
  std::vector<vorn_u8> resources;
  bool exception;
};

class NewCai : public ::testing::TestWithParam<CaiCase> {};

TEST_P(NewCai, ResourcesCarryIt) {
  const CaiCase& c = GetParam();
  MachineHarness harness;
  Silent silent(harness.card());
  vsim::ClientEntity& winner = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(winner);
  harness.hold_request(winner, CALL_RES, c.owner_request);
  vorn_kova_xdi_entity* object = harness.call_object();
  vsim::settle();
  // Requests made while the users and the object were set up are settled and dropped, so the
  // transcript below holds what sig_xdi_change_b1 sent and nothing else.
  harness.card().clear_transcript();
  vsim::run("worker", [&] {
    object->owner = user;
    object->redirect_discard_cai = c.empty_cai;
    object->redirect_cai.length = static_cast<vorn_u16>(c.redirect_cai.size());
    std::copy(c.redirect_cai.begin(), c.redirect_cai.end(), object->redirect_cai.data);
    sig_xdi_change_b1(0, object);
  });
  vsim::settle();
  const std::vector<vsim::CardRequest>& card = harness.card().transcript();
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0].req, RESOURCES);
  EXPECT_EQ(card[0].data, c.resources);
  // The object keeps the CAI element alone, which is the two header bytes plus the length in the
  // second. For {0x10, 1, 0x89, 0x2D, ...} that is the first 3 bytes, without the source element
  // and the closing zero.
  EXPECT_EQ(list_of(object->effective_cai),
            std::vector<vorn_u8>(c.resources.begin(), c.resources.begin() + 2 + c.resources[1]));
  EXPECT_EQ(object->sig_xdi_exception.message != nullptr, c.exception);
}

// The redirect's content 0x89 gets the header 0x10, 1 and a 0x2D element saying GCD. In the second
// row the winner's 0x10 element goes out as it is, and its 0x2D element is not carried along. With
// neither at hand, RESOURCES still goes, with content 0x05 and GCDERR, and the exception is
// recorded.
INSTANTIATE_TEST_SUITE_P(
    Table, NewCai,
    ::testing::Values(
        CaiCase{"redirect_cai_with_its_source", {0x89}, false, {0}, {0x10, 1, 0x89, 0x2D, 3, 'G', 'C', 'D', 0}, false},
        CaiCase{"empty_cai_takes_the_winners_own", {}, true, {0x10, 2, 0x05, 0x01, 0x2D, 1, 'x', 0}, {0x10, 2, 0x05, 0x01, 0}, false},
        CaiCase{"no_cai_at_hand_is_an_error", {}, true, {0x2D, 1, 'x', 0},
                {0x10, 1, 0x05, 0x2D, 6, 'G', 'C', 'D', 'E', 'R', 'R', 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
