// Incoming calls through a virtual adapter over two cards on the simulated line, in virtual
// time: who is offered a call, the alert and the answer that reach the card, the withdrawal of
// the clients that lost, and the hang-up of the caller.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "two_members.h"

namespace {

using kova_test::count;
using kova_test::kTick;
using kova_test::Sent;
using kova_test::TwoMembers;

std::vector<vorn_u8> key(const std::string& text) {
  std::vector<vorn_u8> assign = {0x2C, static_cast<vorn_u8>(text.size())};
  assign.insert(assign.end(), text.begin(), text.end());
  assign.push_back(0);
  return assign;
}

bool heard(const vsim::ClientEntity& c, vorn_u8 ind) {
  for (const vsim::ClientEvent& e : const_cast<vsim::ClientEntity&>(c).events())
    if (e.kind == vsim::ClientEvent::Ind && e.code == ind)
      return true;
  return false;
}

// Runs `hook` before each callback of the client, which the client's own recording follows.
class Hooked {
 public:
  Hooked(vsim::ClientEntity& c, std::function<void(vorn_entity*)> hook) : block_(c.block()) {
    forward_ = block_.callback;
    hook_ = std::move(hook);
    block_.callback = run;
  }
  ~Hooked() { block_.callback = forward_; }

 private:
  static void run(vorn_entity* e) {
    hook_(e);
    forward_(e);
  }
  vorn_entity& block_;
  static inline vorn_callback_fn forward_ = nullptr;
  static inline std::function<void(vorn_entity*)> hook_;
};

class IncomingCalls : public TwoMembers {
 protected:
  std::unique_ptr<vsim::ClientEntity> listening(const std::vector<vorn_u8>& assign) {
    auto c = client(assign);
    c->send(INDICATE_REQ);
    EXPECT_EQ(c->last_rc(), OK);
    c->events().clear();
    return c;
  }
  uint32_t far_call(const std::string& called) {
    uint32_t id = 0;
    kova.core().line_call([&](vsim::line::isdn_line& line) {
      std::string error;
      auto call = line.far_call("999", called, 7, &error);
      ASSERT_TRUE(call) << error;
      id = *call;
    });
    vsim::settle();
    return id;
  }
  size_t calls() {
    size_t n = 0;
    kova.core().line_call([&](vsim::line::isdn_line& line) { n = line.calls(); });
    return n;
  }
};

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
