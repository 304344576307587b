// Calls between two ports across the simulated line: dialling, ringing, answering, CONNECT, data
// both ways, escape and back online, hang-up and the failures the network reports.
#include "call_fixture.h"

#include <map>

#include <linux24/tty.h>

namespace ttytest {
namespace {

TEST_F(Call, APortDialsAnotherAndBothConnectAtTheLineSpeed) {
  connect("1");
  EXPECT_EQ(connect_a_, "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(connect_b_, "\r\nCONNECT 64000\r\n");
}

// Profiles: 1 X.75, 15 X.75 with V.42bis, 6 V.120, 7 V.120 at 56k, 5 modem, 3 V.110.
class CallData : public Call, public ::testing::WithParamInterface<const char*> {};

TEST_P(CallData, DataCrossesByteExactBothWays) {
  connect(GetParam());
  std::string there = pattern(6000, 1), back = pattern(5000, 2);
  EXPECT_EQ(carry(*a_, *b_, there), there);
  EXPECT_EQ(carry(*b_, *a_, back), back);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CallData, ::testing::Values("1", "15", "6", "7", "5", "3"));

TEST_F(Call, HangingUpOneSideGivesNoCarrierOnTheOther) {
  connect("1");
  vsim::advance(2500);
  a_->write("+++");
  EXPECT_EQ(wait(*a_, 2500), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(wait(*b_), "\r\nNO CARRIER\r\n");
  // both ports are free for the next call
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
}

TEST_F(Call, EscapeAndBackOnline) {
  connect("1");
  vsim::advance(2500);
  a_->write("+++");
  EXPECT_EQ(wait(*a_, 2500), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "ATO\r"), "\r\nOK\r\n");
  // the escape characters themselves went across as data
  EXPECT_EQ(carry(*a_, *b_, "after"), "+++after");
}

TEST_F(Call, AutoAnswerWithS0) {
  command(*b_, "ATE0S0=1");
  command(*a_, "ATE0");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_, 500), "\r\nRING\r\n\r\nCONNECT 64000\r\n");
  EXPECT_EQ(wait(*a_, 10), "\r\nCONNECT 64000\r\n");  // the modem's rates as the card reports them
}

TEST_F(Call, CallerIdComesWithRing) {
  command(*a_, "ATE0");
  command(*b_, "ATE0S0=0#CID=1");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING CID: 100\r\n");
}

TEST_F(Call, TheCalledSubaddressReachesTheAnsweringPort) {
  command(*a_, "ATE0");
  command(*b_, "ATE0S0=0#CID=5");
  a_->write("ATD200|12\r");
  EXPECT_EQ(wait(*b_), "\r\nRING CID: 100 DAD: 200/P12\r\n");
}

struct Failure {
  const char* fault;
  const char* answer;
  int msec = 500;  // how long the answer may take
};

void PrintTo(const Failure& c, std::ostream* out) { *out << c.fault; }

class CallFailure : public Call, public ::testing::WithParamInterface<Failure> {};

TEST_P(CallFailure, TheNetworkCauseGivesItsResult) {
  command(*a_, "ATE0");
  std::string fault = GetParam().fault;
  EXPECT_EQ(far("fault 300 " + fault).substr(0, 2), "ok");
  a_->write("ATD300\r");
  EXPECT_EQ(wait(*a_, GetParam().msec), GetParam().answer);
}

// A busy user and a number nobody answers.
INSTANTIATE_TEST_SUITE_P(Causes, CallFailure,
                         ::testing::Values(Failure{"busy", "\r\nBUSY\r\n"},
                                           Failure{"no-answer", "\r\nNO ANSWER\r\n", 40000}));

// Every network cause a dial can end with, as the dialling port shows it: the causes by the result
// each maps to (NO ANSWER for numbers that go nowhere, BUSY for a busy user or network, NO CARRIER
// for refusals and clearing), and NO DIALTONE for the network's own faults and every cause the map
// does not hold.
TEST_F(Call, EveryNetworkCauseGivesItsResult) {
  struct Row {
    std::vector<int> causes;
    const char* answer;
  };
  const Row map[] = {
      {{0x01, 0x02, 0x03, 0x16, 0x1C, 0x35}, "NO ANSWER"},
      {{0x04, 0x05, 0x06, 0x07, 0x1E, 0x37, 0x7F}, "NO CARRIER"},
      {{0x10}, "NO CARRIER"},
      {{0x11}, "BUSY"},
      {{0x12, 0x13}, "NO ANSWER"},
      {{0x15}, "NO CARRIER"},
      {{0x1A}, "NO CARRIER"},
      {{0x1B}, "NO ANSWER"},
      {{0x1D, 0x31, 0x32, 0x39, 0x3A, 0x3E, 0x3F, 0x41, 0x42, 0x45, 0x46, 0x4F}, "NO CARRIER"},
      {{0x1F}, "NO CARRIER"},
      {{0x22, 0x26, 0x29, 0x2A, 0x2B, 0x2C, 0x2F}, "BUSY"},
      {{0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x5A, 0x5B, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66,
        0x67, 0x6E, 0x6F},
       "NO DIALTONE"},
  };
  std::map<int, std::string> expected;
  for (const Row& row : map)
    for (int cause : row.causes)
      expected[cause] = row.answer;
  ASSERT_EQ(expected.size(), 61u) << "the map's causes";
  command(*a_, "ATE0");
  for (int cause = 1; cause <= 127; cause++) {
    ASSERT_EQ(far("fault 300 cause " + std::to_string(cause)), "ok");
    a_->write("ATD300\r");
    std::string answer = expected.count(cause) ? expected[cause] : "NO DIALTONE";
    EXPECT_EQ(wait(*a_, 500), "\r\n" + answer + "\r\n") << "cause " << cause;
  }
}

TEST_F(Call, NobodyTakingTheCallGivesNoCarrier) {
  command(*a_, "ATE0");
  a_->write("ATD200\r");  // b does not answer calls (S0=255)
  EXPECT_EQ(wait(*a_, 1000), "\r\nNO CARRIER\r\n");
}

TEST_F(Call, OnlyThePortWhoseNumberEndsTheCalledOneRings) {
  auto c = open("Vorntty03");
  command(*a_, "ATE0");
  command(*b_, "ATE0S0=0+iA201");
  command(*c, "ATE0S0=0+iA200");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*c), "\r\nRING\r\n");
  EXPECT_EQ(b_->read(), "");
  c.reset();
}

