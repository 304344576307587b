// The call object held to its rows one transition at a time: the races of an offer's answers,
// the owner's answer and the connected tunnel, the hang-up races and the release, the call-out
// and service objects. Each step keeps to itself: what the object sends stays with its peers
// unanswered and its answers are caught, so a case reads like a row of the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine_harness.h"
#include "net_usr.h"
#include "net_usr_actions.h"
#include "net_xdi.h"
#include "net_xdi_actions.h"
#include "sig_usr_delivery.h"
#include "sig_xdi_actions.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

// Where the step's message comes from.
enum class From {
  // A row with From::Card runs with ind_ipc as the current slot when Before::ind is set, and with
  // rc_ipc when it is 0. A row for a card indication therefore has to fill in ind, as
  // alerted_card_hangs_up_all_answered does with HANGUP.
  Card,    // the card: a return code, or the held indication
  // The step runs with current_ipc null here, so the transition has no sender to answer through
  // that slot. The rows use it for SIG_XDI_ADAPTER_REMOVED; the answers they still expect, such as
  // b:SIG_XDI_USER_ALERTED_NACK, go to messages that were already waiting.
  Core,    // the core or the tick: no message slot
  // For Owner, A and B the step itself fills the client's own slot with the row's message, so a
  // row need not set owner_waits for it. owner_waits stands for an earlier message of the owner
  // that is still open when another message arrives.
  Owner,   // the owner's own slot
  A,       // offered client a's own slot
  B,       // offered client b's own slot
  // An answer arrives in the slot that carried the question, so these rows go through h.answer
  // with that slot instead of h.step. The row must also make the slot carry something, by
  // Offered::waiting or Before::general; gone_last_offer_answer_withdraws does it with .b =
  // kWaits.
  OfferA,  // the answer to what the object sent a through a's offer slot
  OfferB,
  CopyA,   // the answer to a copy of a card indication sent to a
  General  // the answer to what the object sent through its general slot
};

// What one client's offer looks like before the step. The default is a client that was not offered
// the call: its entry in the object's offered array stays null. The rows use three filled forms,
// kWaits, kTook and kWithdrawn, which differ in acked and in the message still waiting.
struct Offered {
  bool offered = false;
  bool acked = false;     // it answered the offer
  // A nonzero code is placed in the client's offer slot through h.object_sent before the step, so
  // that an OfferA or OfferB answer has an open message to belong to. kWithdrawn has acked true
  // and a code here as well: the offer itself was answered, the later SIG_XDI_HANGUP_USER was not.
  vorn_u32 waiting = 0;   // what its offer slot carries unanswered (0: nothing)
};

// The whole situation before the step, with defaults for a call object that has no owner, no
// offers and nothing under way. A row names just what differs, in the order of declaration,
// because designated initializers in C++ must follow it. The held requests and the messages the
// object sent are placed before the step, the rest is applied by prepare in the step's setup.
struct Before {
  bool owned = false;           // client o owns the call
  // With 0 the owner's slot is left alone. A row gives kAccepted, kRejected or kTunnelReq to say
  // which message the owner still expects an answer to; the transition's answer then shows up in
  // RowCase::answered, as in request_taken with o:SIG_USR_TUNNELING_REQ_ACK.
  vorn_u32 owner_waits = 0;     // the owner's message in its own slot, unanswered
  Offered a, b;
  bool copies = false;          // a copy of the held card indication went to a, unanswered
  // Fills b's own slot and remembers it as saved_originator, so that the card's later return code
  // can be passed on to the client that asked. The rows that set it also give b as kTook, since b
  // must have taken the offer before it alerts.
  bool alert = false;           // b's CALL_ALERT is with the card, its message unanswered
  // Decides which way an ending call takes. With false, hung_up_net_start_answered_owner_told
  // tells the owner at once. With true, hung_up_net_start_answered_net_released takes the same
  // message in the same state, but the object first sends itself SIG_XDI_SIG_DISC_NET and keeps
  // the owner waiting.
  bool net = false;             // the network entity is in use
  // Applied by the machine's own sig_xdi_move_to_cleanup_list and not by setting a flag, so the
  // object sits where a removed member leaves it. Nothing derives it from the row's state, so a
  // row that needs the object on the cleanup list has to ask for it.
  bool gone = false;            // the member was removed
  // The same slot carries the messages to the owner and the object's SIG_XDI_SIG_DISC_NET to
  // itself, so one of them at a time can be out.
  vorn_u32 general = 0;         // what the general slot carries to the owner unanswered (0: nothing)
  // Goes into sig_e.Rc as it is, apart from the row's message. assigned_small_member_asks_the_line
  // sends SIG_XDI_RC_FAILED with rc ASSIGN_OK and still expects STATUS_REQ, while 0xE7 with the
  // same message leads to another ASSIGN: an ASSIGN's answer is judged by the code itself.
  vorn_u8 rc = 0;               // the card's return code
  vorn_u8 ind = 0;              // the held card indication (0: none)
  std::vector<vorn_u8> ind_data = {0};
  // Held for o, a and b alike, so that whichever client the step needs has a request to pass on; 0
  // holds none. alerted_accept_alone_goes_to_the_card holds CALL_RES and expects {CALL_RES} at the
  // card, while alerted_last_refuses_internal_hangup holds none and expects a HANGUP the object
  // makes itself.
  vorn_u8 req = 0;              // every client's pending request
  std::vector<vorn_u8> req_data = {0};
  // Counts the rounds of tries over the members. With pass 1 assign_refused_tried_again expects
  // another ASSIGN; with pass 3 assign_refused_in_the_last_pass_gives_up expects the owner to be
  // refused and told. removed_after_a_final_cause_gives_up uses 100, well past that, and ends the
  // same way.
  vorn_u32 pass = 1;
  bool refused = false;         // the card refused the owner's hang-up
  bool service = false;         // the owner is in service mode
};

// One transition of the machine's table as a test: a state, a message, the situation, and what
// must come out. The lists must match in full and in order, so an empty string or kNone is a check
// too: nothing was sent, answered or requested.
struct RowCase {
  const char* name;
  // The state the machine is put in for the step, with nothing run to get there. The situation in
  // setup has to fit it, since the outcome depends on both: in SXBCP2Del a refused accept keeps
  // the state while b's offer is open, and moves on to SXBcastDiscP2Del when both offers are
  // answered.
  vorn_u32 state;
  vorn_u32 message;
  From from;
  Before setup;
  // Compared as text with the name the harness gives the new state, so a failed row prints names
  // instead of numbers. A step that keeps the state repeats its own name here. SigXdiDeleted is
  // special: the test then leaves the freed object alone.
  const char* next;
  std::vector<int> card;  // the signalling requests the card received
  const char* answered;   // "<peer>:<answer>" the object gave, in order
  const char* sent;       // "<peer>:<message>" the object sent, in order
  // Not compared when the object was deleted, which is why deleting rows may hold "-" or an empty
  // string. A row with "a" checks that ownership moved to the client that accepted, as in
  // alerted_accept_others_answered.
  const char* owner;      // who owns the call after the step: "o", "a", "b" or "-"
};

// Message names come with a prefix ending in a double colon, which is cut off so that the tables
// stay short. find gives the position of the first colon and adding 2 skips both: with the colons
// at positions 6 and 7 the text starts at 8. The name has to contain the double colon.
std::string plain(vorn_u32 code) {
  std::string text = SigXdi_sdl_fsm_debug_get_message_name(code);
  return text.substr(text.find("::") + 2);
}

// Holds three clients, of which o plays the owner and a and b the clients offered the call, plus
// one call object. The test body fills them in from the row, runs one transition and compares what
// came out with the row.
class CallObjectRows : public ::testing::TestWithParam<RowCase> {
 protected:
  // Declared first because the members below are built from it, and C++ initializes members in the
  // order of their declaration. Moved further down, it would have client, user and call_object
  // called on a harness that is not constructed yet.
  MachineHarness h;
  vsim::ClientEntity& co = h.client(DSIG_ID);
  vsim::ClientEntity& ca = h.client(DSIG_ID);
  vsim::ClientEntity& cb = h.client(DSIG_ID);
  vorn_kova_usr_entity* o = h.user(co);
  vorn_kova_usr_entity* a = h.user(ca);
  vorn_kova_usr_entity* b = h.user(cb);
  vorn_kova_xdi_entity* object = h.call_object();

  // Turns a message's peer into the letter used in the tables. It compares addresses and reads
  // nothing behind them, so the object need not exist any more after the step. A null pointer
  // matches none of them and gives a question mark, as a stranger does.
  std::string peer(void* p) {
    if (p == o) return "o";
    if (p == a) return "a";
    if (p == b) return "b";
    if (p == object) return "x";
    if (p == h.adapter()) return "L";
    return "?";
  }
  // Joins the messages with single spaces in the order they were caught. Hang-ups sent to a and
  // then b give a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER, so a swapped order fails the row; no
  // messages give the empty string.
  std::string text(const std::vector<kova_test::Message>& messages) {
    std::string out;
    for (const kova_test::Message& m : messages)
      out += (out.empty() ? "" : " ") + peer(m.peer) + ":" + plain(m.code);
    return out;
  }
  // The client's own slot carries `message` to the object, delivered and unanswered.
  void from_client(vorn_kova_usr_entity* u, vorn_u32 message) {
    // A client sends through the slot inside its own entity, so the slot holds one message and a
    // second call replaces the first. An alert of b that is still open and a new accept from b
    // therefore cannot both be set up in one row.
    vorn_kova_ipc& slot = u->sig_ipc;
    slot.busy = KOVA_IPC_SENT;
    slot.input = vorn_kova_sig_xdi_ipc_input;
    slot.answer = vorn_kova_ipc_sig_usr_ipc_ack;
    slot.source = u;
    slot.destination = object;
    slot.msg = message;
  }
  // Runs as the setup of the step, after the test has placed the messages the object sent. The
  // owner, the offers and the flags are written even where the row leaves them at their defaults,
  // so they come from the row and not from what happened before. The message parameter takes no
  // part in it.
  void prepare(const Before& s, vorn_u32 message) {
    vorn_kova_adapter* adapter = h.adapter();
    adapter->priority_answer_allowed = 1;  // as while the worker hands out messages
    object->owner = s.owned ? o : nullptr;
    if (s.owner_waits)
      from_client(o, s.owner_waits);
    // The two arrays pair each Offered with its client by index, a at 0 and b at 1, the same
    // numbering the test uses for offer_ipc. Both entries are written even when a client is not
    // offered: that puts null into offered and false into offer_acked.
    const Offered* offers[2] = {&s.a, &s.b};
    vorn_kova_usr_entity* clients[2] = {a, b};
    for (int i = 0; i < 2; i++) {
      object->offered[i] = offers[i]->offered ? clients[i] : nullptr;
      object->offer_acked[i] = offers[i]->acked;
    }
    if (s.alert) {
      // Two things make an alert pending: the message in b's slot and the pointer to that slot in
      // saved_originator. In alert_taken_answers_the_alerting_client the current slot is the
      // card's rc_ipc, so b:SIG_XDI_USER_ALERTED_ACK has to find its client by the saved pointer.
      from_client(b, SIG_XDI_USER_ALERTED);
      object->saved_originator = &b->sig_ipc;
    }
    object->net_entity_in_use = s.net;
    if (s.gone)
      sig_xdi_move_to_cleanup_list(0, object);
    object->sig_e.Rc = s.rc;
    // The value goes both here and into the clients' held requests, so the two agree.
    // call_res_taken_awaits_call_ind and resources_taken_is_connected differ in it alone: after
    // CALL_RES the object waits for the card's CALL_IND, after RESOURCES it is connected at once.
    object->sig_e.Req = s.req;  // the owner's request went to the card
    object->pass = s.pass;
    object->hangup_refused = s.refused;
    o->in_service_mode = s.service;
    if (s.ind) {
      // A held indication consists of its code, its length, its bytes and the busy mark, so they
      // are set together; with ind 0 none of them is touched. Data of kLineUp gives length 6, the
      // default data length 1. The bytes are copied as they are, so a row's data has to fit
      // cur_ind_data.
      object->cur_ind = s.ind;
      object->cur_ind_length = static_cast<vorn_u16>(s.ind_data.size());
      std::copy(s.ind_data.begin(), s.ind_data.end(), object->cur_ind_data);
      object->sig_ind_busy = 1;
    }
    (void)message;
  }
};

