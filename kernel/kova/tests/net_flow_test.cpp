// The network side of a call object against a scripted card: the client's N-ASSIGN held until
// the call reaches the card, the card ASSIGN rewritten for the card, user channels in place of the
// card's, data both ways, receive-not-ready retried on the tick, combined indications, a final
// return code behind a 0xFC, a REMOVE the card refuses (the entity ends when the card cleared its Id); and the
// ASSIGN rewrite and the channel map on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <tuple>

#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "machine_harness.h"
#include "net_usr.h"
#include "net_usr_actions.h"
#include "net_xdi.h"
#include "net_xdi_actions.h"
#include "vorn_dbg.h"

namespace {

using kova_test::MachineHarness;

constexpr unsigned long kTick = 2;  // jiffies of one 20 ms tick
constexpr vorn_u8 kCardCh = 5;

// One client with its signalling and network entity, owning one call object on the member.
struct Call {
  vsim::ClientEntity* sig;
  std::unique_ptr<vsim::ClientEntity> net;
  vorn_kova_usr_entity* user;
  vorn_kova_xdi_entity* object;
};

class NetFlow : public ::testing::Test {
 protected:
  // The call as SigUsr and SigXdi leave it once it was answered; `allowed` as SigUsr says.
  Call call(bool allowed, vorn_kova_xdi_entity* object = nullptr, vorn_u8 layer3 = 0x04) {
    Call c = unassigned(allowed, object ? object : harness.call_object());
    assign(c, layer3);
    return c;
  }
  // The same before the client assigned its network entity.
  Call unassigned(bool allowed, vorn_kova_xdi_entity* object) {
    Call c{&harness.client(DSIG_ID), nullptr, nullptr, object};
    c.user = harness.user(*c.sig);
    vsim::run("worker", [&] {
      c.user->xdi = c.object;
      c.object->owner = c.user;
      c.user->can_start_net_assign = allowed;
    });
    c.net = std::make_unique<vsim::ClientEntity>(kova_test::KovaCore::entry(harness.adapter()));
    return c;
  }
  void assign(Call& c, vorn_u8 layer3 = 0x04) { c.net->assign(NL_ID, {CAI, 1, c.sig->id(), LLC, 2, 0x02, layer3, 0}); }
  // A redirect or a hold taken hands the call to another client: the old owner is shown its
  // disconnect and let go; the new owner has not yet assigned its network entity.
  Call hand_on(Call& old_owner) {
    harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, old_owner.object, old_owner.object,
                 SIG_XDI_NET_SIMULATE_DISC);
    vsim::run("worker", [&] { old_owner.object->owner = nullptr; });
    return unassigned(true, old_owner.object);
  }
  // SigUsr's word to the entity's NetUsr, as SigUsr sends it; the answers it got.
  std::vector<vorn_u32> from_sig_usr(Call& c, vorn_u32 message) {
    vorn_u32 state = 0;
    vsim::run("read", [&] { state = c.user->net_usr->state; });
    return harness.send(&NetUsr_ops, c.user->net_usr, state, vorn_kova_ipc_net_usr_ipc_input, c.user, c.user, message)
        .answers;
  }
  std::vector<vorn_u8> rcs(Call& c) {
    std::vector<vorn_u8> out;
    for (const vsim::ClientEvent& e : c.net->events())
      if (e.kind == vsim::ClientEvent::Rc)
        out.push_back(e.code);
    c.net->events().clear();
    return out;
  }
  std::string net_usr_state(const Call& c) {
    std::string name;
    vsim::run("read", [&] { name = NetUsr_sdl_fsm_debug_get_state_name(c.user->net_usr); });
    return name;
  }
  std::string net_xdi_state(const Call& c) {
    std::string name;
    vsim::run("read", [&] { name = NetXdi_sdl_fsm_debug_get_state_name(c.object->net_xdi); });
    return name;
  }
  // The card's id of the call's network entity.
  vorn_u8 card_id(const Call& c) {
    vorn_u8 id = 0;
    vsim::run("read", [&] { id = c.object->net_e.Id; });
    return id;
  }
  std::vector<vsim::CardRequest> card_requests(vorn_u8 type) {
    std::vector<vsim::CardRequest> out;
    for (const vsim::CardRequest& r : harness.card().transcript())
      if (!r.sync && r.entity_type == type)
        out.push_back(r);
    harness.card().clear_transcript();
    return out;
  }
  // The card speaks to the entity as if the line did: answers and indications, in one go.
  void card_answers(vorn_u8 id, std::vector<std::pair<vorn_u8, vorn_u8>> answers) {
    vsim::run("card", [&] {
      for (auto [rc, ch] : answers)
        static_cast<vsim::line::card_port&>(harness.card()).answer(id, rc, ch);
      harness.kova().core().raise_interrupt();
    });
    vsim::settle();
  }
  // A connection the card brings up on its channel 5; the client sees it on a user channel.
  vorn_u8 connect(Call& c) {
    harness.card().indicate(card_id(c), N_CONNECT, kCardCh, {});
    vsim::settle();
    EXPECT_FALSE(c.net->events().empty());
    EXPECT_TRUE(c.net->events().empty() || c.net->events().back().data.empty()) << "nothing but the connect";
    vorn_u8 usr_ch = c.net->events().empty() ? 0 : c.net->events().back().ch;
    c.net->events().clear();
    return usr_ch;
  }
  // After the member's end the client, shown the disconnect, acknowledges it and removes its entity.
  void goes_on_after_the_members_end(Call& c, vorn_u8 usr_ch) {
    EXPECT_EQ(net_xdi_state(c), "NetXdiIdleARem");
    EXPECT_EQ(net_usr_state(c), "VornNetAssignedSimulated");
    c.net->send(N_DISC_ACK, usr_ch);
    EXPECT_EQ(c.net->last_rc(), OK) << "the client goes on";
    c.net->remove();
    EXPECT_EQ(c.net->last_rc(), OK);
  }

  MachineHarness harness;
};

TEST_F(NetFlow, AnNAssignBeforeTheCallIsAnsweredAtOnceAndGoesToTheCardWhenSigUsrSaysSo) {
  Call c = call(false);
  EXPECT_EQ(c.net->last_rc(), ASSIGN_OK);
  EXPECT_EQ(net_usr_state(c), "VornNetStartedAssignQueued");
  EXPECT_TRUE(card_requests(NL_ID).empty());
  c.net->events().clear();

  kova_test::Transition t = harness.send(&NetUsr_ops, c.user->net_usr, VornNetStartedAssignQueued,
                                         vorn_kova_ipc_net_usr_ipc_input, c.user, c.user, NET_USR_START_ASSIGN);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{NET_USR_START_ASSIGN_ACK});
  EXPECT_EQ(t.state, "VornNetAssigned");
  ASSERT_EQ(t.card.size(), 1u);
  EXPECT_EQ(t.card[0].req, ASSIGN);
  vorn_u8 own_sig = 0;
  vsim::run("read", [&] { own_sig = c.object->sig_e.Id; });
  EXPECT_EQ(t.card[0].data, (std::vector<vorn_u8>{CAI, 1, own_sig, LLC, 2, 0x02, 0x04, 0}))
      << "the CAI names the call object's own signalling entity";
  EXPECT_TRUE(c.net->events().empty()) << "the client had its return code already";
  EXPECT_EQ(net_xdi_state(c), "NetXdiAssigned");
}

