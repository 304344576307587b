// The transfer application on the simulated line, in virtual time: two calls from the far end,
// each answered by a client of the virtual adapter on its own card, are joined through the cards'
// line interconnect, after which the two far ends talk to each other; a management disconnect, or
// a far end hanging up at any step of the join or after it, clears both. Most cases play the
// clients' signalling machines letting go of their calls, as the transfer request does once both
// calls are suspended; the last one starts from the request.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ect_appl.h"
#include "kova_fixture.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"
#include "line/line.h"
#include "man_client.h"
#include "sig_usr.h"

namespace {

using kova_test::KovaCore;

constexpr unsigned long kTick = 2;
constexpr vorn_u8 kHold = 34, kHoldAck = 36;

const vsim::line::card_profile kInterconnect{vsim::line::interconnect_local | vsim::line::interconnect_cross,
                                             vsim::line::cross_board_support};

// Runs `act` in the application's `at`-th callback (a return code or an indication of one of its
// entities, counted from 0), before the application sees it: a far end's hang-up then meets the
// join at that step.
struct ClearAtEvent {
  // Called where the application starts, before the card can answer any of its requests.
  static void arm(ect_application* a, int at, std::function<void()> what) {
    countdown = at;
    act = std::move(what);
    for (ect_party& party : a->party)
      for (ect_entity* entity : {&party.sig, &party.net})
        entity->e.callback = callback;
  }
  static void callback(vorn_entity* e) {
    if (countdown >= 0 && countdown-- == 0)
      act();
    ect_entity_callback(e);
  }
  static inline int countdown = -1;
  static inline std::function<void()> act;
};

class EctOnLine : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create_over_cards_1_and_2(101);
    ASSERT_TRUE(adapter);
    vsim::advance(10 * kTick);
  }

  // A client listening with its own KEY answers the far end's call to `called`.
  uint32_t answered(vsim::ClientEntity& c, const std::string& key, const std::string& called) {
    std::vector<vorn_u8> assign = {0x2C, static_cast<vorn_u8>(key.size())};
    assign.insert(assign.end(), key.begin(), key.end());
    assign.push_back(0);
    c.assign(DSIG_ID, assign);
    c.send(INDICATE_REQ);
    uint32_t id = kova.far_call(called);
    c.send(CALL_RES);
    vsim::advance(kTick);
    return id;
  }

  // Two far-end calls answered by two clients, then joined by a transfer application made with
  // the client's own transfer `request` at emulation level `emulation`. The test plays the
  // clients' signalling machines letting go of their calls.
  // `held` names the clients (bit 0 the first) that put their call on hold first.
  void join(std::vector<vorn_u8> request, vorn_u8 emulation, int held = 0) {
    ASSERT_NO_FATAL_FAILURE(start_join(std::move(request), emulation, held));
    vsim::advance(20 * kTick);
  }
  // The same, up to the start of the application; `started` runs as the application starts.
  void start_join(std::vector<vorn_u8> request, vorn_u8 emulation, int held = 0,
                  const std::function<void()>& started = {}) {
    clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
    clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
    far[0] = answered(*clients[0], "A", "200");
    far[1] = answered(*clients[1], "B", "300");
    ASSERT_NE(far[0], 0u);
    ASSERT_NE(far[1], 0u);
    for (int n = 0; n < 2; n++) {
      if (!(held & (1 << n)))
        continue;
      clients[n]->send(kHold);
      vsim::advance(kTick);
      ASSERT_TRUE(heard(*clients[n], kHoldAck)) << "client " << n << " holds its call";
    }
    for (int n = 0; n < 2; n++)
      kova.core().cards()[n]->clear_transcript();
    vsim::run("transfer", [&] {
      vorn_kova_usr_entity* a = vorn_get_user_entity_from_id(adapter, &clients[0]->block());
      vorn_kova_usr_entity* b = vorn_get_user_entity_from_id(adapter, &clients[1]->block());
      ASSERT_TRUE(a && a->xdi && b && b->xdi);
      adapter->Emulation = emulation;
      app = ect_appl_create(adapter, request.data(), static_cast<int>(request.size()));
      ASSERT_TRUE(app);
      ect_appl_start(app, a->xdi, b->xdi);
      if (started)
        started();
      for (vorn_kova_usr_entity* user : {a, b}) {
        user->xdi = nullptr;
        user->sig_usr->state = VornSigAssigned;
      }
    });
    ASSERT_TRUE(app);
  }

  // The application joined the calls without an exception (it is still there).
  void joined_cleanly() {
    EXPECT_FALSE(app->exception.state) << app->exception.state << " " << app->exception.message;
  }

  void disconnect_clears_both() {
    vsim::run("management", [&] { ect_appl_management_disconnect(app); });
    vsim::advance(20 * kTick);
    all_cleared();
  }

  // Far end `who` hangs up: both calls end, the application too, and no call object is left; no
  // machine noted an exception on the way.
  void far_clears(int who) {
    kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far[who], 0x10)); });
    everything_ends();
  }
  void everything_ends() {
    vsim::advance(50 * kTick);
    all_cleared();  // the application is gone: its exceptions are in the log
    app = nullptr;
    vsim::advance(400 * kTick);
    EXPECT_EQ(kova_test::call_objects_left(adapter), 0) << "call objects left";
    EXPECT_EQ(adapter->exception.file, nullptr) << (adapter->exception.note ? adapter->exception.note : "");
    // The one note allowed: the card's interconnect answered with a failure, the call being gone.
    for (const std::string& line : kova.core().maint().texts())
      EXPECT_TRUE(line.find("exception") == std::string::npos || line.find(") at 474 [") != std::string::npos) << line;
  }

  // No call is left on the line and the application ended; the clients go.
  void all_cleared() {
    size_t calls = 99;
    kova.core().line_call([&](vsim::line::isdn_line& line) { calls = line.calls(); });
    EXPECT_EQ(calls, 0u) << "both calls are cleared";
    vsim::run("count", [&] { EXPECT_EQ(vorn_q_get_nr_of_entries(&adapter->ect_applications), 0); });
    for (auto& c : clients)
      c->remove();
  }

  // What far end `from` sends reaches far end `to`.
  void far_ends_talk(int from, int to, const std::vector<vorn_u8>& data) {
    kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_send(far[from], data)); });
    vsim::advance(20 * kTick);
    std::vector<vorn_u8> got;
    kova.core().line_call([&](vsim::line::isdn_line& line) { got = line.far_take(far[to]).value_or(got); });
    EXPECT_EQ(got, data);
  }

  // A management client of the adapter.
  vsim::ClientEntity& management() {
    clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
    clients.back()->assign(MAN_ID, {0});
    return *clients.back();
  }

  // The requests a card received on its entities of `type`, by code.
  std::vector<vorn_u8> requests(int n, vorn_u8 type) {
    std::vector<vorn_u8> out;
    for (const vsim::CardRequest& r : kova.core().cards()[n]->transcript())
      if (!r.sync && r.entity_type == type)
        out.push_back(r.req);
    return out;
  }

  std::vector<std::unique_ptr<vsim::ClientEntity>> clients;  // outlive the adapter
  uint32_t far[2] = {};
  ect_application* app = nullptr;
  KovaCore kova{{{.name = "PRI-A", .channels = 30, .serial = 1000, .logical_number = 1, .number = "200-229",
                  .profile = kInterconnect},
                 {.name = "PRI-B", .channels = 30, .serial = 2000, .logical_number = 2, .number = "300-329",
                  .profile = kInterconnect}}};
  vorn_kova_adapter* adapter = nullptr;
};

