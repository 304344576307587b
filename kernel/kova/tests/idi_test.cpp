// vorn_kova loaded as a module and managed as the web server does it: through the IDI channel,
// KOVAMGMT creates virtual adapters, each virtual adapter's own tree configures its members and
// shows them, and unload leaves nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "card/core.h"
#include "host/idi_channel.h"
#include "kernel/modules.h"
#include "kernel/sim.h"
#include "testing/client_entity.h"
#include "testing/idi_client.h"
#include "man_client.h"
#include "vorn_man.h"

namespace {

using vsim::IdiClient;

using kova_test::idi_paths;
using kova_test::idi_value;
using kova_test::text_value;
using kova_test::u32_value;

// Runs the module end to end: each test gets a simulated core holding a 2-channel and a 30-channel
// card, a device service over a temporary directory, the loaded module and a management client
// assigned on adapter number 1004. Tests create virtual adapters through that client, then open
// each one by its number and read or write its own tree. SetUp has to follow this order, since the
// clients need the service and number 1004 is bound only after the module is loaded. TearDown runs
// the other way and checks that the directory and the allocation count are back to their state
// without the module.
class KovaOverIdi : public ::testing::Test {
 protected:
  void SetUp() override {
    vsim::clear_kernel_log();
    std::filesystem::create_directories(dev);
    core.add_card({.name = "ISDN", .channels = 2, .serial = 11, .logical_number = 1});
    core.add_card({.name = "ISDN2", .channels = 30, .serial = 12, .logical_number = 2});
    services = vsim::start_idi_channel({dev, core});
    int status = -1;
    std::string error;
    module = vsim::Module::insmod(KOVA_MODULE, {}, &status, &error);
    ASSERT_TRUE(module) << error;
    mgmt = std::make_unique<IdiClient>(dev, 1004);
    ASSERT_TRUE(mgmt->bound());
    ASSERT_EQ(mgmt->assign(), ASSIGN_OK);
  }
  void TearDown() override {
    mgmt.reset();
    services.reset();  // programs still connected are gone: their entities are removed first
    // TearDown also runs after a failed assertion in SetUp, so the module may be null here; the
    // directory is still removed below.
    if (module) {
      module->rmmod();
      module.reset();
      // The count is exact, so a single virtual adapter or management descriptor left registered
      // by the unload fails the test.
      EXPECT_EQ(core.directory().entries().size(), 4u) << "directory adapter, maintenance driver, two cards";
      EXPECT_EQ(vsim::allocations_in_use(), 0u);
      EXPECT_EQ(vsim::kernel_log().back().text, "vorn_kova: module unloaded.");
    }
    std::filesystem::remove_all(dev);
  }

  // Writes Create and reads the result back, as a management client learns it.
  vorn_u32 create(vorn_u32 number) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. A refused creation still writes OK and shows up as 0 in the value read
    // back.
    EXPECT_EQ(mgmt->write("Create", MIF_UINT, u32_value(number)), OK);
    return idi_value(*mgmt, "Create").number();
  }
  // The caller owns the client, and it stays assigned only as long as the returned pointer lives.
  std::unique_ptr<IdiClient> open(vorn_i32 number) {
    auto client = std::make_unique<IdiClient>(dev, number);
    EXPECT_TRUE(client->bound()) << number;
    EXPECT_EQ(client->assign(), ASSIGN_OK) << number;
    return client;
  }
  std::vector<vorn_u32> virtual_adapters() {
    std::vector<vorn_u32> numbers;
    // Asks each virtual adapter's own request function for its number, so the result follows the
    // order of the directory.
    for (const auto& d : core.directory().entries())
      if (d.type == IDI_KADAPTER)
        numbers.push_back(vsim::sync_get_logical_adapter_number(d.request));
    return numbers;
  }

  // The process id keeps test processes running side by side out of each other's directory.
  std::string dev = (std::filesystem::temp_directory_path() / ("kova-idi-" + std::to_string(getpid()))).string();
  // Declared before the service, which is started with a reference to it, and so destroyed after
  // it.
  vsim::CoreDriver core;
  std::unique_ptr<vsim::DeviceService> services;
  std::unique_ptr<vsim::ClientEntity> kernel_client;  // outlives the module, as a client driver does
  std::unique_ptr<vsim::Module> module;
  std::unique_ptr<IdiClient> mgmt;
};