TEST_F(NetFlow, XonWhileTheAssignIsHeldIsAnsweredAtOnceAndOtherRequestsWait) {
  Call c = call(false);
  c.net->events().clear();
  c.net->send(N_XON);
  EXPECT_EQ(c.net->last_rc(), OK);
  c.net->events().clear();
  c.net->send(N_CONNECT);
  EXPECT_TRUE(c.net->events().empty()) << "held until the card entity exists";
  EXPECT_EQ(net_usr_state(c), "VornNetStartedAssignQueuedUserReqSaved");
}

// A request held with the ASSIGN goes to the card right after the card took the ASSIGN.
TEST_F(NetFlow, ARequestHeldWithTheQueuedAssignFollowsItToTheCard) {
  Call c = call(false);
  c.net->events().clear();
  c.net->send(N_CONNECT);
  EXPECT_EQ(from_sig_usr(c, NET_USR_START_ASSIGN), std::vector<vorn_u32>{NET_USR_START_ASSIGN_ACK});
  std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].req, ASSIGN);
  EXPECT_EQ(sent[1].req, N_CONNECT);
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{WRONG_COMMAND}) << "the line's answer: no call";
  EXPECT_EQ(net_usr_state(c), "VornNetAssigned");
}

// The call fails with the ASSIGN queued: the client keeps its id; its requests get Rc 3 (N_XON
// Rc 0xFF), its REMOVE Rc 0xFF.
TEST_F(NetFlow, AQueuedAssignOfACallThatFailedKeepsTheIdWithoutACardEntity) {
  Call c = call(false);
  c.net->events().clear();
  c.net->send(N_DATA, 1, {1});
  EXPECT_EQ(from_sig_usr(c, NET_USR_REJECT_QUEUED_ASSIGN), std::vector<vorn_u32>{NET_USR_REJECT_QUEUED_ASSIGN_ACK});
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{WRONG_ID}) << "the held request";
  EXPECT_EQ(net_usr_state(c), "VornNetUserIdNoXdiId");
  c.net->send(N_CONNECT);
  c.net->send(N_XON);
  EXPECT_EQ(rcs(c), (std::vector<vorn_u8>{WRONG_ID, OK}));
  c.net->remove();
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{OK});
  EXPECT_EQ(c.net->id(), 0);
  EXPECT_TRUE(card_requests(NL_ID).empty()) << "the card never saw the entity";
}

// The card refuses the ASSIGN the client already had its 0xEF for: the client keeps its id and is
// answered Rc 3 from then on.
TEST_F(NetFlow, ACardRefusingTheQueuedAssignLeavesTheIdWithoutACardEntity) {
  Call c = call(false);
  c.net->events().clear();
  harness.card().answer_next_with(ASSIGN_RC + OUT_OF_RESOURCES);
  from_sig_usr(c, NET_USR_START_ASSIGN);
  EXPECT_EQ(net_usr_state(c), "VornNetUserIdNoXdiId");
  EXPECT_EQ(net_xdi_state(c), "NetXdiIdle");
  EXPECT_TRUE(rcs(c).empty()) << "the client had its return code";
  c.net->send(N_DATA, 1, {1});
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{WRONG_ID});
  c.net->remove();
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{OK});
}

// N_RESET is watched: pending once sent, cleared by a refusal of the card.
TEST_F(NetFlow, ARefusedNResetClearsTheResetPending) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  harness.card().set_silent(true);
  c.net->send(N_RESET, usr_ch);
  vsim::run("read", [&] { EXPECT_EQ(c.user->n_reset_pending, 1); });
  harness.card().set_silent(false);
  card_answers(card_id(c), {{WRONG_COMMAND, kCardCh}});
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{WRONG_COMMAND});
  vsim::run("read", [&] { EXPECT_EQ(c.user->n_reset_pending, 0); });
}

TEST_F(NetFlow, ConnectionsOnTheSameCardChannelGetDistinctUserChannels) {
  Call a = call(true), b = call(true);
  EXPECT_EQ(a.net->last_rc(), ASSIGN_OK);
  EXPECT_EQ(b.net->last_rc(), ASSIGN_OK);
  vorn_u8 first = connect(a), second = connect(b);
  EXPECT_NE(first, 0);
  EXPECT_NE(second, 0);
  EXPECT_NE(first, second) << "both on card channel 5";
}

TEST_F(NetFlow, DataCrossesBothWaysByteExactOnTheMappedChannels) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  card_requests(NL_ID);
  std::vector<vorn_u8> out(200);
  std::iota(out.begin(), out.end(), 7);
  harness.card().answer_next_with(OK);
  c.net->send(N_DATA, usr_ch, out);
  std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].req, N_DATA);
  EXPECT_EQ(sent[0].ch, kCardCh);
  EXPECT_EQ(sent[0].data, out);
  EXPECT_EQ(c.net->last_rc(), OK);
  EXPECT_EQ(c.net->events().back().ch, usr_ch);

  std::vector<vorn_u8> in(1500);
  std::iota(in.begin(), in.end(), 3);
  c.net->events().clear();
  c.net->receive_in_phase2(2048);
  harness.card().indicate(card_id(c), N_DATA, kCardCh, in);
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].code, N_DATA);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(c.net->events()[0].data, in);
}

TEST_F(NetFlow, AnIndicationRefusedWithRnr1ComesAgainOnTheNextTick) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  c.net->answer_indications_with(RNR_NOT_READY);
  harness.card().indicate(card_id(c), N_DATA, kCardCh, {1, 2, 3});
  vsim::settle();
  vsim::advance(5 * kTick);
  EXPECT_TRUE(c.net->events().empty());
  c.net->answer_indications_with(RNR_TAKEN);
  vsim::settle();
  EXPECT_TRUE(c.net->events().empty()) << "only the tick offers it again";
  vsim::advance(kTick);
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(c.net->events()[0].data, (std::vector<vorn_u8>{1, 2, 3}));
  vsim::advance(3 * kTick);
  EXPECT_EQ(c.net->events().size(), 1u) << "taken once";
}

