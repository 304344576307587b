// vorn_kova loaded as a module: load lines, KOVAMGMT, creating virtual adapters, configuring
// members, a client on a virtual adapter, and unload.
#include <gtest/gtest.h>

#include "kernel/modules.h"
#include "kova_fixture.h"
#include "man_client.h"
#include "vorn_man.h"

namespace {

using kova_test::man_execute;
using kova_test::man_read;
using kova_test::man_write;
using kova_test::text_value;
using kova_test::u32_value;

// Loads with an empty parameter list. The returned pointer is null when the load fails, so a
// caller checks it before use; the init result goes to status and the error text is dropped.
std::unique_ptr<vsim::Module> load(int* status) {
  std::string error;
  return vsim::Module::insmod(KOVA_MODULE, {}, status, &error);
}

// Takes ownership, so the caller's pointer is null afterwards; TearDown relies on that to avoid a
// second unload.
void unload(std::unique_ptr<vsim::Module> module) {
  module->rmmod();
  module.reset();
}

// The type is compared first, so only adapters of the wanted type are sent the synchronous number
// request. Gives null when nothing matches.
vorn_request_fn find_adapter(vsim::CoreDriver& core, vorn_u8 type, vorn_u32 number) {
  for (const auto& d : core.directory().entries())
    if (d.type == type && vsim::sync_get_logical_adapter_number(d.request) == number)
      return d.request;
  return nullptr;
}

struct Loaded : ::testing::Test {
  void SetUp() override {
    vsim::clear_kernel_log();
    core.add_card({.name = "ISDN", .serial = 11, .logical_number = 1});
    core.add_card({.name = "ISDN2", .serial = 12, .logical_number = 2});
    // Starts at -1 so that a status the load never wrote fails the check for 0 below.
    int status = -1;
    module = load(&status);
    ASSERT_TRUE(module);
    ASSERT_EQ(status, 0);
    management = find_adapter(core, IDI_DRIVER_MANAGEMENT, 1004);
    ASSERT_TRUE(management);
    mgmt = std::make_unique<vsim::ClientEntity>(management);
    mgmt->assign(MAN_ID);
    ASSERT_EQ(mgmt->last_rc(), ASSIGN_OK);
  }
  void TearDown() override {
    // The client calls into the module through its request function, so it goes before the unload.
    // A test may already have reset the client or unloaded the module; both steps tolerate that.
    mgmt.reset();
    if (module)
      unload(std::move(module));
    // Holds for each test of the fixture: the management adapter and any virtual adapters a test
    // left behind must be gone from the directory after the unload.
    EXPECT_EQ(core.directory().entries().size(), 4u) << "directory adapter, maintenance driver, two cards";
  }
  // Writes the wanted number and reads the same variable back for the outcome: the number created,
  // or 0 when refused. The write is answered OK even for a refusal, so only the read tells.
  // Passing 0 lets the module choose: the first create(0) gives 101. 0xFFFFFFFF marks a read that
  // did not return exactly one value, distinct from a refusal.
  vorn_u32 create(vorn_u32 number) {
    EXPECT_EQ(man_write(*mgmt, "Create", u32_value(number), MIF_UINT), OK);
    auto read = man_read(*mgmt, "Create");
    return read.size() == 1 ? read[0].number() : 0xFFFFFFFF;
  }

