// The debug channel against each kind of maintenance driver answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "card/core.h"
#include "maint_link.h"
#include "vorn_dbg.h"

namespace {

// Checks how the debug channel registers with a maintenance driver, filters lines by mask and
// falls silent again. Apart from the case without a driver, a test builds a core driver, links its
// maintenance entry, registers a name and then compares the channel's handle with the lines the
// driver kept. Linking has to come before registering, because registration goes through the
// linked entry. The handle myDriverDebugHandle is global and shared by the tests, so the fixture
// clears it after each one.
class DbgTest : public ::testing::Test {
 protected:
  // The core driver's maintenance driver becomes the channel's entry, as a module finds it.
  void link() { link_maint_driver(vsim::MaintDriver::entry); }
  // Runs after the test body has returned, so a core driver local to the test is already gone.
  // Deregistering and then linking null leaves no registration or entry for the next test to
  // inherit.
  void TearDown() override {
    DbgDeregister();
    link_maint_driver(nullptr);
  }
};

// Compares whole objects, padding included, so a handle passes only if all its bytes were cleared
// and not just its fields.
bool all_zero(const vorn_dbg_handle& h) {
  vorn_dbg_handle zero;
  std::memset(&zero, 0, sizeof(zero));
  return std::memcmp(&h, &zero, sizeof(h)) == 0;
}

TEST_F(DbgTest, CurrentDriverInstallsItsPrintCallback) {
  vsim::CoreDriver core;
  link();
  EXPECT_EQ(DbgRegister("A-NAME-OF-TWENTY-CHARS", "104-215", 0), 1);
  EXPECT_EQ(myDriverDebugHandle.version, 1);
  EXPECT_NE(myDriverDebugHandle.id, 0xFFFF);
  // A requested mask of 0 still yields 0x83: these bits are added to whatever the caller asks for.
  EXPECT_EQ(myDriverDebugHandle.mask, 0x83u);
  EXPECT_STREQ(myDriverDebugHandle.name, "A-NAME-OF-TWENT");
  EXPECT_EQ(std::strlen(myDriverDebugHandle.name), 15u);
  EXPECT_STREQ(myDriverDebugHandle.tag, "104-215");
  // The same bits are added on a level change: 0x117 | 0x83 = 0x197.
  EXPECT_EQ(DbgSetLevel(0x117), 0x197u);

  DBG_LOG(("started %d", 5));
  DBG_TRC(("not in the mask"));
  auto lines = core.maint().lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, DBG_LEVEL_LOG);
  EXPECT_EQ(lines[0].text, "started 5");
}

int evaluations;
int counted() { return ++evaluations; }

TEST_F(DbgTest, SuppressedLineDoesNotEvaluateItsArguments) {
  vsim::CoreDriver core;
  link();
  DbgRegister("KOVA", "1", 0x117);
  // The counter is file-wide and keeps its value between runs, so it starts from zero here.
  evaluations = 0;
  // The mask 0x117 has neither the trace nor the block bit. The macros must test the mask before
  // they evaluate the arguments in the inner parentheses, so counted() does not run until the
  // error line, which therefore prints 1.
  DBG_TRC(("trace %d", counted()));
  DBG_BLK((nullptr, 0UL + counted()));
  EXPECT_EQ(evaluations, 0);
  DBG_ERR(("error %d", counted()));
  EXPECT_EQ(evaluations, 1);
  EXPECT_TRUE(core.maint().contains("error 1"));
}

TEST_F(DbgTest, BlockDumpPassesTheBlockAndItsLength) {
  vsim::CoreDriver core;
  link();
  DbgRegister("KOVA", "1", 0x2000);
  const unsigned char block[] = {0x7F, 0x03, 0x08};
  DBG_BLK((block, 3UL));
  EXPECT_EQ(core.maint().lines().back().level, DBG_LEVEL_BLK);
  EXPECT_EQ(core.maint().lines().back().text, "7f 03 08");
}

// An older driver does answer, so the channel has to undo the contact: it logs the complaint,
// calls the driver's end callback, clears the handle and returns 0. Later prints then return 0 as
// well.
TEST_F(DbgTest, OlderDriverIsDetectedAndLeftAlone) {
  vsim::CoreDriver core({.answer = vsim::MaintDriver::Answer::Older});
  link();
  EXPECT_EQ(DbgRegister("KOVA", "104-215", 0x117), 0);
  EXPECT_TRUE(core.maint().contains("KOVA: Cannot log to old maint driver !"));
  EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"KOVA"}) << "its end callback was called";
  EXPECT_TRUE(all_zero(myDriverDebugHandle));
  EXPECT_EQ(myDbgPrint_LOG("silent"), 0);
}

