// A failed dial's result as the application reads it from its tty, under each X setting and in
// both forms: the network's cause gives NO DIALTONE, BUSY or NO ANSWER only where the X setting's
// set has that code, and NO CARRIER where it has not.
#include "call_fixture.h"

namespace ttytest {
namespace {

struct FailedDial {
  const char* fault;             // the far end's answer to a call to 300
  const char* verbose[5];        // under X0 .. X4
  const char* numeric[5];
};

void PrintTo(const FailedDial& c, std::ostream* out) { *out << c.fault; }

class ReducedResult : public Call, public ::testing::WithParamInterface<FailedDial> {};

TEST_P(ReducedResult, UnderEveryXSettingVerboseAndNumeric) {
  const FailedDial& c = GetParam();
  command(*a_, "ATE0");
  ASSERT_EQ(far(std::string("fault 300 ") + c.fault).substr(0, 2), "ok");
  for (int x = 0; x <= 4; x++) {
    for (int v = 0; v <= 1; v++) {
      std::string setting = "ATX" + std::to_string(x) + "V" + std::to_string(v);
      ASSERT_EQ(exchange(*a_, setting + "\r"), v ? "\r\nOK\r\n" : "0\r");
      a_->write("ATD300\r");
      std::string expected = v ? std::string("\r\n") + c.verbose[x] + "\r\n" : std::string(c.numeric[x]) + "\r";
      EXPECT_EQ(wait(*a_, 500), expected) << setting;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ReducedResult,
    ::testing::Values(FailedDial{"cause 81",
                                 {"NO CARRIER", "NO CARRIER", "NO DIALTONE", "NO CARRIER", "NO DIALTONE"},
                                 {"3", "3", "6", "3", "6"}},
                      FailedDial{"cause 17",
                                 {"NO CARRIER", "NO CARRIER", "NO CARRIER", "BUSY", "BUSY"},
                                 {"3", "3", "3", "7", "7"}},
                      FailedDial{"cause 18",
                                 {"NO CARRIER", "NO CARRIER", "NO CARRIER", "NO CARRIER", "NO ANSWER"},
                                 {"3", "3", "3", "3", "8"}}));

}  // namespace
}  // namespace ttytest