// The order is: quiet the card, give the clients their requests, hold the messages, place what the
// object sent earlier, run the one transition, note the owner, tidy up, and compare. Tidying comes
// before the comparisons, so it is done whatever they find.
TEST_P(CallObjectRows, RunOneTransition) {
  const RowCase& c = GetParam();
  const Before& s = c.setup;
  vsim::Card& card = h.card();
  card.set_silent(true);  // it takes requests and never answers: the case sees its own step alone
  if (s.req)
    for (vsim::ClientEntity* client : {&co, &ca, &cb})
      h.hold_request(*client, s.req, s.req_data);
  // Has to come before the object_sent calls below, so that the messages they place stay
  // unanswered with their peers. The row's own message may be the answer to one of them.
  h.hold_messages();
  if (s.a.waiting)
    h.object_sent(object, &object->offer_ipc[0], a, s.a.waiting);
  if (s.b.waiting)
    h.object_sent(object, &object->offer_ipc[1], b, s.b.waiting);
  // For SIG_XDI_SIG_DISC_NET the object is both sender and receiver; for the other codes the rows
  // use here, such as SIG_USR_CAN_START_NET or SIG_XDI_CALL_IND, the receiver is o. The cast is
  // needed because the two branches are pointers to unrelated types and the conditional must have
  // one type.
  if (s.general)
    h.object_sent(object, &object->sig_ipc, s.general == SIG_XDI_SIG_DISC_NET ? static_cast<void*>(object) : o, s.general);
  if (s.copies)
    h.object_sent(object, &object->info_ipc[0], a, SIG_USR_TUNNELING_IND);
  Transition t;
  auto setup = [&] { prepare(s, c.message); };
  switch (c.from) {
    case From::OfferA: t = h.answer(object, c.state, &object->offer_ipc[0], c.message, setup); break;
    case From::OfferB: t = h.answer(object, c.state, &object->offer_ipc[1], c.message, setup); break;
    case From::CopyA: t = h.answer(object, c.state, &object->info_ipc[0], c.message, setup); break;
    case From::General: t = h.answer(object, c.state, &object->sig_ipc, c.message, setup); break;
    default:
      t = h.step(SigXdi_ops, object->sig_xdi, c.state, c.message, [&] {
        // The order is fixed: prepare first, then the step's own message. prepare may fill the
        // owner's or b's slot with a waiting message, and from_client afterwards puts the row's
        // message there if that client is the sender, so the later write is the one that counts.
        setup();
        vorn_kova_usr_entity* sender = c.from == From::Owner ? o : c.from == From::A ? a : c.from == From::B ? b : nullptr;
        if (sender)
          from_client(sender, c.message);
        // The transition finds the sender of its message through current_ipc. A client's slot
        // comes first, then the two slots of the card, and Core leaves it null. In
        // alerted_accept_others_answered it is a's sig_ipc, in alerted_card_hangs_up_all_answered
        // ind_ipc, in alert_taken_answers_the_alerting_client rc_ipc.
        object->current_ipc = sender                      ? &sender->sig_ipc
                              : c.from == From::Card && s.ind ? &object->ind_ipc
                              : c.from == From::Card      ? &object->rc_ipc
                                                          : nullptr;
      });
  }
  // When the transition ended in SigXdiDeleted the object has been freed, so the later reads of
  // its fields hang on this flag: the owner, the tidy step and the last checks on the object. The
  // adapter is still there and is checked in both cases.
  bool deleted = t.state == "SigXdiDeleted";
  std::string owner = deleted ? "" : peer(object->owner);
  // Takes the situation apart without running the machine, so that the harness can end although
  // the call was left half finished. The clients' slots are set free, and for a living object the
  // references the setup made up are dropped, so that nothing at the end deals with messages that
  // were never really sent.
  vsim::run("tidy", [&] {
    h.adapter()->priority_answer_allowed = 0;
    if (!deleted) {  // else freed with the step's worker pass
      object->current_ipc = nullptr;
      sig_xdi_stop_timer_safe(0, object);
      object->net_entity_in_use = 0;
      object->saved_originator = nullptr;
    }
    // Done for a deleted object too: the slots belong to the clients, which outlive the call
    // object, and would otherwise stay marked as sent to a destination that is gone.
    for (vorn_kova_usr_entity* u : {o, a, b})
      u->sig_ipc.busy = KOVA_IPC_FREE;
  });
  EXPECT_EQ(t.state, c.next);
  // Keeps the signalling entity's requests and leaves out the synchronous ones and those of other
  // entity types. A row with kNone therefore fails as soon as one signalling request reached the
  // card, but says nothing about the network entity.
  std::vector<int> requests;
  for (const vsim::CardRequest& r : t.card)
    if (!r.sync && r.entity_type == DSIG_ID)
      requests.push_back(r.req);
  EXPECT_EQ(requests, c.card);
  // Answers and sends are compared as two separate strings, so a row fixes the order within each
  // but not between them. In hung_up_during_alert_rc_withdraws b gets SIG_XDI_USER_ALERTED_ACK and
  // SIG_XDI_HANGUP_USER, and the row does not say which came first.
  EXPECT_EQ(text(t.answered), c.answered);
  EXPECT_EQ(text(t.sent), c.sent);
  if (!deleted) {
    // A null owner came out of peer as a question mark and is turned into "-" here, the tables'
    // sign for nobody. The owner was read before the tidy step, straight after the transition.
    EXPECT_EQ(owner == "?" ? "-" : owner, c.owner);
    // An unexpected message is noted in this record, so a null pointer here means that the state
    // had a transition of its own for the row's message. The text after the comparison is
    // evaluated on failure alone, so a null message is not streamed.
    EXPECT_EQ(object->sig_xdi_exception.message, nullptr) << object->sig_xdi_exception.message;
  }
  EXPECT_EQ(h.adapter()->exception.file, nullptr) << h.adapter()->exception.note;
  card.set_silent(false);
}

// Short names for the three messages a client sends about a call, and for the two the object sends
// to the clients it offers the call to. They stand for the same codes, so the expected strings in
// the rows still carry the full names.
constexpr vorn_u32 kAccepted = SIG_XDI_USER_ACCEPTED;
constexpr vorn_u32 kAlerted = SIG_XDI_USER_ALERTED;
constexpr vorn_u32 kRejected = SIG_XDI_USER_REJECTED;
constexpr vorn_u32 kSetup = SIG_XDI_BCAST_SETUP;
constexpr vorn_u32 kHangupUser = SIG_XDI_HANGUP_USER;
// One client in this form keeps the object from withdrawing the call.
// alerted_card_hangs_up_offer_unanswered goes to SXBCastP2Disc and sends nothing, where the same
// hang-up with kTook sends a:SIG_XDI_HANGUP_USER and goes to SXBcastDiscP.
const Offered kWaits{true, false, kSetup};       // offered, its offer unanswered
// The offer slot carries no open message, so the object can send the next one through it.
// Withdrawing from such a client can happen at once, as with b in alerted_accept_others_answered.
const Offered kTook{true, true, 0};              // offered, it took the offer
// acked stays true because the setup was answered earlier; what is missing is the answer to the
// hang-up. In withdrawn_one_of_two_answers a answers and the object stays in SXBcastDiscP for b;
// in withdrawn_last_answers_remove a was alone and REMOVE goes to the card.
const Offered kWithdrawn{true, true, kHangupUser};  // told the call is not its, unanswered
// An empty list is an expectation of its own: the card must have received no signalling request in
// the step. withdrawn_last_answers_remove expects {REMOVE}, while
// withdrawn_gone_last_answers_deletes expects kNone and deletes the object, as there is no member
// left to ask.
const std::vector<int> kNone;

