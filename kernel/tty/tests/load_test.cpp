// Module start and stop over simulated cards.
#include "kept_memory.h"
#include "tty_fixture.h"

// Last: the kernel headers define macros the C++ library must not see.
#include <linux24/tty.h>

namespace ttytest {
namespace {

class Load : public TtyTest {};

TEST_F(Load, TwoCardsGiveOnePortPerChannelAndEveryChannelListens) {
  start({2, 30});
  EXPECT_TRUE(log_contains("QUARN TTYVS: BUILD (104-421-Sep 17 2004-16:59:26)-UNI"));
  int adapter_lines = 0;
  // rfind with position 0 is a prefix test: one such line at level 6 (info) is expected for each
  // of the two cards.
  for (const auto& line : vsim::kernel_log())
    adapter_lines += line.text.rfind("VORN_TTY: T(05) A(", 0) == 0 && line.level == 6;
  EXPECT_EQ(adapter_lines, 2);
  EXPECT_TRUE(log_contains("Ch:02"));
  EXPECT_TRUE(log_contains("Ch:30"));

  for (vsim::Card* card : cards_) {
    auto codes = signalling_requests(*card);
    // Both requests must appear once per channel over the whole load, so a channel assigned twice
    // or left without listening changes a count.
    int channels = card->config().channels;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), ASSIGN), channels);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), INDICATE_REQ), channels);
    EXPECT_EQ(card->entities(DSIG_ID).size(), static_cast<size_t>(channels));
  }
  // The signalling ASSIGN carries the key VOP0 and the service indicator.
  const auto& first = cards_[0]->transcript();
  auto assign = std::find_if(first.begin(), first.end(), [](const vsim::CardRequest& r) { return r.req == ASSIGN; });
  ASSERT_NE(assign, first.end());
  std::vector<vorn_u8> expected = {0x2C, 0x04, 'V', 'O', 'P', '0', 0x6C, 0x01, 0xFD, 0x10, 0x01, 0xC0,
                                   0x96, 0x01, 0x02, 0x00, 0x00};
  EXPECT_EQ(assign->data, expected);

  auto devices = vsim::tty_devices();
  // 2 + 30 channels give 32 ports, and the control tty makes 33.
  ASSERT_EQ(devices.size(), 33u);
  EXPECT_EQ(devices.front(), "Vorntty00");
  EXPECT_EQ(devices[1], "Vorntty01");
  EXPECT_EQ(devices.back(), "Vorntty032");

  // Unloaded inside the test, so that the cards can still be asked what they hold and what they
  // were sent.
  unload_module(module_);
  for (vsim::Card* card : cards_) {
    EXPECT_TRUE(card->entities(DSIG_ID).empty());
    auto codes = signalling_requests(*card);
    // The transcript still has the load's requests too; REMOVE is counted alone, one for each
    // channel's signalling entity.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), REMOVE), card->config().channels);
  }
  EXPECT_TRUE(vsim::tty_devices().empty());
  EXPECT_FALSE(log_contains("can't remove Sig Id's"));
}

TEST_F(Load, WithoutAdaptersTheModuleLoadsWithoutTtysButWithItsManagementAdapter) {
  start({});
  EXPECT_TRUE(log_contains("VORN_TTY: NO ADAPTER WAS FOUND"));
  // The message must also carry level 2 (critical), so text and level are compared on the same
  // line.
  bool critical = false;
  for (const auto& line : vsim::kernel_log())
    critical |= line.text == "VORN_TTY: NO ADAPTER WAS FOUND" && line.level == 2;
  EXPECT_TRUE(critical);
  EXPECT_TRUE(vsim::tty_devices().empty());
  bool management = false;
  for (const auto& d : core_->directory().entries())
    management |= d.type == IDI_DRIVER_MANAGEMENT;
  EXPECT_TRUE(management);
  unload_module(module_);
  // The management descriptor has to leave the directory with the module, or clients would still
  // find an adapter whose code is gone.
  for (const auto& d : core_->directory().entries())
    EXPECT_NE(d.type, IDI_DRIVER_MANAGEMENT);
}

