// Incoming calls through a virtual adapter over two cards on the simulated line, in virtual
// time: who is offered a call, the alert and the answer that reach the card, the withdrawal of
// the clients that lost, and the hang-up of the caller.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "incoming_calls.h"

namespace {

using kova_test::codes;
using kova_test::count;
using kova_test::heard;
using kova_test::Hooked;
using kova_test::IncomingCalls;
using kova_test::key;
using kova_test::KovaCore;
using kova_test::kTick;
using kova_test::Sent;

TEST_F(IncomingCalls, FirstOfEachKeyIsOfferedAndTheWinnerAnswersAfterTheOthersAreWithdrawn) {
  auto a1 = listening(key("A"));
  auto a2 = listening(key("A"));
  auto b = listening(key("B"));
  sent(0), sent(1);
  uint32_t call = far_call("201");
  ASSERT_TRUE(heard(*a1, INDICATE_IND));
  ASSERT_TRUE(heard(*b, INDICATE_IND));
  EXPECT_TRUE(a2->events().empty()) << "the second client of KEY A is not offered the call";
  const vsim::ClientEvent& offer = a1->events().front();
  EXPECT_EQ(offer.data, b->events().front().data) << "both read the card's INDICATE data";

  b->send(CALL_ALERT);
  EXPECT_EQ(b->last_rc(), OK);
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, CALL_ALERT), 1u);
  EXPECT_TRUE(sent(0).empty()) << "the call is on card 2 only";

  size_t answers_at_withdrawal = 99;
  {
    Hooked watch(*b, [&](vorn_entity* e) {
      if (e->Ind == HANGUP)
        answers_at_withdrawal = count(sent(1, false), CALL_RES);
    });
    a1->events().clear();
    b->events().clear();
    a1->send(CALL_RES);
  }
  EXPECT_EQ(answers_at_withdrawal, 0u) << "B is withdrawn before the answer goes to the card";
  EXPECT_EQ(count(sent(1), CALL_RES), 1u);
  ASSERT_EQ(a1->events().size(), 2u);
  EXPECT_EQ(a1->events()[0].kind, vsim::ClientEvent::Rc);
  EXPECT_EQ(a1->events()[0].code, OK);
  EXPECT_EQ(a1->events()[1].code, CALL_IND);
  ASSERT_TRUE(heard(*b, HANGUP));
  EXPECT_TRUE(a2->events().empty());

  a1->events().clear();
  kova.core().line_call([&](vsim::line::isdn_line& line) { ASSERT_TRUE(line.far_clear(call, 0x11)); });
  vsim::settle();
  ASSERT_EQ(a1->events().size(), 1u);
  EXPECT_EQ(a1->events()[0].code, HANGUP);
  const std::vector<vorn_u8> busy = {0x7F, 3, 0x08, 0x80 | 0x11, 0};
  ASSERT_GE(a1->events()[0].data.size(), busy.size());
  EXPECT_TRUE(std::equal(busy.begin(), busy.end(), a1->events()[0].data.begin())) << "the line's cause";
  EXPECT_EQ(count(sent(1), REMOVE), 1u) << "the call's entity goes";
  EXPECT_EQ(adapter->CallLost, 0u);
  for (auto* c : {a1.get(), a2.get(), b.get()})
    c->remove();
}

// The card's hang-up is taken first (messages before client requests in a worker pass): the
// client hears the call end, then its own hang-up is answered as one without a call.
TEST_F(IncomingCalls, TheCardsHangUpReachesTheClientBeforeItsOwn) {
  auto a = listening(key("A"));
  uint32_t call = connected(*a);
  at_once(*a, HANGUP, [&] {
    kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  });
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, OK, HANGUP}));
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 0u) << "the call was over on the card";
  EXPECT_EQ(count(got, REMOVE), 1u);
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

TEST_F(IncomingCalls, TheCardsHangUpDuringTheOfferReachesTheClientBeforeItsOwn) {
  auto a = listening(key("A"));
  uint32_t call = far_call("204");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  a->events().clear();
  sent(1);
  at_once(*a, HANGUP, [&] {
    kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  });
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, OK, HANGUP}));
  EXPECT_EQ(count(sent(1), REMOVE), 1u);
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

