// The AT interpreter through a tty port: commands and their answers.
#include "tty_fixture.h"

namespace ttytest {
namespace {

// Sends AT command lines to one open tty port and compares the text that comes back, echo and line
// ends included. Every test starts the module anew and opens Vorntty01 in SetUp; send() then
// writes a line and returns what the port answered to it. Settings last from one send() to the
// next within a test, so the order of the calls matters: an ATE0 sent first takes the echo out of
// later answers. Tests of profiles read the settings back through the &V view instead of asking
// for single values.
class At : public TtyTest {
 protected:
  void SetUp() override {
    // One adapter with two channels. The +iQ and +iK cases depend on it: adapter A2 and channel A3
    // are refused, while A1 and A2 are accepted there.
    start({2});
    port_ = open("Vorntty01");
    // A fatal failure here makes gtest skip the test body, so send() may dereference port_ without
    // a check.
    ASSERT_TRUE(port_);
  }
  void TearDown() override {
    // Closed before the base class tears down; left to the destructor, the file would still be
    // open during TtyTest::TearDown.
    port_.reset();
    TtyTest::TearDown();
  }
  std::string send(const std::string& line) { return exchange(*port_, line); }
  // The first line of &V for the settings loaded now.
  std::string settings() {
    std::string view = send("AT&V\r");
    size_t start = view.find("PROFILE --- ");
    // Without the marker the whole view is returned, so that a failing test prints what came
    // instead. If the line has no CR LF, the count becomes huge and substr stops at the end of the
    // text.
    return start == std::string::npos ? view : view.substr(start, view.find("\r\n", start) - start);
  }
  std::unique_ptr<vsim::TtyFile> port_;
};

// Echo is on after the start and gives back the characters as typed, the carriage return included;
// hence the lone CR before the CR LF that opens the result. Lower case is accepted and echoed
// unchanged.
TEST_F(At, PlainAtIsEchoedAndAnsweredOk) {
  EXPECT_EQ(send("AT\r"), "AT\r\r\nOK\r\n");
  EXPECT_EQ(send("at\r"), "at\r\r\nOK\r\n");
}

// The answer is the complete expected text, not a part of it; an empty one means that nothing may
// come back, as after ATQ1.
struct Case {
  const char* command;
  const char* answer;
};

// Each case runs SetUp of its own, so it starts from the default settings whatever the case before
// it changed.
class AtCommands : public At, public ::testing::WithParamInterface<Case> {};

TEST_P(AtCommands, AnswerAsTheModemDoes) {
  // This line is itself still echoed, because the echo goes off only when the line runs. From here
  // on the answers hold no echo.
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(send(GetParam().command), GetParam().answer) << GetParam().command;
}

// Registers are set in decimal and read back as two hexadecimal digits: S7=30 reads 1e, S253=17
// reads 11. Several commands on one line share a single result at its end, and a query's text
// comes before it. Q1 drops the result but not the text of ATI; V0 turns OK into 0 and ERROR into
// 4, with only a CR behind. The overflow cases are 2^32 plus a valid number: 4294967303 would wrap
// to register 7, 4294967297 to profile 1 and 4294967326 to the value 30.
INSTANTIATE_TEST_SUITE_P(
    Table, AtCommands,
    ::testing::Values(Case{"AT\r", "\r\nOK\r\n"}, Case{"ATS7=30S7?\r", "\r\nR07=1e\r\nOK\r\n"},
                      Case{"ATS300=1\r", "\r\nERROR\r\n"}, Case{"ATS99=5\r", "\r\nOK\r\n"},
                      Case{"ATS99=5S99?\r", "\r\nR99=00\r\nOK\r\n"}, Case{"ATS7=256\r", "\r\nERROR\r\n"},
                      Case{"ATS253=17S253?\r", "\r\nR253=11\r\nOK\r\n"}, Case{"ATS0?\r", "\r\nR00=ff\r\nOK\r\n"},
                      Case{"ATS2?\r", "\r\nR02=2b\r\nOK\r\n"}, Case{"ATZ22\r", "\r\nERROR\r\n"},
                      Case{"AT&W\r", "\r\nERROR\r\n"}, Case{"ATX\r", "\r\nERROR\r\n"}, Case{"ATX5\r", "\r\nERROR\r\n"},
                      Case{"ATX3\r", "\r\nOK\r\n"}, Case{"AT&D4\r", "\r\nERROR\r\n"}, Case{"AT&K7\r", "\r\nERROR\r\n"},
                      Case{"AT\\N15\r", "\r\nERROR\r\n"}, Case{"AT\\N3%C0&G1\r", "\r\nOK\r\n"},
                      Case{"AT%C4\r", "\r\nERROR\r\n"}, Case{"AT#CID=3#CID?\r", "\r\n3\r\n\r\nOK\r\n"},
                      Case{"AT#CID=16\r", "\r\nERROR\r\n"}, Case{"AT$F2$F?\r", "\r\n2\r\n\r\nOK\r\n"},
                      Case{"ATK\r", "\r\nERROR\r\n"}, Case{"ATI\r", "\r\nQuarn ISDN Modem\r\n\r\nOK\r\n"},
                      Case{"ATQ1\r", ""}, Case{"ATQ1I\r", "\r\nQuarn ISDN Modem\r\n"}, Case{"ATV0\r", "0\r"},
                      Case{"ATV0X\r", "4\r"}, Case{"ATL1M0N1Y0PT\r", "\r\nOK\r\n"}, Case{"ATO\r", "\r\nERROR\r\n"},
                      Case{"ATA\r", "\r\nERROR\r\n"}, Case{"ATH\r", "\r\nOK\r\n"}, Case{"ATH3\r", "\r\nERROR\r\n"},
                      Case{"AT E 0 \r", "\r\nOK\r\n"}, Case{"ATS1=7S1?\r", "\r\nR01=07\r\nOK\r\n"},
                      // Numbers that overflow are refused, not wrapped into a valid register or profile.
                      Case{"ATS4294967303?\r", "\r\nERROR\r\n"}, Case{"ATZ4294967297\r", "\r\nERROR\r\n"},
                      Case{"AT&F4294967297\r", "\r\nERROR\r\n"}, Case{"ATS7=4294967326\r", "\r\nERROR\r\n"},
                      // An open quote ends the line with ERROR.
                      Case{"AT\"abc\r", "\r\nERROR\r\n"},
                      // +MF: query, test and set; the default framing switches it off.
                      Case{"AT+MF?\r", "\r\n8,n,1    \r\nOK\r\n"},
                      Case{"AT+MF=?\r", "\r\n(8,7,5),(N,E,S,M),(1,2)\r\nOK\r\n"},
                      Case{"AT+MF=7,e,2+MF?\r", "\r\n7,e,2    \r\nOK\r\n"},
                      Case{"AT+MF=5,S,1+MF?\r", "\r\n5,s,1    \r\nOK\r\n"},
                      Case{"AT+MF=7,o,1+MF=8,n,1+MF?\r", "\r\n8,n,1    \r\nOK\r\n"},
                      Case{"AT+MF=4,n,1\r", "\r\nERROR\r\n"}, Case{"AT+MF=9,n,1\r", "\r\nERROR\r\n"},
                      Case{"AT+MF=8,x,1\r", "\r\nERROR\r\n"}, Case{"AT+MF=8,n1\r", "\r\nERROR\r\n"},
                      Case{"AT+MF=8,n,3\r", "\r\nERROR\r\n"}, Case{"AT+MF=8\r", "\r\nERROR\r\n"},
                      Case{"AT+MF\r", "\r\nERROR\r\n"}, Case{"AT+MF7,e,2\r", "\r\nERROR\r\n"},
                      // +MS: the default answer while it is off, the choices, a selection shown back.
                      Case{"AT+MS?\r", "\r\nV90,1,300,56000,300,56000,300,56000,300,56000\r\nOK\r\n"},
                      Case{"AT+MS=?\r",
                           "\r\n(12|V90|V90D|V90A, 11|V34, 10|V32B, 9|V32, 2|V22B, 1|V22, 3|V23, 0|V21, 69|B212A, "
                           "64|B103, 14|V23HDX, 15|V23HDXON), (0,1), (300-56000), (300-56000), (300-56000), "
                           "(300-56000)\r\nOK\r\n"},
                      Case{"AT+MS=V34,0,0,0,2400,33600+MS?\r", "\r\nv34,0,0,0,2400,33600\r\nOK\r\n"},
                      Case{"AT+MS=12+MS?\r", "\r\nv90a,1,0,0,0,0\r\nOK\r\n"},
                      Case{"AT+MS=V90D,0+MS?\r", "\r\nv90d,0,0,0,0,0\r\nOK\r\n"},
                      Case{"AT+MS=V34+MS=V90+MS?\r", "\r\nV90,1,300,56000,300,56000,300,56000,300,56000\r\nOK\r\n"},
                      // its parameters end at the ';' of the next command
                      Case{"AT+MS=B103;+MF=7,e,1+MS?+MF?\r", "\r\nb103,1,0,0,0,0\r\n7,e,1    \r\nOK\r\n"},
                      Case{"AT+MS=V34,1,9600,4800\r", "\r\nERROR\r\n"}, Case{"AT+MS=V32,0,0,14400\r", "\r\nERROR\r\n"},
                      Case{"AT+MS=V35\r", "\r\nERROR\r\n"}, Case{"AT+MS=V34,\r", "\r\nERROR\r\n"},
                      Case{"AT+MS\r", "\r\nERROR\r\n"}, Case{"AT+MS=V34,0,0,0,300\r", "\r\nERROR\r\n"},
                      // +iE: the driver-wide PIAFS mode
                      Case{"AT+iE?\r", "none     \r\nOK\r\n"},
                      Case{"AT+iE=?\r", "piafs32k, piafs64k, piafs\r\nOK\r\n"},
                      Case{"AT+iE=piafs64k+iE?\r", "piafs64k\r\nOK\r\n"},
                      Case{"AT+iE=piafs+iE?\r", "piafs    \r\nOK\r\n"},
                      Case{"AT+iE=piafs+iE=none+iE?\r", "none     \r\nOK\r\n"},
                      Case{"AT+iE=piaf\r", "\r\nERROR\r\n"}, Case{"AT+iE\r", "\r\nERROR\r\n"},
                      // +iSB, +iSL, +iU: hexadecimal octets within their limits
                      Case{"AT+iSB=\"8890\"+iSL\"88C0\"\r", "\r\nOK\r\n"},
                      Case{"AT+iSB\"0102030405060708090a0b0c\"\r", "\r\nOK\r\n"},
                      Case{"AT+iSB\"0102030405060708090a0b0c0d\"\r", "\r\nERROR\r\n"},
                      Case{"AT+iSB\"889\"\r", "\r\nERROR\r\n"}, Case{"AT+iSL\"8x\"\r", "\r\nERROR\r\n"},
                      Case{"AT+iSB8890\r", "\r\nERROR\r\n"}, Case{"AT+iU=<8890/a1b2>\r", "\r\nOK\r\n"},
                      Case{"AT+iU=<8890/a1b2\r", "\r\nERROR\r\n"}, Case{"AT+iU=<8890/a1b>\r", "\r\nERROR\r\n"},
                      // +iQ, +iK on one adapter of two channels
                      Case{"AT+iQ=?\r", "ADAPTERS        : 01\nCALL OUT ADAPTER: any\nCALL IN  ADAPTER: any\n\r\nOK\r\n"},
                      Case{"AT+iQ=A2\r", "\r\nERROR\r\n"}, Case{"AT+iQ=1\r", "\r\nERROR\r\n"},
                      Case{"AT+iQ=A\r", "\r\nERROR\r\n"}, Case{"AT+iQ=X1\r", "\r\nERROR\r\n"},
                      Case{"AT+iQ?\r", "\r\nERROR\r\n"}, Case{"AT+iK=A1\r", "\r\nERROR\r\n"},
                      Case{"AT+iQ=A1;+iK=A2;+iK=?\r", "CALL OUT ADAPTER: 01 CHANNELS: 02\nCALL IN  ADAPTER: 01 CHANNELS: 02\n"
                                                     "CALL OUT CHANNEL: 02\nCALL IN  CHANNEL: 02\n\r\nOK\r\n"},
                      Case{"AT+iQ=A1+iK=A3\r", "\r\nERROR\r\n"}, Case{"AT+iQ=O1+iK=I1\r", "\r\nERROR\r\n"},
                      Case{"AT+iK?\r", "\r\nERROR\r\n"},
                      // Families this build does not offer.
                      Case{"AT+MX?\r", "\r\nERROR\r\n"}, Case{"AT+\r", "\r\nERROR\r\n"}));

TEST_F(At, ALineOfSixtyThreeCharactersRunsAndOneMoreIsAnError) {
  ASSERT_EQ(send("ATE0\r"), "ATE0\r\r\nOK\r\n");
  // The limit counts neither the AT nor the carriage return: 31 times Q0 gives 62 characters and
  // the final E makes 63. Q0 leaves result codes on, so the OK can be seen.
  std::string longest = "AT";
  for (int i = 0; i < 31; i++)
    longest += "Q0";
  longest += "E\r";
  EXPECT_EQ(send(longest), "\r\nOK\r\n");
  // 64 characters behind the AT, one over the limit.
  std::string too_long = "AT" + std::string(64, 'V') + "\r";
  EXPECT_EQ(send(too_long), "\r\nERROR\r\n");
  // The rest of the write is scanned afresh: a following line still runs.
  EXPECT_EQ(send("AT" + std::string(70, 'E') + "\rATS7?\r"), "\r\nERROR\r\n\r\nR07=00\r\nOK\r\n");
}

TEST_F(At, RepeatRunsTheStoredLineAndWithoutOneIsAnError) {
  // A/ acts at the slash, with no carriage return. No line has run on this port yet, so there is
  // nothing to repeat.
  EXPECT_EQ(send("A/"), "A/\r\nERROR\r\n");
  ASSERT_EQ(send("ATE0S7=5\r"), "ATE0S7=5\r\r\nOK\r\n");
  EXPECT_EQ(send("ATS7?\r"), "\r\nR07=05\r\nOK\r\n");
  // The query has replaced ATE0S7=5 as the stored line; repeating the older line would answer a
  // bare OK.
  EXPECT_EQ(send("A/"), "\r\nR07=05\r\nOK\r\n");
}

TEST_F(At, ResetAndFactoryLoadTheProfiles) {
  send("ATE0\r");
  // The settings after the start are those of profile 5, the default one; ATZ0 below loads profile
  // 1 instead.
  EXPECT_NE(settings().find("+iM1 +iP5 +iS1/2 +iB255"), std::string::npos) << settings();
  send("ATZ0\r");
  EXPECT_NE(settings().find("+iM1 +iP1 +iS7/0 +iB255"), std::string::npos) << settings();
  send("ATS7=9\r");
  send("ATZ\r");  // reloads profile 1, dropping the change
  EXPECT_NE(settings().find("+iP1 "), std::string::npos);
  // The line is echoed although ATE0 was sent at the start: profile 1 has E1, and loading it
  // turned the echo on again. S7 reads 00, so the 9 is gone.
  EXPECT_EQ(send("ATE0S7?\r"), "ATE0S7?\r\r\nR07=00\r\nOK\r\n");
  send("AT&F\r");
  // A plain &F returns to the default profile even though profile 1 was the last one loaded.
  EXPECT_NE(settings().find("+iM1 +iP5 "), std::string::npos);
}

// Every factory profile as &F and Z load it.
TEST_F(At, EachProfileLoadsItsValues) {
  // The fields are what &V shows as +iM, +iP, the two halves of +iS, +iB, E and V.
  struct Profile {
    int mode, protocol, service, add_info, rate, echo, verbose;
  };
  // The position in the array is the profile number. The loop starts at 1, since 0 in a command
  // selects another profile and not row 0.
  const Profile profiles[22] = {{7, 11, 1, 2, 255, 1, 1},   {1, 1, 7, 0, 255, 1, 1},    {1, 2, 7, 0, 255, 1, 1},
                                {1, 3, 7, 0, 7, 1, 1},      {1, 4, 1, 2, 255, 1, 1},    {1, 5, 1, 2, 255, 1, 1},
                                {1, 6, 7, 0, 255, 1, 1},    {1, 6, 7, 170, 9, 1, 1},    {3, 8, 1, 0, 255, 1, 1},
                                {4, 9, 7, 0, 255, 0, 0},    {4, 9, 7, 170, 9, 0, 0},    {5, 10, 7, 0, 255, 1, 1},
                                {6, 10, 7, 0, 255, 1, 1},   {2, 7, 1, 2, 255, 1, 1},    {1, 0, 255, 255, 255, 1, 1},
                                {1, 12, 7, 0, 255, 1, 1},   {1, 13, 7, 0, 7, 1, 1},     {1, 14, 7, 0, 255, 1, 1},
                                {1, 15, 7, 0, 255, 1, 1},   {1, 0, 255, 255, 255, 1, 1}, {1, 0, 255, 255, 255, 1, 1},
                                {1, 0, 255, 255, 255, 1, 1}};
  for (int n = 1; n <= 21; n++) {
    for (const char* command : {"AT&F", "ATZ"}) {
      // The answer is dropped because its form depends on the profile: 9 and 10 switch to V0 and
      // E0.
      send(std::string(command) + std::to_string(n) + "\r");
      const Profile& p = profiles[n];
      std::string view = send("AT&V\r");
      char expected[128];
      // Profile 3, for example, must show E1 V1 Q0 X4 &D2 &K0 &Q0 S0=255 +iM1 +iP3 +iS7/0 +iB7.
      // Only profile 13 has &K4.
      std::snprintf(expected, sizeof(expected), "E%d V%d Q0 X4 &D2 &K%d &Q0 S0=255 +iM%d +iP%d +iS%d/%d +iB%d",
                    p.echo, p.verbose, n == 13 ? 4 : 0, p.mode, p.protocol, p.service, p.add_info, p.rate);
      EXPECT_NE(view.find(expected), std::string::npos) << command << n << ": " << view;
      if (n == 13) {
        // The response delay of profile 13, in milliseconds.
        EXPECT_NE(view.find("+iD25"), std::string::npos) << view;
      }
    }
  }
  // &F0 and Z0 stand for the default profile and profile 1.
  send("AT&F0\r");
  // The loop ended with profile 21 and its +iP0, so +iP5 can only come from the &F0.
  EXPECT_NE(settings().find("+iP5 "), std::string::npos);
}

TEST_F(At, SettingsViewWithProfilesIsSentWhole) {
  send("ATE0\r");
  std::string view = send("AT&V1\r");
  EXPECT_GT(view.size(), 254u);
  EXPECT_NE(view.find("\r\nPROFILE  1: E1 V1 Q0 X4 &D2 &K0 &Q0 S0=255 +iM1 +iP1 +iS7/0 +iB255"), std::string::npos);
  EXPECT_NE(view.find("\r\nPROFILE 20: "), std::string::npos);
  // The list ends at profile 20, although &F21 and Z21 load a further one.
  EXPECT_EQ(view.find("PROFILE 21"), std::string::npos);
  // The result has to be the very last six characters, which a view cut short would not have.
  EXPECT_EQ(view.substr(view.size() - 6), "\r\nOK\r\n");
  // With V0 the view ends with CR LF before the numeric result.
  std::string numeric = send("ATV0&V\r");
  EXPECT_EQ(numeric.substr(numeric.size() - 4), "\r\n0\r");
}

TEST_F(At, ResponsesUnderAResponseDelayArriveInOrder) {
  send("AT&F13\r");  // profile 13 answers with a 25 ms delay
  // Both lines go out in one write. Their echo comes back at once, ahead of the delayed answers,
  // which then follow in the order of the commands.
  EXPECT_EQ(send("ATI\rATS7?\r"), "ATI\rATS7?\r\r\nQuarn ISDN Modem\r\n\r\nOK\r\n\r\nR07=00\r\nOK\r\n");
}

}  // namespace
}  // namespace ttytest
