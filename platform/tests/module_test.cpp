// A kernel module built as a shared object, loaded into the stand-in.
#include <gtest/gtest.h>

#include "card/core.h"
#include "kernel/modules.h"
#include "kernel/sim.h"

namespace {

// A refused load gives null and leaves its reason in error, which the failed check prints. Callers
// still have to stop on null themselves.
std::unique_ptr<vsim::Module> load(std::vector<std::string> params = {}) {
  int status = 0;
  std::string error;
  auto module = vsim::Module::insmod(PROBE_MODULE, params, &status, &error);
  EXPECT_TRUE(module) << error;
  return module;
}

TEST(Module, SeesCardsArriveAndLeaveAndTicksAsTimeAdvances) {
  vsim::CoreDriver core;
  vsim::clear_kernel_log();
  // The core driver has to exist first, because the module's init looks for the directory adapter
  // and gives up without it.
  auto module = load();
  ASSERT_TRUE(module);
  EXPECT_EQ(module->name(), "probe_module");
  vsim::Card& card = core.add_card({.type = 0x03, .channels = 30});
  vsim::run("test", [&] { card.unplug(); });
  EXPECT_TRUE(core.maint().contains("adapter type 03 with 30 channels arrived"));
  EXPECT_TRUE(core.maint().contains("adapter type 03 with 30 channels left"));

  vsim::advance_ms(200);
  int ticks = 0;
  // Matches only at the start of the line; the space keeps out the module's closing "ticks 10"
  // line.
  for (const auto& line : core.maint().lines())
    ticks += line.text.rfind("tick ", 0) == 0;
  // The timer runs every 2 jiffies, or 20 ms, so 200 ms give 10 ticks.
  EXPECT_EQ(ticks, 10);

  size_t clients = core.directory().notification_clients();
  module->rmmod();
  EXPECT_TRUE(core.maint().contains("ticks 10"));
  // Unloading takes back the one notification client the module had registered.
  EXPECT_EQ(core.directory().notification_clients(), clients - 1);
  EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"PROBE"});
  auto log = vsim::kernel_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, "probe: loaded");
  EXPECT_EQ(log[1].text, "probe: unloaded");
}

TEST(Module, ParametersAreSetBeforeInit) {
  vsim::CoreDriver core;
  auto module = load({"period=5"});
  ASSERT_TRUE(module);
  core.maint().clear();
  vsim::advance(20);
  int ticks = 0;
  for (const auto& line : core.maint().lines())
    ticks += line.text.rfind("tick ", 0) == 0;
  // Ticks come 5, 10, 15 and 20 jiffies after the load. The default period of 2 would give 10, so
  // the parameter was set before init armed the timer.
  EXPECT_EQ(ticks, 4);
  module->rmmod();
}

TEST(Module, UnknownParameterOrFailedInitRefusesTheLoad) {
  int status = 0;
  std::string error;
  {
    // The core lives only in this block, so the second load finds no directory.
    vsim::CoreDriver core;
    EXPECT_FALSE(vsim::Module::insmod(PROBE_MODULE, {"speed=1"}, &status, &error));
    EXPECT_NE(error.find("unknown parameter speed"), std::string::npos);
  }
  // No core driver: no directory adapter to link to.
  EXPECT_FALSE(vsim::Module::insmod(PROBE_MODULE, {}, &status, &error));
  // The value the module's init returns when it finds no directory adapter.
  EXPECT_EQ(status, -5);
}

TEST(Module, MaintenanceDriverArrivingLaterIsRegisteredAndLeavingSilencesOutput) {
  vsim::CoreDriver core({.maintenance = false});
  auto module = load();
  ASSERT_TRUE(module);
  vsim::advance(4);
  EXPECT_TRUE(core.maint().lines().empty());
  // The module learns of the driver through its directory callback, which registers it and turns
  // its output on.
  core.plug_maint();
  vsim::advance(4);
  EXPECT_TRUE(core.maint().contains("tick"));
  core.unplug_maint();
  // Cleared after the driver has left, so any line found below would come from a tick that was
  // still printed.
  core.maint().clear();
  vsim::advance(4);
  EXPECT_TRUE(core.maint().lines().empty());
  module->rmmod();
}

}  // namespace