TEST_F(KovaOverIdi, KovamgmtCreatesVirtualAdaptersAndRefusesWhatTheRulesForbid) {
  EXPECT_EQ(idi_value(*mgmt, "Build").text(), "KOVAMGNT 104-215");
  EXPECT_EQ(idi_value(*mgmt, "MIF Version").number(), 0x115u);
  // Zero asks for the next free number, which is 101 on a freshly loaded module.
  EXPECT_EQ(create(0), 101u);
  EXPECT_EQ(virtual_adapters(), std::vector<vorn_u32>{101});
  auto first = open(101);
  auto features = first->features();
  ASSERT_TRUE(features);
  EXPECT_EQ(features->name, "KOVA101");
  EXPECT_EQ(features->serial, 1u);
  EXPECT_EQ(features->channels, 30u) << "a virtual adapter's descriptor";

  ASSERT_EQ(mgmt->write("NameToUse", MIF_ASCIIZ, text_value("Second")), OK);
  EXPECT_EQ(create(0), 102u);
  EXPECT_EQ(idi_value(*mgmt, "NameToUse").text(), "") << "used up by the creation";
  EXPECT_EQ(open(102)->features()->name, "Second");

  struct Refused {
    vorn_u32 number;
    const char* name;
  };
  // In turn: a number just below the first valid one, one above the range, one already in use, and
  // a free number with a name already in use.
  for (Refused refused : {Refused{100, ""}, Refused{201, ""}, Refused{101, ""}, Refused{0, "Second"}}) {
    ASSERT_EQ(mgmt->write("NameToUse", MIF_ASCIIZ, text_value(refused.name)), OK);
    EXPECT_EQ(create(refused.number), 0u) << refused.number << " " << refused.name;
  }
  EXPECT_TRUE(core.maint().contains("KOVAMNGT: invalid adapter number: 201"));
  // Clears "Second", left from the last round, so the creations below cannot be refused for a
  // duplicate name.
  ASSERT_EQ(mgmt->write("NameToUse", MIF_ASCIIZ, text_value("")), OK);
  EXPECT_EQ(idi_value(*mgmt, "Count").number(), 2u);
  EXPECT_EQ(idi_value(*mgmt, "NextAvailable").number(), 103u);

  // 103 to 164 makes 62 adapters, which with 101 and 102 reaches the limit of 64.
  for (vorn_u32 n = 103; n <= 164; n++)
    ASSERT_EQ(create(0), n);
  EXPECT_EQ(create(0), 0u) << "the 65th virtual adapter";
  EXPECT_EQ(idi_value(*mgmt, "Count").number(), 64u);
  EXPECT_EQ(virtual_adapters().size(), 64u);
}

