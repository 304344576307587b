// Messages over several records, and the signalling message view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlog_record.h"

namespace {

// The formatter keeps collected pieces between calls, so each test starts from xlog_reset;
// otherwise an unfinished message from one test could affect the next.
class XlogSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { xlog_reset(); }
  // The texts of the pieces, the last one whole.
  std::vector<std::string> FormatAll(const std::vector<Record>& records) {
    std::vector<std::string> texts;
    for (const Record& r : records) texts.push_back(Format(r));
    return texts;
  }
  std::string Last(const std::vector<Record>& records) { return FormatAll(records).back(); }
};

const std::string kView(21, ' ');
const std::string kElement = "\n" + std::string(28, ' ');

// Puts four bytes before the Q.931 octets: the type word, low byte first, and two zero bytes. The
// count shown in the formatted line leaves these four out.
std::vector<uint8_t> Message(unsigned type, std::vector<uint8_t> q931) {
  std::vector<uint8_t> m = {static_cast<uint8_t>(type), static_cast<uint8_t>(type >> 8), 0, 0};
  m.insert(m.end(), q931.begin(), q931.end());
  return m;
}

// Protocol 08, a call reference of one octet (05), message type 05, then two elements, each as
// identifier, length and contents: 04 with 88 90, and 18 with 89. That makes 11 octets.
const std::vector<uint8_t> kSetup = {0x08, 0x01, 0x05, 0x05, 0x04, 0x02, 0x88, 0x90, 0x18, 0x01, 0x89};

TEST_F(XlogSequenceTest, ThreePiecesOfOneStreamMakeOneSignallingMessage) {
  std::vector<uint8_t> m = Message(0x10, kSetup);
  // Four header bytes and 11 octets make 15 bytes, so pieces of 5 give exactly three records with
  // selectors 2, 3 and 3. Only the third has the type word 1.
  std::vector<Record> pieces = Pieces(21, 2, 1, m, 5);
  ASSERT_EQ(pieces.size(), 3u);
  std::vector<std::string> texts = FormatAll(pieces);
  EXPECT_EQ(texts[0], "MORE\n");
  EXPECT_EQ(texts[1], "MORE\n");
  EXPECT_EQ(texts[2], "SIG-R(011) 08 01 05 05 04 02 88 90 18 01 89\n" + kView + "Q.931  CR05 SETUP" + kElement +
                          "Bearer Capability 88 90" + kElement + "Channel Id 89\n");
}

TEST_F(XlogSequenceTest, APieceOfAnotherStreamIsDroppedWithTheCollection) {
  std::vector<Record> pieces = Pieces(21, 2, 1, Message(0x20, kSetup), 5);
  Format(pieces[0]);
  Format(pieces[1]);
  // Selector 5 has its lowest bit set like a continuation, but it belongs to stream 4, not to
  // stream 2, which is being collected.
  Record stranger(21, 5);
  stranger.Word(4, 3).Bytes(6, {1, 2, 3});
  EXPECT_EQ(Format(stranger), "MORE\n");
  // The rest of the first message no longer continues anything.
  EXPECT_EQ(Format(pieces[2]), "MORE\n");
}

TEST_F(XlogSequenceTest, AMessagePieceDoesNotContinueAnEvent) {
  // The event fits in one record, whose type word completes it. The code 21 piece after it has
  // selector 3 and a type word too, yet finds no message to continue and gives only MORE.
  for (const Record& r : Pieces(22, 2, 0x0302, {4, 'a', 'b', 'c', 'd'})) Format(r);
  Record piece(21, 3);
  piece.Word(2, 1).Word(4, 1).Bytes(6, {9});
  EXPECT_EQ(Format(piece), "MORE\n");
}