// The offer's races: the member gone, the card's alert, the card's hang-up, an owner chosen while
// others still answer. A client's own message comes from its slot; the answers to the object's
// messages come back through the slot the object sent them in.
INSTANTIATE_TEST_SUITE_P(
    Offers, CallObjectRows,
    ::testing::Values(
        RowCase{"gone_accept_refused_and_offer_withdrawn", SXBCP2Del, kAccepted, From::A, {.a = kTook, .b = kTook},
                "SXBcastDiscP2Del", kNone, "a:SIG_XDI_USER_ACCEPTED_NACK", "a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"gone_accept_refused_others_unanswered", SXBCP2Del, kAccepted, From::A, {.a = kTook, .b = kWaits},
                "SXBCP2Del", kNone, "a:SIG_XDI_USER_ACCEPTED_NACK", "", "-"},
        RowCase{"gone_alert_refused", SXBCP2Del, kAlerted, From::A, {.a = kTook, .b = kWaits}, "SXBCP2Del", kNone,
                "a:SIG_XDI_USER_ALERTED_NACK", "", "-"},
        RowCase{"gone_last_offer_answer_withdraws", SXBCP2Del, SIG_XDI_BCAST_SETUP_ACK, From::OfferB,
                {.a = kTook, .b = kWaits}, "SXBcastDiscP2Del", kNone, "", "a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"gone_rejected_others_withdrawn", SXBCP2Del, kRejected, From::B, {.a = kTook, .b = kTook},
                "SXBcastDiscP2Del", kNone, "b:SIG_XDI_USER_REJECTED_ACK", "a:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"gone_last_rejected_deletes", SXBCP2Del, kRejected, From::B, {.b = kTook}, "SigXdiDeleted", kNone,
                "b:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"gone_last_refused_offer_deletes", SXBCP2Del, SIG_XDI_BCAST_SETUP_NACK, From::OfferB, {.b = kWaits},
                "SigXdiDeleted", kNone, "", "", "-"},
        RowCase{"alert_taken_answers_the_alerting_client", SXdiBCastSentAlerted, SIG_XDI_RC_OK, From::Card,
                {.b = kTook, .alert = true}, "SXdiBCastSentAlertDone", kNone, "b:SIG_XDI_USER_ALERTED_ACK", "", "-"},
        RowCase{"alert_refused_withdraws_from_all", SXdiBCastSentAlerted, SIG_XDI_RC_FAILED, From::Card,
                {.a = kTook, .b = kTook, .alert = true}, "SXBcastAlertFailedDiscP", kNone, "b:SIG_XDI_USER_ALERTED_NACK",
                "a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"alert_refused_offer_unanswered_waits", SXdiBCastSentAlerted, SIG_XDI_RC_FAILED, From::Card,
                {.a = kWaits, .b = kTook, .alert = true}, "SXdiBCastPAlertFailed", kNone, "b:SIG_XDI_USER_ALERTED_NACK", "", "-"},
        RowCase{"alert_crossed_by_the_cards_hangup", SXdiBCastSentAlerted, SIG_XDI_HANGUP_IND, From::Card,
                {.b = kTook, .alert = true, .ind = HANGUP}, "SXdiBCastSentAlertP2H", kNone, "", "", "-"},
        RowCase{"accept_while_an_alert_is_with_the_card", SXdiBCastSentAlerted, kAccepted, From::A,
                {.a = kTook, .b = kTook, .alert = true}, "SXdiOwnedWaitBcastAckAlertP", kNone, "", "", "a"},
        RowCase{"second_alert_answered_at_once", SXdiBCastSentAlerted, kAlerted, From::A,
                {.a = kTook, .b = kTook, .alert = true}, "SXdiBCastSentAlerted", kNone, "a:SIG_XDI_USER_ALERTED_ACK", "", "-"},
        // The card went before it answered a client's CALL_ALERT: the alert never reached the line.
        RowCase{"gone_during_the_alert_withdraws", SXdiBCastSentAlerted, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.a = kTook, .b = kTook, .alert = true}, "SXBcastDiscP2Del", kNone, "b:SIG_XDI_USER_ALERTED_NACK",
                "a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"alerted_accept_others_unanswered", SXdiBCastSentAlertDone, kAccepted, From::A, {.a = kTook, .b = kWaits},
                "SXdiOwnedWaitBcastAck", kNone, "", "", "a"},
        RowCase{"alerted_accept_others_answered", SXdiBCastSentAlertDone, kAccepted, From::A, {.a = kTook, .b = kTook},
                "SXdiOwnedDiscBCast", kNone, "", "b:SIG_XDI_HANGUP_USER", "a"},
        RowCase{"alerted_accept_alone_goes_to_the_card", SXdiBCastSentAlertDone, kAccepted, From::A,
                {.a = kTook, .req = CALL_RES}, "SXdiCALL_RES_P", {CALL_RES}, "", "a:SIG_USR_CAN_START_NET", "a"},
        RowCase{"alerted_last_rejects_with_its_hangup", SXdiBCastSentAlertDone, kRejected, From::A,
                {.a = kTook, .req = HANGUP}, "SXHupP2Rem", {HANGUP}, "a:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"alerted_last_refuses_internal_hangup", SXdiBCastSentAlertDone, SIG_XDI_BCAST_SETUP_NACK, From::OfferA,
                {.a = kWaits}, "SXHupP2Rem", {HANGUP}, "", "", "-"},
        RowCase{"alerted_card_hangs_up_all_answered", SXdiBCastSentAlertDone, SIG_XDI_HANGUP_IND, From::Card,
                {.a = kTook, .ind = HANGUP}, "SXBcastDiscP", kNone, "", "a:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"alerted_card_hangs_up_offer_unanswered", SXdiBCastSentAlertDone, SIG_XDI_HANGUP_IND, From::Card,
                {.a = kWaits, .ind = HANGUP}, "SXBCastP2Disc", kNone, "", "", "-"},
        RowCase{"withdrawn_accept_answered", SXBcastDiscP, kAccepted, From::A, {.a = kWithdrawn}, "SXBcastDiscP", kNone,
                "a:SIG_XDI_USER_ACCEPTED_ACK", "", "-"},
        RowCase{"withdrawn_one_of_two_answers", SXBcastDiscP, SIG_XDI_HANGUP_USER_ACK, From::OfferA,
                {.a = kWithdrawn, .b = kWithdrawn}, "SXBcastDiscP", kNone, "", "", "-"},
        RowCase{"withdrawn_last_answers_remove", SXBcastDiscP, SIG_XDI_HANGUP_USER_ACK, From::OfferA, {.a = kWithdrawn},
                "SXRemP2Del", {REMOVE}, "", "", "-"},
        RowCase{"withdrawn_member_gone", SXBcastDiscP, SIG_XDI_ADAPTER_REMOVED, From::Core, {.a = kWithdrawn},
                "SXBcastDiscP2Del", kNone, "", "", "-"},
        RowCase{"withdrawn_gone_accept_refused", SXBcastDiscP2Del, kAccepted, From::A, {.a = kWithdrawn, .gone = true},
                "SXBcastDiscP2Del", kNone, "a:SIG_XDI_USER_ACCEPTED_NACK", "", "-"},
        RowCase{"withdrawn_gone_reject_answered", SXBcastDiscP2Del, kRejected, From::A, {.a = kWithdrawn, .gone = true},
                "SXBcastDiscP2Del", kNone, "a:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"withdrawn_gone_last_answers_deletes", SXBcastDiscP2Del, SIG_XDI_HANGUP_USER_ACK, From::OfferA,
                {.a = kWithdrawn, .gone = true}, "SigXdiDeleted", kNone, "", "", "-"},
        RowCase{"hung_up_accept_answered", SXBCastP2Disc, kAccepted, From::A, {.a = kWaits}, "SXBCastP2Disc", kNone,
                "a:SIG_XDI_USER_ACCEPTED_ACK", "", "-"},
        RowCase{"hung_up_last_rejects_remove", SXBCastP2Disc, kRejected, From::A, {.a = kTook}, "SXRemP2Del", {REMOVE},
                "a:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"hung_up_last_refuses_remove", SXBCastP2Disc, SIG_XDI_BCAST_SETUP_NACK, From::OfferA, {.a = kWaits},
                "SXRemP2Del", {REMOVE}, "", "", "-"},
        RowCase{"hung_up_all_answered_withdraws", SXBCastP2Disc, SIG_XDI_BCAST_SETUP_ACK, From::OfferA,
                {.a = kWaits, .b = kTook}, "SXBcastDiscP", kNone, "", "a:SIG_XDI_HANGUP_USER b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"hung_up_member_gone", SXBCastP2Disc, SIG_XDI_ADAPTER_REMOVED, From::Core, {.a = kWaits},
                "SXBCastP2Disc2Del", kNone, "", "", "-"},
        RowCase{"hung_up_gone_all_answered_withdraws", SXBCastP2Disc2Del, SIG_XDI_BCAST_SETUP_ACK, From::OfferA,
                {.a = kWaits, .gone = true}, "SXBcastDiscP2Del", kNone, "", "a:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"hung_up_gone_last_rejects_deletes", SXBCastP2Disc2Del, kRejected, From::A, {.a = kTook, .gone = true},
                "SigXdiDeleted", kNone, "a:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"owner_waits_last_offer_answer_withdraws", SXdiOwnedWaitBcastAck, SIG_XDI_BCAST_SETUP_ACK, From::OfferB,
                {.owned = true, .owner_waits = kAccepted, .b = kWaits}, "SXdiOwnedDiscBCast", kNone, "",
                "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_waits_losers_accept_answered", SXdiOwnedWaitBcastAck, kAccepted, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kWaits}, "SXdiOwnedWaitBcastAck", kNone,
                "b:SIG_XDI_USER_ACCEPTED_ACK", "", "o"},
        RowCase{"owner_waits_last_rejects_answer_to_the_card", SXdiOwnedWaitBcastAck, kRejected, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .req = CALL_RES}, "SXdiCALL_RES_P", {CALL_RES},
                "b:SIG_XDI_USER_REJECTED_ACK", "o:SIG_USR_CAN_START_NET", "o"},
        RowCase{"owner_waits_last_refuses_answer_to_the_card", SXdiOwnedWaitBcastAck, SIG_XDI_BCAST_SETUP_NACK,
                From::OfferB, {.owned = true, .owner_waits = kAccepted, .b = kWaits, .req = CALL_RES}, "SXdiCALL_RES_P",
                {CALL_RES}, "", "o:SIG_USR_CAN_START_NET", "o"},
        RowCase{"owner_waits_card_hangs_up", SXdiOwnedWaitBcastAck, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kWaits, .ind = HANGUP}, "SXdiOwnedWaitBcastAck2Disc", kNone,
                "", "", "o"},
        RowCase{"owner_waits_member_gone", SXdiOwnedWaitBcastAck, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kAccepted, .b = kWaits}, "SXdiOwnedWaitBcastAck2DiscNoAdapter", kNone, "",
                "", "o"},
        RowCase{"hung_up_owner_waits_last_rejects_owner_told", SXdiOwnedWaitBcastAck2Disc, kRejected, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kTook}, "SXdiDiscOwnerP2Rem", kNone,
                "b:SIG_XDI_USER_REJECTED_ACK o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_owner_waits_all_answered_withdraws", SXdiOwnedWaitBcastAck2Disc, SIG_XDI_BCAST_SETUP_ACK,
                From::OfferB, {.owned = true, .owner_waits = kAccepted, .b = kWaits}, "SXdiBcastDiscPHupP", kNone, "",
                "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_owner_waits_losers_accept_refused", SXdiOwnedWaitBcastAck2DiscNoAdapter, kAccepted, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kWaits, .gone = true}, "SXdiOwnedWaitBcastAck2DiscNoAdapter",
                kNone, "b:SIG_XDI_USER_ACCEPTED_NACK", "", "o"},
        RowCase{"gone_owner_waits_last_rejects_owner_told", SXdiOwnedWaitBcastAck2DiscNoAdapter, kRejected, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .gone = true}, "SXdiOwnedDiscP2Del", kNone,
                "b:SIG_XDI_USER_REJECTED_ACK o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_owner_waits_all_answered_withdraws", SXdiOwnedWaitBcastAck2DiscNoAdapter, SIG_XDI_BCAST_SETUP_ACK,
                From::OfferB, {.owned = true, .owner_waits = kAccepted, .b = kWaits, .gone = true},
                "SXdiOwnedWaitBcastDisc2Disc", kNone, "", "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_withdrawn_last_answers_owner_told", SXdiOwnedWaitBcastDisc2Disc, SIG_XDI_HANGUP_USER_ACK,
                From::OfferB, {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn, .gone = true}, "SXdiOwnedDiscP2Del",
                kNone, "o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_withdrawn_accept_refused", SXdiOwnedWaitBcastDisc2Disc, kAccepted, From::B,
                {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn, .gone = true}, "SXdiOwnedWaitBcastDisc2Disc",
                kNone, "b:SIG_XDI_USER_ACCEPTED_NACK", "", "o"},
        RowCase{"hung_up_withdrawn_last_answers_owner_told", SXdiBcastDiscPHupP, SIG_XDI_HANGUP_USER_ACK, From::OfferB,
                {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_withdrawn_member_gone", SXdiBcastDiscPHupP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn}, "SXdiOwnedWaitBcastDisc2Disc", kNone, "", "", "o"},
        RowCase{"alert_refused_last_rejects_remove", SXdiBCastPAlertFailed, kRejected, From::A, {.a = kTook},
                "SXRemP2Del", {REMOVE}, "a:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"alert_refused_all_answered_withdraws", SXdiBCastPAlertFailed, SIG_XDI_BCAST_SETUP_ACK, From::OfferA,
                {.a = kWaits}, "SXBcastAlertFailedDiscP", kNone, "", "a:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"alert_refused_withdrawn_last_answers_remove", SXBcastAlertFailedDiscP, SIG_XDI_HANGUP_USER_ACK,
                From::OfferA, {.a = kWithdrawn}, "SXRemP2Del", {REMOVE}, "", "", "-"},
        RowCase{"owner_chosen_alert_taken_withdraws", SXdiOwnedWaitBcastAckAlertP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .alert = true}, "SXdiOwnedDiscBCast", kNone,
                "b:SIG_XDI_USER_ALERTED_ACK", "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_chosen_alert_taken_others_unanswered", SXdiOwnedWaitBcastAckAlertP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kAccepted, .a = kWaits, .b = kTook, .alert = true}, "SXdiOwnedWaitBcastAck",
                kNone, "b:SIG_XDI_USER_ALERTED_ACK", "", "o"},
        RowCase{"owner_chosen_alert_refused_withdraws", SXdiOwnedWaitBcastAckAlertP, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .alert = true}, "SXdiBcastDiscPHupP", kNone,
                "b:SIG_XDI_USER_ALERTED_NACK", "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_chosen_alert_card_hangs_up", SXdiOwnedWaitBcastAckAlertP, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .alert = true, .ind = HANGUP}, "SXdiOwnedAlertPHupP",
                kNone, "", "", "o"},
        RowCase{"hung_up_during_alert_rc_withdraws", SXdiBCastSentAlertP2H, SIG_XDI_RC_OK, From::Card,
                {.b = kTook, .alert = true}, "SXBcastDiscP", kNone, "b:SIG_XDI_USER_ALERTED_ACK", "b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"hung_up_during_alert_refused_others_unanswered", SXdiBCastSentAlertP2H, SIG_XDI_RC_FAILED, From::Card,
                {.a = kWaits, .b = kTook, .alert = true}, "SXBCastP2Disc", kNone, "b:SIG_XDI_USER_ALERTED_NACK", "", "-"},
        RowCase{"hung_up_during_alert_gone_refused", SXdiBCastSentAlertP2H, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.b = kTook, .alert = true}, "SXBcastDiscP2Del", kNone, "b:SIG_XDI_USER_ALERTED_NACK",
                "b:SIG_XDI_HANGUP_USER", "-"},
        RowCase{"owner_chosen_alert_gone_refused", SXdiOwnedWaitBcastAckAlertP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kAccepted, .a = kWaits, .b = kTook, .alert = true},
                "SXdiOwnedWaitBcastAck2DiscNoAdapter", kNone, "b:SIG_XDI_USER_ALERTED_NACK", "", "o"},
        RowCase{"owner_chosen_withdrawn_last_answers_to_the_card", SXdiOwnedDiscBCast, SIG_XDI_HANGUP_USER_ACK,
                From::OfferB, {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn, .req = CALL_RES}, "SXdiCALL_RES_P",
                {CALL_RES}, "", "o:SIG_USR_CAN_START_NET", "o"},
        RowCase{"owner_chosen_withdrawn_card_hangs_up", SXdiOwnedDiscBCast, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn, .ind = HANGUP}, "SXdiBcastDiscPHupP", kNone, "",
                "", "o"},
        RowCase{"owner_chosen_withdrawn_member_gone", SXdiOwnedDiscBCast, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kAccepted, .b = kWithdrawn}, "SXdiOwnedWaitBcastDisc2Disc", kNone, "", "", "o"},
        RowCase{"owner_chosen_alert_hung_up_rc_withdraws", SXdiOwnedAlertPHupP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .alert = true}, "SXdiBcastDiscPHupP", kNone,
                "b:SIG_XDI_USER_ALERTED_ACK", "b:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_chosen_alert_hung_up_others_unanswered", SXdiOwnedAlertPHupP, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kAccepted, .a = kWaits, .b = kTook, .alert = true},
                "SXdiOwnedWaitBcastAck2Disc", kNone, "b:SIG_XDI_USER_ALERTED_NACK", "", "o"},
        RowCase{"owner_chosen_alert_hung_up_gone_refused", SXdiOwnedAlertPHupP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kAccepted, .b = kTook, .alert = true}, "SXdiOwnedWaitBcastDisc2Disc",
                kNone, "b:SIG_XDI_USER_ALERTED_NACK", "b:SIG_XDI_HANGUP_USER", "o"}),
    [](const auto& info) { return std::string(info.param.name); });

