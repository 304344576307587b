// What a dial tells the card and the network tells the dial: the CAI of the call and the link of
// its network entity as the card receives them, protocols no card has, the network's causes.
#include "call_fixture.h"

namespace ttytest {
namespace {

using bytes = std::vector<vorn_u8>;

// Bytes from hexadecimal digits; spaces only group them.
bytes hex(const std::string& text) {
  std::string digits;
  for (char c : text)
    if (c != ' ')
      digits += c;
  bytes out;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    out.push_back(static_cast<vorn_u8>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// The content of the first element `code` of an element list (single octets stepped over).
bytes element(const bytes& list, vorn_u8 code) {
  for (size_t i = 0; i < list.size() && list[i];) {
    if (list[i] & 0x80) {
      i++;
      continue;
    }
    if (i + 1 >= list.size() || i + 2 + list[i + 1] > list.size())
      break;
    if (list[i] == code)
      return bytes(list.begin() + i + 2, list.begin() + i + 2 + list[i + 1]);
    i += 2 + list[i + 1];
  }
  return {};
}

// The data of the last request `req` a card received on an assigned entity of this type, or of
// the last ASSIGN (the same code as CALL_REQ: an ASSIGN goes to a block still carrying its type).
bytes last_request(const vsim::Card& card, vorn_u8 entity_type, vorn_u8 req, bool assign = false) {
  const auto& t = card.transcript();
  for (auto r = t.rbegin(); r != t.rend(); ++r)
    if (!r->sync && r->entity_type == entity_type && r->req == req && (r->id == entity_type) == assign)
      return r->data;
  return {};
}

struct ModemDial {
  const char* settings;  // AT commands after ATZ5 (the modem profile)
  const char* cai;       // the CAI content of the CALL_REQ
  const char* dlc;       // the DLC content of the network ASSIGN
};

void PrintTo(const ModemDial& c, std::ostream* out) { *out << '"' << c.settings << '"'; }

class ModemOptions : public Call, public ::testing::WithParamInterface<ModemDial> {};

// The modem options of the settings travel to the card: the CAI of the dial carries them group by
// group, the network entity's link their error control.
TEST_P(ModemOptions, ReachTheCardInTheCaiAndTheLink) {
  const ModemDial& c = GetParam();
  command(*a_, "ATZ5");
  command(*a_, std::string("ATE0") + c.settings);
  cards_[0]->clear_transcript();
  a_->write("ATD300\r");  // nobody owns 300: the dial fails, after the card had both requests
  EXPECT_EQ(wait(*a_, 500), "\r\nNO ANSWER\r\n");
  EXPECT_EQ(element(last_request(*cards_[0], DSIG_ID, CALL_REQ), 0x10), hex(c.cai)) << c.settings;
  bytes assign = last_request(*cards_[0], NL_ID, ASSIGN, true);
  EXPECT_EQ(element(assign, 0x7C), hex("0a04")) << "a dialling modem's layer 2";
  EXPECT_EQ(element(assign, 0x20), hex(c.dlc)) << c.settings;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ModemOptions,
    ::testing::Values(
        // the factory settings: the template with the block size, error control 0x40 in the link
        ModemDial{"", "11 06 00 00 00 08", "5a 08 03 01 07 07 00 00 40 00"},
        ModemDial{"+iL256", "11 06 00 00 00 01", "5a 08 03 01 07 07 00 00 40 00"},
        // S172 alone carries every group up to the last: 33 content bytes
        ModemDial{"S172=5",
                  "11 06 00 00 00 08 00 00 00 0000 00 0000 0000 0000 0000 00000000 00 00 06 0500 00000000",
                  "5a 08 03 01 07 07 00 00 40 00"},
        // S27 bit 3 alone: group A only
        ModemDial{"S27=8", "11 06 00 00 00 08 10", "5a 08 03 01 07 07 00 00 40 00"},
        // error control, S51, S172 and a fixed V.34 selection with transmit rates
        ModemDial{"\\N2S27=8S51=3S172=7+MS=V34,0,0,0,2400,33600",
                  "11 06 00 00 00 08 10 00 00 bfff 00 6009 4083 0000 0000 00000000 00 00 06 0700 00000000",
                  "5a 08 03 01 07 07 00 00 41 41"},
        // $F1 with fixed V.22bis: the fax fallbacks as the disabled word leaves them
        ModemDial{"$F1+MS=V22B,0", "11 06 00 00 00 08 18 00 00 f7ff 10", "5a 08 03 01 07 07 00 00 40 00"},
        // without error control (bit 0x40) the SDLC link, with S141 and the S140 flags
        ModemDial{"\\N10S51=1S140=2S141=64", "11 06 00 00 00 08",
                  "5a 08 03 01 07 07 00 00 0f 01 00 00 00 09 5a 08 40 00 07 07 00 00 0b"},
        ModemDial{"\\N10S140=1", "11 06 00 00 00 08",
                  "5a 08 03 01 07 07 00 00 0f 00 00 00 00 09 5a 08 30 00 07 07 00 00 13"}));

// The answering modem hands its options on too: the CAI of its CALL_RES and the link of its
// network entity, with the layer 2 of an answering modem.
TEST_F(Call, AnAnsweringModemCarriesItsOptions) {
  command(*a_, "ATZ5");
  command(*a_, "ATE0");
  command(*b_, "ATZ5");
  command(*b_, "ATE0S0=0S27=8\\N10S140=1");
  cards_[1]->clear_transcript();
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_->write("ATA\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(element(last_request(*cards_[1], DSIG_ID, CALL_RES), 0x10), hex("11 06 00 00 00 08 10"));
  bytes assign = last_request(*cards_[1], NL_ID, ASSIGN, true);
  EXPECT_EQ(element(assign, 0x7C), hex("09 04"));
  EXPECT_EQ(element(assign, 0x20), hex("5a 08 03 01 07 07 00 00 0f 00 00 00 00 09 5a 08 30 00 07 07 00 00 13"));
}

struct ProtocolLink {
  const char* profile;
  const char* llc;  // the network ASSIGN's layer 2 and 3 when dialling
  const char* dlc;  // its link, empty for none
};

void PrintTo(const ProtocolLink& c, std::ostream* out) { *out << "profile " << c.profile; }

class DialLink : public Call, public ::testing::WithParamInterface<ProtocolLink> {};

// The network entity of a dial is built for the protocol: X.75 and BTX get the default link, V.120
// its own, X.75 with V.42bis and the transparent protocols none.
TEST_P(DialLink, FollowsTheProtocol) {
  command(*a_, std::string("ATZ") + GetParam().profile);
  command(*a_, "ATE0");
  cards_[0]->clear_transcript();
  a_->write("ATD300\r");
  EXPECT_EQ(wait(*a_, 500), "\r\nNO ANSWER\r\n");
  bytes assign = last_request(*cards_[0], NL_ID, ASSIGN, true);
  EXPECT_EQ(element(assign, 0x7C), hex(GetParam().llc));
  EXPECT_EQ(element(assign, 0x20), hex(GetParam().dlc));
}

INSTANTIATE_TEST_SUITE_P(Profiles, DialLink,
                         ::testing::Values(ProtocolLink{"1", "01 04", "5a 08"}, ProtocolLink{"11", "01 03", "5a 08"},
                                           ProtocolLink{"6", "08 04", "5a 08 08 01 7f 07"},
                                           ProtocolLink{"15", "0c 04", ""}, ProtocolLink{"2", "02 04", ""},
                                           ProtocolLink{"8", "02 04", ""}));

// The codeset-6 elements of an offered call: the service indicator counts wherever it stands
// while the locking shift holds, behind other elements of that codeset too. Its data service
// (V.120) decides the protocol the ringing port answers with, not the port's X.75.
TEST_F(Call, TheServiceIndicatorIsFoundBehindOtherCodesetSixElements) {
  command(*b_, "ATZ1");
  command(*b_, "ATE0S0=0");
  vorn_u8 listener = 0;
  for (const auto& r : cards_[1]->transcript())
    if (!r.sync && r.entity_type == DSIG_ID && r.req == INDICATE_REQ)
      listener = r.id;
  ASSERT_NE(listener, 0);
  cards_[1]->clear_transcript();
  cards_[1]->answer_next_with(0xFF);  // the alerting, which the line knows no call for
  cards_[1]->indicate(listener, INDICATE_IND, 0,
                      hex("70 04 81 32 30 30  6c 04 01 83 35 35  96  02 02 11 22  7b 01 00  01 02 07 b8  00"));
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  b_->write("ATA\r");
  vsim::advance(100);
  bytes assign = last_request(*cards_[1], NL_ID, ASSIGN, true);
  EXPECT_EQ(element(assign, 0x7C), hex("08 04")) << "V.120 answered";
  EXPECT_EQ(element(assign, 0x20), hex("5a 08 08 01 7f 07"));
  wait(*b_, 500);  // the line knows no such call: it ends
}

class EarlyFarEnd : public Call {
 protected:
  // Port a on the profile dials 300, a far end the network through-connects before any answer.
  void dial(const std::string& profile) {
    EXPECT_EQ(far("early 300 on"), "ok");
    command(*a_, "ATZ" + profile);
    command(*a_, "ATE0");
    a_->write("ATD300\r");
  }
};

// Not ISDN end to end, the far end is through-connected before it answers: a modem dial connects
// its data link at the network's PROGRESS, the port says CONNECT and data crosses both ways while
// the call is still unanswered; the far end's clearing ends it with NO CARRIER.
TEST_F(EarlyFarEnd, AModemDialConnectsAtTheProgress) {
  dial("5");
  EXPECT_EQ(wait(*a_, 500), "\r\nCONNECT 64000\r\n");
  std::string status = far("status");
  ASSERT_NE(status.find(" offering 100 -> 300 card 1/B1 far;"), std::string::npos) << status;
  std::string id = status.substr(status.find("call ") + 5);
  id = id.substr(0, id.find(' '));
  EXPECT_EQ(far("send " + id + " 68656c6c6f"), "ok 5");
  EXPECT_EQ(wait(*a_), "hello");
  EXPECT_EQ(a_->write("there"), 5);
  vsim::advance(200);
  EXPECT_EQ(far("receive " + id), "ok 7468657265");
  EXPECT_EQ(far("clear " + id), "ok");
  EXPECT_EQ(wait(*a_), "\r\nNO CARRIER\r\n");
}

// Only calls that can use the early B channel take it: an X.75 dial waits for the answer, which
// this far end never gives.
TEST_F(EarlyFarEnd, AnX75DialWaitsForTheAnswer) {
  dial("1");
  EXPECT_EQ(wait(*a_, 1000), "");
  EXPECT_EQ(exchange(*a_, "ATH\r"), "\r\nOK\r\n");
}

class CardsWithoutModem : public TtyTest {};

// A protocol no card has the features for is refused at once with NO DIALTONE, not taken for
// lines all busy, and nothing reaches a card; a protocol the cards have still dials.
TEST_F(CardsWithoutModem, AModemDialAnswersNoDialtone) {
  card_features_ = vsim::CardConfig().features & ~0x0002;
  start({2}, {}, {"100"});
  auto a = open("Vorntty01");
  EXPECT_EQ(exchange(*a, "ATZ5\r"), "ATZ5\r\r\nOK\r\n");
  EXPECT_EQ(exchange(*a, "ATE0\r"), "ATE0\r\r\nOK\r\n");
  cards_[0]->clear_transcript();
  EXPECT_EQ(exchange(*a, "ATD200\r"), "\r\nNO DIALTONE\r\n");
  EXPECT_TRUE(last_request(*cards_[0], DSIG_ID, CALL_REQ).empty());
  EXPECT_EQ(exchange(*a, "ATZ1\r"), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a, "ATE0\r"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(exchange(*a, "ATD300\r"), "\r\nNO ANSWER\r\n");  // out to the network, where nobody owns 300
  EXPECT_FALSE(last_request(*cards_[0], DSIG_ID, CALL_REQ).empty());
  a.reset();
  vsim::advance(100);
}

}  // namespace
}  // namespace ttytest
