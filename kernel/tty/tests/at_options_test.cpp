// What +MS, +iSB, +iSL and +iU leave in the settings record: the modem option block handed to the
// card with every dial and answer, and the bearer octets (tty_port_test, no tty needed).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "at.h"
#include "port.h"

namespace {

struct Settings {
  std::unique_ptr<Port> port = std::make_unique<Port>();
  AtSettings s{};
  Settings() {
    std::memset(port.get(), 0, sizeof(Port));
    std::strcpy(port->name, "Vorntty01");
  }
  const vorn_u8* block() const { return s.p + P_OPTIONS; }
  unsigned u16(int offset) const { return block()[offset] | block()[offset + 1] << 8; }
  unsigned u32(int offset) const { return u16(offset) | u16(offset + 2) << 16; }
  std::vector<vorn_u8> field(int position, int octets) const {
    return std::vector<vorn_u8>(s.p + position, s.p + position + 1 + octets);
  }
};

struct MsCase {
  const char* args;  // after "+MS="
  int result;
  unsigned row, automatic, disabled, enabled, rx_min, rx_max, tx_min, tx_max, mod_option, reserved, bell, fax, active;
};

class ModulationSelection : public ::testing::TestWithParam<MsCase> {};

TEST_P(ModulationSelection, FillsTheModemOptionBlock) {
  const MsCase& c = GetParam();
  Settings t;
  const char* cursor = c.args;
  ASSERT_EQ(atPlusMSSet(t.port.get(), &t.s, &cursor), c.result) << c.args;
  if (c.result != AT_OK) {
    for (int i = 0; i < 52; i++)
      EXPECT_EQ(t.block()[i], 0) << "a refused +MS changes nothing, offset " << i;
    return;
  }
  EXPECT_EQ(t.u32(28), c.row);
  EXPECT_EQ(t.u32(32), c.automatic);
  EXPECT_EQ(t.u16(14), c.disabled) << std::hex << t.u16(14);
  EXPECT_EQ(t.block()[16], c.enabled);
  EXPECT_EQ(t.u16(18), c.rx_min);
  EXPECT_EQ(t.u16(20), c.rx_max);
  EXPECT_EQ(t.u16(22), c.tx_min);
  EXPECT_EQ(t.u16(24), c.tx_max);
  EXPECT_EQ(t.block()[36], c.mod_option);
  EXPECT_EQ(t.u32(40), c.reserved);
  EXPECT_EQ(t.block()[44], c.bell);
  EXPECT_EQ(t.block()[45], c.fax);
  EXPECT_EQ(t.block()[0], c.active);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ModulationSelection,
    ::testing::Values(
        // fixed V.34: every other modulation and everything outside the table disabled
        MsCase{"v34,0,0,0,2400,33600", AT_OK, 3, 0, 0xFFBF, 0, 0, 0, 2400, 33600, 0, 0, 0, 0, 1},
        // 12 is the analogue-side V.90 row; automatic enables its option
        MsCase{"12", AT_OK, 0, 1, 0, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        MsCase{"v90d", AT_OK, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // plain automatic V.90 is the default: +MS stays off
        MsCase{"v90", AT_OK, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        // automatic V.32 disables the faster rows before it and may fall back to V.22bis rates
        MsCase{"v32b,1,0,14400", AT_OK, 4, 1, 0xFCC0, 0, 0, 14400, 0, 0, 0, 0, 0, 0, 1},
        MsCase{"9,1,4800,9600,2400,4800", AT_OK, 5, 1, 0xFCE0, 0, 4800, 9600, 2400, 4800, 0, 0, 0, 0, 1},
        MsCase{"b212a,0", AT_OK, 11, 0, 0xFDFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        MsCase{"64", AT_OK, 12, 1, 0xFEFF, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1},
        MsCase{"v22f", AT_OK, 15, 1, 0xFFFF, 0x08, 0, 0, 0, 0, 0, 0, 0, 1, 1},
        MsCase{"v29f,0,0,9600", AT_OK, 13, 0, 0xFFFF, 0x20, 0, 9600, 0, 0, 0, 0, 0, 1, 1},
        MsCase{"v23hdxon", AT_OK, 17, 1, 0xFFFF, 0, 0, 0, 0, 0, 0x40, 6, 0, 0, 1},
        MsCase{"v23hdxon,0", AT_OK, 17, 0, 0xFFFF, 0, 0, 0, 0, 0, 0x40, 4, 0, 0, 1},
        MsCase{"v90,1,0,0,0,29333", AT_OK, 2, 1, 0, 0, 0, 0, 0, 29333, 0, 0, 0, 0, 1},
        // 3 is the first V.23 row
        MsCase{"3", AT_OK, 8, 1, 0xFCFC, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        // refused: unknown norm, rates outside the lists, minimum above maximum, bad mode, empty field
        MsCase{"x34", AT_ERROR}, MsCase{"13", AT_ERROR}, MsCase{"v32,0,0,14400", AT_ERROR},
        // V.32 falls back to slower lists only: 14400 is V.32bis
        MsCase{"v32,1,0,14400", AT_ERROR},
        MsCase{"v34,1,9600,4800", AT_ERROR}, MsCase{"v34,0,300", AT_ERROR}, MsCase{"v90,0,0,0,0,30000", AT_ERROR},
        MsCase{"v21,1,1200", AT_ERROR}, MsCase{"v34,2", AT_ERROR}, MsCase{"v34,", AT_ERROR},
        MsCase{"v34,1,,2400", AT_ERROR}, MsCase{"v22,1,0,0,4294967296", AT_ERROR}));

struct OctetsCase {
  std::string command;  // after "+i"
  int result;
  std::vector<vorn_u8> bc;   // length byte and octets (13 positions)
  std::vector<vorn_u8> llc;  // (19 positions)
};

std::vector<vorn_u8> field(std::vector<vorn_u8> octets, int positions) {
  std::vector<vorn_u8> f(positions, 0);
  if (!octets.empty()) {
    f[0] = static_cast<vorn_u8>(octets.size());
    std::copy(octets.begin(), octets.end(), f.begin() + 1);
  }
  return f;
}

class BearerOctets : public ::testing::TestWithParam<OctetsCase> {};

TEST_P(BearerOctets, AreStoredWithTheirLength) {
  const OctetsCase& c = GetParam();
  Settings t;
  // what was there before is replaced or cleared
  std::memset(t.s.p + P_BC, 0x55, 13);
  std::memset(t.s.p + P_LLC, 0x55, 19);
  const char* cursor = c.command.c_str();
  char letter = *cursor++;
  int result = letter == 'u' ? atPlusIU(&t.s, &cursor) : atPlusIOctets(&t.s, *cursor++, &cursor);
  ASSERT_EQ(result, c.result) << c.command;
  if (letter == 'u' || c.command[1] == 'b') {
    EXPECT_EQ(t.field(P_BC, 12), field(c.bc, 13)) << c.command;
  }
  if (letter == 'u' || c.command[1] == 'l') {
    EXPECT_EQ(t.field(P_LLC, 18), field(c.llc, 19)) << c.command;
  }
  if (result == AT_OK) {
    EXPECT_EQ(*cursor, ';') << "the cursor stops behind the option";
  }
}

const std::string twelve = "0102030405060708090a0b0c";
const std::string eighteen = twelve + "0d0e0f101112";
const std::vector<vorn_u8> octets12 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const std::vector<vorn_u8> octets18 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};

INSTANTIATE_TEST_SUITE_P(
    Table, BearerOctets,
    ::testing::Values(OctetsCase{"sb\"8890\";", AT_OK, {0x88, 0x90}, {}},
                      OctetsCase{"sb=\"88C0a1\";", AT_OK, {0x88, 0xC0, 0xA1}, {}},
                      OctetsCase{"sb\"\";", AT_OK, {}, {}},
                      OctetsCase{"sb\"" + twelve + "\";", AT_OK, octets12, {}},
                      OctetsCase{"sb\"" + twelve + "0d\";", AT_ERROR, {}, {}},
                      OctetsCase{"sb\"889\";", AT_ERROR, {}, {}}, OctetsCase{"sb\"88g0\";", AT_ERROR, {}, {}},
                      OctetsCase{"sb\"88 90\";", AT_ERROR, {}, {}}, OctetsCase{"sb8890;", AT_ERROR, {}, {}},
                      OctetsCase{"sl\"" + eighteen + "\";", AT_OK, {}, octets18},
                      OctetsCase{"sl\"" + eighteen + "13\";", AT_ERROR, {}, {}},
                      OctetsCase{"u=<8890/a1b2>;", AT_OK, {0x88, 0x90}, {0xA1, 0xB2}},
                      OctetsCase{"u=<8890>;", AT_OK, {0x88, 0x90}, {}},
                      OctetsCase{"u=<>;", AT_OK, {}, {}},
                      OctetsCase{"u=<" + twelve + "/" + eighteen + ">;", AT_OK, octets12, octets18},
                      // a fault in the low layer part leaves both empty
                      OctetsCase{"u=<8890/a1b>;", AT_ERROR, {}, {}},
                      OctetsCase{"u=<" + twelve + "0d/a1>;", AT_ERROR, {}, {}},
                      OctetsCase{"u=<8890", AT_ERROR, {}, {}}, OctetsCase{"u<8890>", AT_ERROR, {}, {}}));

}  // namespace