// While this is out, a hang-up of the owner is kept and not answered:
// gone_net_releasing_owner_hangs_up expects no answer, and the owner gets its
// SIG_XDI_USER_REJECTED_ACK once the network entity is released, as
// gone_net_released_owner_answered shows.
constexpr vorn_u32 kDiscNet = SIG_XDI_SIG_DISC_NET;
// Arrives with From::General, because the answer returns through the slot that carried kDiscNet.
// The same message leads to different ends by state:
// card_hung_up_connected_net_released_owner_told tells the owner,
// both_hung_up_net_released_answered_removed answers the owner's hang-up and sends REMOVE.
constexpr vorn_u32 kDiscNetAck = SIG_XDI_SIG_DISC_NET_ACK;
// One message code for different requests of the owner; the request itself is in req. The rows use
// it with INFO_REQ on a connected call, with CALL_REQ for the call-out object and with S_SERVICE
// for the service object.
constexpr vorn_u32 kTunnelReq = SIG_USR_TUNNELING_REQ;
// The owner's accept with the card, its net start sent to it.
const Before kAnswering{.owned = true, .owner_waits = kAccepted, .general = SIG_USR_CAN_START_NET, .req = CALL_RES};
// The owner's accept with the card, its net start answered.
const Before kAnswered{.owned = true, .owner_waits = kAccepted, .req = CALL_RES};
// Takes its Before by value, so the change works on a copy and the shared constants stay as they
// are for the other rows. Setting net in a copy of kAnswered gives
// gone_with_the_answer_at_the_card_net_released_first, which sends SIG_XDI_SIG_DISC_NET where the
// plain kAnswered row tells the owner at once.
Before with(Before b, const std::function<void(Before&)>& change) {
  change(b);
  return b;
}

// The owner's answer to the card and the connected tunnel.
INSTANTIATE_TEST_SUITE_P(
    Answer, CallObjectRows,
    ::testing::Values(
        RowCase{"answer_taken_net_start_unanswered", SXdiCALL_RES_P, SIG_XDI_RC_OK, From::Card, kAnswering,
                "SXdiWaitCallInd_WaitNet", kNone, "", "", "o"},
        RowCase{"net_start_answered_first", SXdiCALL_RES_P, SIG_USR_CAN_START_NET_ACK, From::General, kAnswering,
                "SXdiCALL_RES_P_NET_OK", kNone, "", "", "o"},
        RowCase{"answer_refused_net_start_unanswered", SXdiCALL_RES_P, SIG_XDI_RC_FAILED, From::Card, kAnswering,
                "SXdiFailedWaitCallInd_WaitNet", kNone, "", "", "o"},
        RowCase{"early_hangup_waits_for_both", SXdiCALL_RES_P, SIG_XDI_HANGUP_IND, From::Card,
                with(kAnswering, [](Before& b) { b.ind = HANGUP; }), "SXdiCALL_RES_P_HupP_WaitNet", kNone, "", "", "o"},
        RowCase{"early_call_ind_saved", SXdiCALL_RES_P, SIG_XDI_CALL_IND, From::Card,
                with(kAnswering, [](Before& b) { b.ind = CALL_IND; }), "SXdiOwnedCallResPCallIndPNetP", kNone, "", "", "o"},
        RowCase{"early_other_indication_released", SXdiCALL_RES_P, SIG_USR_TUNNELING_IND, From::Card,
                with(kAnswering, [](Before& b) { b.ind = INFO_IND; }), "SXdiCALL_RES_P", kNone, "", "", "o"},
        RowCase{"gone_net_start_unanswered", SXdiCALL_RES_P, SIG_XDI_ADAPTER_REMOVED, From::Core, kAnswering,
                "SXdiCALL_RES_P_NETP_ARem", kNone, "", "", "o"},
        RowCase{"call_res_taken_awaits_call_ind", SXdiCALL_RES_P_NET_OK, SIG_XDI_RC_OK, From::Card, kAnswered,
                "SXdiWaitCallInd", kNone, "o:SIG_XDI_USER_ACCEPTED_ACK", "", "o"},
        RowCase{"resources_taken_is_connected", SXdiCALL_RES_P_NET_OK, SIG_XDI_RC_OK, From::Card,
                with(kAnswered, [](Before& b) { b.req = RESOURCES; }), "SXdiConnected", kNone,
                "o:SIG_XDI_USER_ACCEPTED_ACK", "", "o"},
        RowCase{"call_res_refused_awaits_the_card", SXdiCALL_RES_P_NET_OK, SIG_XDI_RC_FAILED, From::Card, kAnswered,
                "SXdiWaitCallInd", kNone, "o:SIG_XDI_USER_ACCEPTED_NACK", "", "o"},
        RowCase{"call_ind_before_the_rc_forwarded", SXdiCALL_RES_P_NET_OK, SIG_XDI_CALL_IND, From::Card,
                with(kAnswered, [](Before& b) { b.ind = CALL_IND; }), "SXdiOwnedCallResPCallIndP", kNone, "",
                "o:SIG_XDI_CALL_IND", "o"},
        RowCase{"hangup_before_the_rc", SXdiCALL_RES_P_NET_OK, SIG_XDI_HANGUP_IND, From::Card,
                with(kAnswered, [](Before& b) { b.ind = HANGUP; }), "SXdiCALL_RES_PHupP", kNone, "", "", "o"},
        RowCase{"gone_with_the_answer_at_the_card_no_net", SXdiCALL_RES_P_NET_OK, SIG_XDI_ADAPTER_REMOVED, From::Core,
                kAnswered, "SXdiOwnedDiscP2Del", kNone, "o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_with_the_answer_at_the_card_net_released_first", SXdiCALL_RES_P_NET_OK, SIG_XDI_ADAPTER_REMOVED,
                From::Core, with(kAnswered, [](Before& b) { b.net = true; }), "SXdiOwnedDiscP2DelWaitDiscNetAck", kNone,
                "o:SIG_XDI_USER_ACCEPTED_NACK", "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"gone_net_start_answered_owner_told", SXdiCALL_RES_P_NETP_ARem, SIG_USR_CAN_START_NET_ACK,
                From::General, with(kAnswering, [](Before& b) { b.gone = true; }), "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_both_awaited_rc_first", SXdiCALL_RES_P_HupP_WaitNet, SIG_XDI_RC_OK, From::Card, kAnswering,
                "SXdiHupP_WaitNet", kNone, "", "", "o"},
        RowCase{"hung_up_net_start_answered_owner_told", SXdiHupP_WaitNet, SIG_USR_CAN_START_NET_ACK, From::General,
                kAnswering, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_ACCEPTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_net_start_answered_net_released", SXdiHupP_WaitNet, SIG_USR_CAN_START_NET_ACK, From::General,
                with(kAnswering, [](Before& b) { b.net = true; }), "SXdiOwnedHupIPNetDiscP", kNone, "",
                "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"taken_then_net_start_answered", SXdiWaitCallInd_WaitNet, SIG_USR_CAN_START_NET_ACK, From::General,
                kAnswering, "SXdiWaitCallInd", kNone, "o:SIG_XDI_USER_ACCEPTED_ACK", "", "o"},
        RowCase{"taken_call_ind_waits_for_the_net_start", SXdiWaitCallInd_WaitNet, SIG_XDI_CALL_IND, From::Card,
                with(kAnswering, [](Before& b) { b.ind = CALL_IND; }), "SXdiWaitNet2CallIndP", kNone, "", "", "o"},
        RowCase{"taken_hung_up", SXdiWaitCallInd_WaitNet, SIG_XDI_HANGUP_IND, From::Card,
                with(kAnswering, [](Before& b) { b.ind = HANGUP; }), "SXdiHupP_WaitNet", kNone, "", "", "o"},
        RowCase{"saved_call_ind_follows_the_net_start", SXdiWaitNet2CallIndP, SIG_USR_CAN_START_NET_ACK, From::General,
                kAnswering, "SXdiWaitCallIndAck", kNone, "o:SIG_XDI_USER_ACCEPTED_ACK", "o:SIG_XDI_CALL_IND", "o"},
        RowCase{"refused_net_start_answered_owner_told", SXdiFailedWaitCallInd_WaitNet, SIG_USR_CAN_START_NET_ACK,
                From::General, kAnswering, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_ACCEPTED_NACK",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"refused_net_start_answered_net_released", SXdiFailedWaitCallInd_WaitNet, SIG_USR_CAN_START_NET_ACK,
                From::General, with(kAnswering, [](Before& b) { b.net = true; }), "SXdiDiscOwnerP2RemWaitDiscNetAck",
                kNone, "o:SIG_XDI_USER_ACCEPTED_NACK", "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"refused_with_call_ind_net_start_answered", SXdiOwnedCallResFailedCallIndPNetP, SIG_USR_CAN_START_NET_ACK,
                From::General, kAnswering, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_ACCEPTED_NACK",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_answer_taken_owner_told", SXdiCALL_RES_PHupP, SIG_XDI_RC_OK, From::Card, kAnswered,
                "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_ACCEPTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hung_up_answer_refused_net_released", SXdiCALL_RES_PHupP, SIG_XDI_RC_FAILED, From::Card,
                with(kAnswered, [](Before& b) { b.net = true; }), "SXdiOwnedHupIPNetDiscP2Nak", kNone, "",
                "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"call_ind_with_the_owner_answered_first", SXdiOwnedCallResPCallIndP, SIG_XDI_CALL_IND_ACK, From::General,
                with(kAnswered, [](Before& b) { b.general = SIG_XDI_CALL_IND; }), "SXdiConnectedReqP", kNone, "", "", "o"},
        RowCase{"call_ind_with_the_owner_rc_first", SXdiOwnedCallResPCallIndP, SIG_XDI_RC_OK, From::Card,
                with(kAnswered, [](Before& b) { b.general = SIG_XDI_CALL_IND; }), "SXdiWaitCallIndAck", kNone,
                "o:SIG_XDI_USER_ACCEPTED_ACK", "", "o"},
        RowCase{"saved_call_ind_sent_at_the_net_start_answer", SXdiOwnedCallResPCallIndPNetP, SIG_USR_CAN_START_NET_ACK,
                From::General, kAnswering, "SXdiOwnedCallResPCallIndP", kNone, "", "o:SIG_XDI_CALL_IND", "o"},
        RowCase{"saved_call_ind_answer_taken", SXdiOwnedCallResPCallIndPNetP, SIG_XDI_RC_OK, From::Card, kAnswering,
                "SXdiWaitNet2CallIndP", kNone, "", "", "o"},
        RowCase{"saved_call_ind_answer_refused", SXdiOwnedCallResPCallIndPNetP, SIG_XDI_RC_FAILED, From::Card, kAnswering,
                "SXdiOwnedCallResFailedCallIndPNetP", kNone, "", "", "o"},
        RowCase{"call_ind_forwarded", SXdiWaitCallInd, SIG_XDI_CALL_IND, From::Card,
                {.owned = true, .ind = CALL_IND}, "SXdiWaitCallIndAck", kNone, "", "o:SIG_XDI_CALL_IND", "o"},
        RowCase{"owner_hangs_up_before_the_call_ind", SXdiWaitCallInd, kRejected, From::Owner,
                {.owned = true, .req = HANGUP}, "SXdiOwnedHupRP", {HANGUP}, "", "", "o"},
        RowCase{"card_hangs_up_before_the_call_ind", SXdiWaitCallInd, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .ind = HANGUP}, "SXdiDiscOwnerP2Rem", kNone, "", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"call_ind_answered_connected", SXdiWaitCallIndAck, SIG_XDI_CALL_IND_ACK, From::General,
                {.owned = true, .general = SIG_XDI_CALL_IND}, "SXdiConnected", kNone, "", "", "o"},
        RowCase{"owner_hangs_up_with_the_call_ind", SXdiWaitCallIndAck, kRejected, From::Owner,
                {.owned = true, .general = SIG_XDI_CALL_IND, .req = HANGUP}, "SXdiIndAckPHupRP", {HANGUP}, "", "", "o"},
        RowCase{"connected_request_to_the_card", SXdiConnected, kTunnelReq, From::Owner, {.owned = true, .req = INFO_REQ},
                "SXdiConnectedReqP", {INFO_REQ}, "", "", "o"},
        RowCase{"connected_indication_to_the_owner", SXdiConnected, SIG_USR_TUNNELING_IND, From::Card,
                {.owned = true, .ind = INFO_IND}, "SXdiConnectedTunAckP", kNone, "", "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"connected_owner_hangs_up", SXdiConnected, kRejected, From::Owner, {.owned = true, .req = HANGUP},
                "SXdiOwnedHupRP", {HANGUP}, "", "", "o"},
        RowCase{"connected_card_hangs_up_net_first", SXdiConnected, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .net = true, .ind = HANGUP}, "SXdiConnectedDiscNetP2HupI", kNone, "",
                "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"connected_gone_owner_told", SXdiConnected, SIG_XDI_ADAPTER_REMOVED, From::Core, {.owned = true},
                "SXdiOwnedDiscP2Del", kNone, "", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"request_taken", SXdiConnectedReqP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = INFO_REQ}, "SXdiConnected", kNone,
                "o:SIG_USR_TUNNELING_REQ_ACK", "", "o"},
        RowCase{"request_refused", SXdiConnectedReqP, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = INFO_REQ}, "SXdiConnected", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "", "o"},
        RowCase{"request_crossed_by_an_indication", SXdiConnectedReqP, SIG_USR_TUNNELING_IND, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .ind = INFO_IND, .req = INFO_REQ}, "SXdiConnectedAckPReqP",
                kNone, "", "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"request_crossed_by_the_hangup", SXdiConnectedReqP, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .ind = HANGUP, .req = INFO_REQ}, "SXdiConnectedReqPHupIP",
                kNone, "", "", "o"},
        RowCase{"hung_up_request_answered_owner_told", SXdiConnectedReqPHupIP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = INFO_REQ}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_USR_TUNNELING_REQ_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"indication_answered", SXdiConnectedTunAckP, SIG_USR_TUNNELING_IND_ACK, From::General,
                {.owned = true, .general = SIG_USR_TUNNELING_IND}, "SXdiConnected", kNone, "", "", "o"},
        RowCase{"indication_out_request_to_the_card", SXdiConnectedTunAckP, kTunnelReq, From::Owner,
                {.owned = true, .general = SIG_USR_TUNNELING_IND, .req = INFO_REQ}, "SXdiConnectedAckPReqP", {INFO_REQ},
                "", "", "o"},
        RowCase{"indication_out_owner_hangs_up", SXdiConnectedTunAckP, kRejected, From::Owner,
                {.owned = true, .general = SIG_USR_TUNNELING_IND, .req = HANGUP}, "SXdiIndAckPHupRP", {HANGUP}, "", "",
                "o"},
        RowCase{"both_out_indication_answered", SXdiConnectedAckPReqP, SIG_USR_TUNNELING_IND_ACK, From::General,
                {.owned = true, .owner_waits = kTunnelReq, .general = SIG_USR_TUNNELING_IND, .req = INFO_REQ},
                "SXdiConnectedReqP", kNone, "", "", "o"},
        RowCase{"both_out_request_answered", SXdiConnectedAckPReqP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .general = SIG_USR_TUNNELING_IND, .req = INFO_REQ},
                "SXdiConnectedTunAckP", kNone, "o:SIG_USR_TUNNELING_REQ_ACK", "", "o"}),
    [](const auto& info) { return std::string(info.param.name); });