// Three records for two connections, then an ordinary indication that waited behind them.
TEST_F(NetFlow, ACombinedIndicationReachesTheClientRecordByRecord) {
  Call a = call(true);
  vorn_u8 first = connect(a);
  harness.card().indicate(card_id(a), N_CONNECT, kCardCh + 1, {});
  vsim::settle();
  ASSERT_FALSE(a.net->events().empty());
  vorn_u8 second = a.net->events().back().ch;
  a.net->events().clear();
  std::vector<vorn_u8> combined = {N_DATA, kCardCh, 2, 0, 'a', 'b',
                                   N_EDATA, kCardCh + 1, 1, 0, 'c',
                                   N_DATA, kCardCh, 3, 0, 'd', 'e', 'f'};
  harness.card().indicate(card_id(a), N_CDATA, 0, combined);
  harness.card().indicate(card_id(a), N_DATA, kCardCh, {'g'});
  vsim::settle();
  ASSERT_EQ(a.net->events().size(), 4u);
  const std::vector<std::tuple<vorn_u8, vorn_u8, std::vector<vorn_u8>>> wanted = {
      {N_DATA, first, {'a', 'b'}}, {N_EDATA, second, {'c'}}, {N_DATA, first, {'d', 'e', 'f'}}, {N_DATA, first, {'g'}}};
  for (size_t i = 0; i < wanted.size(); i++) {
    EXPECT_EQ(a.net->events()[i].code, std::get<0>(wanted[i])) << i;
    EXPECT_EQ(a.net->events()[i].ch, std::get<1>(wanted[i])) << i;
    EXPECT_EQ(a.net->events()[i].data, std::get<2>(wanted[i])) << i;
  }
}

TEST_F(NetFlow, ACombinedRecordRunningPastTheBufferEndsTheWalk) {
  Call a = call(true);
  connect(a);
  harness.card().indicate(card_id(a), N_CDATA, 0, {N_DATA, kCardCh, 1, 0, 'a', N_DATA, kCardCh, 9, 0, 'b'});
  harness.card().indicate(card_id(a), N_DATA, kCardCh, {'z'});
  vsim::settle();
  ASSERT_EQ(a.net->events().size(), 2u);
  EXPECT_EQ(a.net->events()[0].data, std::vector<vorn_u8>{'a'});
  EXPECT_EQ(a.net->events()[1].data, std::vector<vorn_u8>{'z'}) << "the card is not left waiting";
}

// A card that says it wrote more than the room it was given: the client is handed no more than
// that room of an indication, and of a combined one the records that lie in it; nothing past the
// room is read.
TEST_F(NetFlow, WhatACardOverstatesIsCutToTheRoomItWasGiven) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  c.net->receive_in_phase2(KOVA_NET_COMBI_SIZE);
  harness.card().overstate_lengths(true);
  std::vector<vorn_u8> data = kova_test::pattern(KOVA_NET_IND_SIZE + 1000, 9);
  harness.card().indicate(card_id(c), N_DATA, kCardCh, data);
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].data, std::vector<vorn_u8>(data.begin(), data.begin() + KOVA_NET_IND_SIZE));
  c.net->events().clear();

  std::vector<vorn_u8> combined;  // five records of 1000 bytes: the fifth runs past the room
  for (vorn_u8 k = 1; k <= 5; k++) {
    combined.insert(combined.end(), {N_DATA, kCardCh, 0xE8, 0x03});
    combined.insert(combined.end(), 1000, k);
  }
  harness.card().indicate(card_id(c), N_CDATA, 0, combined);
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 4u) << "the records the room holds";
  for (vorn_u8 k = 1; k <= 4; k++) {
    EXPECT_EQ(c.net->events()[k - 1].ch, usr_ch);
    EXPECT_EQ(c.net->events()[k - 1].data, std::vector<vorn_u8>(1000, k));
  }
  harness.card().overstate_lengths(false);
  c.net->events().clear();
  harness.card().indicate(card_id(c), N_DATA, kCardCh, {'z'});
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 1u) << "the card is not left waiting";
  EXPECT_EQ(c.net->events()[0].data, std::vector<vorn_u8>{'z'});
}

// The card gives 0xFC and the final 0xFF before the worker ran: the final code is not lost.
TEST_F(NetFlow, AFinalCodeRightBehindAFlowControlCodeReachesTheClient) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  harness.card().set_silent(true);
  c.net->send(N_DATA, usr_ch, {1, 2, 3});
  harness.card().set_silent(false);
  card_answers(card_id(c), {{OK_FC, kCardCh}, {OK, kCardCh}});
  ASSERT_EQ(c.net->events().size(), 2u);
  EXPECT_EQ(c.net->events()[0].code, OK_FC);
  EXPECT_EQ(c.net->events()[1].code, OK);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(c.net->events()[1].ch, usr_ch);
}

// Two requests answered 0xFC, then both final codes: each reaches the client on its own.
TEST_F(NetFlow, TwoOutstandingFlowControlCodesGetBothTheirFinalCodes) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  vorn_u8 id = card_id(c);
  harness.card().set_silent(true);
  c.net->send(N_DATA, usr_ch, {1});
  card_answers(id, {{OK_FC, kCardCh}});
  c.net->send(N_DATA, usr_ch, {2});
  card_answers(id, {{OK_FC, kCardCh}, {OK, kCardCh}, {OK, kCardCh}});
  harness.card().set_silent(false);
  std::vector<vorn_u8> codes;
  for (const vsim::ClientEvent& e : c.net->events())
    if (e.kind == vsim::ClientEvent::Rc)
      codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<vorn_u8>{OK_FC, OK_FC, OK, OK}));
  c.net->events().clear();
  harness.card().answer_next_with(OK);
  c.net->send(N_DATA, usr_ch, {3});
  EXPECT_EQ(c.net->last_rc(), OK) << "the next request has its own answer";
}

// The card answers an N_CONNECT without a channel: the client gets that code as the answer, on no
// channel, its user channel goes back, and its next request is served.
TEST_F(NetFlow, AnNConnectAnsweredWithoutAChannelFailsAndTheNextRequestIsServed) {
  Call c = call(true);
  c.net->events().clear();
  harness.card().answer_next_with(OK);  // answered on ReqCh 0
  c.net->send(N_CONNECT);
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].code, OK);
  EXPECT_EQ(c.net->events()[0].ch, 0);
  EXPECT_TRUE(harness.kova().logged("KOVA(101) NetXdi N_CONNECT failed"));
  vsim::run("read", [&] {
    EXPECT_EQ(c.object->n_conn_pending, 0);
    EXPECT_EQ(harness.adapter()->user_channel_in_use[harness.adapter()->last_user_channel], 0);
  });
  c.net->events().clear();
  vorn_u8 usr_ch = connect(c);
  harness.card().answer_next_with(OK);
  c.net->send(N_DATA, usr_ch, {4});
  EXPECT_EQ(c.net->last_rc(), OK) << "the NetUsr is free for the next request";
}

// A request on channel 0 while a connection is up takes that connection, now and from then on.
TEST_F(NetFlow, ARequestOnChannel0TakesTheOneConnection) {
  Call c = call(true);
  connect(c);
  card_requests(NL_ID);
  harness.card().answer_next_with(OK);
  c.net->send(N_DATA, 0, {1, 2});
  std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ch, kCardCh);
  vsim::run("read", [&] { EXPECT_NE(c.object->single_channel, 0); });
}