TEST_F(EctOnLine, TwoCallsOnTwoCardsAreJoinedAndEndTogether) {
  ASSERT_NO_FATAL_FAILURE(join({}, 1));
  joined_cleanly();
  EXPECT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplConnected");
  for (int n = 0; n < 2; n++) {
    EXPECT_EQ(requests(n, DSIG_ID), (std::vector<vorn_u8>{RESOURCES})) << "card " << n;
    EXPECT_EQ(requests(n, NL_ID), (std::vector<vorn_u8>{ASSIGN, N_UDATA, N_UDATA, N_UDATA, REMOVE})) << "card " << n;
  }

  // The far ends now talk to each other.
  far_ends_talk(0, 1, kova_test::pattern(40, 1));

  // Management sees the application and ends it.
  vsim::ClientEntity& man = management();
  auto state = kova_test::man_read(man, "Status\\ECTAppl\\E1\\State");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].text(), "EctApplConnected");
  auto peer = kova_test::man_read(man, "Status\\ECTAppl\\E1\\PeerParty\\XdiIdent");
  ASSERT_EQ(peer.size(), 1u);
  EXPECT_NE(peer[0].number(), 0u);
  EXPECT_EQ(kova_test::man_execute(man, "Status\\ECTAppl\\E1\\Disconnect"), OK);
  vsim::advance(20 * kTick);
  auto count = kova_test::man_read(man, "Status\\ECTAppl\\Count");
  ASSERT_EQ(count.size(), 1u);
  EXPECT_EQ(count[0].number(), 0u) << "the application ended";
  all_cleared();
}