// The end of an owned call: the owner's hang-up, the card's, the member's removal, the network
// entity released first.
INSTANTIATE_TEST_SUITE_P(
    Release, CallObjectRows,
    ::testing::Values(
        RowCase{"owner_hangup_taken_awaits_the_indication", SXdiOwnedHupRP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kRejected}, "SXdiOwnedHupIP", kNone, "", "", "o"},
        RowCase{"owner_hangup_crossed_by_the_cards", SXdiOwnedHupRP, SIG_XDI_HANGUP_IND, From::Card,
                {.owned = true, .owner_waits = kRejected, .ind = HANGUP}, "SXdiOwnedHupRPHupIndicated", kNone, "", "", "o"},
        RowCase{"owner_hangup_crossed_by_an_indication", SXdiOwnedHupRP, SIG_USR_TUNNELING_IND, From::Card,
                {.owned = true, .owner_waits = kRejected, .ind = INFO_IND}, "SXdiOwnedHupRPRepeatHup", kNone, "", "", "o"},
        RowCase{"owner_hangup_gone_owner_told_and_answered", SXdiOwnedHupRP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kRejected}, "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"indication_then_rc_hangs_up_again", SXdiOwnedHupRPRepeatHup, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kRejected}, "SXdiOwnedHupRP", {HANGUP}, "", "", "o"},
        RowCase{"indication_then_refusal_hangs_up_again", SXdiOwnedHupRPRepeatHup, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kRejected}, "SXdiOwnedHupRP", {HANGUP}, "", "", "o"},
        RowCase{"indication_then_another_released", SXdiOwnedHupRPRepeatHup, SIG_USR_TUNNELING_IND, From::Card,
                {.owned = true, .owner_waits = kRejected, .ind = INFO_IND}, "SXdiOwnedHupRPRepeatHup", kNone, "", "", "o"},
        RowCase{"indicated_then_taken_owner_told_and_answered", SXdiOwnedHupRPHupIndicated, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kRejected}, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_REJECTED_ACK",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"indicated_then_refused_owner_refused", SXdiOwnedHupRPHupIndicated, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kRejected}, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_REJECTED_NACK",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"indicated_then_refused_net_released", SXdiOwnedHupRPHupIndicated, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kRejected, .net = true}, "SXdiOwnedHupIPNetDiscP2Nak", kNone, "",
                "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"gone_net_released_owner_told", SXdiOwnedDiscP2DelWaitDiscNetAck, kDiscNetAck, From::General,
                {.owned = true, .general = kDiscNet}, "SXdiOwnedDiscP2Del", kNone, "", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_net_releasing_owner_hangs_up", SXdiOwnedDiscP2DelWaitDiscNetAck, kRejected, From::Owner,
                {.owned = true, .general = kDiscNet}, "SXdiOwnedDiscP2DelWaitDiscNetAckUserHP", kNone, "", "", "o"},
        RowCase{"gone_net_released_owner_answered", SXdiOwnedDiscP2DelWaitDiscNetAckUserHP, kDiscNetAck, From::General,
                {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SigXdiDeleted", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"card_hung_up_net_released_owner_told", SXdiDiscOwnerP2RemWaitDiscNetAck, kDiscNetAck, From::General,
                {.owned = true, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone, "", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"card_hung_up_net_releasing_owner_hangs_up", SXdiDiscOwnerP2RemWaitDiscNetAck, kRejected, From::Owner,
                {.owned = true, .general = kDiscNet}, "SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved", kNone, "", "", "o"},
        RowCase{"card_hung_up_net_releasing_gone", SXdiDiscOwnerP2RemWaitDiscNetAck, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .general = kDiscNet}, "SXdiDiscOwnerP2RemWaitDiscNetAckARem", kNone, "", "", "o"},
        RowCase{"held_hangup_net_released_told_and_answered", SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"held_hangup_net_releasing_gone", SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSaved, SIG_XDI_ADAPTER_REMOVED,
                From::Core, {.owned = true, .owner_waits = kRejected, .general = kDiscNet},
                "SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSavedARem", kNone, "", "", "o"},
        RowCase{"held_hangup_gone_net_released_told_and_answered", SXdiDiscOwnerP2RemWaitDiscNetAckUserHupSavedARem,
                kDiscNetAck, From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SXdiOwnedDiscP2Del", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"held_hangup_gone_net_released_deletes", SXdiDiscOwnerP2RemWaitDiscNetAckUserHPARem, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SigXdiDeleted", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"card_hung_up_gone_net_released_owner_told", SXdiDiscOwnerP2RemWaitDiscNetAckARem, kDiscNetAck,
                From::General, {.owned = true, .gone = true, .general = kDiscNet}, "SXdiOwnedDiscP2Del", kNone, "",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"card_hung_up_gone_owner_hangs_up", SXdiDiscOwnerP2RemWaitDiscNetAckARem, kRejected, From::Owner,
                {.owned = true, .gone = true, .general = kDiscNet}, "SXdiDiscOwnerP2RemWaitDiscNetAckARemUserHupP2Del",
                kNone, "", "", "o"},
        RowCase{"owner_hung_up_net_released_answered_and_removed", SXdiDiscOwnerP2RemWaitDiscNetAckUserHP, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXRemP2Del", {REMOVE},
                "o:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"card_hung_up_gone_held_hangup_deletes", SXdiDiscOwnerP2RemWaitDiscNetAckARemUserHupP2Del, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SigXdiDeleted", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"indication_out_gone_net_released_owner_told", SXdiWaitCallIndAckARemDiscNetP, kDiscNetAck, From::General,
                {.owned = true, .gone = true, .general = kDiscNet}, "SXdiOwnedDiscP2Del", kNone, "",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"indication_out_gone_owner_hangs_up", SXdiWaitCallIndAckARemDiscNetP, kRejected, From::Owner,
                {.owned = true, .gone = true, .general = kDiscNet}, "SXdiWaitCallIndAckARemDiscNetPUserHP2Del", kNone, "",
                "", "o"},
        RowCase{"indication_out_gone_request_answered", SXdiWaitCallIndAckARemDiscNetP, kTunnelReq, From::Owner,
                {.owned = true, .gone = true, .general = kDiscNet, .req = INFO_REQ}, "SXdiWaitCallIndAckARemDiscNetP",
                kNone, "o:SIG_USR_TUNNELING_REQ_ACK", "", "o"},
        // The owner's hang-up while its indication is out: the general slot is busy until the
        // indication is answered, the release of the network entity follows that answer.
        RowCase{"indication_out_gone_owner_hangs_up_net_waits", SXdiWaitCallIndAckARem, kRejected, From::Owner,
                {.owned = true, .net = true, .gone = true, .general = SIG_USR_TUNNELING_IND},
                "SXdiWaitCallIndAckARem2Del", kNone, "", "", "o"},
        RowCase{"indication_out_gone_owner_hangs_up_no_net", SXdiWaitCallIndAckARem, kRejected, From::Owner,
                {.owned = true, .gone = true, .general = SIG_USR_TUNNELING_IND}, "SXdiWaitCallIndAckARem2Del", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "", "o"},
        RowCase{"held_hangup_indication_answered_net_released", SXdiWaitCallIndAckARem2Del, SIG_USR_TUNNELING_IND_ACK,
                From::General,
                {.owned = true, .owner_waits = kRejected, .net = true, .gone = true, .general = SIG_USR_TUNNELING_IND},
                "SXdiWaitCallIndAckARemDiscNetPUserHP2Del", kNone, "", "x:SIG_XDI_SIG_DISC_NET", "o"},
        RowCase{"answered_hangup_call_ind_answered_deletes", SXdiWaitCallIndAckARem2Del, SIG_XDI_CALL_IND_ACK,
                From::General, {.owned = true, .gone = true, .general = SIG_XDI_CALL_IND}, "SigXdiDeleted", kNone, "", "",
                ""},
        RowCase{"indication_out_gone_held_hangup_deletes", SXdiWaitCallIndAckARemDiscNetPUserHP2Del, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SigXdiDeleted", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"hangup_indicated_net_released_told_and_answered", SXConnectedHupIP2RemNetDiscP, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"hangup_indicated_net_releasing_gone", SXConnectedHupIP2RemNetDiscP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXConnectedHupIP2RemNetDiscPARem", kNone,
                "", "", "o"},
        RowCase{"hangup_indicated_gone_net_released_deletes", SXConnectedHupIP2RemNetDiscPARem, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SigXdiDeleted", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"connected_gone_net_released_owner_told", SXdiConnectedARemDiscNetP, kDiscNetAck, From::General,
                {.owned = true, .gone = true, .general = kDiscNet}, "SXdiOwnedDiscP2Del", kNone, "",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"connected_gone_request_refused", SXdiConnectedARemDiscNetP, kTunnelReq, From::Owner,
                {.owned = true, .gone = true, .general = kDiscNet, .req = INFO_REQ}, "SXdiConnectedARemDiscNetP", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "", "o"},
        RowCase{"connected_gone_owner_hangs_up", SXdiConnectedARemDiscNetP, kRejected, From::Owner,
                {.owned = true, .gone = true, .general = kDiscNet}, "SXdiConnectedARemDiscNetPUserHP", kNone, "", "", "o"},
        RowCase{"connected_gone_held_hangup_deletes", SXdiConnectedARemDiscNetPUserHP, kDiscNetAck, From::General,
                {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet}, "SigXdiDeleted", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"card_hung_up_connected_net_released_owner_told", SXdiConnectedDiscNetP2HupI, kDiscNetAck, From::General,
                {.owned = true, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone, "", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"card_hung_up_connected_request_refused", SXdiConnectedDiscNetP2HupI, kTunnelReq, From::Owner,
                {.owned = true, .general = kDiscNet, .req = INFO_REQ}, "SXdiConnectedDiscNetP2HupI", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "", "o"},
        RowCase{"card_hung_up_connected_owner_hangs_up", SXdiConnectedDiscNetP2HupI, kRejected, From::Owner,
                {.owned = true, .general = kDiscNet}, "SXdiConnectedDiscNetP2HupIUserHP", kNone, "", "", "o"},
        RowCase{"card_hung_up_connected_gone", SXdiConnectedDiscNetP2HupI, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .general = kDiscNet}, "SXdiConnectedARemDiscNetP", kNone, "", "", "o"},
        RowCase{"both_hung_up_net_released_answered_removed", SXdiConnectedDiscNetP2HupIUserHP, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXRemP2Del", {REMOVE},
                "o:SIG_XDI_USER_REJECTED_ACK", "", "-"},
        RowCase{"both_hung_up_net_releasing_gone", SXdiConnectedDiscNetP2HupIUserHP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiConnectedDiscNetP2HupIUserHPARem",
                kNone, "", "", "o"},
        RowCase{"both_hung_up_gone_net_released_deletes", SXdiConnectedDiscNetP2HupIUserHPARem, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SigXdiDeleted", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "", ""},
        RowCase{"request_out_gone_net_released_refused_and_told", SXdiConnectedReqPDiscNetPARem, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kTunnelReq, .gone = true, .general = kDiscNet},
                "SXdiOwnedDiscP2Del", kNone, "o:SIG_USR_TUNNELING_REQ_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_hangup_gone_net_released_told_and_answered", SXdiOwnedHupRPDiskNetPARem, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .gone = true, .general = kDiscNet},
                "SXdiOwnedDiscP2Del", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_hangup_indicated_net_released_told_and_answered", SXdiOwnedHupIPNetDiscP, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_XDI_USER_REJECTED_ACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_hangup_indicated_net_releasing_gone", SXdiOwnedHupIPNetDiscP, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiOwnedHupRPDiskNetPARem", kNone, "", "",
                "o"},
        RowCase{"owner_hangup_refused_net_released_told_and_refused", SXdiOwnedHupIPNetDiscP2Nak, kDiscNetAck,
                From::General, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_XDI_USER_REJECTED_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"owner_hangup_refused_net_releasing_gone", SXdiOwnedHupIPNetDiscP2Nak, SIG_XDI_ADAPTER_REMOVED,
                From::Core, {.owned = true, .owner_waits = kRejected, .general = kDiscNet}, "SXdiOwnedHupRPDiskNetPARem",
                kNone, "", "", "o"},
        RowCase{"owner_told_answers_removed", SXdiDiscOwnerP2Rem, SIG_XDI_HANGUP_USER_ACK, From::General,
                {.owned = true, .general = kHangupUser}, "SXRemP2Del", {REMOVE}, "", "", "-"},
        RowCase{"owner_told_hangup_crossing_answered", SXdiDiscOwnerP2Rem, kRejected, From::Owner,
                {.owned = true, .general = kHangupUser}, "SXdiDiscOwnerP2Rem", kNone, "o:SIG_XDI_USER_REJECTED_ACK", "",
                "o"},
        RowCase{"owner_told_request_refused", SXdiDiscOwnerP2Rem, kTunnelReq, From::Owner,
                {.owned = true, .general = kHangupUser, .req = INFO_REQ}, "SXdiDiscOwnerP2Rem", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "", "o"},
        RowCase{"owner_told_gone", SXdiDiscOwnerP2Rem, SIG_XDI_ADAPTER_REMOVED, From::Core,
                {.owned = true, .general = kHangupUser}, "SXdiOwnedDiscP2Del", kNone, "", "", "o"},
        RowCase{"gone_owner_told_answers_deleted", SXdiOwnedDiscP2Del, SIG_XDI_HANGUP_USER_ACK, From::General,
                {.owned = true, .gone = true, .general = kHangupUser}, "SigXdiDeleted", kNone, "", "", ""},
        // A request of the owner crossing the hang-up it is told is refused, as while the card side ends.
        RowCase{"gone_owner_told_request_refused", SXdiOwnedDiscP2Del, kTunnelReq, From::Owner,
                {.owned = true, .gone = true, .general = kHangupUser, .req = INFO_REQ}, "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "", "o"}),
    [](const auto& info) { return std::string(info.param.name); });