  // Declared before the module and the client so that it is destroyed after them.
  vsim::CoreDriver core;
  std::unique_ptr<vsim::Module> module;
  vorn_request_fn management = nullptr;
  std::unique_ptr<vsim::ClientEntity> mgmt;
};

TEST_F(Loaded, LoadsWithItsManagementAdapterAndUnloadsCleanly) {
  EXPECT_TRUE(core.maint().contains("KOVAMGNT started"));
  EXPECT_EQ(vsim::sync_get_name(management), "KOVAMGMT");
  auto build = man_read(*mgmt, "Build");
  ASSERT_EQ(build.size(), 1u);
  EXPECT_EQ(build[0].text(), "KOVAMGNT 104-215");
  mgmt->remove();
  mgmt.reset();
  // Unloaded here rather than in TearDown, so that the log and the allocation count can be checked
  // after the module is gone.
  unload(std::move(module));
  EXPECT_TRUE(core.maint().contains("KOVAMGNT terminated"));
  auto log = vsim::kernel_log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().level, 6);
  EXPECT_EQ(log.back().text, "vorn_kova: module unloaded.");
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

TEST_F(Loaded, CreatesVirtualAdaptersAndRefusesWhatTheRulesForbid) {
  EXPECT_EQ(create(0), 101u);
  vorn_request_fn va101 = find_adapter(core, IDI_KADAPTER, 101);
  ASSERT_TRUE(va101);
  EXPECT_EQ(vsim::sync_get_name(va101), "KOVA101");
  ASSERT_EQ(man_write(*mgmt, "NameToUse", text_value("Second"), MIF_ASCIIZ), OK);
  EXPECT_EQ(create(0), 102u);
  EXPECT_EQ(vsim::sync_get_name(find_adapter(core, IDI_KADAPTER, 102)), "Second");
  // The name served one creation only; it reads back empty once adapter 102 has taken it.
  EXPECT_EQ(man_read(*mgmt, "NameToUse")[0].text(), "");
  // 100 and 201 fall outside the accepted numbers, and 101 is already in use. None of the refusals
  // changes the count or the next number, as the reads below show.
  for (vorn_u32 refused : {100u, 201u, 101u})
    EXPECT_EQ(create(refused), 0u) << refused;
  EXPECT_TRUE(core.maint().contains("KOVAMNGT: invalid adapter number: 201"));
  EXPECT_EQ(man_read(*mgmt, "Count")[0].number(), 2u);
  EXPECT_EQ(man_read(*mgmt, "NextAvailable")[0].number(), 103u);
  // 103 to 164 makes 62 more, 64 with the two above. 165 is then refused for the count, not for
  // its number.
  for (vorn_u32 n = 103; n <= 164; n++)
    ASSERT_EQ(create(n), n);
  EXPECT_EQ(create(165), 0u) << "the 65th adapter";
  EXPECT_EQ(man_read(*mgmt, "Count")[0].number(), 64u);
}

TEST_F(Loaded, MembersByNumberAndNameFollowTheDirectory) {
  ASSERT_EQ(create(0), 101u);
  vorn_request_fn va = find_adapter(core, IDI_KADAPTER, 101);
  vsim::ClientEntity man(va);
  man.assign(MAN_ID);
  ASSERT_EQ(man.last_rc(), ASSIGN_OK);
  EXPECT_EQ(man.id(), 2);
  // Adding a member takes two steps: the write selects the adapter, and executing Add acts on the
  // selection.
  ASSERT_EQ(man_write(man, "Cfg\\Adapters\\Adapter", u32_value(1), MIF_UINT), OK);
  EXPECT_EQ(man_execute(man, "Cfg\\Adapters\\Add"), OK);
  ASSERT_EQ(man_write(man, "Cfg\\AdaptersByName\\Adapter", text_value("ISDN2"), MIF_ASCIIZ), OK);
  EXPECT_EQ(man_execute(man, "Cfg\\AdaptersByName\\Add"), OK);
  vsim::advance(2);
  // Only the member added by number counts here; ISDN2 is listed under AdaptersByName, while
  // AdapterInserted covers both.
  EXPECT_EQ(man_read(man, "Cfg\\Adapters\\Count")[0].number(), 1u);
  auto names = man_read(man, "Cfg\\AdaptersByName");
  ASSERT_GE(names.size(), 5u);
  EXPECT_EQ(names.back().path, "Cfg\\AdaptersByName\\N1");
  EXPECT_EQ(names.back().text(), "ISDN2");
  EXPECT_EQ(man_read(man, "Statistics\\AdapterInserted")[0].number(), 2u);
  EXPECT_TRUE(core.maint().contains("KOVA(101) add adapter nr:1 <ISDN>"));
  EXPECT_TRUE(core.maint().contains("KOVA(101) add adapter nr:2 <ISDN2>"));

  vsim::Card* card2 = core.card_by_logical_number(2);
  vsim::run("card", [&] { card2->unplug(); });
  vsim::advance(2);
  EXPECT_EQ(man_read(man, "Statistics\\AdapterRemoved")[0].number(), 1u);
  vsim::run("card", [&] { card2->plug(); });
  vsim::advance(2);
  // Two insertions from the start plus the replugged card 2. No Add was executed again, so the
  // configured member is picked up when its card returns.
  EXPECT_EQ(man_read(man, "Statistics\\AdapterInserted")[0].number(), 3u);
  EXPECT_EQ(man_read(man, "Debug\\FsmTrace")[0].number(), 1u);
  ASSERT_EQ(man_write(man, "Debug\\AutoDumpToSec", {5, 0}, MIF_UINT), OK);
  // The write was answered OK, yet the value reads back as 10 instead of what was written.
  EXPECT_EQ(man_read(man, "Debug\\AutoDumpToSec")[0].number(), 10u);
  EXPECT_EQ(man_read(man, "Cfg\\Ctrl\\DOut\\CurrentStrategy")[0].text(), "First best");
  man.remove();
  EXPECT_EQ(man.last_rc(), OK);
}

TEST_F(Loaded, AClientOnAVirtualAdapterGetsIdsAndSynchronousAnswers) {
  ASSERT_EQ(create(0), 101u);
  vorn_request_fn va = find_adapter(core, IDI_KADAPTER, 101);
  EXPECT_EQ(vsim::sync_get_serial(va), 1u);
  EXPECT_EQ(vsim::sync_get_card_type(va), 0x4Cu);
  EXPECT_EQ(vsim::sync_get_features(va), 0u) << "no member yet";
  EXPECT_EQ(vsim::sync_get_extended_features(va, 4), (std::vector<vorn_u8>{0xBF, 0, 0, 0}));
  vsim::ClientEntity sig(va);
  sig.assign(DSIG_ID, kova_test::list({kova_test::element(KEY, {'T', 'E', 'S', 'T'})}));
  EXPECT_EQ(sig.last_rc(), ASSIGN_OK);
  EXPECT_EQ(sig.id(), 2);
  vsim::ClientEntity net(va);
  // The CAI carries the signalling entity's id, so this 2 must match sig.id() checked above.
  net.assign(NL_ID, kova_test::list({kova_test::element(CAI, {2})}));
  EXPECT_EQ(net.id(), 3) << "the network entity of signalling entity 2";
  EXPECT_EQ(net.last_rc(), ASSIGN_OK) << "no call yet: NetUsr answers at once and holds the ASSIGN";
  vsim::ClientEntity second_net(va);
  second_net.assign(NL_ID, kova_test::list({kova_test::element(CAI, {2})}));
  EXPECT_EQ(second_net.last_rc(), 0xE6) << "signalling entity 2 already has its network entity";
  // The signalling machines do not release entities yet: unload while the clients still exist.
  mgmt.reset();
  // The three local clients are destroyed only after this unload, when the test returns.
  unload(std::move(module));
}

TEST(KovaModule, FailedLoadsUndoWhatTheyDid) {
  int status = 0;
  std::string error;
  {
    vsim::CoreDriver core;
    core.directory().remove(core.directory().entries()[0].request);  // no directory adapter
    EXPECT_FALSE(vsim::Module::insmod(KOVA_MODULE, {}, &status, &error));
    EXPECT_EQ(status, -5);
    // The maintenance registration comes before the directory connection, so this failure has to
    // take it back.
    EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"KOVA"});
    auto log = vsim::kernel_log();
    EXPECT_EQ(log.back().text, "vorn_kova: failed to connect to DIDD.");
  }
}