// A far end of the joined calls hangs up: the application lets go of both calls, so the other
// far end is cleared too, and it ends; nothing is left of either call on the adapter.
TEST_F(EctOnLine, AFarEndHangingUpClearsTheJoinedCalls) {
  for (int who = 0; who < 2; who++) {
    SCOPED_TRACE(who ? "the peer's far end" : "the initiator's far end");
    ASSERT_NO_FATAL_FAILURE(join({}, 1));
    joined_cleanly();
    ASSERT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplConnected");
    far_clears(who);
    clients.clear();
  }
}

// The same while the relay runs (the client's request kept): the far end's hang-up reaches the
// application outside its machine and ends it the same way.
TEST_F(EctOnLine, AFarEndHangingUpEndsTheRelayAndClearsTheJoinedCalls) {
  for (int who = 0; who < 2; who++) {
    SCOPED_TRACE(who ? "the peer's far end" : "the initiator's far end");
    ASSERT_NO_FATAL_FAILURE(join({0x10, 0x01, 0x06, 0x00}, 2));
    joined_cleanly();
    ASSERT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplVSwitchActive");
    far_clears(who);
    clients.clear();
  }
}

// A far end hangs up at every step of the join, from the application's first answer to the relay
// (with a held call retrieved first, and without): whatever the application is doing then, both
// calls are cleared, it ends, and nothing is left.
TEST_F(EctOnLine, AFarEndHangingUpAtAnyStepOfTheJoinClearsBothCalls) {
  int steps_seen = 0;
  for (int at = 0; at < 60; at++) {
    int who = at % 2, held = at % 3 == 0 ? 1 << who : 0;
    SCOPED_TRACE("far end " + std::to_string(who) + (held ? ", its call held," : "") + " at the application's event " +
                 std::to_string(at));
    kova.core().maint().clear();
    ASSERT_NO_FATAL_FAILURE(start_join({0x10, 0x01, 0x06, 0x00}, 2, held, [&] {
      ClearAtEvent::arm(app, at, [&] {
        kova.core().line_call([&](vsim::line::isdn_line& line) { EXPECT_TRUE(line.far_clear(far[who], 0x10)); });
      });
    }));
    vsim::advance(20 * kTick);
    bool met = ClearAtEvent::countdown < 0;
    ClearAtEvent::countdown = -1;
    if (!met) {  // the join was over before that event: the relay runs
      EXPECT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplVSwitchActive");
      far_clears(who);
      clients.clear();
      break;
    }
    steps_seen++;
    everything_ends();
    clients.clear();
    if (HasFailure())
      return;
  }
  EXPECT_GE(steps_seen, 20) << "the hang-up met the join at so many of its events";
}

// A held call is retrieved first and then joined like an active one.
TEST_F(EctOnLine, AHeldCallIsRetrievedAndJoined) {
  ASSERT_NO_FATAL_FAILURE(join({}, 1, 1));
  joined_cleanly();
  EXPECT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplConnected");
  EXPECT_EQ(requests(0, DSIG_ID), (std::vector<vorn_u8>{35, RESOURCES})) << "the held call: retrieve, then RESOURCES";
  EXPECT_EQ(requests(1, DSIG_ID), (std::vector<vorn_u8>{RESOURCES}));
  far_ends_talk(1, 0, {1, 2, 3, 4, 5, 6, 7, 8});
  disconnect_clears_both();
}

// Two held calls are not joined: both are cleared and the application ends.
TEST_F(EctOnLine, TwoHeldCallsAreClearedAndTheApplicationEnds) {
  ASSERT_NO_FATAL_FAILURE(join({}, 1, 3));
  EXPECT_TRUE(kova.logged(") at 448 [")) << "noted as the exception of two held calls";
  all_cleared();
}