TEST_F(DbgTest, NoDriverMeansNoPrintCallback) {
  link_maint_driver(nullptr);
  EXPECT_EQ(DbgRegister("KOVA", "1", 0x117), 0);
  EXPECT_EQ(myDbgPrint_ERR("nobody listens"), 0);
}

TEST_F(DbgTest, DeregisterZeroesTheHandleAndSilencesEveryPrint) {
  vsim::CoreDriver core;
  link();
  // With all mask bits set, the silence after deregistering cannot come from the level filter.
  DbgRegister("KOVA", "1", 0xFFFFFFFF);
  DbgDeregister();
  EXPECT_TRUE(all_zero(myDriverDebugHandle));
  EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"KOVA"});
  DBG_LOG(("gone"));
  EXPECT_EQ(myDbgPrint_FTL("gone"), 0);
  EXPECT_FALSE(core.maint().contains("gone"));
}

TEST_F(DbgTest, SecondRegistrationEndsTheFirst) {
  vsim::CoreDriver core;
  link();
  DbgRegister("ONE", "1", 0);
  DbgRegister("TWO", "1", 0);
  EXPECT_EQ(core.maint().deregistered(), std::vector<std::string>{"ONE"});
  EXPECT_STREQ(myDriverDebugHandle.name, "TWO");
}

TEST_F(DbgTest, CardLogLinesNeedTheXlogBitAndPassTextOrBinaryLevel) {
  vsim::CoreDriver core;
  link();
  DbgRegister("KOVA", "1", 0x117);
  xdi_dbg_xlog("text %d", 1);
  EXPECT_TRUE(core.maint().lines().empty());
  DbgSetLevel(0x117 | DBG_MASK_XLOG);
  xdi_dbg_xlog("text %d", 2);
  // The leading zero byte makes this a binary record; read as text it would be an empty string.
  const char binary[] = {0, 'x', 0};
  xdi_dbg_xlog(binary);
  auto lines = core.maint().lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].level, DBG_LEVEL_XLOG_TEXT);
  EXPECT_EQ(lines[0].text, "text 2");
  EXPECT_EQ(lines[1].level, DBG_LEVEL_XLOG_BINARY);
}

// Every line goes on to the sink as "MODULE: text"; a console shows the fatal and error lines.
TEST_F(DbgTest, EveryLineIsSentOnAndTheFatalAndErrorLinesAreForAConsole) {
  // Declared before the core driver, so it is destroyed after it and the sink never holds a
  // dangling reference.
  std::vector<std::pair<bool, std::string>> sent;
  vsim::CoreDriver core;
  core.maint().send_to([&](bool console, const std::string& line) { sent.push_back({console, line}); });
  link();
  // 0x117 alone would suppress the trace, block and card log lines, so their bits are added.
  DbgRegister("KOVA", "1", 0x117 | DBG_MASK_TRC | DBG_MASK_BLK | DBG_MASK_XLOG);
  DBG_FTL(("fatal"));
  DBG_ERR(("error"));
  DBG_LOG(("log"));
  DBG_TRC(("trace"));
  const unsigned char block[] = {0x7F};
  DBG_BLK((block, 1UL));
  xdi_dbg_xlog("card log");
  myDbgPrint_EVL(7);
  DBG_ERR(("KOVA(101) failed to read Cfg\\Name configuration value"));
  std::vector<std::pair<bool, std::string>> expected = {
      {true, "KOVA: fatal"},
      {true, "KOVA: error"},
      {false, "KOVA: log"},
      {false, "KOVA: trace"},
      {false, "KOVA: 7f"},
      {false, "KOVA: card log"},
      {false, "KOVA: event 7"},
      {true, "KOVA: KOVA(101) failed to read Cfg\\Name configuration value (not configured: the default is used)"}};
  EXPECT_EQ(sent, expected);
  EXPECT_EQ(core.maint().lines().size(), expected.size()) << "kept as well";
}

TEST_F(DbgTest, CallerSuppliedHandle) {
  vsim::CoreDriver core;
  link();
  vorn_dbg_handle own;
  // A local handle starts with arbitrary bytes, so it is cleared before the channel reads it.
  std::memset(&own, 0, sizeof(own));
  EXPECT_EQ(DbgRegisterH(&own, "OWN", "2", 4), 1);
  // The fixed bits apply to a caller's handle too: 4 | 0x83 = 0x87, and level 0 gives 0x83.
  EXPECT_EQ(own.mask, 0x87u);
  EXPECT_EQ(DbgSetLevelH(&own, 0), 0x83u);
  EXPECT_TRUE(all_zero(myDriverDebugHandle));
  DbgDeregisterH(&own);
  EXPECT_TRUE(all_zero(own));
}

}  // namespace
