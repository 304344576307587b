// A virtual adapter core on the stand-in, driven in-process: a core driver with cards, the
// module's directory link and timer, and virtual adapters created as management creates them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "kova_adapter.h"
#include "testing/client_entity.h"

namespace kova_test {

class KovaCore {
 public:
  explicit KovaCore(std::vector<vsim::CardConfig> cards = {});
  ~KovaCore();

  vsim::CoreDriver& core() { return *core_; }
  // Creates a virtual adapter as management does (member filter on).
  vorn_kova_adapter* create(vorn_u32 number, const char* name = nullptr);
  // The same with the cards of logical numbers 1 and 2 added as its members.
  vorn_kova_adapter* create_over_cards_1_and_2(vorn_u32 number);
  void destroy(vorn_kova_adapter* adapter);
  static vorn_request_fn entry(vorn_kova_adapter* adapter);
  // The line's far end calls `called` from "999" for data and the call is settled; its id, or 0
  // with a failure when the line refuses it.
  uint32_t far_call(const std::string& called);
  bool logged(const std::string& text) const;

 private:
  std::unique_ptr<vsim::CoreDriver> core_;
  std::vector<vorn_kova_adapter*> adapters_;
};

// Request data builders.
std::vector<vorn_u8> element(vorn_u8 code, std::vector<vorn_u8> content);
std::vector<vorn_u8> list(std::initializer_list<std::vector<vorn_u8>> elements);
// n bytes counting up from seed (mod 256): data whose every byte is checked where it arrives.
std::vector<vorn_u8> pattern(size_t n, int seed);
// The adapter's call objects other than idle listeners and member watchdogs, those in its
// clean-up list included: what a call that ended must not leave.
int call_objects_left(vorn_kova_adapter* adapter);

}  // namespace kova_test