TEST_F(Call, ACallToABusyPortIsBusy) {
  connect("1");
  auto c = open("Vorntty03");
  command(*c, "ATE0");
  c->write("ATD200\r");
  EXPECT_EQ(wait(*c, 500), "\r\nBUSY\r\n");
  EXPECT_EQ(carry(*a_, *b_, "still up"), "still up");
  c.reset();
}

TEST_F(Call, APortClosedInACallClearsItAndTheChannelServesTheNextCall) {
  connect("1");
  a_.reset();
  EXPECT_EQ(wait(*b_), "\r\nNO CARRIER\r\n");
  a_ = open("Vorntty01");
  exchange(*a_, "ATE0\r");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
}

TEST_F(Call, HangingUpWhileDiallingClearsTheCall) {
  prepare("1");
  a_->write("ATD200\r");
  EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
  vsim::advance(500);
  b_->read();
  EXPECT_EQ(exchange(*b_, "ATA\r"), "\r\nERROR\r\n");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
}

TEST_F(Call, CommandsDuringSetUpAreRefusedWithoutHarm) {
  prepare("1");
  a_->write("ATD200\r");
  EXPECT_EQ(exchange(*a_, "ATD201\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "ATO\r"), "\r\nERROR\r\n");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
}

struct DialCase {
  std::string line;
  const char* answer;
};

class BadDial : public Call, public ::testing::WithParamInterface<DialCase> {};

TEST_P(BadDial, IsRefusedAndThePortStaysUsable) {
  command(*a_, "ATE0");
  EXPECT_EQ(exchange(*a_, GetParam().line + "\r"), GetParam().answer);
  EXPECT_EQ(exchange(*a_, "AT\r"), "\r\nOK\r\n");
}

INSTANTIATE_TEST_SUITE_P(Strings, BadDial,
                         ::testing::Values(DialCase{"ATD", "\r\nERROR\r\n"}, DialCase{"ATDx", "\r\nERROR\r\n"},
                                           DialCase{"ATD" + std::string(47, '1'), "\r\nERROR\r\n"},
                                           DialCase{"ATD12\"3", "\r\nERROR\r\n"},
                                           DialCase{"ATD,,,", "\r\nERROR\r\n"},
                                           DialCase{"ATD200z", "\r\nERROR\r\n"}));

TEST_F(Call, EveryDialCharacterIsEitherDialledOrRefused) {
  command(*a_, "ATE0");
  for (int ch = 0x21; ch < 0x7F; ch++) {
    std::string line = std::string("ATD9") + static_cast<char>(ch) + "\r";
    std::string answer = exchange(*a_, line);
    if (answer.empty())
      answer = wait(*a_, 1000);
    if (answer == "\r\nOK\r\n")  // a dial that stays in command state: the call's result follows
      answer += wait(*a_, 1000);
    EXPECT_TRUE(answer == "\r\nERROR\r\n" || answer == "\r\nNO ANSWER\r\n" ||
                answer == "\r\nOK\r\n\r\nNO ANSWER\r\n")
        << line << " -> " << answer;
    exchange(*a_, "ATH\r");
  }
  EXPECT_EQ(exchange(*a_, "AT\r"), "\r\nOK\r\n");
}

// Up to 46 dial characters dial (nobody owns the number: NO ANSWER); more are refused at once.
TEST_F(Call, DialStringsOfEveryLengthDialOrAreRefused) {
  command(*a_, "ATE0");
  for (size_t n = 1; n <= 60; n++) {
    std::string answer = exchange(*a_, "ATD" + std::string(n, '9') + "\r");
    if (answer.empty())
      answer = wait(*a_, 1000);
    EXPECT_EQ(answer, n <= 46 ? "\r\nNO ANSWER\r\n" : "\r\nERROR\r\n") << n << " digits";
    EXPECT_EQ(exchange(*a_, "AT\r"), "\r\nOK\r\n") << n << " digits";
  }
  EXPECT_EQ(far("status"), "ok 0 calls");
}

// Closing a port while its call is set up clears the call; both channels serve the next one.
TEST_F(Call, APortClosedWhileDiallingOrRingingLeavesNothingStuck) {
  prepare("1");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_.reset();  // closed while ringing
  EXPECT_EQ(wait(*a_, 500), "\r\nNO CARRIER\r\n");
  b_ = open("Vorntty02");
  command(*b_, "ATZ1");
  command(*b_, "ATE0S0=0");
  EXPECT_EQ(exchange(*a_, "ATD200\r"), "");
  a_.reset();  // closed while dialling: the offer may have reached b or not
  std::string rang = wait(*b_, 500);
  EXPECT_TRUE(rang.empty() || rang == "\r\nRING\r\n") << rang;
  vsim::advance(7000);  // the ringing stops without a result code
  EXPECT_EQ(b_->read(), "");
  EXPECT_EQ(exchange(*b_, "ATA\r"), "\r\nERROR\r\n");
  EXPECT_EQ(far("status"), "ok 0 calls");
  a_ = open("Vorntty01");
  command(*a_, "ATZ1");
  command(*a_, "ATE0");
  for (int call = 0; call < 2; call++) {  // both channels of each card are free again
    a_->write("ATD200\r");
    EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
    b_->write("ATA\r");
    EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
    EXPECT_EQ(wait(*b_, 10), "\r\nCONNECT 64000\r\n");
    EXPECT_EQ(carry(*a_, *b_, "through"), "through");
    vsim::advance(2500);
    a_->write("+++");
    EXPECT_EQ(wait(*a_, 2500), "\r\nOK\r\n");
    EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
    EXPECT_EQ(wait(*b_), "\r\nNO CARRIER\r\n");
  }
}

// The CALL_REQ a card was sent last and, after it, every request's data run together.
std::pair<std::string, std::string> card_requests(const vsim::Card& card) {
  std::string call, all;
  for (const auto& r : card.transcript()) {
    if (r.sync)
      continue;
    if (r.entity_type == DSIG_ID && r.req == CALL_REQ)
      call.assign(r.data.begin(), r.data.end());
    all.append(r.data.begin(), r.data.end());
  }
  return {call, all};
}

// Options after the number change this call only: +i options, subaddresses, and "+" options this
// build does not know are skipped; a failing +i option refuses the dial.
TEST_F(Call, DialStringOptionsHoldForThatCallOnly) {
  prepare("1");
  ok(*b_, "ATS0=1");
  auto dial = [&](const std::string& line) {
    for (vsim::Card* card : cards_)
      card->clear_transcript();
    a_->write(line + "\r");
    std::string answer = wait(*a_, 500);
    auto requests = card_requests(*cards_[0]);
    vsim::advance(2500);
    a_->write("+++");
    wait(*a_, 2500);
    exchange(*a_, "ATH\r");
    vsim::advance(500);
    b_->read();
    return std::make_pair(answer, requests);
  };
  auto [plain, plain_req] = dial("ATD200");
  EXPECT_EQ(plain, "\r\nCONNECT 64000\r\n");
  auto [hdlc, hdlc_req] = dial("ATD200+iP9");
  EXPECT_EQ(hdlc, "\r\nCONNECT 64000\r\n");
  EXPECT_NE(hdlc_req.second, plain_req.second) << "+iP9 changed the protocol the call was set up with";
  EXPECT_NE(exchange(*a_, "AT&V\r").find("+iM1 +iP1 "), std::string::npos) << "and only for that call";
  auto [sub, sub_req] = dial("ATD200|456+x^sp");
  EXPECT_EQ(sub, "\r\nCONNECT 64000\r\n");
  EXPECT_NE(sub_req.first.find(std::string("\x71\x05\xff" "P456", 7)), std::string::npos) << "the called subaddress";
  auto [long_sub, long_sub_req] = dial("ATD200|" + std::string(23, '7'));
  EXPECT_EQ(long_sub, "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(long_sub_req.first.find('\x71'), std::string::npos) << "23 characters are no subaddress";
  EXPECT_EQ(dial("ATD200+iQ=O2").first, "\r\nBUSY\r\n") << "out on card 2 to its own number";
  EXPECT_EQ(dial("ATD200").first, "\r\nCONNECT 64000\r\n") << "the binding held for that call only";
  EXPECT_EQ(exchange(*a_, "ATD200+iP16\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "ATD200+i\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "ATD200^56kx\r"), "\r\nERROR\r\n");
}

// The largest frame a port sends: +iZ, else 2048, and 256 for V.120 (its header octet on top).
TEST_F(Call, TheTransmitFrameFollowsIZAndTheProtocol) {
  struct Case {
    std::string profile, option;
    size_t largest;
  } cases[] = {{"1", "", 2048}, {"1", "+iZ100", 100}, {"6", "", 257}};
  for (const Case& c : cases) {
    prepare(c.profile);
    if (!c.option.empty())
      ok(*a_, "AT" + c.option);
    a_->write("ATD200\r");
    EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
    b_->write("ATA\r");
    EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n") << c.profile << c.option;
    wait(*b_, 10);
    for (vsim::Card* card : cards_)
      card->clear_transcript();
    std::string data = pattern(3000, 5);
    EXPECT_EQ(carry(*a_, *b_, data), data);
    size_t largest = 0;
    for (const auto& r : cards_[0]->transcript())
      if (!r.sync && r.entity_type == NL_ID && (r.req & 0x0F) == N_DATA)
        largest = std::max(largest, r.data.size());
    EXPECT_EQ(largest, std::min<size_t>(c.largest, 1024)) << c.profile << c.option << " (writes of 1024 bytes)";
    vsim::advance(2500);
    a_->write("+++");
    EXPECT_EQ(wait(*a_, 2500), "\r\nOK\r\n");
    EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
    EXPECT_EQ(wait(*b_, 500), "\r\nNO CARRIER\r\n");
    ok(*a_, "ATE1");  // as prepare() finds a port
    ok(*b_, "ATE1");
  }
}

// A hang-up sends the user's cause of S253 (with bit 0x80) to the network, or none: never the
// port's own reason.
TEST_F(Call, AHangUpSendsTheUsersCauseOrNone) {
  prepare("1");
  ok(*b_, "ATS254=1S253=145");  // ATH rejects an offered call, with cause 17 (user busy)
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  EXPECT_EQ(exchange(*b_, "ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(wait(*a_, 500), "\r\nBUSY\r\n");
  ok(*b_, "ATS253=0");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  EXPECT_EQ(exchange(*b_, "ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(wait(*a_, 500), "\r\nNO CARRIER\r\n");
}

// A ringing port refuses what needs a free or connected port, keeps ringing through ATH, and
// answers; a dial right behind a hang-up, before the network cleared, gets a channel or a result.
TEST_F(Call, CommandsWhileRingingAndWhileClearingGetClearAnswers) {
  prepare("1");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  EXPECT_EQ(exchange(*b_, "ATD100\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*b_, "ATO\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*b_, "ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*b_, "AT+iQ=?\r"), "ADAPTERS        : 02\nCALL OUT ADAPTER: any\nCALL IN  ADAPTER: any\n\r\nOK\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(wait(*b_, 10), "\r\nCONNECT 64000\r\n");
  vsim::advance(2500);
  a_->write("+++");
  EXPECT_EQ(wait(*a_, 2500), "\r\nOK\r\n");
  a_->write("ATH\r");
  a_->write("ATD200\r");  // in the same tick as the hang-up
  std::string b_saw = wait(*b_, 500);
  EXPECT_EQ(b_saw, "\r\nNO CARRIER\r\n\r\nRING\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nOK\r\n\r\nCONNECT 64000\r\n");
  EXPECT_EQ(carry(*b_, *a_, "again"), "again");
}

TEST_F(Call, AFilterNamesX75WithV42bisWhole) {
  command(*a_, "ATE0");
  EXPECT_EQ(exchange(*a_, "AT+iR=100:X.75v42bis\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=?\r"), "\r\n\r\nX.75v42bis : 100\r\n\r\n\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=100:X.75\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=?\r"), "\r\n\r\nX.75 : 100\r\n\r\n\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=100:NONE\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=100:NONE\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iR=100:PPP\r"), "\r\nERROR\r\n");
}

TEST_F(Call, AFilteredCallerGetsTheFilterProtocol) {
  // b answers with X.75 whatever its profile says; a dials with X.75
  command(*a_, "ATZ1");
  command(*a_, "ATE0");
  command(*b_, "ATZ6");
  command(*b_, "ATE0S0=1+iR=100:X.75");
  a_->write("ATD200\r");
  vsim::advance(500);
  EXPECT_EQ(a_->read(), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(b_->read(), "\r\nRING\r\n\r\nCONNECT 64000\r\n");
  EXPECT_EQ(carry(*a_, *b_, "x75 frames"), "x75 frames");
}

// Loss of carrier hangs the tty up unless CLOCAL is set (changed after the open here).
class CarrierLoss : public Call, public ::testing::WithParamInterface<bool> {};

TEST_P(CarrierLoss, HangsTheTtyUpOnlyWithoutClocal) {
  bool clocal = GetParam();
  a_->set_cflag(clocal ? (a_->cflag() | CLOCAL) : (a_->cflag() & ~CLOCAL));
  connect("1");
  EXPECT_FALSE(a_->hung_up());
  vsim::advance(2500);
  b_->write("+++");
  EXPECT_EQ(wait(*b_, 2500), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*b_, "ATH\r"), "\r\nOK\r\n");
  vsim::advance(200);
  EXPECT_EQ(a_->hung_up(), !clocal);
}

INSTANTIATE_TEST_SUITE_P(Clocal, CarrierLoss, ::testing::Bool());

TEST_F(Call, ACallFromTheFarEndRingsAPortAndCarriesData) {
  command(*b_, "ATZ1");
  command(*b_, "ATE0S0=0#CID=1");
  std::string ok = far("call 555 200 data");
  ASSERT_EQ(ok.substr(0, 3), "ok ");
  std::string id = ok.substr(3);
  EXPECT_EQ(wait(*b_), "\r\nRING CID: 555\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*b_, 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(far("send " + id + " 68656c6c6f"), "ok 5");
  EXPECT_EQ(wait(*b_), "hello");
  EXPECT_EQ(far("clear " + id).substr(0, 2), "ok");
  EXPECT_EQ(wait(*b_), "\r\nNO CARRIER\r\n");
}

TEST_F(Call, TransparentHdlcChosenWithIPCarriesFramesBothWays) {
  prepare("1");
  EXPECT_EQ(exchange(*a_, "AT+iP9\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*b_, "AT+iP9\r"), "\r\nOK\r\n");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(wait(*b_, 10), "\r\nCONNECT 64000\r\n");
  std::string there = pattern(3000, 3), back = pattern(2000, 4);
  EXPECT_EQ(carry(*a_, *b_, there), there);
  EXPECT_EQ(carry(*b_, *a_, back), back);
}

// A PIAFS caller is known by its bearer (and, at 64K, its subaddress): the ringing port answers
// PIAFS whatever its own protocol, and both connect at the rate the card reports.
TEST_F(Call, APiafsCallerIsAnsweredWithPiafs) {
  struct row {
    const char* profile;
    const char* connect;
  };
  const row rows[] = {{"16", "\r\nCONNECT 32000\r\n"}, {"17", "\r\nCONNECT 64000\r\n"},
                      {"18", "\r\nCONNECT 64000\r\n"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.profile);
    cards_[1]->clear_transcript();
    exchange(*a_, std::string("ATZ") + r.profile + "\r");
    exchange(*a_, "ATE0V1\r");
    exchange(*b_, "ATZ1\r");
    exchange(*b_, "ATE0S0=0\r");
    a_->write("ATD200\r");
    EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
    b_->write("ATA\r");
    EXPECT_EQ(wait(*a_, 500), r.connect);
    EXPECT_EQ(wait(*b_, 10), r.connect);
    int piafs_links = 0;  // the answering card builds a PIAFS data link (layer 2 0x1D)
    for (const auto& q : cards_[1]->transcript())
      if (!q.sync && q.entity_type == NL_ID && q.req == ASSIGN)
        for (size_t i = 0; i + 3 < q.data.size(); i += 2 + q.data[i + 1])
          piafs_links += q.data[i] == 0x7C && q.data[i + 2] == 0x1D;
    EXPECT_EQ(piafs_links, 1);
    EXPECT_EQ(carry(*a_, *b_, "piafs"), "piafs");
    vsim::advance(300);
    a_->write("+++");
    EXPECT_EQ(wait(*a_, 300), "\r\nOK\r\n");
    EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
    EXPECT_EQ(wait(*b_), "\r\nNO CARRIER\r\n");
  }
}

TEST_F(Call, IsdnOptionsAreCheckedAndShown) {
  command(*a_, "ATE0");
  EXPECT_EQ(exchange(*a_, "AT+iP16\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iL2049\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iS8\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iN128\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iA\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iA" + std::string(47, '5') + "\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iQ\r"), "\r\nERROR\r\n");
  EXPECT_EQ(exchange(*a_, "AT+iO123+iA45+iN1/2\r"), "\r\nOK\r\n");
  std::string view = exchange(*a_, "AT&V\r");
  EXPECT_NE(view.find("+iO'123' +iA'45' +iN129/130"), std::string::npos) << view;
}

// Card 1 owns 100 and 101, card 2 200 and 201: +iQ chooses the card a port dials out on and the
// card whose calls it takes.
TEST_F(Call, AdapterBindingsChooseTheCardOfEachDirection) {
  command(*a_, "ATE0");
  command(*b_, "ATE0S0=0");
  EXPECT_EQ(exchange(*a_, "AT+iQ=?\r"), "ADAPTERS        : 02\nCALL OUT ADAPTER: any\nCALL IN  ADAPTER: any\n\r\nOK\r\n");
  // out on card 2 to card 2's own number: the network says busy, and card 1 sent nothing
  for (vsim::Card* card : cards_)
    card->clear_transcript();
  ok(*a_, "AT+iQ=O2");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nBUSY\r\n");
  EXPECT_TRUE(signalling_requests(*cards_[0]).empty());
  EXPECT_FALSE(signalling_requests(*cards_[1]).empty());
  // a port bound to card 1 for incoming calls is not offered a call on card 2
  ok(*a_, "AT+iQ=O1");
  ok(*b_, "AT+iQ=I1");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*a_, 1000), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(b_->read(), "");
  ok(*b_, "AT+iQ=A2;+iK=I1");
  EXPECT_EQ(exchange(*b_, "AT+iK=?\r"), "CALL OUT ADAPTER: 02 CHANNELS: 02\nCALL IN  ADAPTER: 02 CHANNELS: 02\n"
                                        "CALL OUT CHANNEL: any\nCALL IN  CHANNEL: 01\n\r\nOK\r\n");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
}

// A port with a bearer capability is offered only calls with the same one; a dial sends its own.
TEST_F(Call, BearerCapabilityPicksThePortAndGoesOutWithTheDial) {
  auto c = open("Vorntty03");
  command(*a_, "ATE0");
  command(*b_, "ATE0S0=0+iSB\"88c0\"");
  command(*c, "ATE0S0=0");
  a_->write("ATD200\r");  // the network's default bearer 88 90: c, which has none, rings
  EXPECT_EQ(wait(*c), "\r\nRING\r\n");
  EXPECT_EQ(b_->read(), "");
  EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
  vsim::advance(500);
  c->read();
  for (vsim::Card* card : cards_)
    card->clear_transcript();
  ok(*a_, "AT+iU=<88c0/a1b2>");
  ok(*b_, "AT+iU=<88c0/a1b2>");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  EXPECT_EQ(c->read(), "");
  const std::vector<vorn_u8> bearer = {0x04, 0x02, 0x88, 0xC0, 0x7C, 0x02, 0xA1, 0xB2};
  bool sent = false;
  for (const auto& r : cards_[0]->transcript())
    sent |= std::search(r.data.begin(), r.data.end(), bearer.begin(), bearer.end()) != r.data.end();
  EXPECT_TRUE(sent) << "the CALL_REQ carries the bearer capability and low layer compatibility";
  c.reset();
}

// +iE is one mode for the whole driver: every port sees it.
TEST_F(Call, PiafsModeIsSharedByEveryPort) {
  command(*a_, "ATE0+iE=piafs64k");
  EXPECT_EQ(exchange(*b_, "ATE0+iE?\r"), "ATE0+iE?\rpiafs64k\r\nOK\r\n");
  ok(*b_, "AT+iE=none");
  EXPECT_EQ(exchange(*a_, "AT+iE?\r"), "none     \r\nOK\r\n");
}

}  // namespace
}  // namespace ttytest