// The connection a request on channel 0 took is cleared: later requests on channel 0 no longer
// take it (the card would answer them on no channel, the answer would match no request, and the
// client's next request would never leave the adapter).
TEST_F(NetFlow, ARequestOnChannel0AfterTheConnectionItTookWentIsAnswered) {
  Call c = call(true);
  connect(c);
  harness.card().answer_next_with(OK);
  c.net->send(N_DATA, 0, {1, 2});
  EXPECT_EQ(c.net->last_rc(), OK);
  harness.card().indicate(card_id(c), N_DISC, kCardCh, {});
  vsim::settle();
  EXPECT_TRUE(vsim::heard(*c.net, N_DISC));
  c.net->send(N_DISC_ACK, 0);
  EXPECT_EQ(c.net->last_rc(), OK);
  vsim::run("read", [&] { EXPECT_EQ(c.object->channels[1].xdi_ch, 0) << "the connection is gone"; });
  for (int i = 0; i < 2; i++) {
    c.net->events().clear();
    c.net->send(N_DATA, 0, {3});
    EXPECT_EQ(rcs(c), std::vector<vorn_u8>{WRONG_CH}) << "request " << i << ": no connection to take";
  }
}

// On an X.25-like connection (layer bytes 2 and 4) the owner's N_UDATA commands are watched: type
// 0x11 is kept for a new call, 0x12 forgets it, 0x18 rules a redirect out for good.
TEST_F(NetFlow, TheOwnersNUdataCommandsAreWatched) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  auto udata = [&](std::vector<vorn_u8> data) {
    harness.card().answer_next_with(OK);
    c.net->send(N_UDATA, usr_ch, std::move(data));
  };
  udata({0x11, 7, 8});
  vsim::run("read", [&] {
    EXPECT_EQ(c.object->saved_net_cmd_code, N_UDATA);
    const vorn_kova_ie_list& saved = c.object->saved_net_cmd;
    EXPECT_EQ(std::vector<vorn_u8>(saved.data, saved.data + saved.length), (std::vector<vorn_u8>{0x11, 7, 8}));
  });
  udata({0x12});
  vsim::run("read", [&] { EXPECT_EQ(c.object->saved_net_cmd.length, 0); });
  udata({0x05});
  vsim::run("read", [&] { EXPECT_EQ(c.object->redirect_blocked, 0u); });
  udata({0x18});
  udata({0x12});
  vsim::run("read", [&] { EXPECT_EQ(c.object->redirect_blocked, 1u) << "never cleared"; });
  EXPECT_EQ(c.net->last_rc(), OK);
}

// A 0x11 command longer than the saved one's room, in pieces, still goes to the card, and the
// command saved before stays whole for the next call.
TEST_F(NetFlow, ACommandTooLongToKeepLeavesTheSavedOneWhole) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  harness.card().answer_next_with(OK);
  c.net->send(N_UDATA, usr_ch, {0x11, 7, 8});
  std::vector<vorn_u8> first = kova_test::pattern(200, 0x11), second = kova_test::pattern(100, 3);
  vorn_buffer_descr pieces[2] = {{200, 0, first.data()}, {100, 0, second.data()}};
  harness.card().clear_transcript();
  harness.card().answer_next_with(OK);
  vsim::run("client", [&] {
    vorn_entity& e = c.net->block();
    e.Req = N_UDATA;
    e.ReqCh = usr_ch;
    e.XNum = 2;
    e.X = pieces;
    e.Rc = 0;
    kova_test::KovaCore::entry(harness.adapter())(&e);
  });
  vsim::settle();
  EXPECT_EQ(c.net->last_rc(), OK);
  std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].data.size(), 300u) << "the whole command went to the card";
  vsim::run("read", [&] {
    EXPECT_EQ(c.object->saved_net_cmd_code, N_UDATA);
    const vorn_kova_ie_list& saved = c.object->saved_net_cmd;
    EXPECT_EQ(std::vector<vorn_u8>(saved.data, saved.data + saved.length), (std::vector<vorn_u8>{0x11, 7, 8}));
  });
}

// A REMOVE the card refuses with the Id kept leaves the entity assigned, and its data keeps coming.
TEST_F(NetFlow, ARefusedRemoveLeavesTheDataFlowing) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  vorn_u8 id = card_id(c);
  harness.card().set_silent(true);
  c.net->remove();
  card_answers(id, {{WRONG_ID, 0}});
  harness.card().set_silent(false);
  EXPECT_EQ(c.net->last_rc(), WRONG_ID);
  EXPECT_EQ(net_usr_state(c), "VornNetAssigned");
  EXPECT_EQ(net_xdi_state(c), "NetXdiAssigned");
  c.net->events().clear();
  harness.card().indicate(id, N_DATA, kCardCh, {9, 9});
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(c.net->events()[0].data, (std::vector<vorn_u8>{9, 9}));
}

// The card answers a REMOVE with a refusal it had ready for another request, and takes the
// entity away all the same (the Id cleared): its id goes to the next ASSIGN. The call's end must not send that id
// a REMOVE again, which would take the other call's entity off the card.
TEST_F(NetFlow, ARefusedRemoveEndsTheEntityAndItsIdIsNeverSentAgain) {
  Call a = call(true);
  connect(a);
  vorn_u8 id = card_id(a);
  harness.card().answer_next_with(WRONG_COMMAND);
  a.net->remove();
  EXPECT_EQ(a.net->last_rc(), OK) << "the client's entity is gone with the card's";
  EXPECT_EQ(net_usr_state(a), "VornNetDeleted");
  EXPECT_EQ(net_xdi_state(a), "NetXdiIdle");

  Call b = call(true, harness.call_object());
  ASSERT_EQ(b.net->last_rc(), ASSIGN_OK);
  ASSERT_EQ(card_id(b), id) << "the card gives the freed id to the next entity";
  harness.card().clear_transcript();
  kova_test::Transition t =
      harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, a.object, a.object, SIG_XDI_SIG_DISC_NET);
  vsim::settle();
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_SIG_DISC_NET_ACK});
  EXPECT_TRUE(card_requests(NL_ID).empty()) << "nothing went to the card for the ended entity";
  EXPECT_EQ(harness.card().entities(NL_ID), std::vector<vorn_u8>{id}) << "the other call keeps its entity";
  EXPECT_EQ(net_xdi_state(b), "NetXdiAssigned");
}

TEST_F(NetFlow, RemoveTakesTheCardEntityBackAndFreesTheClientsId) {
  Call c = call(true);
  connect(c);
  c.net->remove();
  EXPECT_EQ(c.net->last_rc(), OK);
  EXPECT_EQ(c.net->id(), 0);
  EXPECT_EQ(net_usr_state(c), "VornNetDeleted");
  EXPECT_EQ(net_xdi_state(c), "NetXdiIdle");
  EXPECT_TRUE(harness.card().entities(NL_ID).empty());
}