// With one port per major and two drivers at most, three channels get two ports: the control tty,
// port 1 and one port on the second driver. The third channel has no device.
TEST_F(Load, MinorsPerMajorSplitsPortsOverTwoDriversAtMost) {
  start({3}, {"minors_per_major_init=1"});
  auto devices = vsim::tty_devices();
  EXPECT_EQ(devices, (std::vector<std::string>{"Vorntty00", "Vorntty01", "Vorntty11"}));
}

// The value 256 is replaced rather than failing the load. With 255 in force, the three ports and
// the control tty all fit, so four devices show that nothing was cut off.
TEST_F(Load, MinorsPerMajorOutOfRangeKeeps255) {
  start({3}, {"minors_per_major_init=256"});
  EXPECT_EQ(vsim::tty_devices().size(), 4u);
}

TEST_F(Load, PhysicalAdapterLeavingAndComingBackIsAssignedAgain) {
  start({2});
  vsim::Card& card = *cards_[0];
  vsim::run("test", [&] { card.unplug(); });
  vsim::advance(2);
  // Cleared while the card is away, so the counts below cover only what is sent after its return:
  // one ASSIGN and one INDICATE_REQ for each of the two channels.
  card.clear_transcript();
  vsim::run("test", [&] { card.plug(); });
  vsim::advance(2);
  auto codes = signalling_requests(card);
  // The channels were frozen with a request outstanding; on return they start over.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), ASSIGN), 2);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), INDICATE_REQ), 2);
}

// Requests of the card's signalling entity with their data, from the nth on.
std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> requests_from(const vsim::Card& card, size_t first) {
  std::vector<std::pair<vorn_u8, std::vector<vorn_u8>>> list;
  // n advances only for requests that pass the first two tests, since && stops early. With first =
  // 2, the third asynchronous signalling request is the first one listed.
  size_t n = 0;
  for (const auto& r : card.transcript())
    if (!r.sync && r.entity_type == DSIG_ID && n++ >= first)
      list.push_back({r.req, r.data});
  return list;
}

TEST(LoadConfigured, AnOfferedCallWithoutPortIsRefusedWithTheConfiguredCause) {
  vsim::CoreDriver core;
  // The configuration is set before the module loads, because the load is what reads it.
  core.directory().set_config(6, "", 0, "GlobalOptions\\Cause", 2, {0x22});
  core.directory().set_config(6, "", 0, "GlobalOptions\\FAX_FORCE_ECM", 0, {1});
  vsim::Card& card = core.add_card({.type = 0x05, .channels = 1});
  auto module = load_module({"global_options=0x02"});
  ASSERT_TRUE(module);
  EXPECT_TRUE(core.maint().contains("TTY(0) read GlobalOptions\\Cause configuration value"));
  // WaitSigDisc was never set above: its failed read is only traced, and the load goes on.
  EXPECT_TRUE(core.maint().contains("TTY(0) failed to read GlobalOptions\\WaitSigDisc configuration value"));
  // The number of signalling requests the load itself made; requests_from skips that many, so
  // after[0] is the first reaction to the call.
  size_t before = signalling_requests(card).size();
  vorn_u8 id = card.entities(DSIG_ID).at(0);
  card.indicate(id, INDICATE_IND, 0, {0x70, 0x04, 0x81, '1', '2', '3', 0x00});
  vsim::advance(5);
  auto after = requests_from(card, before);
  // Refused with cause 0x22, then the entity is removed and assigned again and listens.
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after[0].first, REJECT);
  // The configured cause 0x22 goes out with its top bit set: 0x22 | 0x80 = 0xA2.
  EXPECT_EQ(after[0].second, (std::vector<vorn_u8>{0x7F, 0x03, 0x08, 0xA2, 0x00}));
  EXPECT_EQ(after[1].first, REMOVE);
  EXPECT_EQ(after[2].first, ASSIGN);
  EXPECT_EQ(after[3].first, INDICATE_REQ);
  // The module goes while core still exists, since the unload sends its last requests to core's
  // card.
  unload_module(module);
}