// With the client's own request kept (emulation 2), the join ends with that request sent as
// S_SERVICE, and the cards' VSJOIN handshake crosses the relay until both parties are joined.
TEST_F(EctOnLine, TheKeptRequestGoesOutAndTheVsjoinHandshakeIsRelayed) {
  ASSERT_NO_FATAL_FAILURE(join({0x10, 0x01, 0x06, 0x00}, 2));
  joined_cleanly();
  EXPECT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplVSwitchActive");
  EXPECT_EQ(requests(0, DSIG_ID), (std::vector<vorn_u8>{RESOURCES, S_SERVICE, VSWITCH_REQ})) << "card 0";
  EXPECT_EQ(requests(1, DSIG_ID), (std::vector<vorn_u8>{RESOURCES, VSWITCH_REQ})) << "card 1";
  EXPECT_EQ(app->party[ECT_INITIATOR].vswitch_state, 3);
  EXPECT_EQ(app->party[ECT_PEER].vswitch_state, 3);
  EXPECT_TRUE(app->s_service_result_seen);
  disconnect_clears_both();
}

// The whole transfer from the clients' side: client A asks with S_SERVICE to join its call with
// client B's call on the other card; both calls are suspended and the transfer application
// joins them, relaying the VSJOIN handshake (emulation 2); A hears Rc OK, the transfer-complete
// indication and HANGUP, B hears HANGUP, and the far ends talk to each other.
TEST_F(EctOnLine, TheClientsTransferRequestJoinsTheTwoCalls) {
  clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
  clients.push_back(std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter)));
  vsim::ClientEntity& a = *clients[0];
  vsim::ClientEntity& b = *clients[1];
  far[0] = answered(a, "A", "200");
  far[1] = answered(b, "B", "300");
  ASSERT_NE(far[0], 0u);
  ASSERT_NE(far[1], 0u);
  vsim::run("emulation", [&] { adapter->Emulation = 2; });
  for (int n = 0; n < 2; n++)
    kova.core().cards()[n]->clear_transcript();
  a.events().clear();
  b.events().clear();
  unsigned long peer = reinterpret_cast<unsigned long>(&b.block());
  a.send(S_SERVICE, 0, {0x10, 2, 6, 0, 0x10, 4, static_cast<vorn_u8>(peer), static_cast<vorn_u8>(peer >> 8),
                        static_cast<vorn_u8>(peer >> 16), static_cast<vorn_u8>(peer >> 24), 0});
  vsim::advance(20 * kTick);

  std::vector<std::pair<bool, vorn_u8>> heard_a;
  for (const vsim::ClientEvent& e : a.events())
    if (e.kind == vsim::ClientEvent::Rc || e.complete == COMPLETE_PHASE1_WHOLE)
      heard_a.push_back({e.kind == vsim::ClientEvent::Rc, e.code});
  EXPECT_EQ(heard_a, (std::vector<std::pair<bool, vorn_u8>>{{true, OK}, {false, S_SERVICE}, {false, HANGUP}}));
  EXPECT_TRUE(heard(b, HANGUP));
  EXPECT_FALSE(heard(b, S_SERVICE));
  vsim::run("count", [&] {
    ASSERT_EQ(vorn_q_get_nr_of_entries(&adapter->ect_applications), 1);
    app = (ect_application*)vorn_q_get_head(&adapter->ect_applications);
  });
  joined_cleanly();
  EXPECT_STREQ(EctAppl_sdl_fsm_debug_get_state_name(app->fsm), "EctApplVSwitchActive");
  EXPECT_EQ(requests(0, DSIG_ID), (std::vector<vorn_u8>{RESOURCES, S_SERVICE, VSWITCH_REQ})) << "card 0";
  EXPECT_EQ(requests(1, DSIG_ID), (std::vector<vorn_u8>{RESOURCES, VSWITCH_REQ})) << "card 1";
  for (int n = 0; n < 2; n++)
    EXPECT_EQ(requests(n, NL_ID), (std::vector<vorn_u8>{ASSIGN, N_UDATA, N_UDATA, N_UDATA, REMOVE})) << "card " << n;
  EXPECT_EQ(app->party[ECT_INITIATOR].vswitch_state, 3);
  EXPECT_EQ(app->party[ECT_PEER].vswitch_state, 3);

  far_ends_talk(0, 1, kova_test::pattern(40, 1));

  vsim::ClientEntity& man = management();
  auto state = kova_test::man_read(man, "Status\\ECTAppl\\E1\\State");
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].text(), "EctApplVSwitchActive");
  EXPECT_EQ(kova_test::man_execute(man, "Status\\ECTAppl\\E1\\Disconnect"), OK);
  vsim::advance(20 * kTick);
  all_cleared();
}

}  // namespace