// The call ends while the client refuses an indication and the connection is up: the eleventh
// refusal lets the indication go, the card's N_DISC ends the connection, and only then is the card
// entity removed and SigXdi answered.
TEST_F(NetFlow, TheReleaseWaitsForTheConnectionAndDropsAnIndicationRefusedElevenTimes) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  vorn_u8 id = card_id(c);
  c.net->answer_indications_with(RNR_NOT_READY);
  harness.card().indicate(id, N_DATA, kCardCh, {1});
  vsim::settle();
  kova_test::Transition t =
      harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, c.object, c.object, SIG_XDI_SIG_DISC_NET);
  EXPECT_TRUE(t.answers.empty()) << "not before the entity is released";
  EXPECT_EQ(net_xdi_state(c), "NetXdiAssignedReleasePending");
  vsim::advance(10 * kTick);
  c.net->answer_indications_with(RNR_TAKEN);
  vsim::advance(kTick);
  ASSERT_EQ(c.net->events().size(), 1u) << "the eleventh offer";
  c.net->events().clear();
  c.net->answer_indications_with(RNR_NOT_READY);
  harness.card().indicate(id, N_DATA, kCardCh, {2});
  vsim::advance(12 * kTick);
  c.net->answer_indications_with(RNR_TAKEN);
  vsim::advance(3 * kTick);
  EXPECT_TRUE(c.net->events().empty()) << "let go after the eleventh refusal";
  EXPECT_EQ(net_xdi_state(c), "NetXdiAssignedReleasePending") << "the connection is still up";

  harness.card().indicate(id, N_DISC, kCardCh, {});
  vsim::settle();
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].code, N_DISC);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(net_xdi_state(c), "NetXdiIdle");
  EXPECT_EQ(net_usr_state(c), "VornNetAssignedSimulated");
  EXPECT_TRUE(harness.card().entities(NL_ID).empty()) << "the card entity went before SigXdi heard back";
  c.net->events().clear();
  c.net->send(N_DISC_ACK, usr_ch);
  EXPECT_EQ(c.net->last_rc(), OK);
  c.net->remove();
  EXPECT_EQ(c.net->last_rc(), OK);
}

// The member goes while the connection is up: the client is shown the disconnect and is answered
// locally from then on.
TEST_F(NetFlow, AMemberGoingAwayShowsTheClientItsDisconnect) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  kova_test::Transition t = harness.step(NetXdi_ops, c.object->net_xdi, NetXdiAssigned, NET_XDI_ADAPTER_SHUTDOWN);
  EXPECT_EQ(t.state, "NetXdiAssignedARemSimDiscP");
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].code, N_DISC);
  EXPECT_EQ(c.net->events()[0].ch, usr_ch);
  EXPECT_EQ(c.net->events()[0].data, std::vector<vorn_u8>{0}) << "one 0 byte on a connection that is not fax";
  EXPECT_EQ(net_xdi_state(c), "NetXdiIdleARem") << "released once the NetUsr answered";
  EXPECT_EQ(net_usr_state(c), "VornNetAssignedSimulated");
  c.net->send(N_DATA, usr_ch, {1});
  EXPECT_EQ(c.net->last_rc(), WRONG_CH);
  c.net->send(N_DISC_ACK, usr_ch);
  EXPECT_EQ(c.net->last_rc(), OK);
  c.net->remove();
  EXPECT_EQ(c.net->last_rc(), OK);
  EXPECT_EQ(net_usr_state(c), "VornNetDeleted");
}

// The member goes while the call passes to another owner and the old owner's last request is
// still with the card: the request is answered as at any member's end, then the old owner is shown
// its disconnect.
TEST_F(NetFlow, AMemberGoingWhileTheOwnerChangesAnswersTheRequestTheCardHad) {
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  harness.card().set_silent(true);
  c.net->send(N_DATA, usr_ch, {1});
  harness.card().set_silent(false);
  EXPECT_TRUE(c.net->events().empty()) << "with the card";
  kova_test::Transition t = harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, c.object, c.object,
                                         SIG_XDI_NET_SIMULATE_DISC);
  EXPECT_TRUE(t.answers.empty()) << "the old owner lets go once its request is answered";
  EXPECT_EQ(net_xdi_state(c), "NetXdiAssignedWaitIdle2SimDisc");
  harness.step(NetXdi_ops, c.object->net_xdi, NetXdiAssignedWaitIdle2SimDisc, NET_XDI_ADAPTER_SHUTDOWN);
  std::vector<vsim::ClientEvent>& heard = c.net->events();
  ASSERT_EQ(heard.size(), 2u);
  auto rc = std::find_if(heard.begin(), heard.end(), [](const vsim::ClientEvent& e) { return e.kind == vsim::ClientEvent::Rc; });
  ASSERT_NE(rc, heard.end()) << "the request is answered";
  EXPECT_EQ(rc->code, OK);
  EXPECT_EQ(rc->ch, usr_ch);
  EXPECT_TRUE(vsim::heard(*c.net, N_DISC)) << "the disconnect is shown";
  goes_on_after_the_members_end(c, usr_ch);
}

// The card disconnected a connection (N_DISC; the client has not acknowledged it) and the client
// sends a request on it, on its user channel or on channel 0, which the card takes and does not
// answer before the member goes: the request is answered as at any member's end and the client
// goes on (the request was passed over, and the client waited for good).
struct AfterDisc {
  const char* name;
  vorn_u8 req;
  bool on_channel_0;
};

void PrintTo(const AfterDisc& k, std::ostream* os) { *os << k.name; }

class RequestAfterTheCardsDisc : public NetFlow, public ::testing::WithParamInterface<AfterDisc> {};

TEST_P(RequestAfterTheCardsDisc, IsAnsweredWhenTheMemberGoes) {
  const AfterDisc& k = GetParam();
  Call c = call(true);
  vorn_u8 usr_ch = connect(c);
  harness.card().indicate(card_id(c), N_DISC, kCardCh, {});
  vsim::settle();
  ASSERT_TRUE(vsim::heard(*c.net, N_DISC));
  c.net->events().clear();
  card_requests(NL_ID);
  harness.card().set_silent(true);
  c.net->send(k.req, k.on_channel_0 ? 0 : usr_ch, {1});
  harness.card().set_silent(false);
  std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].ch, kCardCh) << "the card has it on the disconnected connection";
  EXPECT_TRUE(c.net->events().empty()) << "with the card";

  harness.step(NetXdi_ops, c.object->net_xdi, NetXdiAssigned, NET_XDI_ADAPTER_SHUTDOWN);
  EXPECT_EQ(rcs(c), std::vector<vorn_u8>{OK}) << "the request is answered";
  goes_on_after_the_members_end(c, usr_ch);
  EXPECT_EQ(c.object->net_xdi_exception.message, nullptr) << c.object->net_xdi_exception.message;
}