// Every allocation of a load failing in turn: the load either succeeds or fails with -12 after
// undoing what it did, and the failure of the management adapter's start is among them.
TEST(KovaModule, ALoadWhoseManagementAdapterCannotStartFailsWith12) {
  // Counts failed loads, since a refused allocation need not fail the load and the checks in the
  // else branch might otherwise never run.
  int refused = 0;
  for (int nth = 1; nth <= 4; nth++) {
    vsim::CoreDriver core;
    int status = 0;
    std::string error;
    // Armed after the core is built, so that the count starts with the load, and disarmed straight
    // after it, so that neither the unload nor the checks are hit.
    vsim::fail_allocation(nth);
    auto module = vsim::Module::insmod(KOVA_MODULE, {}, &status, &error);
    vsim::fail_allocation(0);
    if (module) {
      module->rmmod();
    } else {
      refused++;
      EXPECT_EQ(status, -12) << nth;
      EXPECT_TRUE(core.maint().contains("Failed to create KOVAMGNT adapter (-1)")) << nth;
      EXPECT_TRUE(core.maint().contains("KOVAMNGT: initialization failed - interface not available")) << nth;
      EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"KOVA"}) << nth;
      EXPECT_EQ(core.directory().notification_clients(), 0u) << nth;
    }
    // Both outcomes must end alike: no cards were added here, so two entries remain, and no
    // allocation is left.
    EXPECT_EQ(core.directory().entries().size(), 2u) << "directory adapter and maintenance driver, " << nth;
    EXPECT_EQ(vsim::allocations_in_use(), 0u) << nth;
  }
  EXPECT_GE(refused, 1);
}

}  // namespace
