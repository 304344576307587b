// Every allocation of kova's adapter creation and of a client's entity assignment fails in turn:
// each failure is clean (no adapter, or a refused ASSIGN) and leaves nothing allocated.
#include <gtest/gtest.h>

#include <vector>

#include "kova_fixture.h"
#include "machine_harness.h"

namespace {

using kova_test::KovaCore;

// Allocations a successful step makes are bounded by this; the walk goes one past it.
constexpr int kWalkLimit = 40;

TEST(AllocationFailure, AdapterCreationFailsCleanlyAtEveryAllocation) {
  KovaCore kova({{.name = "BRI", .logical_number = 1}});
  size_t baseline = vsim::allocations_in_use();
  int failures = 0;
  bool completed = false;
  for (int n = 1; n <= kWalkLimit && !completed; n++) {
    vorn_kova_adapter* adapter = nullptr;
    vsim::run("create", [&] {
      vsim::fail_allocation(n);
      adapter = vorn_kova_create_adapter(101, 1, nullptr);
      vsim::fail_allocation(0);
    });
    vsim::settle();
    if (!adapter) {
      failures++;
      EXPECT_EQ(vsim::allocations_in_use(), baseline) << "allocation " << n << " failed: nothing may stay";
      continue;
    }
    completed = true;  // the walk went past the creation's last allocation
    vsim::call("destroy", [&] { vorn_kova_destroy_adapter(adapter); });
    vsim::settle();
    EXPECT_EQ(vsim::allocations_in_use(), baseline);
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(failures, 0) << "the creation allocates";
}

struct AssignCase {
  const char* name;
  vorn_u8 type;
  std::vector<vorn_u8> data;
  vorn_u8 refusal;
};

class AssignFailure : public ::testing::TestWithParam<AssignCase> {};

// Each attempt on a fresh adapter: an assigned entity stays until the adapter goes, and the
// harness checks then that nothing is left.
TEST_P(AssignFailure, AssignmentIsRefusedCleanlyAtEveryAllocation) {
  const AssignCase& c = GetParam();
  int refusals = 0;
  bool completed = false;
  for (int n = 1; n <= kWalkLimit && !completed; n++) {
    kova_test::MachineHarness harness;
    vsim::settle();
    size_t baseline = vsim::allocations_in_use();
    vsim::ClientEntity client(KovaCore::entry(harness.adapter()));
    vsim::run("arm", [&] { vsim::fail_allocation(n); });
    client.assign(c.type, c.data);
    vsim::run("disarm", [&] { vsim::fail_allocation(0); });
    vsim::settle();
    if (client.last_rc() != c.refusal) {
      completed = true;  // taken: answered, or handed to the entity's machine
      continue;
    }
    refusals++;
    EXPECT_EQ(client.last_rc(), c.refusal) << "allocation " << n;
    EXPECT_EQ(vsim::allocations_in_use(), baseline) << "allocation " << n;
  }
  EXPECT_TRUE(completed);
  EXPECT_GT(refusals, 0) << "the assignment allocates";
}

INSTANTIATE_TEST_SUITE_P(Entities, AssignFailure,
                         ::testing::Values(AssignCase{"signalling", DSIG_ID, {0}, ASSIGN_RC + OUT_OF_RESOURCES},
                                           AssignCase{"management", MAN_ID, {0}, ASSIGN_RC + OUT_OF_RESOURCES},
                                           // a network entity of its own: a dummy signalling entity is made for it
                                           AssignCase{"network_without_signalling", NL_ID, {CAI, 1, 0x00, 0},
                                                      ASSIGN_RC + OUT_OF_RESOURCES}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