INSTANTIATE_TEST_SUITE_P(Table, RequestAfterTheCardsDisc,
                         ::testing::Values(AfterDisc{"data_on_its_user_channel", N_DATA, false},
                                           AfterDisc{"data_on_channel_0", N_DATA, true},
                                           AfterDisc{"a_disconnect_of_its_own", N_DISC, false},
                                           AfterDisc{"a_reset", N_RESET, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// On a fax connection (layer 3 byte 6) the disconnect shown carries the 36-byte fax information.
TEST_F(NetFlow, AFaxConnectionsShownDisconnectCarriesTheFaxInformation) {
  Call c = call(true, nullptr, 0x06);
  connect(c);
  harness.step(NetXdi_ops, c.object->net_xdi, NetXdiAssigned, NET_XDI_ADAPTER_SHUTDOWN);
  ASSERT_EQ(c.net->events().size(), 1u);
  EXPECT_EQ(c.net->events()[0].code, N_DISC);
  std::vector<vorn_u8> info(36, 0);
  info[0] = 0x0B;
  EXPECT_EQ(c.net->events()[0].data, info);
  c.net->remove();
}

// A redirect or hold hands the call to another client: the old one sees its connection go, the new
// one finds it up on the same user channel.
TEST_F(NetFlow, AnOwnerChangeDisconnectsTheOldOwnerAndReplaysTheConnectionToTheNewOne) {
  Call a = call(true);
  vorn_u8 usr_ch = connect(a);
  std::vector<vorn_u8> udata = {0x05, 1, 2};
  harness.card().indicate(card_id(a), N_UDATA, kCardCh, udata);
  vsim::settle();
  a.net->events().clear();

  kova_test::Transition t = harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, a.object, a.object,
                                         SIG_XDI_NET_SIMULATE_DISC);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_NET_SIMULATE_DISC_ACK});
  ASSERT_EQ(a.net->events().size(), 1u);
  EXPECT_EQ(a.net->events()[0].code, N_DISC);
  EXPECT_EQ(a.net->events()[0].ch, usr_ch);
  EXPECT_EQ(net_xdi_state(a), "NetXdiAssignedOnHold");
  EXPECT_EQ(net_usr_state(a), "VornNetAssignedSimulated");
  a.net->send(N_DATA, usr_ch, {1});
  EXPECT_EQ(a.net->last_rc(), WRONG_CH) << "the old owner is answered locally";
  harness.card().indicate(card_id(a), N_DATA, kCardCh, {7});  // waits for the new owner
  vsim::settle();

  vsim::run("worker", [&] { a.object->owner = nullptr; });
  Call b = call(true, a.object);
  EXPECT_EQ(b.net->last_rc(), ASSIGN_OK);
  std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> got;
  for (const vsim::ClientEvent& e : b.net->events())
    if (e.kind == vsim::ClientEvent::Ind) {
      got.push_back({e.code, e.data});
      EXPECT_EQ(e.ch, usr_ch);
    }
  const std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> wanted = {
      {N_CONNECT, {}}, {N_UDATA, udata}, {N_DATA, {7}}};
  EXPECT_EQ(got, wanted) << "the saved indications, then what the card said meanwhile";
  EXPECT_EQ(net_xdi_state(b), "NetXdiAssigned");
  EXPECT_EQ(a.net->events().size(), 2u) << "the old owner heard nothing more";
}

// The member goes while the call passes to a new owner whose client has not yet taken the
// replayed connection; then the call object ends the call, or hands it on again. The new owner's
// client is shown its disconnect before the call object lets it go, and answered locally from
// then on (its NetUsr stayed connected to a call object that was gone, and the client's next
// request went nowhere).
class MemberGoneDuringTheReplay : public NetFlow, public ::testing::WithParamInterface<vorn_u32> {};

TEST_P(MemberGoneDuringTheReplay, TheNewOwnerIsShownItsDisconnectBeforeTheObjectLetsGo) {
  Call a = call(true);
  vorn_u8 usr_ch = connect(a);
  Call b = hand_on(a);
  b.net->answer_indications_with(RNR_NOT_READY);
  assign(b);
  ASSERT_EQ(net_xdi_state(b), "NetXdiAssignedSimulatedIndP") << "the replayed N_CONNECT refused";
  b.net->answer_indications_with(RNR_TAKEN);
  b.net->events().clear();

  harness.step(NetXdi_ops, b.object->net_xdi, NetXdiAssignedSimulatedIndP, NET_XDI_ADAPTER_SHUTDOWN);
  EXPECT_EQ(net_xdi_state(b), "NetXdiAssignedARem");
  kova_test::Transition t =
      harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, b.object, b.object, GetParam());
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{GetParam() | 0x80000000u});
  ASSERT_EQ(net_usr_state(b), "VornNetAssignedSimulated") << "shown its disconnect";
  EXPECT_TRUE(vsim::heard(*b.net, N_DISC));
  EXPECT_EQ(b.net->events().back().ch, usr_ch);
  EXPECT_EQ(net_xdi_state(b), "NetXdiIdleARem");

  vsim::run("SigUsr", [&] { b.user->xdi = nullptr; });  // the call object let its owner go
  b.net->send(N_DATA, usr_ch, {1});
  EXPECT_EQ(b.net->last_rc(), WRONG_CH) << "answered locally";
  b.net->remove();
  EXPECT_EQ(b.net->last_rc(), OK);
  EXPECT_EQ(net_usr_state(b), "VornNetDeleted");
  EXPECT_EQ(b.object->net_xdi_exception.message, nullptr) << b.object->net_xdi_exception.message;
}

INSTANTIATE_TEST_SUITE_P(Table, MemberGoneDuringTheReplay, ::testing::Values(SIG_XDI_SIG_DISC_NET, SIG_XDI_NET_SIMULATE_DISC),
                         [](const auto& info) {
                           return std::string(info.param == SIG_XDI_SIG_DISC_NET ? "the_call_ends" : "handed_on_again");
                         });

// Both tables: a call handed on to a new owner whose client refuses the replayed N_CONNECT, and
// with the parameter, has its N_DISC held behind the replay.
class ReplayRefused : public NetFlow, public ::testing::WithParamInterface<bool> {
 protected:
  Call refused_replay() {
    Call a = call(true);
    vorn_u8 usr_ch = connect(a);
    Call b = hand_on(a);
    b.net->answer_indications_with(RNR_NOT_READY);
    assign(b);
    EXPECT_EQ(net_xdi_state(b), "NetXdiAssignedSimulatedIndP") << "the replayed N_CONNECT refused";
    if (GetParam()) {
      b.net->send(N_DISC, usr_ch);
      EXPECT_EQ(net_xdi_state(b), "NetXdiAssignedSimulatedIndPTunReqP");
    }
    return b;
  }
};

// The call is handed on again (its new owner hangs up with redirect data, or holds it) before the
// new owner's client took the replayed connection: the network side refuses, so that the call
// object gives the handover up (it was the machine's exception, SigXdi waited for good and the
// client's hang-up was never answered); the replay goes on, also with the client's N_DISC held
// behind it.
using HandedOnDuringTheReplay = ReplayRefused;

