// A virtual adapter over a basic-rate card (logical number 1, number "100") and a primary-rate
// card (2, numbers "200" to "229") on the simulated line, in virtual time.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "kova_fixture.h"
#include "kova_man_members.h"
#include "man_client.h"
#include "vorn_man.h"

namespace kova_test {

constexpr unsigned long kTick = 2;  // jiffies of one 20 ms tick
const std::vector<vorn_u8> kWathdogAssign = {0x2C, 4, 'K', 'O', 'V', 'A', 0x10, 1, 0xC0,
                                             0x2D, 6, 'K', 'o', 'v', 'a', '2', '0', 0};
const std::vector<vorn_u8> kListenerAssign = {0x6C, 1, 0xFD, 0x2C, 4, 'K', 'O', 'V', 'A', 0x10, 1, 0xC0, 0x2D, 6,
                                              'K', 'o', 'v', 'a', '2', '0', 0x19, 1, 0xC4, 0x96, 1, 2, 0, 0, 0};
const std::vector<vorn_u8> kListenRequest = {0x7F, 2, 0x18, 0, 0};
const std::vector<vorn_u8> kEmpty = {0};

struct Sent {
  vorn_u8 req;
  std::vector<vorn_u8> data;
  bool operator==(const Sent&) const = default;
};

class TwoMembers : public ::testing::Test {
 protected:
  // `profile`: what both cards' profiles show of line interconnect and cross-board switching.
  explicit TwoMembers(vsim::line::card_profile profile = {})
      : kova{{{.name = "BRI", .channels = 2, .logical_number = 1, .number = "100", .profile = profile},
              {.name = "PRI", .channels = 30, .serial = 2000, .logical_number = 2, .number = "200-229",
               .profile = profile}}} {}
  void SetUp() override {
    adapter = kova.create_over_cards_1_and_2(101);
    ASSERT_TRUE(adapter);
    for (int n = 0; n < 2; n++)
      first_cycle[n] = sent(n);
  }
  vsim::Card& card(int n) { return *kova.core().cards()[n]; }
  // The signalling requests a card received, in order.
  std::vector<Sent> sent(int n, bool clear = true) {
    std::vector<Sent> out;
    for (const vsim::CardRequest& r : card(n).transcript())
      if (!r.sync && r.entity_type == DSIG_ID)
        out.push_back({r.req, r.data});
    if (clear)
      card(n).clear_transcript();
    return out;
  }
  int members() {
    int n = 0;
    vsim::run("count", [&] { n = vorn_q_get_nr_of_entries(&adapter->xdi_adapters); });
    return n;
  }
  std::unique_ptr<vsim::ClientEntity> client(std::vector<vorn_u8> assign = {0}, vorn_u8 type = DSIG_ID) {
    auto c = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
    c->assign(type, std::move(assign));
    EXPECT_EQ(c->last_rc(), ASSIGN_OK);
    c->events().clear();
    return c;
  }
  vorn_u32 info_channels() {
    auto man = client({0}, MAN_ID);
    auto answer = kova_test::man_read(*man, "Info\\Channels");
    man->remove();
    return answer.size() == 1 ? answer[0].number() : 0xFFFFFFFFu;
  }

  KovaCore kova;
  vorn_kova_adapter* adapter = nullptr;
  std::vector<Sent> first_cycle[2];  // what the watchdogs sent when the members came
};

inline size_t count(const std::vector<Sent>& sent, vorn_u8 req) {
  return std::count_if(sent.begin(), sent.end(), [&](const Sent& s) { return s.req == req; });
}

}  // namespace kova_test