// The client refuses an indication, so the card's HANGUP waits at the card; the client hangs
// up meanwhile: its HANGUP goes to the card and crosses the card's. One return code, one HANGUP.
TEST_F(IncomingCalls, TheClientsHangUpCrossesTheCards) {
  auto a = listening(key("A"));
  uint32_t call = connected(*a);
  vorn_u8 sig_id = 0;
  vsim::run("find", [&] { sig_id = vorn_get_user_entity_from_id(adapter, &a->block())->xdi->sig_e.Id; });
  a->answer_indications_with(RNR_NOT_READY);
  card(1).indicate(sig_id, INFO_IND, 0, {0x7F, 3, 0x7A, 1, 0x7B, 0});
  vsim::settle();
  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  vsim::settle();
  EXPECT_TRUE(a->events().empty());
  a->answer_indications_with(RNR_TAKEN);
  a->send(HANGUP);
  vsim::advance(10 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{OK, HANGUP}));
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 1u);
  EXPECT_EQ(count(got, REMOVE), 1u);
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "SigUsr") << "a hang-up while refusing an indication is noted";
  vorn_kova_fsm_exception noted = vorn_get_user_entity_from_id(adapter, &a->block())->sig_usr_exception;
  EXPECT_STREQ(noted.state, "SigUserConnectedRNR");
  EXPECT_STREQ(noted.message, "SigUsr::SIG_USR_HANGUP_REQ");
  a->remove();
}

// The client refuses an indication of its connected call and sends a request meanwhile: the
// request waits behind the indication, and once the client takes it on a retry, the request goes
// to the card and is answered.
TEST_F(IncomingCalls, ARequestHeldBehindARefusedIndicationGoesToTheCardOnceItIsTaken) {
  auto a = listening(key("A"));
  connected(*a);
  vorn_u8 sig_id = 0;
  vsim::run("find", [&] { sig_id = vorn_get_user_entity_from_id(adapter, &a->block())->xdi->sig_e.Id; });
  const std::vector<vorn_u8> progress = {0x7F, 3, 0x7A, 1, 0x7B, 0};
  const std::vector<vorn_u8> display = {0x28, 3, 'a', 'b', 'c', 0};
  a->answer_indications_with(RNR_NOT_READY);
  card(1).indicate(sig_id, INFO_IND, 0, progress);
  vsim::settle();
  a->send(INFO_REQ, 0, display);
  EXPECT_TRUE(a->events().empty()) << "the request waits behind the refused indication";
  EXPECT_EQ(count(sent(1), INFO_REQ), 0u);
  a->answer_indications_with(RNR_TAKEN);
  vsim::advance(10 * kTick);
  ASSERT_EQ(codes(*a), (std::vector<vorn_u8>{INFO_IND, OK})) << "the indication, then the request's answer";
  EXPECT_EQ(a->events()[0].data, progress);
  EXPECT_EQ(sent(1), (std::vector<Sent>{{INFO_REQ, display}})) << "the held request reached the card once";
  EXPECT_EQ(exceptions(), "");
  a->send(HANGUP);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{INFO_IND, OK, OK, HANGUP}));
  a->remove();
}

// The card refuses the client's hang-up: the call ends all the same (the card's entity is
// removed), and the client is told its hang-up was refused, not that it succeeded.
TEST_F(IncomingCalls, ARefusedHangUpEndsTheCallAndIsReportedRefused) {
  auto a = listening(key("A"));
  connected(*a);
  card(1).answer_next_with(WRONG_COMMAND);
  a->send(HANGUP);
  vsim::advance(2 * kTick);
  ASSERT_EQ(codes(*a), (std::vector<vorn_u8>{WRONG_COMMAND, HANGUP}));
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, HANGUP), 1u);
  EXPECT_EQ(count(got, REMOVE), 1u);
  EXPECT_EQ(calls(), 0u) << "removing the entity cleared the call";
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

// The card refuses a client's CALL_ALERT: the offer ends with it (every offered client is told
// the call is gone, the call is cleared), and the alerting client is told its alert was refused,
// not that it was taken.
TEST_F(IncomingCalls, ARefusedAlertEndsTheOfferAndIsReportedRefused) {
  auto a = listening(key("A"));
  auto b = listening(key("B"));
  far_call("207");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  ASSERT_TRUE(heard(*b, INDICATE_IND));
  a->events().clear();
  b->events().clear();
  card(1).clear_transcript();
  card(1).answer_next_with(WRONG_COMMAND);
  a->send(CALL_ALERT);
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, WRONG_COMMAND})) << "the withdrawal, then the alert's refusal";
  EXPECT_EQ(codes(*b), (std::vector<vorn_u8>{HANGUP}));
  std::vector<Sent> got = sent(1);
  EXPECT_EQ(count(got, CALL_ALERT), 1u);
  EXPECT_EQ(count(got, REMOVE), 1u);
  EXPECT_EQ(calls(), 0u) << "removing the entity cleared the call";
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
  a->remove();
  b->remove();
}

