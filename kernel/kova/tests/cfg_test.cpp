// Configuration values a virtual adapter reads at creation through the directory's
// configuration service: by the adapter's name first, then by its logical number.
#include <gtest/gtest.h>

#include "kova_diag.h"
#include "kova_fixture.h"

namespace {

using kova_test::KovaCore;

constexpr int kKova = 10;      // the configuration kind of the virtual adapters
constexpr int kTypeByte = 2;   // the service's type for the module's type 1

// One row stores up to two values under a name or a number and says what the adapter should hold
// after creation. Zero in the expected fields means the lookup found nothing usable, so a row
// whose lookup should succeed needs a nonzero expected_emulation.
struct Configured {
  const char* name;  // "" when set by logical number
  int instance;
  int type;
  std::vector<vorn_u8> emulation;
  std::vector<vorn_u8> dump;
  vorn_u8 expected_emulation;
  vorn_u16 expected_dump;
};

TEST(KovaCfg, ValuesAreFoundByNameThenByLogicalNumber) {
  // The two dump bytes are read low byte first: 0x2C, 0x01 gives 0x012C, which is 300.
  const Configured cases[] = {
      {"KOVA101", 0, kTypeByte, {3}, {0x2C, 0x01}, 3, 300},
      {"", 101, kTypeByte, {2}, {0x0A, 0x00}, 2, 10},
      {"KOVA102", 0, kTypeByte, {}, {}, 0, 0},  // nothing configured for 101
      {"KOVA101", 0, 1, {4}, {5, 0}, 0, 0},     // stored under another type
  };
  for (const Configured& c : cases) {
    KovaCore kova;
    // An empty emulation list stores neither value, so that row's name and instance serve only as
    // failure text.
    if (!c.emulation.empty()) {
      kova.core().directory().set_config(kKova, c.name, c.instance, "Cfg\\Ctrl\\ECT\\Emulation", c.type, c.emulation);
      kova.core().directory().set_config(kKova, c.name, c.instance, "Debug\\AutoDumpToSec", c.type, c.dump);
    }
    vorn_kova_adapter* adapter = kova.create(101, "KOVA101");
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->Emulation, c.expected_emulation) << c.name << c.instance;
    EXPECT_EQ(adapter->AutoDumpToSec, c.expected_dump) << c.name << c.instance;
    bool found = c.expected_emulation != 0;
    EXPECT_EQ(kova.logged("KOVA(101) read Debug\\AutoDumpToSec configuration value, length=2"), found);
    EXPECT_EQ(kova.logged("KOVA(101) failed to read Cfg\\Ctrl\\ECT\\Emulation configuration value"), !found);
  }
}

// Both keys hold a value of the right type and the values differ, so a 2 can only come from the
// entry stored by name.
TEST(KovaCfg, TheNameWinsOverTheNumber) {
  KovaCore kova;
  kova.core().directory().set_config(kKova, "", 101, "Cfg\\Ctrl\\ECT\\Emulation", kTypeByte, {1});
  kova.core().directory().set_config(kKova, "KOVA101", 0, "Cfg\\Ctrl\\ECT\\Emulation", kTypeByte, {2});
  vorn_kova_adapter* adapter = kova.create(101, "KOVA101");
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->Emulation, 2);
}

TEST(KovaCfg, WithoutTheDirectoryAdapterTheFieldIsLeftAlone) {
  KovaCore kova;
  vorn_kova_adapter* adapter = kova.create(101, "KOVA101");
  ASSERT_TRUE(adapter);
  // Stored after creation, so the adapter has not picked it up. With 9 on offer, a lookup that
  // still worked would overwrite the 7 set below.
  kova.core().directory().set_config(kKova, "KOVA101", 0, "Cfg\\Ctrl\\ECT\\Emulation", kTypeByte, {9});
  // A copy, so the same descriptor can be added back at the end; the type check keeps the test
  // from removing some other adapter.
  vorn_adapter_descriptor directory_adapter = kova.core().directory().entries()[0];
  ASSERT_EQ(directory_adapter.type, IDI_DADAPTER);
  kova.core().directory().remove(directory_adapter.request);
  vsim::run("create", [&] {
    adapter->Emulation = 7;
    vorn_kova_retrieve_cfg_value(adapter, "Cfg\\Ctrl\\ECT\\Emulation", KOVA_CFG_TYPE_1, 1, &adapter->Emulation);
  });
  EXPECT_EQ(adapter->Emulation, 7);
  EXPECT_TRUE(kova.logged("KOVA(101) failed to read Cfg\\Ctrl\\ECT\\Emulation configuration value"));
  kova.core().directory().add(directory_adapter);
}

}  // namespace
