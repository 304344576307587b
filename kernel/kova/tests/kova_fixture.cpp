#include "kova_fixture.h"

#include <numeric>

#include "kova_didd.h"
#include "kova_man_members.h"
#include "kova_member.h"
#include "kova_slots.h"
#include "kova_xdi_entity.h"
#include "vorn_dbg.h"

namespace kova_test {

KovaCore::KovaCore(std::vector<vsim::CardConfig> cards) : core_(std::make_unique<vsim::CoreDriver>()) {
  for (const auto& card : cards)
    core_->add_card(card);
  int connected = 0;
  vsim::run("insmod", [&] {
    connected = connect_didd();
    vorn_kova_start_timer();
  });
  EXPECT_EQ(connected, 1);
}

KovaCore::~KovaCore() {
  for (vorn_kova_adapter* adapter : adapters_)
    vsim::call("destroy", [adapter] { vorn_kova_destroy_adapter(adapter); });
  vsim::run("rmmod", [] {
    vorn_kova_stop_timer();
    DbgDeregister();
    disconnect_didd();
  });
  vsim::settle();
  core_.reset();
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

vorn_kova_adapter* KovaCore::create(vorn_u32 number, const char* name) {
  vorn_kova_adapter* adapter = nullptr;
  vsim::run("create", [&] {
    adapter = vorn_kova_create_adapter(number, 1, name);
    if (adapter)
      adapter->filter.created_through_management = 1;
  });
  vsim::settle();
  if (adapter)
    adapters_.push_back(adapter);
  return adapter;
}

uint32_t KovaCore::far_call(const std::string& called) {
  uint32_t id = 0;
  core_->line_call([&](vsim::line::isdn_line& line) {
    std::string error;
    auto call = line.far_call("999", called, 7, &error);
    EXPECT_TRUE(call) << error;
    id = call.value_or(0);
  });
  vsim::settle();
  return id;
}

vorn_kova_adapter* KovaCore::create_over_cards_1_and_2(vorn_u32 number) {
  vorn_kova_adapter* adapter = create(number);
  if (!adapter)
    return nullptr;
  vsim::run("management", [&] {
    adapter->filter.numbers[0] = 1;
    adapter->filter.numbers[1] = 2;
    vorn_kova_insert_xdi_adapter(adapter, 1);
    vorn_kova_insert_xdi_adapter(adapter, 2);
  });
  vsim::settle();
  return adapter;
}

void KovaCore::destroy(vorn_kova_adapter* adapter) {
  std::erase(adapters_, adapter);
  vsim::call("destroy", [adapter] { vorn_kova_destroy_adapter(adapter); });
}

vorn_request_fn KovaCore::entry(vorn_kova_adapter* adapter) { return requests[adapter->adapter_handle].request; }

bool KovaCore::logged(const std::string& text) const { return core_->maint().contains(text); }

std::vector<vorn_u8> element(vorn_u8 code, std::vector<vorn_u8> content) {
  std::vector<vorn_u8> e = {code, static_cast<vorn_u8>(content.size())};
  e.insert(e.end(), content.begin(), content.end());
  return e;
}

std::vector<vorn_u8> list(std::initializer_list<std::vector<vorn_u8>> elements) {
  std::vector<vorn_u8> out;
  for (const auto& e : elements)
    out.insert(out.end(), e.begin(), e.end());
  out.push_back(0);
  return out;
}

std::vector<vorn_u8> pattern(size_t n, int seed) {
  std::vector<vorn_u8> data(n);
  std::iota(data.begin(), data.end(), static_cast<vorn_u8>(seed));
  return data;
}

int call_objects_left(vorn_kova_adapter* adapter) {
  int n = 0;
  vsim::run("count", [&] {
    for (vorn_q_link* m = vorn_q_get_head(&adapter->xdi_adapters); m; m = vorn_q_get_next(m))
      for (vorn_q_link* o = vorn_q_get_head(&((vorn_kova_xdi_adapter*)m)->call_objects); o; o = vorn_q_get_next(o))
        n += !((vorn_kova_xdi_entity*)o)->listen_active && !((vorn_kova_xdi_entity*)o)->wathdog_active;
    n += vorn_q_get_nr_of_entries(&adapter->cleanup);
  });
  return n;
}

}  // namespace kova_test
