// A long run of a virtual adapter in virtual time: 60 calls from the far end held over two
// primary-rate cards for more than a virtual hour, ten of them ended and placed again in each
// round, data both ways on every call in every round. No byte may be lost, the module's memory
// must stay flat from round to round, and nothing may be left once the calls are over.
#include <gtest/gtest.h>

#include <string>

#include "kova_fixture.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"

namespace {

using kova_test::KovaCore;
using kova_test::pattern;

constexpr unsigned long kTick = 2;                     // jiffies of one 20 ms tick
constexpr unsigned long kRound = 5 * 60 * 50 * kTick;  // five virtual minutes
constexpr int kCalls = 60;
constexpr int kRounds = 13;                            // 65 virtual minutes
constexpr int kReplaced = 10;                          // calls ended and placed again each round

struct Call {
  std::unique_ptr<vsim::ClientEntity> sig, net;
  uint32_t far = 0;
  vorn_u8 usr_ch = 0;
};

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create_over_cards_1_and_2(101);
    ASSERT_TRUE(adapter);
  }

  static std::string number(int slot) {
    char text[8];
    snprintf(text, sizeof(text), "%d%02d", slot < 30 ? 2 : 3, slot % 30);
    return text;
  }

  // A client listens, the far end calls, the client answers and takes the data connection.
  void place(int slot) {
    Call& c = calls[slot];
    c.sig = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
    c.sig->assign(DSIG_ID, {0x2C, 4, 'S', 'O', 'A', 'K', 0});
    c.sig->send(INDICATE_REQ);
    c.far = kova.far_call(number(slot));
    c.net = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
    c.net->assign(NL_ID, {CAI, 1, c.sig->id(), 0});
    ASSERT_EQ(c.net->last_rc(), ASSIGN_OK);
    c.sig->send(CALL_RES);
    vsim::advance(kTick);
    c.usr_ch = 0;
    for (const vsim::ClientEvent& e : c.net->events())
      if (e.kind == vsim::ClientEvent::Ind && e.code == N_CONNECT)
        c.usr_ch = e.ch;
    ASSERT_NE(c.usr_ch, 0) << "call " << slot << " connects";
    c.net->send(N_CONNECT_ACK, c.usr_ch);
    c.net->receive_in_phase2(2048);
    c.sig->events().clear();
    c.net->events().clear();
  }

  void end(int slot) {
    Call& c = calls[slot];
    c.net->remove();
    c.sig->send(HANGUP);
    vsim::advance(5 * kTick);
    c.sig->remove();
    retired.push_back(std::move(c.sig));  // the adapter may still name a block in a failure
    retired.push_back(std::move(c.net));
  }

  // Data both ways on every call, all calls at once: no byte lost or changed.
  void exchange(int round) {
    for (int slot = 0; slot < kCalls; slot++) {
      Call& c = calls[slot];
      c.net->send(N_DATA, c.usr_ch, pattern(200, slot + round));
      ASSERT_EQ(c.net->last_rc(), OK) << "call " << slot << " round " << round;
    }
    vsim::advance(20 * kTick);
    for (int slot = 0; slot < kCalls; slot++) {
      std::vector<vorn_u8> got;
      kova.core().line_call([&](vsim::line::isdn_line& line) { got = line.far_take(calls[slot].far).value_or(got); });
      EXPECT_EQ(got, pattern(200, slot + round)) << "call " << slot << " round " << round << ": client to far end";
      calls[slot].net->events().clear();
      bool sent = false;
      kova.core().line_call([&](vsim::line::isdn_line& line) { sent = line.far_send(calls[slot].far, pattern(150, 3 * slot + round)); });
      ASSERT_TRUE(sent);
    }
    vsim::advance(20 * kTick);
    for (int slot = 0; slot < kCalls; slot++) {
      std::vector<vorn_u8> received;
      for (const vsim::ClientEvent& e : calls[slot].net->events())
        if (e.kind == vsim::ClientEvent::Ind && e.code == N_DATA && e.ch == calls[slot].usr_ch)
          received.insert(received.end(), e.data.begin(), e.data.end());
      EXPECT_EQ(received, pattern(150, 3 * slot + round)) << "call " << slot << " round " << round << ": far end to client";
      calls[slot].net->events().clear();
    }
  }

  int live_call_objects() { return kova_test::call_objects_left(adapter); }

  int user_entities() {
    int n = 0;
    vsim::run("count", [&] { n = vorn_q_get_nr_of_entries(&adapter->usr_entities); });
    return n;
  }

  std::vector<std::unique_ptr<vsim::ClientEntity>> retired;  // outlive the adapter
  Call calls[kCalls];
  KovaCore kova{{{.name = "PRI-A", .channels = 30, .serial = 1000, .logical_number = 1, .number = "200-229", .net_channel = 5},
                 {.name = "PRI-B", .channels = 30, .serial = 2000, .logical_number = 2, .number = "300-329", .net_channel = 5}}};
  vorn_kova_adapter* adapter = nullptr;
};

TEST_F(Soak, SixtyCallsForAVirtualHourLoseNoByteAndLeaveNothing) {
  for (int slot = 0; slot < kCalls; slot++)
    ASSERT_NO_FATAL_FAILURE(place(slot));
  EXPECT_EQ(live_call_objects(), kCalls);
  size_t memory_at_first = 0;
  unsigned long started = vsim::now();
  for (int round = 0; round < kRounds; round++) {
    ASSERT_NO_FATAL_FAILURE(exchange(round));
    for (int i = 0; i < kReplaced; i++) {
      int slot = (round * kReplaced + i) % kCalls;
      end(slot);
      ASSERT_NO_FATAL_FAILURE(place(slot));
    }
    vsim::advance(kRound);
    EXPECT_EQ(live_call_objects(), kCalls) << "round " << round;
    size_t memory = vsim::allocations_in_use();
    if (round == 0)
      memory_at_first = memory;
    EXPECT_EQ(memory, memory_at_first) << "round " << round << ": the module's blocks stay as many";
  }
  EXPECT_GE(vsim::now() - started, 3600ul * 100) << "more than a virtual hour";
  for (int slot = 0; slot < kCalls; slot++)
    end(slot);
  vsim::advance(10 * kTick);
  EXPECT_EQ(live_call_objects(), 0);
  EXPECT_EQ(user_entities(), 0);
}

}  // namespace
