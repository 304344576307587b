// A scenario for the tty driver: a core driver with simulated cards, the module loaded on
// virtual time, and helpers to reach its tty devices.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/modules.h"
#include "kernel/sim.h"
#include "kernel/src/tty_sim.h"

namespace ttytest {

// Loads or unloads the driver (virtual time moves on while a step sleeps).
std::unique_ptr<vsim::Module> load_module(const std::vector<std::string>& params, int* status = nullptr,
                                          std::string* error = nullptr);
void unload_module(std::unique_ptr<vsim::Module>& module);

bool log_contains(const std::string& text);
// The requests one card received on signalling entities (entity type DSIG_ID), as codes.
std::vector<vorn_u8> signalling_requests(const vsim::Card& card);

class TtyTest : public ::testing::Test {
 protected:
  // Cards of these channel counts, the module loaded with `params`.
  // Cards of these channel counts, the module loaded with `params`; card i owns numbers[i] on the line.
  void start(const std::vector<int>& channels, const std::vector<std::string>& params = {},
             const std::vector<std::string>& numbers = {});
  void TearDown() override;

  // Opens a tty device by name ("Vorntty01").
  std::unique_ptr<vsim::TtyFile> open(const std::string& name);
  // Writes through the driver and lets the driver thread drain it; returns what the line
  // discipline then holds.
  std::string exchange(vsim::TtyFile& tty, const std::string& bytes);

  vorn_u16 card_features_ = vsim::CardConfig().features;  // what start gives its cards
  std::unique_ptr<vsim::CoreDriver> core_;
  std::vector<vsim::Card*> cards_;
  std::unique_ptr<vsim::Module> module_;
};

}  // namespace ttytest
