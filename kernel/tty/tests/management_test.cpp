// The management adapter "TTY" through the IDI channel, and discovery over virtual adapters.
#include <filesystem>

#include "fake_virtual_adapter.h"
#include "host/device_service.h"
#include "kept_memory.h"
#include "host/idi_channel.h"
#include "testing/idi_client.h"
#include "tty_fixture.h"
#include "vorn_man.h"

namespace ttytest {
namespace {

class Management : public TtyTest {
 protected:
  // The module is loaded first, so that its management adapter exists when the client assigns to
  // it; the channel serves the folder through which the client then connects. The 32 channels
  // started here are the basis of the port counts in the tests below.
  void SetUp() override {
    start({2, 30});
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    dir_ = std::filesystem::temp_directory_path() / ("tty_mgmt_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    folder_ = std::make_unique<vsim::DeviceFolder>(vsim::DeviceFolder{dir_.string(), *core_});
    idi_ = vsim::start_idi_channel(*folder_);
    client_ = std::make_unique<vsim::IdiClient>(dir_.string(), 1001);
    ASSERT_TRUE(client_->bound());
    ASSERT_EQ(client_->assign(), ASSIGN_OK);
  }
  // Taken down in reverse: the client, the channel that serves it, the folder, and only then what
  // the base class started.
  void TearDown() override {
    client_.reset();
    idi_.reset();
    std::filesystem::remove_all(dir_);
    TtyTest::TearDown();
  }
  // The value of one variable.
  std::optional<vsim::ManElement> value(const std::string& path) {
    // Reading a directory returns its entries, so only an element whose path equals the one asked
    // for counts. A refused path has no elements and gives nullopt, which the tests use to show
    // that an entry does not exist.
    auto answer = client_->read(path);
    for (const auto& e : answer.elements)
      if (e.path == path)
        return e;
    return std::nullopt;
  }
  // Full paths in the order of the answer, so the tests can compare first and last entries; a
  // refused path gives an empty list.
  std::vector<std::string> names(const std::string& path) {
    std::vector<std::string> list;
    for (const auto& e : client_->read(path).elements)
      list.push_back(e.path);
    return list;
  }
  std::filesystem::path dir_;
  std::unique_ptr<vsim::DeviceFolder> folder_;
  std::unique_ptr<vsim::DeviceService> idi_;
  std::unique_ptr<vsim::IdiClient> client_;
};

TEST_F(Management, VersionBuildAndPortCounts) {
  auto version = value("MIF Version");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->number(), 0x115u);
  EXPECT_EQ(value("Build")->text(), "104-421");
  // 2 + 30 channels; the control tty is not counted as a port.
  EXPECT_EQ(value("TTY\\Count")->number(), 32u);
  EXPECT_EQ(value("TTY\\Open")->number(), 0u);
  // Kept in a variable so that the port is still open during the reads below.
  auto port = open("Vorntty02");
  EXPECT_EQ(value("TTY\\Open")->number(), 1u);
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\Open")->text(), "YES");
  // Vorntty02, T2, voport2 and ttyvs02 all name the same port.
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\InternalName")->text(), "voport2");
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\SystemName")->text(), "ttyvs02");
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\PortState")->text(), "COMMAND (1)");
  // States are shown as name and number. Without a call the port shows C_DOWN (0), although the
  // ISDN channels themselves are listening.
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\ChannelState")->text(), "C_DOWN (0)");
  EXPECT_EQ(value("TTY\\TTY1-50\\T2\\ProtocolName")->text(), "none");
  EXPECT_EQ(value("TTY\\TTY1-50\\T1\\Open")->text(), "NO");
}

TEST_F(Management, PortRangesListOnlyExistingPorts) {
  // A range is listed only when a port falls into it: 32 ports fill part of the first 50, so
  // TTY51-100 must be absent.
  auto ranges = names("TTY");
  EXPECT_NE(std::find(ranges.begin(), ranges.end(), "TTY\\TTY1-50"), ranges.end());
  EXPECT_EQ(std::find(ranges.begin(), ranges.end(), "TTY\\TTY51-100"), ranges.end());
  auto ports = names("TTY\\TTY1-50");
  ASSERT_EQ(ports.size(), 32u);
  EXPECT_EQ(ports.front(), "TTY\\TTY1-50\\T1");
  EXPECT_EQ(ports.back(), "TTY\\TTY1-50\\T32");
  EXPECT_FALSE(value("TTY\\TTY1-50\\T33\\Nr"));
}

TEST_F(Management, EntriesPastThePortsOrFiltersAreRefusedAsWholeDirectories) {
  // 32 ports: T32 and F50 exist; T40, T51 and F60 are refused like T31 with 30 ports would be.
  EXPECT_EQ(client_->read("TTY\\TTY1-50\\T32").rc, OK);
  EXPECT_FALSE(client_->read("TTY\\TTY1-50\\T32").elements.empty());
  EXPECT_EQ(client_->read("CallFilter\\F1-50\\F50").rc, OK);
  for (const char* path : {"TTY\\TTY1-50\\T40", "TTY\\TTY1-50\\T40\\Nr", "TTY\\TTY1-50\\T51",
                           "TTY\\TTY51-100\\T1", "CallFilter\\F1-50\\F60", "CallFilter\\F1-50\\F60\\Nr",
                           "CallFilter\\F151-200\\F51"}) {
    // The return code and the list are both checked, so a refusal that still hands out elements
    // fails too.
    auto answer = client_->read(path);
    EXPECT_NE(answer.rc, OK) << path;
    EXPECT_TRUE(answer.elements.empty()) << path;
  }
  // Filter numbers run on over the ranges, so an unchecked F60 under F1-50 would reach entry 60,
  // which is F10 of the next range. The count of 0 below shows that nothing was stored.
  EXPECT_NE(client_->write("CallFilter\\F1-50\\F60\\Number", MIF_ASCIIZ, {'1', 0}), OK);
  EXPECT_EQ(value("CallFilter\\ActiveFilters")->number(), 0u);
}

TEST_F(Management, GlobalOptionsAndCauseAreWritable) {
  EXPECT_EQ(client_->write("GlobalOptions\\Cause", MIF_HINT, {0x91}), OK);
  // The top bit is dropped on the way in: 0x91 & 0x7F = 0x11.
  EXPECT_EQ(value("GlobalOptions\\Cause")->number(), 0x11u);
  EXPECT_EQ(client_->write("GlobalOptions\\FAX_FORCE_V34", MIF_BOOLEAN, {1}), OK);
  // The named option and the raw word are two views of one value: setting FAX_FORCE_V34 alone
  // turns the raw word into 0x02.
  EXPECT_EQ(value("GlobalOptions\\GlobalOptionsRaw")->number(), 0x02u);
  EXPECT_EQ(value("GlobalOptions\\FAX_FORCE_V34")->number(), 1u);
  EXPECT_EQ(client_->write("GlobalOptions\\TTY_INIT", MIF_ASCIIZ, {'A', 'T', 'E', '0', 0}), OK);
  EXPECT_EQ(value("GlobalOptions\\TTY_INIT")->text(), "ATE0");
  auto port = open("Vorntty01");  // the new init line runs at the first open
  // ATE0 has switched the echo off, so the answer starts with the line break. With echo on it
  // would begin with the typed AT.
  EXPECT_EQ(exchange(*port, "AT\r"), "\r\nOK\r\n");
  // A boolean is accepted four bytes wide here and one byte wide above.
  EXPECT_EQ(client_->write("Debug\\DebugNet", MIF_BOOLEAN, {0, 0, 0, 0}), OK);
  EXPECT_EQ(value("Debug\\DebugNet")->number(), 0u);
}

TEST_F(Management, CallFiltersTakeProtocolNamesInAnyCase) {
  EXPECT_EQ(value("CallFilter\\TotalFilters")->number(), 200u);
  EXPECT_EQ(value("CallFilter\\ActiveFilters")->number(), 0u);
  EXPECT_EQ(client_->write("CallFilter\\F1-50\\F3\\Number", MIF_ASCIIZ, {'1', '2', '3', 0}), OK);
  EXPECT_EQ(client_->write("CallFilter\\F1-50\\F3\\Protocol", MIF_ASCIIZ, {'x', '.', '7', '5', 0}), OK);
  // What is stored is the table's row and not the text written, so x.75 reads back in the table's
  // spelling.
  EXPECT_EQ(value("CallFilter\\F1-50\\F3\\Protocol")->text(), "X.75");
  // An unknown name is answered with OK but changes nothing, so only reading the value back shows
  // whether a write took effect.
  EXPECT_EQ(client_->write("CallFilter\\F1-50\\F3\\Protocol", MIF_ASCIIZ, {'n', 'o', 0}), OK);
  EXPECT_EQ(value("CallFilter\\F1-50\\F3\\Protocol")->text(), "X.75");
  // Number and protocol were written to the same entry, which counts as one active filter.
  EXPECT_EQ(value("CallFilter\\ActiveFilters")->number(), 1u);
  // Nr counts over all ranges: entry 50 of the range starting at 151 is 150 + 50 = 200, the last
  // of the 200 filters.
  EXPECT_EQ(value("CallFilter\\F151-200\\F50\\Nr")->number(), 200u);
  EXPECT_FALSE(value("CallFilter\\F151-200\\F51\\Nr"));
  EXPECT_EQ(client_->execute("CallFilter\\Reset"), OK);
  EXPECT_EQ(value("CallFilter\\ActiveFilters")->number(), 0u);
  EXPECT_EQ(value("CallFilter\\F1-50\\F3\\Number")->text(), "");
}

TEST_F(Management, FilterProtocolsAreTheProtocolTablesLongNames) {
  // The table has 15 rows, of which the six with an empty name are left out of this list.
  EXPECT_EQ(value("CallFilter\\AvailableProtocols")->text(),
            "HDLC, X.75, MODEM, V.110, V.120, X.75v42bis, PIAFS32K, PIAFS64KFIX, PIAFS64KVAR");
  const std::string protocol = "CallFilter\\F1-50\\F1\\Protocol";
  // Writes a name with its closing zero and returns what the filter shows afterwards. The write
  // succeeds even for a name that chooses nothing, so the value read back is the real check.
  auto choose = [&](const std::string& name) {
    std::vector<vorn_u8> bytes(name.begin(), name.end());
    bytes.push_back(0);
    EXPECT_EQ(client_->write(protocol, MIF_ASCIIZ, bytes), OK);
    return value(protocol)->text();
  };
  // The cases run in order on one filter and build on each other: FAX expects PIAFS64KVAR only
  // because the case before it stored that. Moving or removing a case changes what the next ones
  // must show. The mixed-case x.75V42BIS must find the longer name and not stop at X.75.
  struct Case {
    std::string written, shown;
  };
  // Each row by its long name; a protocol id's name or an empty name chooses nothing.
  for (const Case& c : std::vector<Case>{{"PIAFS64KVAR", "PIAFS64KVAR"},
                                         {"FAX", "PIAFS64KVAR"},
                                         {"v.110", "V.110"},
                                         {"DETECTION", "V.110"},
                                         {"", "V.110"},
                                         {"x.75V42BIS", "X.75v42bis"},
                                         {"X.75", "X.75"},
                                         {"HDLC", "HDLC"}})
    EXPECT_EQ(choose(c.written), c.shown) << c.written;
}

TEST_F(Management, FaxStatisticsListOnlyWhatWasCounted) {
  // No fax call has run, so no single speed is listed, only the sum and the command that clears
  // it.
  auto totals = names("Statistics\\FAX\\Speed\\Total");
  EXPECT_EQ(totals, (std::vector<std::string>{"Statistics\\FAX\\Speed\\Total\\Total",
                                              "Statistics\\FAX\\Speed\\Total\\Clear"}));
  EXPECT_EQ(value("Statistics\\FAX\\Speed\\Total\\Total")->number(), 0u);
  // Clearing has to succeed even when nothing has been counted.
  EXPECT_EQ(client_->execute("Statistics\\FAX\\FHNG\\Total\\Clear"), OK);
}

TEST_F(Management, DtrDropAndDumpStatusExecute) {
  auto port = open("Vorntty01");
  // &D3: a DTR drop resets the port to its profile.
  EXPECT_EQ(exchange(*port, "ATE0&D3S7=9\r"), "ATE0&D3S7=9\r\r\nOK\r\n");
  EXPECT_EQ(client_->execute("TTY\\TTY1-50\\T1\\DTR drop"), OK);
  EXPECT_TRUE(core_->maint().contains("Management DTR DROP"));
  // Two signs of the reset: S7 is back from 9 to 0, and the line is echoed again although E0 had
  // switched the echo off.
  EXPECT_EQ(exchange(*port, "ATE0S7?\r"), "ATE0S7?\r\r\nR07=00\r\nOK\r\n");
  EXPECT_EQ(client_->execute("Debug\\DumpStatus"), OK);
}

class VirtualAdapters : public ::testing::Test {
 protected:
  // The module goes first, while the adapter can still answer its removals; the adapter was built
  // on the core and goes before it. A test that has already reset the adapter does no harm here,
  // as resetting an empty pointer does nothing.
  void TearDown() override {
    unload_module(module_);
    adapter_.reset();
    core_.reset();
    EXPECT_EQ(vsim::allocations_in_use(), 0u);
  }
  std::unique_ptr<vsim::CoreDriver> core_ = std::make_unique<vsim::CoreDriver>();
  std::unique_ptr<FakeVirtualAdapter> adapter_;
  std::unique_ptr<vsim::Module> module_;
};

TEST_F(VirtualAdapters, OnlyTheVirtualAdapterIsUsedWithItsManagedChannelCount) {
  // Used by themselves, these two cards would give 32 ports. With a virtual adapter present they
  // must stay untouched, as the check over core_->cards() below shows.
  core_->add_card({.name = "BRI", .type = 0x05, .channels = 2});
  core_->add_card({.name = "PRI", .type = 0x05, .channels = 30, .logical_number = 2});
  // The descriptor says 30 channels and the management interface 4; the managed count wins. The
  // adapter has to exist before the load, which is when adapters are looked up.
  adapter_ = std::make_unique<FakeVirtualAdapter>(*core_, 30, 4);
  module_ = load_module({});
  ASSERT_TRUE(module_);
  EXPECT_EQ(vsim::tty_devices().size(), 5u);  // control tty and 4 ports
  EXPECT_TRUE(core_->maint().contains("Detected KOVA adapter"));
  EXPECT_TRUE(core_->maint().contains("Management ifc. channel count: 4"));
  // The management entity was assigned, read and removed; the channels listen on it.
  EXPECT_EQ(adapter_->requests(MAN_ID), (std::vector<vorn_u8>{ASSIGN, MAN_READ, REMOVE}));
  EXPECT_EQ(adapter_->assigned(DSIG_ID), 4u);
  for (const auto& card : core_->cards())
    EXPECT_TRUE(card->entities(DSIG_ID).empty());
  unload_module(module_);
  EXPECT_EQ(adapter_->assigned(DSIG_ID), 0u);
}

TEST_F(VirtualAdapters, WithoutAChannelCountTheDescriptorsCountIsUsed) {
  adapter_ = std::make_unique<FakeVirtualAdapter>(*core_, 3, 0);
  module_ = load_module({});
  ASSERT_TRUE(module_);
  // A managed count of 0 means none is given: the descriptor's 3 ports and the control tty make 4.
  // The management exchange still runs to its end.
  EXPECT_EQ(vsim::tty_devices().size(), 4u);
  EXPECT_EQ(adapter_->requests(MAN_ID), (std::vector<vorn_u8>{ASSIGN, MAN_READ, REMOVE}));
}

TEST_F(VirtualAdapters, ALateAnswerAfterTheCountTimedOutFindsItsRequestBlock) {
  adapter_ = std::make_unique<FakeVirtualAdapter>(*core_, 2, 6);
  // Held before the load, so the question for the channel count gets no answer until the load
  // stops waiting.
  adapter_->hold(true);
  module_ = load_module({});
  ASSERT_TRUE(module_);
  EXPECT_TRUE(core_->maint().contains("Management interface operation timeout"));
  EXPECT_EQ(vsim::tty_devices().size(), 3u);  // the descriptor's own count
  // The answers come after all: the exchange ends with the entity removed, the block freed.
  adapter_->hold(false);
  vsim::advance(5);
  EXPECT_EQ(adapter_->requests(MAN_ID), (std::vector<vorn_u8>{ASSIGN, MAN_READ, REMOVE}));
  EXPECT_EQ(adapter_->assigned(MAN_ID), 0u);
  // The late answer speaks of 6 channels, but the ports were already built with 2 and stay that
  // way.
  EXPECT_EQ(adapter_->assigned(DSIG_ID), 2u);
}

TEST_F(VirtualAdapters, ARequestBlockTheAdapterStillHoldsAtUnloadIsKept) {
  adapter_ = std::make_unique<FakeVirtualAdapter>(*core_, 2, 6);
  adapter_->hold(true);
  // kept_blocks reads the whole kernel log, so lines from earlier tests have to go first.
  vsim::clear_kernel_log();
  module_ = load_module({});
  ASSERT_TRUE(module_);
  EXPECT_TRUE(core_->maint().contains("Management interface operation timeout"));
  unload_module(module_);
  // Nothing was answered: the management entity and both signalling ASSIGNs are still with the
  // adapter, so neither their request block nor the channels' block is freed.
  auto kept = kept_blocks();
  std::vector<std::string> reasons;
  for (const auto& block : kept)
    reasons.push_back(block.why);
  // The order matters as well: the channels' block is reported before the management entity's
  // request block.
  EXPECT_EQ(reasons, (std::vector<std::string>{"channel entities still held by their adapters",
                                               "management entity its adapter never removed"}));
  EXPECT_EQ(vsim::allocations_in_use(), 2u);
  // The adapter must be gone before its blocks are freed. give_back is needed here because
  // TearDown expects no allocation in use.
  adapter_.reset();
  give_back(kept);
}

TEST(Attach, EveryPhysicalTypeOneTo63IsBuilt) {
  vsim::CoreDriver core;
  // Only the two ends of the range are loaded, 0x01 and 0x3F = 63. Each card gets as many
  // signalling entities as it has channels, 1 and 2, so neither type was passed over.
  vsim::Card& low = core.add_card({.name = "LOW", .type = 0x01, .channels = 1});
  vsim::Card& high = core.add_card({.name = "HIGH", .type = 0x3F, .channels = 2, .logical_number = 2});
  auto module = load_module({});
  ASSERT_TRUE(module);
  EXPECT_FALSE(core.maint().contains("Attach: logic?"));
  EXPECT_EQ(low.entities(DSIG_ID).size(), 1u);
  EXPECT_EQ(high.entities(DSIG_ID).size(), 2u);
  unload_module(module);
}

}  // namespace
}  // namespace ttytest