TEST_F(KovaOverIdi, MembersConfiguredByNumberAndNameFollowTheDirectory) {
  ASSERT_EQ(create(0), 101u);
  auto va = open(101);
  // Adding takes two steps: the write only fills in the entry, and executing Add makes it a
  // member.
  EXPECT_EQ(va->write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(1)), OK);
  EXPECT_EQ(va->execute("Cfg\\Adapters\\Add"), OK);
  EXPECT_EQ(va->write("Cfg\\AdaptersByName\\Adapter", MIF_ASCIIZ, text_value("ISDN2")), OK);
  EXPECT_EQ(va->execute("Cfg\\AdaptersByName\\Add"), OK);

  auto by_number = va->read("Cfg\\Adapters");
  EXPECT_EQ(idi_paths(by_number), (std::vector<std::string>{"Cfg\\Adapters\\Adapter", "Cfg\\Adapters\\Add",
                                                        "Cfg\\Adapters\\Del", "Cfg\\Adapters\\Count",
                                                        "Cfg\\Adapters\\N1"}));
  EXPECT_EQ(by_number.elements.back().number(), 1u);
  // The list by name has its own numbering, so its first entry is N1 although the other list has
  // an N1 too.
  EXPECT_EQ(idi_value(*va, "Cfg\\AdaptersByName\\N1").text(), "ISDN2");

  auto members = va->read("Status\\XDI");
  EXPECT_EQ(idi_paths(members), (std::vector<std::string>{"Status\\XDI\\Count", "Status\\XDI\\A1", "Status\\XDI\\A2"}));
  EXPECT_EQ(members.elements[0].number(), 2u);
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\A1\\Logical").number(), 1u);
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\A2\\Name").text(), "ISDN2");
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\A2\\Serial").number(), 12u);
  // The sum over the members, 2 + 30.
  EXPECT_EQ(idi_value(*va, "Info\\Channels").number(), 32u);
  EXPECT_EQ(idi_value(*va, "Statistics\\AdapterInserted").number(), 2u);

  vsim::Card* second = core.card_by_logical_number(2);
  // The unplug runs in the simulated kernel's context, and settle lets the module finish handling
  // it before the tree is read.
  vsim::run("card", [&] { second->unplug(); });
  vsim::settle();
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\Count").number(), 1u);
  EXPECT_EQ(va->read("Status\\XDI\\A2").rc, WRONG_COMMAND) << "the member left";
  EXPECT_EQ(idi_value(*va, "Cfg\\AdaptersByName\\N1").text(), "ISDN2") << "still configured";
  EXPECT_EQ(idi_value(*va, "Statistics\\AdapterRemoved").number(), 1u);
  EXPECT_EQ(idi_value(*va, "Info\\Channels").number(), 2u);

  vsim::run("card", [&] { second->plug(); });
  vsim::settle();
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\Count").number(), 2u);
  EXPECT_EQ(idi_value(*va, "Status\\XDI\\A2\\Name").text(), "ISDN2");
  // The counter is cumulative: two first insertions plus the return of card 2. No new Add was
  // needed, because the configured name outlived the card.
  EXPECT_EQ(idi_value(*va, "Statistics\\AdapterInserted").number(), 3u);

  auto statistics = va->read("Statistics");
  EXPECT_EQ(idi_paths(statistics),
            (std::vector<std::string>{"Statistics\\CallRedirected", "Statistics\\CallLost", "Statistics\\AdapterInserted",
                                      "Statistics\\AdapterRejected", "Statistics\\AdapterRemoved"}));
  auto debug = va->read("Debug");
  // Fatal on a mismatch, since the checks below index into the elements.
  ASSERT_EQ(debug.elements.size(), 9u);
  EXPECT_EQ(debug.elements[0].path, "Debug\\FsmTrace");
  EXPECT_EQ(debug.elements[0].number(), 1u);
  EXPECT_EQ(debug.elements[2].path, "Debug\\AutoDumpToSec");
  EXPECT_EQ(debug.elements[2].number(), 0u);
}

TEST_F(KovaOverIdi, AVirtualAdapterServesOneManagementClientAtATime) {
  ASSERT_EQ(create(0), 101u);
  auto first = open(101);
  IdiClient second(dev, 101);
  ASSERT_TRUE(second.bound());
  // Binding to the adapter succeeds for a second client; the limit applies at ASSIGN.
  EXPECT_EQ(second.assign(), ASSIGN_RC + OUT_OF_RESOURCES);
  EXPECT_EQ(idi_value(*first, "Info\\Name").text(), "KOVA101");
  EXPECT_EQ(first->remove(), OK);
  // The refusal is not lasting: the same client succeeds once the first has removed its entity.
  EXPECT_EQ(second.assign(), ASSIGN_OK);
}

TEST_F(KovaOverIdi, UnloadWithProgramsAndKernelClientsStillAttached) {
  ASSERT_EQ(create(0), 101u);
  ASSERT_EQ(create(0), 102u);
  auto va = open(101);
  EXPECT_EQ(va->write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(2)), OK);
  EXPECT_EQ(va->execute("Cfg\\Adapters\\Add"), OK);
  ASSERT_EQ(idi_value(*va, "Status\\XDI\\Count").number(), 1u);
  vorn_request_fn va102 = nullptr;
  // Finds adapter 102's request function, so that the next client calls it directly as a kernel
  // driver would, without the IDI channel.
  for (const auto& d : core.directory().entries())
    if (d.type == IDI_KADAPTER && vsim::sync_get_logical_adapter_number(d.request) == 102)
      va102 = d.request;
  kernel_client = std::make_unique<vsim::ClientEntity>(va102);
  // This entity is never removed by the test, so it is still assigned when TearDown unloads the
  // module.
  kernel_client->assign(DSIG_ID);
  ASSERT_EQ(kernel_client->last_rc(), ASSIGN_OK);
  // The client on 102 is not counted here, as each virtual adapter lists only its own entities.
  EXPECT_EQ(idi_value(*va, "Status\\EUsr\\Count").number(), 1u) << "the asking management entity";
  // TearDown unloads: the virtual adapters go from the directory, their workers stop and every
  // block of the module is freed.
}

}  // namespace