// Status indication of a small member: ESC 0x00 with the layer-1 state 7 (usable) or 3.
const std::vector<vorn_u8> kLineUp = {ESC, 3, 0x00, 7, 0, 0};
// Differs from kLineUp in the fourth byte alone, 3 in place of 7. That byte decides between two
// rows with the same state and message: line_up_calls sends CALL_REQ, line_down_removes sends
// REMOVE.
const std::vector<vorn_u8> kLineDown = {ESC, 3, 0x00, 3, 0, 0};
// Data of an indication the owner has to see. In SXdiCalloutCallReqP it goes to the owner as
// SIG_USR_TUNNELING_IND, while kLineUp in the same state and with the same code INFO_IND is
// released without a message, so the object tells the two apart by these bytes.
const std::vector<vorn_u8> kAlerting = {ESC, 3, 0x7A, 1, 1, 0};
// Data of a HANGUP, used before and after the card's return code. Before it, the object waits for
// the code in SXdiCalloutReqPHupIP; after it, REMOVE goes out at once. What follows the REMOVE
// depends on pass: removed_next_member assigns again with 1, removed_after_a_final_cause_gives_up
// ends with 100.
const std::vector<vorn_u8> kUserBusy = {ESC, 3, 0x08, 0x91, 0x80, 0};
const Before kCalling{.owned = true, .owner_waits = kTunnelReq, .req = CALL_REQ};
// Shorthand for the rows that start from kCalling. Setting rc to 0xE7 and pass to 3 gives the
// refused ASSIGN of the last pass, with owner_waits still set, so the row can expect
// o:SIG_USR_TUNNELING_REQ_NACK.
Before calling(const std::function<void(Before&)>& change) { return with(kCalling, change); }

// The call-out object on its member (a basic-rate card, so the line status is asked first) and
// the service object.
INSTANTIATE_TEST_SUITE_P(
    CallOut, CallObjectRows,
    ::testing::Values(
        RowCase{"call_req_assigns_the_clients_entity", SigXdiCalloutIdle, kTunnelReq, From::Owner,
                {.owned = true, .req = CALL_REQ}, "SigXdiCalloutAssignP", {ASSIGN}, "", "", "o"},
        RowCase{"gone_before_the_call_req", SigXdiCalloutIdle, SIG_XDI_ADAPTER_REMOVED, From::Core, {.owned = true},
                "SigXdiCalloutIdleARem", kNone, "", "", "o"},
        RowCase{"gone_then_call_req_refused_and_told", SigXdiCalloutIdleARem, kTunnelReq, From::Owner,
                {.owned = true, .gone = true, .req = CALL_REQ}, "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"assigned_small_member_asks_the_line", SigXdiCalloutAssignP, SIG_XDI_RC_FAILED, From::Card,
                calling([](Before& b) { b.rc = ASSIGN_OK; }), "SigXdiCalloutStatusReqP", {STATUS_REQ}, "", "", "o"},
        RowCase{"assign_refused_tried_again", SigXdiCalloutAssignP, SIG_XDI_RC_FAILED, From::Card,
                calling([](Before& b) { b.rc = 0xE7; }), "SigXdiCalloutAssignP", {ASSIGN}, "", "", "o"},
        RowCase{"assign_refused_in_the_last_pass_gives_up", SigXdiCalloutAssignP, SIG_XDI_RC_FAILED, From::Card,
                calling([](Before& b) { b.rc = 0xE7, b.pass = 3; }), "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"gone_while_assigning_gives_up", SigXdiCalloutAssignP, SIG_XDI_ADAPTER_REMOVED, From::Core, kCalling,
                "SXdiOwnedDiscP2Del", kNone, "o:SIG_USR_TUNNELING_REQ_NACK", "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"status_rc_first", SigXdiCalloutStatusReqP, SIG_XDI_RC_OK, From::Card, kCalling,
                "SigXdiCalloutStatusIndP", kNone, "", "", "o"},
        RowCase{"status_indication_first_held", SigXdiCalloutStatusReqP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineUp; }), "SigXdiCalloutStatusIndReqP", kNone,
                "", "", "o"},
        RowCase{"status_refused_removes", SigXdiCalloutStatusReqP, SIG_XDI_RC_FAILED, From::Card, kCalling,
                "SXdiCalloutRemoveP", {REMOVE}, "", "", "o"},
        RowCase{"line_up_calls", SigXdiCalloutStatusIndP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineUp; }), "SXdiCalloutCallReqP", {CALL_REQ},
                "", "", "o"},
        RowCase{"line_down_removes", SigXdiCalloutStatusIndP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineDown; }), "SXdiCalloutRemoveP", {REMOVE}, "",
                "", "o"},
        RowCase{"held_line_up_then_rc_calls", SigXdiCalloutStatusIndReqP, SIG_XDI_RC_OK, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineUp; }), "SXdiCalloutCallReqP", {CALL_REQ},
                "", "", "o"},
        RowCase{"held_status_then_refusal_removes", SigXdiCalloutStatusIndReqP, SIG_XDI_RC_FAILED, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineUp; }), "SXdiCalloutRemoveP", {REMOVE}, "",
                "", "o"},
        RowCase{"call_req_taken_awaits_progress", SXdiCalloutCallReqP, SIG_XDI_RC_OK, From::Card, kCalling,
                "SXdiCalloutCallConP", kNone, "", "", "o"},
        RowCase{"call_req_refused_removes", SXdiCalloutCallReqP, SIG_XDI_RC_FAILED, From::Card, kCalling,
                "SXdiCalloutRemoveP", {REMOVE}, "", "", "o"},
        RowCase{"busy_before_the_rc_ends_the_call_out", SXdiCalloutCallReqP, SIG_XDI_HANGUP_IND, From::Card,
                calling([](Before& b) { b.ind = HANGUP, b.ind_data = kUserBusy; }), "SXdiCalloutReqPHupIP", kNone, "", "",
                "o"},
        RowCase{"alerting_before_the_rc_goes_to_the_owner", SXdiCalloutCallReqP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kAlerting; }), "SXdiConnectedAckPReqP", kNone, "",
                "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"no_progress_before_the_rc_released", SXdiCalloutCallReqP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kLineUp; }), "SXdiCalloutCallReqP", kNone, "", "",
                "o"},
        RowCase{"call_con_before_the_rc_goes_to_the_owner", SXdiCalloutCallReqP, SIG_XDI_CALL_IND, From::Card,
                calling([](Before& b) { b.ind = CALL_IND; }), "SXdiConnectedAckPReqP", kNone, "",
                "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"removed_next_member", SXdiCalloutRemoveP, SIG_XDI_RC_OK, From::Card, kCalling, "SigXdiCalloutAssignP",
                {ASSIGN}, "", "", "o"},
        RowCase{"removed_after_a_final_cause_gives_up", SXdiCalloutRemoveP, SIG_XDI_RC_OK, From::Card,
                calling([](Before& b) { b.pass = 100; }), "SXdiOwnedDiscP2Del", kNone, "o:SIG_USR_TUNNELING_REQ_NACK",
                "o:SIG_XDI_HANGUP_USER", "o"},
        RowCase{"progress_answers_the_call_req", SXdiCalloutCallConP, SIG_USR_TUNNELING_IND, From::Card,
                calling([](Before& b) { b.ind = INFO_IND, b.ind_data = kAlerting; }), "SXdiConnectedTunAckP", kNone,
                "o:SIG_USR_TUNNELING_REQ_ACK", "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"call_con_answers_the_call_req", SXdiCalloutCallConP, SIG_XDI_CALL_IND, From::Card,
                calling([](Before& b) { b.ind = CALL_IND; }), "SXdiConnectedTunAckP", kNone,
                "o:SIG_USR_TUNNELING_REQ_ACK", "o:SIG_USR_TUNNELING_IND", "o"},
        RowCase{"busy_after_the_rc_removes_for_good", SXdiCalloutCallConP, SIG_XDI_HANGUP_IND, From::Card,
                calling([](Before& b) { b.ind = HANGUP, b.ind_data = kUserBusy; }), "SXdiCalloutRemoveP", {REMOVE}, "",
                "", "o"},
        RowCase{"local_clearing_after_the_rc_removes", SXdiCalloutCallConP, SIG_XDI_HANGUP_IND, From::Card,
                calling([](Before& b) { b.ind = HANGUP; }), "SXdiCalloutRemoveP", {REMOVE}, "", "", "o"},
        RowCase{"hung_up_then_rc_removes", SXdiCalloutReqPHupIP, SIG_XDI_RC_OK, From::Card, kCalling,
                "SXdiCalloutRemoveP", {REMOVE}, "", "", "o"},
        RowCase{"service_request_assigns", SXdiServiceIdle, kTunnelReq, From::Owner, {.owned = true, .req = S_SERVICE},
                "SigXdiServiceAssignP", {ASSIGN}, "", "", "o"},
        RowCase{"service_assigned_sends_the_request", SigXdiServiceAssignP, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .rc = ASSIGN_OK, .req = S_SERVICE}, "SXdiServiceReqP",
                {S_SERVICE}, "", "", "o"},
        RowCase{"service_taken_answers_the_owner", SXdiServiceReqP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = S_SERVICE}, "SXdiConnected", kNone,
                "o:SIG_USR_TUNNELING_REQ_ACK", "", "o"},
        RowCase{"service_refused_removes", SXdiServiceReqP, SIG_XDI_RC_FAILED, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = S_SERVICE}, "SXdiServiceRemoveP", {REMOVE}, "", "", "o"},
        RowCase{"service_indication_released", SXdiServiceReqP, SIG_USR_TUNNELING_IND, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .ind = INFO_IND, .req = S_SERVICE}, "SXdiServiceReqP", kNone,
                "", "", "o"},
        RowCase{"service_removed_tries_again", SXdiServiceRemoveP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = S_SERVICE}, "SigXdiServiceAssignP", {ASSIGN}, "", "",
                "o"},
        RowCase{"service_removed_in_the_last_pass_gives_up", SXdiServiceRemoveP, SIG_XDI_RC_OK, From::Card,
                {.owned = true, .owner_waits = kTunnelReq, .req = S_SERVICE, .pass = 3}, "SXdiOwnedDiscP2Del", kNone,
                "o:SIG_USR_TUNNELING_REQ_NACK", "o:SIG_XDI_HANGUP_USER", "o"}),
    [](const auto& info) { return std::string(info.param.name); });