// The header type word picks the direction letter: 0x13 gives R just as 0x10 does elsewhere, 0x20
// gives X and 0x00 a small x. 0x30 is shown as an event with its number, and its octets are not
// decoded even though they hold a valid SETUP.
TEST_F(XlogSequenceTest, SignallingTypesAndTheirHeaders) {
  const struct {
    unsigned type;
    std::string head;
    bool decoded;
  } cases[] = {{0x13, "SIG-R(011)", true}, {0x00, "SIG-x(011)", true}, {0x20, "SIG-X(011)", true},
               {0x30, "SIG-EVENT 0030", false}};
  for (const auto& c : cases) {
    xlog_reset();
    std::string text = Last(Pieces(21, 2, 1, Message(c.type, kSetup)));
    // rfind with position 0 can match only at the start, so this is a prefix test; the rest of the
    // line is left open.
    EXPECT_EQ(text.rfind(c.head + " 08 01 05", 0), 0u) << text;
    EXPECT_EQ(text.find("SETUP") != std::string::npos, c.decoded) << text;
  }
}

// A code 21 sequence is decoded as signalling for type word 1; with 0x0405 the collected bytes are
// dumped from the first one on, with no header taken off.
TEST_F(XlogSequenceTest, OtherMessageAndEventTypesAreDumped) {
  EXPECT_EQ(Last(Pieces(21, 2, 0x0405, {0xAB, 0x01})), "MSG0405 - AB 01\n");
  EXPECT_EQ(Last(Pieces(22, 2, 0x0003, {0xCD})), "EVENT0003 - CD\n");
}

// The view of one Q.931 message sent by the card.
std::string View(const std::vector<uint8_t>& q931) {
  // The reset keeps one table row from affecting the next, since View is called many times within
  // a single test.
  xlog_reset();
  std::vector<Record> pieces = Pieces(21, 2, 1, Message(0x20, q931));
  std::string text;
  for (const Record& r : pieces) text = Format(r);
  size_t at = text.find('\n');
  // Skips the hex line, its newline and the 21 blanks that indent the view. The text must
  // therefore have an indented second line; substr throws if the text is shorter than that.
  return text.substr(at + 1 + 21);
}