TEST_P(HandedOnDuringTheReplay, IsRefusedAndTheReplayGoesOn) {
  const bool disc_held = GetParam();
  Call b = refused_replay();
  ASSERT_FALSE(HasFailure());
  const std::string replaying = net_xdi_state(b);
  b.net->events().clear();

  kova_test::Transition t = harness.send(nullptr, nullptr, 0, vorn_kova_net_xdi_ipc_input, b.object, b.object,
                                         SIG_XDI_NET_SIMULATE_DISC);
  EXPECT_EQ(t.answers, std::vector<vorn_u32>{SIG_XDI_NET_SIMULATE_DISC_NACK});
  EXPECT_EQ(net_xdi_state(b), replaying);
  EXPECT_EQ(net_usr_state(b), "VornNetAssigned") << "the new owner keeps its connection";
  EXPECT_EQ(b.object->net_xdi_exception.message, nullptr) << b.object->net_xdi_exception.message;

  harness.card().answer_next_with(OK);  // the held N_DISC, once the replay is done
  b.net->answer_indications_with(RNR_TAKEN);
  vsim::advance(kTick);
  ASSERT_TRUE(vsim::heard(*b.net, N_CONNECT)) << "the replay goes on";
  EXPECT_EQ(net_xdi_state(b), "NetXdiAssigned");
  if (disc_held) {
    EXPECT_EQ(b.net->last_rc(), OK) << "the held N_DISC went to the card";
    EXPECT_EQ(card_requests(NL_ID).back().req, N_DISC);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, HandedOnDuringTheReplay, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "disc_held" : "replaying"); });

// The call ends (the card's HANGUP) before the new owner's client took the replayed connection,
// which it refuses for good: the replay stops and the release goes on as from the assigned state,
// with the client's N_DISC held behind the replay sent to the card first; once the card's N_DISC
// ended the connection the client is told it lost the entity, the card entity goes and only
// then is the call object answered (the release waited for the end of a replay that never came,
// the client was never told, and its hang-up was answered only once it removed its entity).
using ReleasedDuringTheReplay = ReplayRefused;

TEST_P(ReleasedDuringTheReplay, StopsTheReplayAndReleasesAsFromTheAssignedState) {
  const bool disc_held = GetParam();
  Call b = refused_replay();
  ASSERT_FALSE(HasFailure());
  if (disc_held) harness.card().answer_next_with(OK);
  card_requests(NL_ID);
  b.net->events().clear();

  kova_test::SigXdiPeer sig_xdi;
  sig_xdi.send(b.object, SIG_XDI_SIG_DISC_NET);
  EXPECT_TRUE(sig_xdi.answers.empty()) << "not while the connection is up";
  EXPECT_EQ(net_xdi_state(b), "NetXdiAssignedReleasePending");
  if (disc_held) {
    EXPECT_EQ(rcs(b), std::vector<vorn_u8>{OK}) << "the held N_DISC went to the card";
    std::vector<vsim::CardRequest> sent = card_requests(NL_ID);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].req, N_DISC);
  }
  vsim::advance(20 * kTick);
  EXPECT_TRUE(b.net->events().empty()) << "the replay is not offered again";

  b.net->answer_indications_with(RNR_TAKEN);
  harness.card().indicate(card_id(b), N_DISC, kCardCh, {});
  vsim::settle();
  EXPECT_TRUE(vsim::heard(*b.net, N_DISC));
  EXPECT_EQ(net_usr_state(b), "VornNetAssignedSimulated") << "told it lost the entity";
  EXPECT_EQ(net_xdi_state(b), "NetXdiIdle");
  EXPECT_TRUE(harness.card().entities(NL_ID).empty()) << "the card entity went";
  EXPECT_EQ(sig_xdi.answers, std::vector<vorn_u32>{SIG_XDI_SIG_DISC_NET_ACK});
  EXPECT_EQ(b.object->net_xdi_exception.message, nullptr) << b.object->net_xdi_exception.message;
  b.net->remove();
  EXPECT_EQ(b.net->last_rc(), OK);
}

INSTANTIATE_TEST_SUITE_P(Table, ReleasedDuringTheReplay, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "disc_held" : "replaying"); });

// The N_CONNECT and the first N_UDATA of a connection, kept for a new owner in 270 bytes each: at
// the room, one and two over, at what a network indication holds and past it (where the card
// cuts), the copy is cut to the room and nothing is written past it; the first owner had the
// whole indication, the new owner is replayed the copy.
struct ReplayLength {
  const char* name;
  size_t sent;  // by the card
  size_t kept;
};

void PrintTo(const ReplayLength& k, std::ostream* os) { *os << k.name; }

class ReplayCopy : public NetFlow, public ::testing::WithParamInterface<ReplayLength> {};