TEST(LoadRefused, ATakenMajorFailsTheLoadAndEverythingIsGivenBack) {
  vsim::CoreDriver core;
  vsim::Card& card = core.add_card({.type = 0x05, .channels = 2});
  tty_driver other{};
  other.name = "other";
  other.major = 8;
  other.num = 1;
  // Major 8 has to be taken before the load, which then fails when it asks for the same one.
  vsim::run("test", [&] { ASSERT_EQ(tty_register_driver(&other), 0); });
  int status = 0;
  std::string error;
  auto module = load_module({}, &status, &error);
  EXPECT_FALSE(module);
  EXPECT_EQ(status, -5);
  EXPECT_TRUE(core.maint().contains("Failed to allocate MAJOR[0]=8"));
  // The failed load must leave no signalling entity on the card, as nobody would be left to remove
  // it.
  EXPECT_TRUE(card.entities(DSIG_ID).empty());
  // The test's own registration is taken back first, so that the count below speaks only of the
  // module's memory.
  vsim::run("test", [&] { tty_unregister_driver(&other); });
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

TEST(LoadSilent, OneRequestPerEntityIsWithTheCardAtATime) {
  vsim::CoreDriver core;
  vsim::Card& card = core.add_card({.type = 0x05, .channels = 2});
  // Silent from before the load, so that even the first request of each channel stays unanswered.
  card.set_silent(true);
  vsim::clear_kernel_log();
  auto module = load_module({});
  ASSERT_TRUE(module);
  // The ASSIGN of each channel is never answered: its INDICATE_REQ waits behind it.
  EXPECT_EQ(signalling_requests(card), (std::vector<vorn_u8>{ASSIGN, ASSIGN}));
  // The order decides the outcome: unplugged before rmmod, the card no longer counts as a holder
  // of the two open ASSIGNs. Were it still plugged in, the channels' block would be kept, as in
  // the next test.
  vsim::run("test", [&] { card.unplug(); });
  module->rmmod();
  // A card that left holds nothing: everything is freed.
  EXPECT_TRUE(kept_blocks().empty());
  module.reset();
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

TEST(LoadSilent, EntitiesTheCardStillHoldsAtUnloadAreKeptAndTheKernelLogSaysSo) {
  // Held by pointer so that the cards can be destroyed before the end of the test, ahead of
  // give_back.
  auto core = std::make_unique<vsim::CoreDriver>();
  vsim::Card& card = core->add_card({.type = 0x05, .channels = 2});
  vsim::clear_kernel_log();
  auto module = load_module({});
  ASSERT_TRUE(module);
  ASSERT_EQ(card.entities(DSIG_ID).size(), 2u);
  // Silent only now: the entities were assigned while the card still answered, so the unload has
  // real entities it cannot get removed.
  card.set_silent(true);
  unload_module(module);
  EXPECT_TRUE(core->maint().contains("A: can't remove Sig Id's"));
  EXPECT_TRUE(core->maint().contains(":101] kept, Sig:"));
  EXPECT_TRUE(core->maint().contains(":102] kept, Sig:"));
  auto kept = kept_blocks();
  // Both channels live in a single allocation, so two held entities still make one kept block.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].why, "channel entities still held by their adapters");
  EXPECT_EQ(vsim::allocations_in_use(), 1u) << "all but the kept block is freed";
  EXPECT_EQ(card.entities(DSIG_ID).size(), 2u) << "the card still holds both";
  EXPECT_TRUE(vsim::tty_devices().empty());
  // The card may write to the kept block as long as it exists, so it goes before the block is
  // freed. The reference card is dangling from here on.
  core.reset();
  give_back(kept);
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

}  // namespace
}  // namespace ttytest