// Octets worth tracing: shift 96 locks codeset 6, so element 01 is looked up as 6 * 256 + 1, while
// 9E does so for one element and the next 01 is back in codeset 0 as "0/01". A Q.931 cause is the
// second octet without its top bit (90 gives 16, 84 gives 4), whereas 1TR6 takes the first octet.
// In party numbers a first octet with its top bit clear (01) is followed by a second header octet
// (80), and the digits start after that.
TEST_F(XlogSequenceTest, Q931ViewTable) {
  const struct {
    const char* what;
    std::vector<uint8_t> q931;
    std::string view;
  } cases[] = {
      {"two-octet call reference with flag", {0x08, 0x02, 0x80, 0x12, 0x45}, "Q.931  CR8012 DISC\n"},
      {"one-octet call reference with flag", {0x08, 0x01, 0x85, 0x4D}, "Q.931  CR85 REL\n"},
      {"no call reference", {0x08, 0x00, 0x7D}, "Q.931  CR0000 STATUS\n"},
      {"unknown protocol and type", {0x33, 0x01, 0x02, 0x99}, "PD(33CR02)  MT99\n"},
      {"unknown protocol, long reference", {0x33, 0x02, 0x00, 0x02, 0x05}, "PD(33CR0002)  SETUP\n"},
      {"1TR6", {0x41, 0x01, 0x01, 0x05}, "1TR6   CR01 SETUP\n"},
      {"locking shift names codeset 6",
       {0x08, 0x01, 0x01, 0x05, 0x96, 0x01, 0x01, 0x07},
       "Q.931  CR01 SETUP" + kElement + "SHIFT LOCK 06" + kElement + "Service Indicator 07\n"},
      {"non-locking shift for one element",
       {0x08, 0x01, 0x01, 0x05, 0x9E, 0x01, 0x01, 0x07, 0x01, 0x01, 0x07},
       "Q.931  CR01 SETUP" + kElement + "SHIFT 06" + kElement + "Service Indicator 07" + kElement + "0/01  07\n"},
      {"single-octet elements",
       {0x08, 0x01, 0x01, 0x05, 0xBF, 0xA1, 0xA0, 0xD3, 0xE5},
       "Q.931  CR01 SETUP" + kElement + "Congestion level" + kElement + "Sending complete" + kElement + "MORE" +
           kElement + "Repeat indicator" + kElement + "0/e0 \n"},
      {"cause in Q.931",
       {0x08, 0x01, 0x01, 0x45, 0x08, 0x02, 0x80, 0x90},
       "Q.931  CR01 DISC" + kElement + "Cause 80 90 'Normal call clearing'\n"},
      {"cause without text shows its number",
       {0x08, 0x01, 0x01, 0x45, 0x08, 0x02, 0x80, 0x84},
       "Q.931  CR01 DISC" + kElement + "Cause 80 84 '4'\n"},
      {"cause whose value lies outside the element",
       {0x08, 0x01, 0x01, 0x45, 0x08, 0x01, 0x80},
       "Q.931  CR01 DISC" + kElement + "Cause 80\n"},
      {"cause in 1TR6 from the first octet",
       {0x41, 0x01, 0x01, 0x45, 0x08, 0x01, 0xBB},
       "1TR6   CR01 DISC" + kElement + "Cause bb 'User busy'\n"},
      {"cause in 1TR6, empty", {0x41, 0x01, 0x01, 0x45, 0x08, 0x00}, "1TR6   CR01 DISC" + kElement + "Cause '0'\n"},
      {"called party number",
       {0x08, 0x01, 0x01, 0x05, 0x70, 0x03, 0x81, 0x33, 0x34},
       "Q.931  CR01 SETUP" + kElement + "Called Party Number 81 '34'\n"},
      {"calling party number with two header octets",
       {0x08, 0x01, 0x01, 0x05, 0x6C, 0x04, 0x01, 0x80, 0x35, 0x36},
       "Q.931  CR01 SETUP" + kElement + "Calling Party Number 01 80 '56'\n"},
      {"keypad", {0x08, 0x01, 0x01, 0x7B, 0x2C, 0x02, 0x2A, 0x31}, "Q.931  CR01 INFO" + kElement + "Key  '*1'\n"},
      {"facility as bytes",
       {0x08, 0x01, 0x01, 0x62, 0x1C, 0x02, 0x91, 0xA1},
       "Q.931  CR01 FACILITY" + kElement + "Facility 91 a1\n"},
      {"unknown element", {0x08, 0x01, 0x01, 0x05, 0x55, 0x01, 0x01}, "Q.931  CR01 SETUP" + kElement + "0/55  01\n"},
      {"element past the end",
       {0x08, 0x01, 0x01, 0x05, 0x04, 0x05, 0x88, 0x18, 0x01, 0x89},
       "Q.931  CR01 SETUP" + kElement + "Bearer Capability IE length error\n"},
      {"element without its length octet", {0x08, 0x01, 0x01, 0x05, 0x04},
       "Q.931  CR01 SETUP" + kElement + "Bearer Capability IE length error\n"},
      {"header cut short", {0x08, 0x02, 0x01}, "IE length error\n"},
  };
  // The row's description is printed on failure, as the octets alone would not tell which case
  // broke.
  for (const auto& c : cases) EXPECT_EQ(View(c.q931), c.view) << c.what;
}

TEST_F(XlogSequenceTest, CallFailureEvents) {
  // The type word's low byte 01 means a failed call and its high byte is the call state, here
  // 0x0A, state 10. The data starts with a word, low byte first: 00 FF is 0xFF00 and reports the
  // timer that guards the state.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0A01, {0x00, 0xFF, 0, 0})),
            "EVENT: Call failed in State 'Active'\n" + kView + "Signaling Timeout T309\n");
  xlog_reset();
  // The word 0xFFFF reports a lost link, and the fifth data byte tells why: 8 is the layer 1
  // error, 10 below the TEI error.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0101, {0xFF, 0xFF, 0, 0, 8})),
            "EVENT: Call failed in State 'Call initiated'\n" + kView + "Link disconnected, Layer-1 error (cable or NT)\n");
  xlog_reset();
  EXPECT_EQ(Last(Pieces(22, 2, 0x0101, {0xFF, 0xFF, 0, 0, 10})),
            "EVENT: Call failed in State 'Call initiated'\n" + kView + "Link disconnected, TEI error\n");
  xlog_reset();
  // Here the data is a signalling message with its four-byte header, so the second line is the
  // same Q.931 view that a code 21 message gets, without the hex dump.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0701, Message(0x10, {0x08, 0x01, 0x81, 0x5A}))),
            "EVENT: Call failed in State 'Call received'\n" + kView + "Q.931  CR81 REL_COM\n");
  xlog_reset();
  // State 5 has no name, so the quotes stay empty, and the word 0x0040 calls for no detail, which
  // leaves the second line blank.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0501, {0x40, 0x00})), "EVENT: Call failed in State ''\n\n");
}