// The card goes while a client's CALL_ALERT is with it: the alert never reached the line, and
// the client is told so, not that it was taken.
TEST_F(IncomingCalls, AnAlertWhoseCardWentIsReportedRefused) {
  auto a = listening(key("A"));
  far_call("208");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  a->events().clear();
  card(1).set_silent(true);  // the CALL_ALERT is taken, its answer never comes
  a->send(CALL_ALERT);
  card(1).set_silent(false);
  EXPECT_TRUE(a->events().empty());
  vsim::run("unplug", [&] { card(1).unplug(); });
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, WRONG_COMMAND})) << "the withdrawal, then the alert's refusal";
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

TEST_F(IncomingCalls, ARemoveDuringACallEndsItEvenWhenTheCardRefusesTheHangUp) {
  auto a = listening(key("A"));
  connected(*a);
  card(1).answer_next_with(WRONG_COMMAND);
  a->send(REMOVE);
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{OK}));
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
}

TEST_F(IncomingCalls, TheMemberGoesInTheMiddleOfTheAnswer) {
  auto a = listening(key("A"));
  auto b = listening(key("B"));
  far_call("205");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  a->events().clear();
  b->events().clear();
  at_once(*a, CALL_RES, [&] { card(1).unplug(); });
  vsim::advance(2 * kTick);
  const std::vector<vorn_u8> lost = {0x7F, 3, 0x08, 0x08, 0x08, 0x00};
  ASSERT_EQ(codes(*a), (std::vector<vorn_u8>{WRONG_COMMAND, HANGUP})) << "the answer could not be taken";
  EXPECT_EQ(a->events()[1].data, lost);
  EXPECT_EQ(codes(*b), (std::vector<vorn_u8>{HANGUP}));
  EXPECT_EQ(members(), 1);
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  a->remove();
  b->remove();
}

TEST_F(IncomingCalls, TheMemberGoesWhileTheCallIsConnected) {
  auto a = listening(key("A"));
  connected(*a);
  vsim::run("unplug", [&] { card(1).unplug(); });
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP}));
  EXPECT_EQ(call_objects(), 0);
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

// While one client's alert is at the card, two others answer the offer in the same pass: the
// first owns the call; the second's answer is taken and it is withdrawn after it. Its network
// entity, queued before the call, never goes on the card on the winner's call: it is refused
// there, and the client's later requests on it are answered by the adapter.
TEST_F(IncomingCalls, AClientThatLostTheAnswerGetsNoNetworkEntityOnTheCall) {
  auto a = listening(key("A"));
  auto b = listening(key("B"));
  auto c = listening(key("C"));
  vsim::ClientEntity net(KovaCore::entry(adapter));
  net.assign(NL_ID, {0x10, 1, c->id(), 0});
  ASSERT_EQ(net.last_rc(), ASSIGN_OK) << "answered at once, queued until the call";
  uint32_t call = far_call("201");
  for (auto* offered : {a.get(), b.get(), c.get()})
    ASSERT_TRUE(heard(*offered, INDICATE_IND));
  card(1).clear_transcript();
  at_once(*c, CALL_RES, [&] {
    request_in_kernel(*a, CALL_ALERT);
    request_in_kernel(*b, CALL_RES);
  });
  vsim::advance(2 * kTick);

  EXPECT_TRUE(heard(*b, CALL_IND)) << "B owns the call";
  EXPECT_TRUE(heard(*a, HANGUP));
  EXPECT_TRUE(heard(*c, HANGUP));
  EXPECT_NE(c->last_rc(), 0) << "C's answer has its return code";
  for (const vsim::CardRequest& r : card(1).transcript())
    EXPECT_FALSE(r.entity_type == NL_ID && r.req == ASSIGN) << "a network entity went on the card";
  vorn_kova_usr_entity* user_c = nullptr;
  vsim::run("find", [&] { user_c = vorn_get_user_entity_from_id(adapter, &c->block()); });
  ASSERT_TRUE(user_c);
  EXPECT_STRNE(NetUsr_sdl_fsm_debug_get_state_name(user_c->net_usr), "VornNetAssigned");
  net.events().clear();
  net.send(N_DATA, 1, {1, 2, 3});
  EXPECT_EQ(net.last_rc(), WRONG_ID) << "answered by the adapter, the entity has no card side";

  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_TRUE(heard(*b, HANGUP));
  net.remove();
  EXPECT_EQ(net.last_rc(), OK);
  for (auto* client : {a.get(), b.get(), c.get()})
    client->remove();
  vsim::advance(400 * kTick);
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(exceptions(), "");
}

