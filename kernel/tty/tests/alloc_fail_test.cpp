// Every allocation of Vorntty's load fails in turn, over cards and over a virtual adapter: the
// module either loads with what it could build or refuses to load, and its unload leaves no
// allocation, no entity with an adapter, no tty device and no directory entry behind.
#include "fake_virtual_adapter.h"
#include "tty_fixture.h"

namespace ttytest {
namespace {

// Allocations a whole load makes stay below this; the walk goes one past the last of them.
constexpr int kWalkLimit = 80;

enum class Adapters { Cards, Virtual };

class LoadAllocationFailure : public ::testing::TestWithParam<Adapters> {};

TEST_P(LoadAllocationFailure, EachAllocationFailsCleanly) {
  int failures = 0;
  bool completed = false;
  for (int n = 1; n <= kWalkLimit && !completed; n++) {
    auto core = std::make_unique<vsim::CoreDriver>();
    std::unique_ptr<FakeVirtualAdapter> adapter;
    std::vector<vsim::Card*> cards;
    if (GetParam() == Adapters::Cards) {
      cards.push_back(&core->add_card({.name = "BRI", .type = 0x05, .channels = 2}));
      cards.push_back(&core->add_card({.name = "BRI-2", .type = 0x05, .channels = 2, .logical_number = 2}));
    } else {
      adapter = std::make_unique<FakeVirtualAdapter>(*core, 2, 4);
    }
    size_t directory_entries = core->directory().entries().size();
    ASSERT_EQ(vsim::allocations_in_use(), 0u);
    vsim::fail_allocation(n);
    int status = 0;
    auto module = load_module({}, &status);
    completed = vsim::allocation_failure_armed();
    vsim::fail_allocation(0);
    if (completed) {
      // Past the load's last allocation: the whole driver is there.
      ASSERT_TRUE(module) << "load " << n;
      EXPECT_EQ(vsim::tty_devices().size(), 5u);
    } else {
      failures++;
      EXPECT_TRUE(module || status == -5) << "allocation " << n << ": the load failed with " << status;
    }
    unload_module(module);
    EXPECT_TRUE(vsim::tty_devices().empty()) << "allocation " << n;
    EXPECT_EQ(core->directory().entries().size(), directory_entries) << "allocation " << n;
    for (vsim::Card* card : cards)
      EXPECT_TRUE(card->entities(DSIG_ID).empty()) << "allocation " << n;
    if (adapter) {
      EXPECT_EQ(adapter->assigned(DSIG_ID), 0u) << "allocation " << n;
      EXPECT_EQ(adapter->assigned(MAN_ID), 0u) << "allocation " << n;
    }
    adapter.reset();
    core.reset();
    EXPECT_EQ(vsim::allocations_in_use(), 0u) << "allocation " << n << " failed: nothing may stay";
  }
  EXPECT_TRUE(completed) << "the load makes more than " << kWalkLimit << " allocations";
  EXPECT_GT(failures, 0) << "the load allocates";
}

INSTANTIATE_TEST_SUITE_P(Load, LoadAllocationFailure, ::testing::Values(Adapters::Cards, Adapters::Virtual),
                         [](const auto& info) { return info.param == Adapters::Cards ? "Cards" : "Virtual"; });

}  // namespace
}  // namespace ttytest