TEST_F(XlogSequenceTest, StatesPastTheTableShowTheirNumber) {
  // 0xC8 is state 200. It has no timer either, so the text ends with the blank that would stand
  // before the timer's name.
  EXPECT_EQ(Last(Pieces(22, 2, 0xC801, {0x00, 0xFF, 0, 0})),
            "EVENT: Call failed in State '200'\n" + kView + "Signaling Timeout \n");
}

TEST_F(XlogSequenceTest, SpidEvents) {
  // The low byte 02 marks a SPID event and the high byte selects the wording: 3 for a timeout, 1
  // for a rejection. The first data byte counts the characters that follow.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0302, {4, '0', '1', '2', '3'})), "EVENT: Timeout, resend SPID '0123'\n");
  xlog_reset();
  EXPECT_EQ(Last(Pieces(22, 2, 0x0102, {2, 'a', 'b'})), "EVENT: SPID rejected 'ab'\n");
  xlog_reset();
  // High byte 9 has no wording, so only the blank and the quoted SPID remain.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0902, {1, 'z'})), " 'z'\n");
}

TEST_F(XlogSequenceTest, SpidCountIsCutToWhatWasCollected) {
  // The count byte claims 200 characters but two were collected, and only those two may be read.
  EXPECT_EQ(Last(Pieces(22, 2, 0x0202, {200, 'x', 'y'})), "EVENT: SPID accepted 'xy'\n");
}

TEST_F(XlogSequenceTest, TheAccumulatorHoldsAThousandBytesAndNoMore) {
  std::vector<uint8_t> q931 = {0x08, 0x01, 0x01, 0x62, 0x1C, 0xFF};
  // Message adds four bytes, so 2004 bytes are sent and the first 1000 are kept; less the header
  // that leaves 996. The facility's contents start at octet 6 and end before octet 261, well
  // inside them.
  q931.resize(2000, 0x31);
  std::vector<Record> pieces = Pieces(21, 2, 1, Message(0x20, q931));
  std::string text;
  for (const Record& r : pieces) text = Format(r);
  EXPECT_EQ(text.rfind("SIG-X(996)", 0), 0u) << text.substr(0, 40);
  // The facility element of 255 octets lies inside the 996 kept.
  EXPECT_NE(text.find("Facility 31"), std::string::npos);
  // Piece counts that claim more than the record holds are cut to its 116 data bytes.
  xlog_reset();
  Record greedy(21, 2);
  greedy.Word(2, 1).Word(4, 0xFFFF).Bytes(6, {0x20, 0, 0, 0, 0x08, 0x00, 0x05});
  text = Format(greedy);
  // Of the 116 bytes four are the header, which leaves 112. The octets after 05 are zero because a
  // Record starts out zeroed.
  EXPECT_EQ(text.rfind("SIG-X(112) 08 00 05 00", 0), 0u) << text.substr(0, 40);
}

TEST_F(XlogSequenceTest, AViewLongerThanTheLineIsCutAndEndsTheLine) {
  // 996 single-octet elements: each is a line of its own, far more than one page line holds.
  std::vector<uint8_t> q931 = {0x08, 0x01, 0x01, 0x05};
  // Four header octets are followed by 992 times A1, and with Message's four bytes that exactly
  // fills the accumulator's 1000. Each A1 would take 45 characters in the view, about 44,000 in
  // all against a line of 8192.
  q931.resize(996, 0xA1);
  // The 16 extra bytes lie beyond the room passed to xlog, so the '#' at index vornXlogLineSize
  // shows a write past the end.
  std::vector<char> out(vornXlogLineSize + 16, '#');
  unsigned short n = 0;
  for (const Record& r : Pieces(21, 2, 1, Message(0x20, q931))) n = xlog(out.data(), vornXlogLineSize, &r.Get());
  EXPECT_EQ(n, vornXlogLineSize - 1);
  EXPECT_EQ(out[n - 1], '\n');
  EXPECT_EQ(out[vornXlogLineSize], '#');
}

}  // namespace