// A client that removes its signalling entity before its network entity: the record stays with
// the network entity, whose REMOVE is answered and frees it.
TEST_F(IncomingCalls, TheSignallingEntityMayGoBeforeItsNetworkEntity) {
  auto a = listening(key("A"));
  connected(*a);
  vsim::ClientEntity net(KovaCore::entry(adapter));
  net.assign(NL_ID, {0x10, 1, a->id(), 0});
  vsim::advance(2 * kTick);
  EXPECT_EQ(net.last_rc(), ASSIGN_OK);
  a->events().clear();
  a->send(REMOVE);
  EXPECT_EQ(a->last_rc(), OK);
  net.remove();
  vsim::advance(2 * kTick);
  EXPECT_EQ(net.last_rc(), OK);
  int entities = -1;
  vsim::run("count", [&] { entities = vorn_q_get_nr_of_entries(&adapter->usr_entities); });
  EXPECT_EQ(entities, 0);
  EXPECT_EQ(call_objects(), 0);
}

// A supplementary-service request the cards refuse ends the service exchange: the client's next
// call is an ordinary one, whose end the client hears and which leaves nothing behind.
TEST_F(IncomingCalls, AServiceRequestTheCardsRefuseLeavesNoServiceModeForTheNextCall) {
  auto a = client(key("A"));
  a->send(SSEXT_REQ);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{WRONG_COMMAND, HANGUP}));
  a->events().clear();
  a->send(INDICATE_REQ);
  ASSERT_EQ(a->last_rc(), OK);
  a->events().clear();
  uint32_t call = connected(*a);
  kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(call, 0x10)); });
  vsim::advance(2 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP}));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  a->events().clear();
  a->send(INDICATE_REQ);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{OK})) << "idle again, listening";
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

struct OfferCase {
  const char* name;
  std::vector<std::string> keys;  // clients in queue order; "" assigns without KEY
  std::vector<bool> offered;      // which of them are offered the call
  bool stop_listening;            // they all stop listening before the call comes
  bool detector_data;             // the offer reads the INDICATE data wrapped in element 0x22
};

class Offers : public IncomingCalls, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(Offers, GoToTheRightClientsOrTheCallIsClearedAfter7Ticks) {
  const OfferCase& c = GetParam();
  std::vector<std::unique_ptr<vsim::ClientEntity>> clients;
  for (const std::string& k : c.keys)
    clients.push_back(listening(k.empty() ? std::vector<vorn_u8>{0} : key(k)));
  if (c.stop_listening)
    for (auto& client : clients) {
      client->send(HANGUP);
      client->events().clear();
    }
  far_call("202");
  bool anyone = false;
  for (size_t i = 0; i < clients.size(); i++) {
    EXPECT_EQ(heard(*clients[i], INDICATE_IND), c.offered[i]) << "client " << i;
    anyone = anyone || c.offered[i];
  }
  for (size_t i = 0; i < clients.size() && c.detector_data; i++) {
    if (!c.offered[i])
      continue;
    const std::vector<vorn_u8>& data = clients[i]->events().front().data;
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[0], 0x22);
    EXPECT_EQ(data[1], data.size() - 2);
  }
  if (!anyone) {
    vsim::advance(5 * kTick);
    EXPECT_EQ(calls(), 1u) << "held while the offer is retried";
    vsim::advance(4 * kTick);
    EXPECT_EQ(calls(), 0u) << "cleared after 7 ticks";
    EXPECT_GE(adapter->CallLost, 1u);
    EXPECT_TRUE(kova.logged("KOVA(101) call lost: found 0 clients"));
  }
  for (auto& client : clients)
    client->remove();
}

INSTANTIATE_TEST_SUITE_P(
    Table, Offers,
    ::testing::Values(
        OfferCase{"call_detector_alone", {"A", "CA20", "B"}, {false, true, false}, false, true},
        OfferCase{"three_letters_are_an_ordinary_key", {"CA2", "B"}, {true, true}, false, false},
        OfferCase{"a_client_without_key_is_never_offered", {""}, {false}, false, false},
        OfferCase{"nine_keys_the_first_eight", {"K1", "K2", "K3", "K4", "K5", "K6", "K7", "K8", "K9"},
                  {true, true, true, true, true, true, true, true, false}, false, false},
        OfferCase{"no_client_at_all", {"A"}, {false}, true, false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

}  // namespace
