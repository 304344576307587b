// The idle limit of \T on a connected call: the port's watchdog drops a call on which nothing
// moved for longer than the limit, and never one on which either side still sends.
#include "call_fixture.h"

namespace ttytest {
namespace {

class IdleLimit : public Call {
 protected:
  // a and b connected with an idle limit of 30 s (three watchdog periods).
  void SetUp() override {
    Call::SetUp();
    connect("1", "\\T30");
  }
  // Lets `seconds` pass while `sender` (when given) writes a byte every 5 s; what the other port
  // received meanwhile.
  std::string pass(int seconds, vsim::TtyFile* sender, vsim::TtyFile* receiver) {
    std::string got;
    for (int t = 0; t < seconds; t += 5) {
      if (sender) {
        EXPECT_EQ(sender->write("."), 1);
      }
      vsim::advance_ms(5000);
      got += receiver->read();
    }
    return got;
  }
};

TEST_F(IdleLimit, DropsACallOnWhichNothingMovesOnlyAfterTheLimit) {
  vsim::advance_ms(29900);
  EXPECT_EQ(a_->read(), "") << "not before 30 s without a byte";
  EXPECT_EQ(b_->read(), "");
  vsim::advance_ms(10200);
  EXPECT_EQ(a_->read(), "\r\nNO CARRIER\r\n") << "within one watchdog period after the limit";
  EXPECT_EQ(b_->read(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(exchange(*a_, "AT\r"), "\r\nOK\r\n");
}

// Only the program writes: the far end reads every byte and the call stays up.
TEST_F(IdleLimit, KeepsACallOnWhichOnlyTheProgramSends) {
  EXPECT_EQ(pass(60, a_.get(), b_.get()), std::string(12, '.'));
  EXPECT_EQ(a_->read(), "");
  EXPECT_EQ(carry(*b_, *a_, "still up"), "still up");
}

// Only the far end sends: what arrives for the program counts as well.
TEST_F(IdleLimit, KeepsACallOnWhichOnlyTheFarEndSends) {
  EXPECT_EQ(pass(60, b_.get(), a_.get()), std::string(12, '.'));
  EXPECT_EQ(carry(*a_, *b_, "still up"), "still up");
}

}  // namespace
}  // namespace ttytest
