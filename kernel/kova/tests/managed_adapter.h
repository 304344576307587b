// The module as it loads in the stand-in, and a virtual adapter as management creates it: for
// programs over the stand-in that have no test fixture (the fuzz target and its seed recorder).
// Each runs in a kernel context.
#pragma once

#include <initializer_list>

#include "kova_didd.h"
#include "kova_man_members.h"
#include "kova_slots.h"

namespace kova_test {

// The directory link and the 20 ms tick.
inline void start_module() {
  connect_didd();
  vorn_kova_start_timer();
}

// Adapter `number` with the cards of these logical numbers as its members.
inline vorn_kova_adapter* managed_adapter(vorn_u32 number, std::initializer_list<vorn_u32> cards) {
  vorn_kova_adapter* adapter = vorn_kova_create_adapter(number, 1, nullptr);
  adapter->filter.created_through_management = 1;
  int slot = 0;
  for (vorn_u32 card : cards) {
    adapter->filter.numbers[slot++] = card;
    vorn_kova_insert_xdi_adapter(adapter, card);
  }
  return adapter;
}

// The request function clients of the adapter call.
inline vorn_request_fn entry_of(vorn_kova_adapter* adapter) { return requests[adapter->adapter_handle].request; }

}  // namespace kova_test