TEST_P(ReplayCopy, IsCutToItsRoomAndReplayedSo) {
  const ReplayLength& k = GetParam();
  const size_t delivered = std::min<size_t>(k.sent, KOVA_NET_IND_SIZE);
  Call a = call(true);
  a.net->events().clear();
  a.net->receive_in_phase2(KOVA_NET_IND_SIZE);
  const std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> sent = {{N_CONNECT, kova_test::pattern(k.sent, 1)},
                                                                      {N_UDATA, kova_test::pattern(k.sent, 2)}};
  for (const auto& [code, data] : sent)
    harness.card().indicate(card_id(a), code, kCardCh, data);
  vsim::settle();
  ASSERT_EQ(a.net->events().size(), 2u);
  vorn_u8 usr_ch = a.net->events()[0].ch;
  for (size_t i = 0; i < sent.size(); i++)
    EXPECT_EQ(a.net->events()[i].data,
              std::vector<vorn_u8>(sent[i].second.begin(), sent[i].second.begin() + delivered))
        << "the first owner has the whole indication";
  vsim::run("read", [&] {
    vorn_kova_net_channel* c = get_kova_channel_from_usr_channel(a.object, usr_ch);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->sim_ind_cnt, 2);
    for (size_t i = 0; i < sent.size(); i++) {
      const vorn_kova_saved_net_ind& saved = c->saved[i];
      EXPECT_EQ(saved.length, k.kept) << i;
      EXPECT_EQ(std::vector<vorn_u8>(saved.data, saved.data + saved.length),
                std::vector<vorn_u8>(sent[i].second.begin(), sent[i].second.begin() + k.kept))
          << i;
      EXPECT_EQ(saved.ind, sent[i].first) << i << ": nothing written past the room";
    }
    EXPECT_EQ(c->saved[2].length, 0) << "the next copy untouched";
  });

  Call b = hand_on(a);
  b.net->receive_in_phase2(KOVA_NET_IND_SIZE);
  assign(b);
  std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> replayed;
  for (const vsim::ClientEvent& e : b.net->events())
    if (e.kind == vsim::ClientEvent::Ind)
      replayed.push_back({e.code, e.data});
  ASSERT_EQ(replayed.size(), 2u);
  for (size_t i = 0; i < sent.size(); i++) {
    EXPECT_EQ(replayed[i].first, sent[i].first);
    EXPECT_EQ(replayed[i].second, std::vector<vorn_u8>(sent[i].second.begin(), sent[i].second.begin() + k.kept))
        << "the new owner is replayed the copy";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ReplayCopy,
                         ::testing::Values(ReplayLength{"empty", 0, 0}, ReplayLength{"one_under", 269, 269},
                                           ReplayLength{"at_the_room", 270, 270}, ReplayLength{"one_over", 271, 270},
                                           ReplayLength{"two_over", 272, 270},
                                           ReplayLength{"what_an_indication_holds", KOVA_NET_IND_SIZE, 270},
                                           ReplayLength{"past_what_the_card_takes", 5000, 270}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RewriteCase {
  const char* name;
  std::vector<vorn_u8> in;
  std::vector<vorn_u8> out;
  vorn_u8 l2, l3;
  bool exception;
};

class AssignRewrite : public ::testing::TestWithParam<RewriteCase> {
 protected:
  MachineHarness harness;
};

TEST_P(AssignRewrite, ElementsAreRewrittenForTheCard) {
  const RewriteCase& c = GetParam();
  vorn_kova_xdi_entity* object = harness.call_object();
  std::vector<vorn_u8> out;
  vorn_u8 l2 = 0, l3 = 0;
  bool exception = false;
  vsim::run("worker", [&] {
    object->sig_e.Id = 0x42;
    vorn_u32 mask = myDriverDebugHandle.mask;
    DbgSetLevel(mask | DBG_MASK_TRC);  // the traces read what was rewritten too
    net_xdi_rewrite_assign(object, c.in.data(), static_cast<int>(c.in.size()));
    DbgSetLevel(mask);
    out.assign(object->net_assign.data, object->net_assign.data + object->net_assign.length);
    l2 = object->L2;
    l3 = object->L3;
    exception = object->net_xdi_exception.state != nullptr;
    object->sig_e.Id = 0;  // the card never had it
  });
  EXPECT_EQ(out, c.out);
  EXPECT_EQ(l2, c.l2);
  EXPECT_EQ(l3, c.l3);
  EXPECT_EQ(exception, c.exception);
}

std::vector<vorn_u8> filler(size_t n) {
  std::vector<vorn_u8> e = {0x7D, static_cast<vorn_u8>(n - 2)};
  e.resize(n, 0x55);
  return e;
}

std::vector<vorn_u8> cat(std::initializer_list<std::vector<vorn_u8>> parts) {
  std::vector<vorn_u8> all;
  for (const auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    NetXdi, AssignRewrite,
    ::testing::Values(
        RewriteCase{"cai_names_the_objects_signalling_entity", {CAI, 2, 0x07, 0x01, 0}, {CAI, 1, 0x42, 0}, 0, 0, false},
        RewriteCase{"empty_cai_stays", {CAI, 0, 0}, {CAI, 0, 0}, 0, 0, false},
        RewriteCase{"lli_without_dma_takes_the_one_byte_form", {LLI, 2, 0x44, 0x04, 0}, {LLI, 1, 0x00, 0}, 0, 0, false},
        RewriteCase{"empty_lli_stays", {LLI, 0, 0}, {LLI, 0, 0}, 0, 0, false},
        RewriteCase{"an_lli_after_an_empty_one_is_rewritten", {LLI, 0, LLI, 2, 0x44, 0x04, 0}, {LLI, 0, LLI, 1, 0x00, 0},
                    0, 0, false},
        RewriteCase{"llc_layers_are_noted", {LLC, 2, 0x03, 0x04, 0}, {LLC, 2, 0x03, 0x04, 0}, 3, 4, false},
        RewriteCase{"short_llc_notes_nothing", {LLC, 1, 0x03, 0}, {LLC, 1, 0x03, 0}, 0, 0, false},
        RewriteCase{"no_lli_gets_none", {0x7D, 1, 9, 0}, {0x7D, 1, 9, 0}, 0, 0, false},
        // 250 + 20 + 8 > 270: the 20-byte element goes, the 3-byte one after it still fits.
        RewriteCase{"an_element_that_overflows_is_dropped_and_later_ones_kept",
                    cat({filler(250), filler(20), {CAI, 1, 9}}), cat({filler(250), {CAI, 1, 0x42}}), 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A member that takes data through DMA descriptors gets one in the LLI, with combined indications
// when the adapter asks for them; the descriptor goes back to the card at the release.
TEST(AssignDma, TheLliNamesTheDescriptorAndItGoesBackAtTheRelease) {
  MachineHarness harness;
  vorn_kova_xdi_entity* object = harness.call_object();
  const std::vector<vorn_u8> in = {LLI, 1, 0x00, 0};
  auto rewrite = [&](vorn_u32 combi, vorn_u32 bus_master_off) {
    std::vector<vorn_u8> out;
    vsim::run("worker", [&] {
      vorn_kova_adapter* adapter = harness.adapter();
      adapter->xdi_features.dma_data = 1;
      adapter->xdi_features.net_assign_rewrite = 1;
      adapter->CombiInd = combi;
      adapter->DisableBusMaster = bus_master_off;
      net_xdi_rewrite_assign(object, in.data(), static_cast<int>(in.size()));
      out.assign(object->net_assign.data, object->net_assign.data + object->net_assign.length);
    });
    return out;
  };
  std::vector<vorn_u8> out = rewrite(1, 0);
  ASSERT_EQ(out.size(), 9u);
  EXPECT_EQ(out[0], LLI);
  EXPECT_EQ(out[1], 6);
  EXPECT_EQ(out[2], 0xD0) << "DMA, combined indications, rewrite";
  vorn_u32 address = out[4] | out[5] << 8 | out[6] << 16 | static_cast<vorn_u32>(out[7]) << 24;
  EXPECT_NE(address, 0u);
  EXPECT_EQ(rewrite(0, 0)[2], 0x50) << "the descriptor is kept; no combined indications";
  vsim::run("worker", [&] { net_xdi_free_dma_descriptor(object); });
  EXPECT_EQ(rewrite(0, 1), (std::vector<vorn_u8>{LLI, 1, 0x10, 0})) << "bus master off: no descriptor";
  std::vector<vorn_u8> again = rewrite(1, 0);
  ASSERT_EQ(again.size(), 9u);
  EXPECT_EQ(again[3], out[3]) << "the freed descriptor is handed out again";
  vsim::run("worker", [&] { net_xdi_free_dma_descriptor(object); });
}

TEST(UserChannels, AreHandedOutCyclicallyAndRunOut) {
  MachineHarness harness;
  vsim::run("worker", [&] {
    vorn_kova_adapter* adapter = harness.adapter();
    for (int id = 1; id <= KOVA_USER_CHANNELS; id++)
      EXPECT_EQ(allocate_channel_map_entry(adapter), id);
    EXPECT_EQ(allocate_channel_map_entry(adapter), 0) << "126 in use";
    free_channel_map_entry(adapter, 5);
    free_channel_map_entry(adapter, 0);    // ignored
    free_channel_map_entry(adapter, 200);  // ignored
    EXPECT_EQ(allocate_channel_map_entry(adapter), 5);
    free_channel_map_entry(adapter, 1);
    free_channel_map_entry(adapter, 2);
    EXPECT_EQ(allocate_channel_map_entry(adapter), 1) << "after 126 comes 1 again";
    for (int id = 1; id <= KOVA_USER_CHANNELS; id++)
      free_channel_map_entry(adapter, static_cast<vorn_u8>(id));
  });
  EXPECT_TRUE(harness.kova().logged("KOVA(101) NetXdi too many channels"));
}

}  // namespace