// The object's own network entity answers its release, and a hold's simulated disconnect,
// wherever the member's removal left it: the object waits for that answer before it lets its
// owner go. (Where the owner's NetUsr still takes the entity for connected, it is shown its
// disconnect first: MemberGoneDuringTheReplay in net_flow_test.cpp.)
struct NetReleaseCase {
  const char* name;
  vorn_u32 state;
  // Both messages used here come from the call object: SIG_XDI_SIG_DISC_NET for a release and
  // SIG_XDI_NET_SIMULATE_DISC for a hold. The expected answer is computed from the code, so the
  // struct has no field for it.
  vorn_u32 message;
  // When true, the test takes two steps: the release or hold must first stay unanswered, and the
  // answer comes with the message that settles the last open one.
  bool answers_outstanding;  // the NetUsr's answers to the network entity's messages are still out
  const char* next;
};

// Runs the object's network machine for a member already gone. The call object is both sender and
// receiver of the message, so the answer the test looks for is the one the object's signalling
// side waits for.
class NetRelease : public ::testing::TestWithParam<NetReleaseCase> {
 protected:
  MachineHarness h;
  // Answer function for the NetUsr's REMOVE. The test does not look at what the REMOVE is answered
  // with, so freeing the slot is enough. It is static so that it can serve as the slot's plain
  // function pointer.
  static void ignored(vorn_kova_ipc* slot) { slot->busy = KOVA_IPC_FREE; }
};

// In remove_waiting_member_gone_release the object is in NetXdiARemIpcP2R with one answer of the
// NetUsr open. SIG_XDI_SIG_DISC_NET arrives and gets no answer; NET_USR_TUNNELING_IND_ACK then
// settles the open one, and the answer comes with the state NetXdiIdleARem. The idle row has
// nothing open and is answered in the first step.
TEST_P(NetRelease, TheCallObjectIsAnswered) {
  const NetReleaseCase& c = GetParam();
  vorn_kova_xdi_entity* object = h.call_object();
  vorn_kova_ipc remove{};  // the NetUsr's REMOVE, passed on once its answers are in
  Transition t = h.send(&NetXdi_ops, object->net_xdi, c.state, vorn_kova_net_xdi_ipc_input, object, object, c.message,
                        [&] {
                          sig_xdi_move_to_cleanup_list(0, object);
                          object->net_entity_in_use = 1;
                          if (c.answers_outstanding) {
                            // The count and the pending REMOVE go together: the count says how
                            // many answers are out, and net_pending_req keeps the request that
                            // waits for them. One open answer is enough to see the wait, and a
                            // single NET_USR_TUNNELING_IND_ACK ends it.
                            object->net_pend_ipc_cnt = 1;
                            remove.busy = KOVA_IPC_SENT;
                            remove.msg = NET_USR_REMOVE;
                            remove.answer = ignored;
                            object->net_pending_req = &remove;
                          }
                        });
  if (c.answers_outstanding) {
    EXPECT_TRUE(t.answers.empty()) << "answered with the release, after the NetUsr's last answer";
    // t is replaced, so the checks below look at the second step in the waiting rows and at the
    // first in the idle one. The step needs no setup: the object's fields are still as the first
    // step left them.
    t = h.step(NetXdi_ops, object->net_xdi, c.state, NET_USR_TUNNELING_IND_ACK);
  }
  // The expected answer is the message with its top bit set, so one check serves both messages.
  // Comparing the whole vector also makes sure that there was exactly one answer, and that it
  // belongs to the message sent in the first step.
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{c.message | 0x80000000u});
  EXPECT_EQ(t.state, c.next);
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetRelease,
    ::testing::Values(
        NetReleaseCase{"idle_member_gone_hold", NetXdiIdleARem, SIG_XDI_NET_SIMULATE_DISC, false, "NetXdiIdleARem"},
        NetReleaseCase{"remove_waiting_member_gone_release", NetXdiARemIpcP2R, SIG_XDI_SIG_DISC_NET, true,
                       "NetXdiIdleARem"},
        NetReleaseCase{"remove_waiting_member_gone_hold", NetXdiARemIpcP2R, SIG_XDI_NET_SIMULATE_DISC, true,
                       "NetXdiIdleARem"}),
    [](const auto& info) { return std::string(info.param.name); });

// The client removes its network entity while the call object releases it: the REMOVE goes to
// the card, and the release is answered with the REMOVE's answer.
TEST(NetReleasePending, TheClientsRemoveGoesToTheCard) {
  MachineHarness h;
  vorn_kova_xdi_entity* object = h.call_object();
  vorn_kova_ipc removal{};  // the NetUsr's, answered when the card answers the REMOVE
  // The state alone says that a release is pending; no slot of the call object is set up for it,
  // because the check ends with the REMOVE going out, before the release is answered.
  Transition t = h.step(NetXdi_ops, object->net_xdi, NetXdiAssignedReleasePending, NET_USR_REMOVE, [&] {
    removal.busy = KOVA_IPC_SENT;
    removal.msg = NET_USR_REMOVE;
    removal.answer = [](vorn_kova_ipc* slot) { slot->busy = KOVA_IPC_FREE; };
    object->net_current_ipc = &removal;
    // The machine needs an entity that looks assigned to send a REMOVE on. NL_ID with its lowest
    // bit set serves as the id, and the callback is filled in since the card reports through it.
    // No ASSIGN was sent in this test, so both are made up.
    object->net_e.Id = NL_ID | 1;
    object->net_e.callback = net_xdi_entity_callback;  // as the ASSIGN left it
  });
  // Takes the made-up parts out again. net_current_ipc and net_pending_req may point at the local
  // removal, which ends with the test, and the state and the id would make the object look as if
  // it still had an entity on the card.
  vsim::run("tidy", [&] {  // nothing left for the adapter's end to answer
    object->net_current_ipc = nullptr;
    object->net_pending_req = nullptr;
    object->net_xdi->state = NetXdiIdle;
    object->net_e.Id = 0;  // the card never had it
  });
  EXPECT_EQ(t.state, "NetXdiAssignedRP");
  // Fatal because the next check reads the first request, which must exist for that. The exact
  // count also shows that the pending release did not send a second REMOVE next to the client's.
  ASSERT_EQ(t.card.size(), 1u);
  EXPECT_EQ(t.card[0].req, REMOVE);
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

// A member gone while the client's network REMOVE is with the card: the client's NetUsr answers
// the simulated disconnect, so that the call object's network entity can let go.
TEST(NetReleasePending, TheRemovingNetUsrAnswersTheSimulatedDisconnect) {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  Transition t = h.send(&NetUsr_ops, user->net_usr, VornNetAssignedRemP, vorn_kova_ipc_net_usr_ipc_input, user, object,
                        SIG_XDI_NET_SIMULATE_DISC, [&] {
                          // The machine finds its user through the owner pointer, which is set
                          // here along with the state. The client has a signalling entity alone,
                          // so no network ASSIGN has done this. The state is given to h.send as
                          // well, and the two must be the same.
                          NetUsr_init_fsm(VornNetAssignedRemP, user->net_usr, user);  // as a network ASSIGN does
                        });
  vsim::run("tidy", [&] {  // nothing left for the adapter's end to answer
    user->net_usr->state = VornNetDeleted;
  });
  // One answer and an unchanged state: the disconnect is settled with the call object while the
  // client's REMOVE goes on waiting for the card.
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_NET_SIMULATE_DISC_ACK});
  EXPECT_EQ(t.state, "VornNetAssignedRemP");
  EXPECT_EQ(user->net_usr_exception.message, nullptr) << user->net_usr_exception.message;
}

// The old owner's client assigns a network entity while its call is handed on (or the member
// went meanwhile): refused at once, the client is not left waiting for the ASSIGN's answer.
class NetAssignDuringTheOwnerChange : public ::testing::TestWithParam<vorn_u32> {
 protected:
  MachineHarness h;
};

// The parameter is the state alone, since message and outcome are the same for the six states: one
// NET_XDI_ASSIGN_REQUEST_NACK and no change of state. The request has the user as its source and
// not the object, so the refusal goes back to the client that asked.
TEST_P(NetAssignDuringTheOwnerChange, IsRefused) {
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  Transition t = h.send(&NetXdi_ops, object->net_xdi, GetParam(), vorn_kova_net_xdi_ipc_input, object, user,
                        NET_XDI_ASSIGN_REQUEST);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{NET_XDI_ASSIGN_REQUEST_NACK});
  // Staying in the state matters as much as the refusal: the hand-over or the wait that the state
  // stands for is still running and must not be lost to a crossing ASSIGN.
  EXPECT_EQ(t.changed, 0);
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
  vsim::run("tidy", [&] { object->net_xdi->state = NetXdiIdle; });
}

INSTANTIATE_TEST_SUITE_P(Table, NetAssignDuringTheOwnerChange,
                         ::testing::Values(NetXdiAssigned2UserRelSimDiscP, NetXdiAssigned2UserRelSimDiscPARem,
                                           NetXdiAssignedWaitIdle2SimDisc, NetXdiAssignedWaitIdle2SimDiscARem,
                                           NetXdiAssignedWaitIdle2OnHold, NetXdiAssignedWaitIdle2ARemRemoved),
                         [](const auto& info) {
                           // Test names come from the machine itself: a zeroed machine with the
                           // state filled in is enough to look the name up. gtest wants names that
                           // are unique and made of letters, digits and underscores; the six
                           // states differ, so their names do.
                           vorn_kova_fsm fsm{};
                           fsm.state = info.param;
                           return std::string(NetXdi_sdl_fsm_debug_get_state_name(&fsm));
                         });

// The old owner's client removes its network entity, or the member goes, while the hold waits for
// quiet: with nothing left to wait for the call object is answered at once (positively while the
// member is there), never left waiting for an answer that cannot come.
struct QuietCase {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  const char* next;
  vorn_u32 answer;  // to the call object's SIG_XDI_NET_SIMULATE_DISC
};

class HoldWithNothingLeft : public ::testing::TestWithParam<QuietCase> {
 protected:
  MachineHarness h;
  // Static because heard is a plain function without an object. It is therefore shared by the
  // rows, and the test clears it before the step, or the answer of an earlier row would be counted
  // again. inline allows the definition inside the class.
  static inline std::vector<vorn_u32> answers;
  // The answer code is in the slot's msg by the time the machine calls this, so what is stored is
  // the answer and not SIG_XDI_NET_SIMULATE_DISC. The slot stays marked as sent; it is a local of
  // the test and is used once.
  static void heard(vorn_kova_ipc* slot) { answers.push_back(slot->msg); }
};

