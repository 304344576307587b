// The +F commands of fax classes 1 and 2 through a tty port: their answers and error answers.
#include "tty_fixture.h"

namespace ttytest {
namespace {

// Each test begins with a loaded module, an open port and echo already off, so the expected
// strings hold the answer alone, framed by CR LF. Tests that need other cards or load parameters
// call restart() first, which repeats the whole cycle.
class FaxCommands : public TtyTest {
 protected:
  // Starts again over cards of card_features_, the module loaded with params.
  void restart(const std::vector<std::string>& params) {
    // SetUp() has already started one run, so it must be ended before start() is called again, and
    // the port is closed before the base class takes its part down.
    port_.reset();
    TtyTest::TearDown();
    // The new run can only reflect card_features_ as it stands here, so a test sets that field
    // before calling restart().
    start({2}, params);
    port_ = open("Vorntty01");
    ASSERT_TRUE(port_);
    send("ATE0\r");
  }
  void SetUp() override {
    start({2});
    port_ = open("Vorntty01");
    ASSERT_TRUE(port_);
    // Echo is still on while this line is typed, so the command itself comes back ahead of OK.
    // Later answers lack that prefix.
    ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  }
  void TearDown() override {
    // The fixture object outlives TearDown(), so without this reset the port would still be open
    // while the base class tears down.
    port_.reset();
    TtyTest::TearDown();
  }
  // Dereferences port_, so a port must be open. The line carries its own closing \r.
  std::string send(const std::string& line) { return exchange(*port_, line); }
  std::unique_ptr<vsim::TtyFile> port_;
};

// One typed line, perhaps several commands joined by semicolons, and the complete answer expected
// for it.
struct Case {
  const char* command;
  const char* answer;
};

class FaxCommandTable : public FaxCommands, public ::testing::WithParamInterface<Case> {};

// SetUp() runs anew for each row, so no class or parameter carries over. A row that needs a
// setting makes it earlier in the same line, as in +FDIS=0,3;+FDIS?.
TEST_P(FaxCommandTable, AnswersAsTheFaxModemDoes) {
  EXPECT_EQ(send(GetParam().command), GetParam().answer) << GetParam().command;
}

// Parameter rows start from 1,5,2,2,0,2,0,0. Omitted, empty or non-numeric fields keep their
// value, so ,x,1 changes only the third. Oversized fields are not refused: 9,9,9 at the front
// reads back 1,5,2. A fourth field given as 2 or 9 reads back 0, while an untouched one stays 2.
// An error ends the line, so +FTH=3;+FCLASS? yields one ERROR and no class.
INSTANTIATE_TEST_SUITE_P(
    Class, FaxCommandTable,
    ::testing::Values(
        // the front end and +FCLASS
        Case{"AT+FCLASS=?\r", "\r\n0,1,2\r\n\r\nOK\r\n"}, Case{"AT+FCLASS?\r", "\r\n0\r\n\r\nOK\r\n"},
        Case{"AT+FCLASS=1;+FCLASS?\r", "\r\n1\r\n\r\nOK\r\n"}, Case{"AT+FCLASS=2.0\r", "\r\nERROR\r\n"},
        Case{"AT+FCLASS=3\r", "\r\nERROR\r\n"}, Case{"AT+FCLASS=\r", "\r\nERROR\r\n"},
        Case{"AT+FCLASS\r", "\r\nERROR\r\n"}, Case{"AT+FCLASS?x\r", "\r\nERROR\r\n"},
        Case{"AT+FNOSUCH\r", "\r\nERROR\r\n"}, Case{"AT+FAXERR=1\r", "\r\nOK\r\n"},
        Case{"AT+FPHCTO=30\r", "\r\nOK\r\n"}, Case{"AT+FPHCTO=30;+FCLASS?\r", "\r\n0\r\n\r\nOK\r\n"},
        // class 1: queries, ranges and commands that need a call
        Case{"AT+FCLASS=1;+FTM=?\r", "\r\n3,24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
        Case{"AT+FRM=?\r", "\r\n3,24,48,72,73,74,96,97,98,121,122,145,146\r\n\r\nOK\r\n"},
        Case{"AT+FTH=?\r", "\r\n3\r\n\r\nOK\r\n"}, Case{"AT+FRH?\r", "\r\n3\r\n\r\nOK\r\n"},
        Case{"AT+FTS=?\r", "\r\n0-255\r\n\r\nOK\r\n"}, Case{"AT+FTS?\r", "\r\nOK\r\n"},
        Case{"AT+FCLASS=1;+FTH=3\r", "\r\nERROR\r\n"}, Case{"AT+FCLASS=1;+FTS=5\r", "\r\nERROR\r\n"},
        Case{"AT+FTH=2\r", "\r\nERROR\r\n"}, Case{"AT+FTM=147\r", "\r\nERROR\r\n"},
        Case{"AT+FTS=256\r", "\r\nERROR\r\n"}, Case{"AT+FTH=3;+FCLASS?\r", "\r\nERROR\r\n"},
        // class 2: parameters, ids, texts
        Case{"AT+FDCC=?\r", "\r\n(0,1),(0-5),(0-2),(0-2),0,(0-2),0,0\r\n\r\nOK\r\n"},
        Case{"AT+FDIS?\r", "\r\n1,5,2,2,0,2,0,0\r\n\r\nOK\r\n"},
        Case{"AT+FDIS=0,3,0\r", "\r\nOK\r\n"}, Case{"AT+FDIS=0,3;+FDIS?\r", "\r\n0,3,2,2,0,2,0,0\r\n\r\nOK\r\n"},
        Case{"AT+FDIS=9,9,9,9,9,9,9,9;+FDIS?\r", "\r\n1,5,2,0,0,2,0,7\r\n\r\nOK\r\n"},
        Case{"AT+FDIS=,x,1;+FDIS?\r", "\r\n1,5,1,2,0,2,0,0\r\n\r\nOK\r\n"},
        Case{"AT+FDCC=1,5,0,2,0,0,0,0;+FDIS?\r", "\r\n1,5,0,0,0,0,0,0\r\n\r\nOK\r\n"},
        Case{"AT+FDCC?\r", "\r\nERROR\r\n"}, Case{"AT+FDIS\r", "\r\nERROR\r\n"},
        Case{"AT+FLID=\"4930 1234\"\r", "\r\nOK\r\n"}, Case{"AT+FLID=\"123456789012345678901\"\r", "\r\nERROR\r\n"},
        Case{"AT+FLID=1234\r", "\r\nERROR\r\n"}, Case{"AT+FLID?\r", "\r\nERROR\r\n"},
        Case{"AT+FLPL=1;+FLPL?\r", "\r\n1\r\n\r\nOK\r\n"}, Case{"AT+FLPL=2\r", "\r\nERROR\r\n"},
        Case{"AT+FLPL=?\r", "\r\nERROR\r\n"}, Case{"AT+FBOR=1;+FBOR?\r", "\r\n1\r\n\r\nOK\r\n"},
        Case{"AT+FBOR?\r", "\r\n0\r\n\r\nOK\r\n"}, Case{"AT+FCR?\r", "\r\n1\r\n\r\nOK\r\n"},
        Case{"AT+FCR=?\r", "\r\n(0,1)\r\n\r\nOK\r\n"}, Case{"AT+FCR=1\r", "\r\nOK\r\n"},
        Case{"AT+FTD=2003,5,17,12,30,0,0,0\r", "\r\nOK\r\n"}, Case{"AT+FTD=1969,5,17,12,30,0,0,0\r", "\r\nERROR\r\n"},
        Case{"AT+FTD=2003,5,17,12,30,0,0,1\r", "\r\nERROR\r\n"}, Case{"AT+FTD=2003,13,17,12,30,0,0,0\r", "\r\nERROR\r\n"},
        Case{"AT+FTD=2003,5,17,24,30,0,0,0\r", "\r\nERROR\r\n"}, Case{"AT+FTD=2003,5,17\r", "\r\nERROR\r\n"},
        Case{"AT+FPH=1,\"%T 'Page %P\"\r", "\r\nOK\r\n"}, Case{"AT+FPH=\"x\"\r", "\r\nERROR\r\n"},
        Case{"AT+FPH=1,x\r", "\r\nERROR\r\n"},
        Case{"AT+FMFR?\r", "\r\nQuarn Technology Corp.\r\n\r\nOK\r\n"},
        Case{"AT+FMDL?\r", "\r\nVORN Unix ISDN Modem\r\n\r\nOK\r\n"},
        Case{"AT+FREV?\r", "\r\nVersion 1.0\r\n\r\nOK\r\n"}, Case{"AT+FMDL=?\r", "\r\nERROR\r\n"},
        Case{"AT+FCLASS=1;+FMDL?\r", "\r\nVORN Unix ISDN Modem\r\n\r\nOK\r\n"},
        // class 2 commands that need their phase
        Case{"AT+FCLASS=2;+FDT\r", "\r\nERROR\r\n"}, Case{"AT+FDR\r", "\r\nERROR\r\n"},
        Case{"AT+FK\r", "\r\nERROR\r\n"}, Case{"AT+FET=0\r", "\r\nERROR\r\n"}, Case{"AT+FET=10\r", "\r\nERROR\r\n"},
        Case{"AT+FDT;+FCLASS?\r", "\r\nERROR\r\n"}));

TEST_F(FaxCommands, FaxOnlyCardsOfferTheLowSpeedsOnly) {
  card_features_ = 0x0001;
  restart({});
  EXPECT_EQ(send("AT+FCLASS=1;+FTM=?\r"), "\r\n3,24,48,72,96\r\n\r\nOK\r\n");
  EXPECT_EQ(send("AT+FTM=145\r"), "\r\nERROR\r\n");
  // Writing +FDCC also changes what +FDIS reports. The second field falls from 5 to 3 on these
  // cards, whereas the same value stays 5 in the table above.
  EXPECT_EQ(send("AT+FDCC=1,5,0,2,0,2,0,0;+FDIS?\r"), "\r\n1,3,0,0,0,2,0,0\r\n\r\nOK\r\n");
}

// The table gets a speed list from +FRM=? even in class 0, so the ERROR for +FTM=? here comes from
// the cards and not from the class in force.
TEST_F(FaxCommands, CardsWithoutFaxOfferClassZeroOnly) {
  card_features_ = 0x0002;
  restart({});
  EXPECT_EQ(send("AT+FCLASS=?\r"), "\r\n0\r\n\r\nOK\r\n");
  EXPECT_EQ(send("AT+FCLASS=1\r"), "\r\nERROR\r\n");
  EXPECT_EQ(send("AT+FTM=?\r"), "\r\nERROR\r\n");
}

// The sixth field is sent as 0 and must read back as 2, whether set through +FDCC or +FDIS.
// Without the option, the same +FDCC line in the table reads back 0 there.
TEST_F(FaxCommands, ForcedErrorCorrectionEndsEveryParameterSetWithEcTwo) {
  restart({"global_options=1"});
  EXPECT_EQ(send("AT+FDCC=1,5,0,2,0,0,0,0;+FDIS?\r"), "\r\n1,5,0,0,0,2,0,0\r\n\r\nOK\r\n");
  EXPECT_EQ(send("AT+FDIS=1,5,0,2,0,0,0,0;+FDIS?\r"), "\r\n1,5,0,0,0,2,0,0\r\n\r\nOK\r\n");
}

}  // namespace
}  // namespace ttytest