TEST_P(HoldWithNothingLeft, AnswersTheCallObject) {
  const QuietCase& c = GetParam();
  vorn_kova_xdi_entity* object = h.call_object();
  vorn_kova_ipc hold{}, removal{};
  answers.clear();
  Transition t = h.step(NetXdi_ops, object->net_xdi, c.state, c.message, [&] {
    // Builds the hold as it stands while the object waits for quiet: the call object's message is
    // unanswered and kept in net_sig_saved, from where the machine answers it later. The test does
    // not deliver this message; the row's state stands for its having arrived.
    hold.busy = KOVA_IPC_SENT;
    hold.msg = SIG_XDI_NET_SIMULATE_DISC;
    hold.answer = heard;
    object->net_sig_saved = &hold;
    object->net_entity_in_use = 1;
    // The shutdown row leaves net_current_ipc alone, since the member's removal brings no client
    // request. For a REMOVE the slot is needed, as the client's message wants an answer of its own
    // besides the one to the call object.
    if (c.message == NET_USR_REMOVE) {
      removal.busy = KOVA_IPC_SENT;
      removal.msg = NET_USR_REMOVE;
      removal.answer = [](vorn_kova_ipc* slot) { slot->busy = KOVA_IPC_FREE; };
      object->net_current_ipc = &removal;
    }
  });
  // The two slots are locals, so the object's pointers to them are cleared before they go out of
  // scope. This is done whether or not the machine has already cleared them.
  vsim::run("tidy", [&] {  // nothing left for the adapter's end to answer
    object->net_current_ipc = nullptr;
    object->net_sig_saved = nullptr;
    object->net_xdi->state = NetXdiIdle;
  });
  EXPECT_EQ(t.state, c.next);
  // One element means one answer. In removed_while_waiting the client's REMOVE arrives in
  // NetXdiAssignedWaitIdle2SimDisc, nothing else is open, heard stores
  // SIG_XDI_NET_SIMULATE_DISC_ACK, and the object stands in NetXdiAssignedOnHold.
  EXPECT_EQ(answers, std::vector<vorn_u32>{c.answer});
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HoldWithNothingLeft,
    ::testing::Values(
        QuietCase{"removed_while_waiting", NetXdiAssignedWaitIdle2SimDisc, NET_USR_REMOVE, "NetXdiAssignedOnHold",
                  SIG_XDI_NET_SIMULATE_DISC_ACK},
        QuietCase{"removed_while_waiting_member_gone", NetXdiAssignedWaitIdle2SimDiscARem, NET_USR_REMOVE,
                  "NetXdiIdleARem", SIG_XDI_NET_SIMULATE_DISC_NACK},
        QuietCase{"member_gone_after_the_removal", NetXdiAssignedWaitIdle2OnHold, NET_XDI_ADAPTER_SHUTDOWN,
                  "NetXdiIdleARem", SIG_XDI_NET_SIMULATE_DISC_NACK}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner's client assigns its network entity after the call object told the owner to drop the
// call (the owner holds that message while its redirector stops): refused, or the entity would
// stay on the card with no call to end it.
TEST(NetAssignAfterTheOwnerWasLetGo, IsRefused) {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  // Keeps the SIG_XDI_HANGUP_USER that the first step sends unanswered with the owner. That is the
  // moment the test is about: the owner has been told but has not answered, and its client still
  // sends a network ASSIGN.
  h.hold_messages();
  h.object_sent(object, &object->sig_ipc, object, SIG_XDI_SIG_DISC_NET);
  // Reaches SXdiDiscOwnerP2Rem through a real transition and not by setting the state. Whatever
  // the object notes down when it lets its owner go is then in place for the second step, which
  // the state alone would not give.
  Transition told = h.answer(object, SXdiDiscOwnerP2RemWaitDiscNetAck, &object->sig_ipc, SIG_XDI_SIG_DISC_NET_ACK,
                             [&] { object->owner = user; });
  ASSERT_EQ(told.state, "SXdiDiscOwnerP2Rem") << "the owner is told to drop the call";
  // The network machine is idle and the sender is still the object's owner, so neither of them
  // accounts for the refusal. What differs from an ordinary ASSIGN is the signalling side's step
  // just before.
  Transition t = h.send(&NetXdi_ops, object->net_xdi, NetXdiIdle, vorn_kova_net_xdi_ipc_input, object, user,
                        NET_XDI_ASSIGN_REQUEST);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{NET_XDI_ASSIGN_REQUEST_NACK});
  EXPECT_EQ(t.state, "NetXdiIdle");
  EXPECT_TRUE(t.card.empty()) << "no ASSIGN to the card";
  // The hang-up to the owner is still open in the general slot. It is freed by hand and the owner
  // is cleared, so that the end of the harness finds no call between the two.
  vsim::run("tidy", [&] {
    object->sig_ipc.busy = KOVA_IPC_FREE;
    object->owner = nullptr;
  });
}

// A redirector swaps the calls while the owner's client has no network entity: the old call it
// is left with has no card network entity, the new call the owner gets has the redirector's.
// The redirector's REMOVE on the old call is taken (nothing of it is on the card), so that the
// redirector stops and the owner's held request runs.
TEST(RedirectedWithoutNetworkEntity, TheRemoveOnTheOldCallIsTaken) {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  Transition t = h.send(&NetXdi_ops, object->net_xdi, NetXdiIdle, vorn_kova_net_xdi_ipc_input, object, user,
                        NET_USR_REMOVE);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{NET_USR_REMOVE_ACK});
  EXPECT_EQ(t.state, "NetXdiIdle");
  EXPECT_TRUE(t.card.empty()) << "nothing to remove on the card";
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
}

// The owner's client assigns a network entity on the new call: it takes the card entity there
// as a new owner does (no second ASSIGN to the card); another client's ASSIGN is refused.
TEST(RedirectedWithoutNetworkEntity, TheOwnersAssignTakesTheCardEntity) {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vsim::ClientEntity& other = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  // Runs the same ASSIGN for different senders. The owner is user in both calls, so the sender is
  // the one thing that differs between the refusal and the taking. The setup repeats owner and
  // net_entity_in_use, and h.send is given the state again, so the second call does not depend on
  // what the first left.
  auto assign = [&](vorn_kova_usr_entity* from) {
    return h.send(&NetXdi_ops, object->net_xdi, NetXdiAssigned, vorn_kova_net_xdi_ipc_input, object, from,
                  NET_XDI_ASSIGN_REQUEST, [&] {
                    object->owner = user;
                    object->net_entity_in_use = 1;
                  });
  };
  Transition refused = assign(h.user(other));
  EXPECT_EQ(refused.answers, std::vector<vorn_u32>{NET_XDI_ASSIGN_REQUEST_NACK});
  EXPECT_EQ(refused.state, "NetXdiAssigned");
  Transition taken = assign(user);
  EXPECT_EQ(taken.answers, std::vector<vorn_u32>{NET_XDI_ASSIGN_REQUEST_ACK});
  EXPECT_EQ(taken.state, "NetXdiAssigned") << "past the barrier, with nothing to replay";
  EXPECT_TRUE(refused.card.empty() && taken.card.empty()) << "no ASSIGN to the card";
  EXPECT_EQ(object->net_xdi_exception.message, nullptr) << object->net_xdi_exception.message;
  // Owner, flag and state were made up for the test. Left in place, they would show the adapter's
  // end a network entity that this test never assigned on the card.
  vsim::run("tidy", [&] {
    object->owner = nullptr;
    object->net_entity_in_use = 0;
    object->net_xdi->state = NetXdiIdle;
  });
}

// Until then the call object's disconnects reach a NetUsr without an entity on the call: it
// answers them, so that the hold, the release or the member's removal goes on.
struct NoEntityCase {
  // The rows use VornNetStarted and VornNetDeleted, each with both messages. The step must keep
  // the state, so the one given here is also the expected one.
  vorn_u32 state;
  vorn_u32 message;
  vorn_u32 answer;
};

class NetUsrWithoutEntity : public ::testing::TestWithParam<NoEntityCase> {
 protected:
  MachineHarness h;
};

// The disconnect comes from the call object and has nothing to act on at the client. Three things
// are checked together: one answer to the object, no change of state, and nothing passed to the
// client, which has no network entity that could take it.
TEST_P(NetUsrWithoutEntity, AnswersTheCallObject) {
  const NoEntityCase& c = GetParam();
  vsim::ClientEntity& client = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(client);
  vorn_kova_xdi_entity* object = h.call_object();
  Transition t = h.send(&NetUsr_ops, user->net_usr, c.state, vorn_kova_ipc_net_usr_ipc_input, user, object, c.message,
                        [&] { NetUsr_init_fsm(c.state, user->net_usr, user); });
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{c.answer});
  EXPECT_EQ(t.changed, 0);
  EXPECT_TRUE(t.client.empty()) << "nothing for the client";
  EXPECT_EQ(user->net_usr_exception.message, nullptr) << user->net_usr_exception.message;
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetUsrWithoutEntity,
    ::testing::Values(NoEntityCase{VornNetStarted, SIG_XDI_NET_SIMULATE_DISC, SIG_XDI_NET_SIMULATE_DISC_ACK},
                      NoEntityCase{VornNetStarted, NET_USR_FORCED_DISCONNECT, NET_USR_FORCED_DISCONNECT_ACK},
                      NoEntityCase{VornNetDeleted, SIG_XDI_NET_SIMULATE_DISC, SIG_XDI_NET_SIMULATE_DISC_ACK},
                      NoEntityCase{VornNetDeleted, NET_USR_FORCED_DISCONNECT, NET_USR_FORCED_DISCONNECT_ACK}),
    [](const auto& info) {
      // The name joins state and message, since each of the two states appears with both messages
      // and the state alone would give the same name twice, which gtest does not accept.
      vorn_kova_fsm fsm{};
      fsm.state = info.param.state;
      return std::string(NetUsr_sdl_fsm_debug_get_state_name(&fsm)) + "_" +
             (info.param.message == NET_USR_FORCED_DISCONNECT ? "forced_disconnect" : "simulated_disconnect");
    });

// A transfer's initiator keeps its held call and the peer's (nobody owns them) until the peer's
// call is suspended too; a held call that ends meanwhile (its time ran out, or another client took
// and hung it up) is let go of with the object: the initiator keeps no freed one.
TEST(HeldCallEnds, TheInitiatorLetsGoOfIt) {
  MachineHarness h;
  vsim::ClientEntity& c = h.client(DSIG_ID);
  vorn_kova_usr_entity* user = h.user(c);
  vorn_kova_xdi_entity* object = h.call_object();
  vorn_kova_xdi_entity* peer = h.call_object();
  // Sets the pointers in one direction: the user points at both call objects, while the test makes
  // it the owner of neither. The deletion therefore cannot go by the object's owner and has to
  // reach the entities that still point at the object being freed.
  vsim::run("initiator", [&] {
    user->sig_usr->state = SigUserConnectedPeerSuspendP;
    user->xdi = object;
    // Set so that the test can see it taken back: the permission to assign a network entity
    // belongs to the call in xdi and has no meaning once that call is gone.
    user->can_start_net_assign = 1;
    user->ect_peer_xdi = peer;
  });
  // The last step of a held call: in SXRemP2Del the card's OK to the REMOVE deletes the object.
  // The return code goes into sig_e.Rc and the current slot is rc_ipc, as in the rows above for
  // From::Card.
  Transition t = h.step(SigXdi_ops, object->sig_xdi, SXRemP2Del, SIG_XDI_RC_OK, [&] {
    object->sig_e.Rc = OK;
    object->current_ipc = &object->rc_ipc;
  });
  ASSERT_EQ(t.state, "SigXdiDeleted");
  EXPECT_EQ(user->xdi, nullptr) << "the initiator still points at its freed call object";
  EXPECT_EQ(user->can_start_net_assign, 0u) << "a network ASSIGN would go to no call";
  // The two calls end one at a time, so letting go of the first must not clear the pointer to the
  // second. The comparison with peer shows that the pointers are cleared by address and not all at
  // once.
  EXPECT_EQ(user->ect_peer_xdi, peer) << "the peer's call is still there";
  // The same step for the other object. user->xdi is already null by now and ect_peer_xdi is the
  // one left to clear, so the two pointers are checked separately.
  t = h.step(SigXdi_ops, peer->sig_xdi, SXRemP2Del, SIG_XDI_RC_OK, [&] {
    peer->sig_e.Rc = OK;
    peer->current_ipc = &peer->rc_ipc;
  });
  ASSERT_EQ(t.state, "SigXdiDeleted");
  EXPECT_EQ(user->ect_peer_xdi, nullptr) << "the initiator still points at the peer's freed call object";
  // In VornSigAssigned the user is a plain signalling entity again, so the adapter's end does not
  // take it for a client in the middle of a transfer.
  vsim::run("tidy", [&] { user->sig_usr->state = VornSigAssigned; });
}

}  // namespace
