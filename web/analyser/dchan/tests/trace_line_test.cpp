// Trace line forms, direction, label and colour, and the row list of the D-channel page.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "dchan/trace_line_decoder.h"
#include "decoder_test_support.h"
#include "vorn_exception.h"

namespace {

using Texts = std::vector<std::string>;

// Returns the label as a string. The buffer is zeroed and one char longer than the size passed on,
// so the result is terminated even if the call writes nothing. The return code is dropped; tests
// that need it call the function directly.
std::string Label(const std::string& line, int size = 128) {
  std::vector<char> label(static_cast<std::size_t>(size) + 1, '\0');
  vorn_mt_get_message_label(line.c_str(), label.data(), size);
  return label.data();
}

// A "D-" line starts with four octets of frame header (02 01 5A 10), and the message begins at 08.
// Direction 0 is the sent side, X.
TEST(TraceLine, FrameLineOfASetup) {
  const std::string line = "D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90";
  const DecodedLine decoded = DecodeLine(line);
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.label, "SETUP");
  EXPECT_EQ(decoded.colour, 3);
  EXPECT_EQ(decoded.direction, 0);
  EXPECT_EQ(decoded.message, line);
  // Stops the test before rows 0 to 7 are indexed. The header of the message takes the first
  // seven.
  ASSERT_GE(decoded.rows.size(), 8u);
  EXPECT_EQ(decoded.rows[0], OctetRow(" 1", "08", "00001000",
                                      "Protocol Discriminator\tQ.931 user-network call control messages"));
  EXPECT_EQ(decoded.rows[6].note, "Message Type\tSETUP");
  // The element starts with a caption row, and octet numbers restart at 1.
  EXPECT_EQ(decoded.rows[7], OctetRow(" 1", "04", "0-------", "Information Element Format\tVariable length",
                                      "Information Element\t Bearer capability"));
  // With a single element in the message, no further caption may follow.
  for (std::size_t row = 8; row < decoded.rows.size(); ++row) EXPECT_FALSE(decoded.rows[row].caption) << row;
}

// A "SIG-" line has no frame header, so the message starts right after the parenthesis. Direction
// 1 is the received side, R. The time in front of the token is skipped and missing from the
// returned message.
TEST(TraceLine, SignallingLineOfADisconnect) {
  const std::string line = "12:01:02 SIG-R(008) 08 01 81 45 08 02 80 90";
  EXPECT_EQ(vorn_mt_get_message_direction(line.c_str()), 1);
  EXPECT_EQ(Label(line), "DISC");
  // The return value is the label length without the terminator: 4 for "DISC". The temporary
  // vector lives until the end of the statement.
  EXPECT_EQ(vorn_mt_get_message_label(line.c_str(), std::vector<char>(8).data(), 8), 4);
  EXPECT_EQ(vorn_mt_get_message_color(line.c_str()), 1);
  EXPECT_EQ(vorn_dss1_known_message(line.c_str()), 1);
  EXPECT_EQ(vorn_dss1_known_message_color(line.c_str()), 1);
  const DecodedLine decoded = DecodeLine(line);
  EXPECT_EQ(decoded.message, "SIG-R(008) 08 01 81 45 08 02 80 90");
}

// Octets are found by digit pairs and not by separators, so the packed form has to give the same
// rows.
TEST(TraceLine, BlanksAndTabsAreIgnored) {
  const DecodedLine spaced = DecodeLine("SIG-R(008)\t08 01\t81   45 08 02 80 90");
  const DecodedLine packed = DecodeLine("SIG-R(008)0801814508028090");
  EXPECT_EQ(spaced.result, 0);
  EXPECT_EQ(spaced.rows, packed.rows);
}

// The word "cont" ends the dump. 77 7F after it would otherwise show up as one more element.
TEST(TraceLine, CutDumpEndsAtCont) {
  const DecodedLine whole = DecodeLine("D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90");
  const DecodedLine cut = DecodeLine("D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90 cont 77 7F");
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(cut.rows, whole.rows);

  // The element claims two contents octets but only 88 stands before "cont". The 90 behind it must
  // not fill the gap.
  const DecodedLine short_element = DecodeLine("D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 cont 90");
  EXPECT_EQ(short_element.rows.back(), CaptionRow("Unexpected end of the message"));
}

// Tokens are case-sensitive: "SIG-x" is not "SIG-X". DecodeLine returns -1 when no token is found,
// and 1 when a token is found but the message cannot be shown.
TEST(TraceLine, LogFormatterTokenIsNoDChannelLine) {
  const std::string line = "12:00:00 SIG-x(008) 08 01 81 45 08 02 80 90";
  EXPECT_EQ(vorn_mt_get_message_direction(line.c_str()), -1);
  EXPECT_EQ(vorn_mt_get_message_color(line.c_str()), -1);
  EXPECT_EQ(vorn_dss1_known_message(line.c_str()), 0);
  EXPECT_EQ(vorn_dss1_known_message_color(line.c_str()), -1);
  EXPECT_EQ(DecodeLine(line).result, -1);
}

// Type 0x7D is readable but has no label, so its colour is 0 and not -1. The label function
// returns 0 and yet fills in the placeholder "label", while the full decoding reports "UNKNOWN"
// and no rows.
TEST(TraceLine, StatusHasNoLabel) {
  const std::string line = "SIG-R(004) 08 01 81 7D";
  EXPECT_EQ(vorn_mt_get_message_color(line.c_str()), 0);
  char label[16];
  EXPECT_EQ(vorn_mt_get_message_label(line.c_str(), label, sizeof(label)), 0);
  EXPECT_STREQ(label, "label");
  EXPECT_EQ(vorn_dss1_known_message(line.c_str()), 0);
  const DecodedLine decoded = DecodeLine(line);
  EXPECT_EQ(decoded.result, 1);
  EXPECT_EQ(decoded.label, "UNKNOWN");
  EXPECT_TRUE(decoded.rows.empty());
}

// Colour 3 marks the setup types, 2 the ones on the way to a connection, 1 the clearing ones and 0
// a type without a label.
TEST(TraceLine, ColourClassOfEveryLabelledType) {
  const struct {
    unsigned short type;
    int colour;
    const char* label;
  } cases[] = {{0x05, 3, "SETUP"},   {0x0D, 3, "SETUP_ACK"}, {0x07, 2, "CONN"},           {0x0F, 2, "CONN_ACK"},
               {0x01, 2, "ALERT"},   {0x02, 2, "CALL_PROCEEDING"}, {0x03, 2, "PROGRESS"}, {0x45, 1, "DISC"},
               {0x4D, 1, "REL"},     {0x5A, 1, "REL_COM"},   {0x62, 0, "label"}};
  for (const auto& c : cases) {
    const std::string line = "SIG-X(004)" + HexDump({0x08, 0x01, 0x01, c.type});
    EXPECT_EQ(vorn_mt_get_message_color(line.c_str()), c.colour) << c.type;
    EXPECT_EQ(Label(line), c.label) << c.type;
    // Known means a colour above 0. For an unlabelled type the two colour functions differ: one
    // gives 0, the other -1.
    EXPECT_EQ(vorn_dss1_known_message(line.c_str()), c.colour > 0 ? 1 : 0) << c.type;
    EXPECT_EQ(vorn_dss1_known_message_color(line.c_str()), c.colour > 0 ? c.colour : -1) << c.type;
  }
}

// "SETUP" needs six chars with its terminator. At size 5 the call returns -1 and leaves the buffer
// as it was, which the x characters make visible. There is no shortened label.
TEST(TraceLine, LabelMustFitItsBuffer) {
  const std::string line = "SIG-X(004) 08 01 01 05";
  char label[8] = "xxxxxxx";
  EXPECT_EQ(vorn_mt_get_message_label(line.c_str(), label, 5), -1);
  EXPECT_STREQ(label, "xxxxxxx");
  EXPECT_EQ(vorn_mt_get_message_label(line.c_str(), label, 6), 5);
  EXPECT_STREQ(label, "SETUP");
}

// The token is present in each line, so DecodeLine returns 1 and not -1. The colour is -1 because
// no message type can be read, unlike the 0 of a readable type without a label.
TEST(TraceLine, UndecodableHeaders) {
  for (const char* line : {
           "SIG-R 08 01 81 45",              // no ')'
           "D-X(004) 02 01 5A 10",           // nothing after the frame header
           "D-X(004) 02 01 5A",              // not even a frame header
           "SIG-R(003) 08 01 81",            // cut before the message type
           "SIG-R(006) 08 03 01 02 03 05",   // call reference of three octets
           "SIG-R()",
       }) {
    SCOPED_TRACE(line);
    EXPECT_EQ(vorn_mt_get_message_color(line), -1);
    EXPECT_EQ(vorn_dss1_known_message(line), 0);
    EXPECT_EQ(vorn_dss1_known_message_color(line), -1);
    const DecodedLine decoded = DecodeLine(line);
    EXPECT_EQ(decoded.result, 1);
    EXPECT_EQ(decoded.label, "UNKNOWN");
    EXPECT_TRUE(decoded.rows.empty());
  }
}

// The length row shows the claimed 5, not the 2 octets present. Those two are decoded as usual
// before the closing caption.
TEST(TraceLine, OverlongElementPrintsWhatIsThere) {
  const DecodedLine decoded = DecodeLine("SIG-R(008) 08 01 81 45 08 05 80 90");
  EXPECT_EQ(decoded.result, 0);
  const std::vector<Row>& rows = decoded.rows;
  EXPECT_EQ(FieldTexts(rows, " 4", "Cause Value"), Texts{"Normal call clearing"});
  EXPECT_EQ(FieldTexts(rows, " 2", "Information Element Length"), Texts{"5"});
  EXPECT_EQ(rows.back(), CaptionRow("Unexpected end of the message"));
}

// Seven header rows, then the caption and identifier rows of the element, then the end caption,
// since even the length octet is missing.
TEST(TraceLine, MessageEndingAfterAnIdentifier) {
  const DecodedLine decoded = DecodeLine("SIG-R(005) 08 01 81 45 08");
  ASSERT_EQ(decoded.rows.size(), 7u + 2u + 1u);
  EXPECT_EQ(decoded.rows[8].note, "Information Element Identifier\tCause");
  EXPECT_EQ(decoded.rows[9], CaptionRow("Unexpected end of the message"));
}

// Collects the caption rows to check order and naming. D1 has no class of its own and gets the
// catch-all name. B0 keeps its ordinary name although a locking shift stands before it.
TEST(TraceLine, SingleOctetElementCaptions) {
  const DecodedLine decoded = DecodeLine("SIG-X(008) 08 01 01 05 A1 96 D1 B0");
  Texts captions;
  for (const Row& row : decoded.rows)
    if (row.caption) captions.push_back(row.hex + " " + *row.caption);
  EXPECT_EQ(captions, (Texts{"A1 Information Element\t Sending complete", "96 Information Element\t Shift",
                             "D1 Information Element\t Unknown", "B0 Information Element\t Congestion level"}));
  EXPECT_EQ(FieldTexts(decoded.rows, " 1", "Information Element Content"), Texts{"Unknown"});
  EXPECT_EQ(FieldTexts(decoded.rows, " 1", "Locking"), Texts{"Locking shift"});
  EXPECT_EQ(FieldTexts(decoded.rows, " 1", "Congestion level"), Texts{"Receiver ready"});
}

// Three unknown elements of 200 octets give at least 600 rows, more than the list can hold. One
// entry is not available for a row: 10 entries give 9 rows, and 1 entry gives none.
TEST(TraceLine, RowListHoldsOneRowLessThanItsEntries) {
  std::vector<unsigned short> message = {0x08, 0x01, 0x01, 0x05};
  for (int element = 0; element < 3; ++element) {
    message.push_back(0x7F);
    message.push_back(200);
    message.insert(message.end(), 200, 0x55);
  }
  const std::string line = "SIG-X(999)" + HexDump(message);
  EXPECT_EQ(DecodeLine(line).rows.size(), 511u);
  EXPECT_EQ(DecodeLine(line, 10).rows.size(), 9u);
  EXPECT_EQ(DecodeLine(line, 1).rows.size(), 0u);
}

// Nine hex digits make four octets, and the lone 0 is dropped instead of being read as an
// identifier.
TEST(TraceLine, OddLastDigitIsIgnored) {
  const DecodedLine odd = DecodeLine("SIG-R(005) 08 01 81 45 0");
  const DecodedLine even = DecodeLine("SIG-R(004) 08 01 81 45");
  EXPECT_EQ(odd.result, 0);
  EXPECT_EQ(odd.rows.size(), 7u);
  EXPECT_EQ(odd.rows, even.rows);
}

TEST(TraceLine, NonHexCharacterEndsAPairEarly) {
  // "1G" reads 1 and "G1" reads 0: the display shows the octets 01 and 00.
  const DecodedLine decoded = DecodeLine("SIG-R(008) 08 01 81 45 28 02 1G G1");
  // Ten rows come first: seven for the header, then caption, identifier and length. The two
  // display octets are therefore rows 10 and 11.
  EXPECT_EQ(FieldTexts(decoded.rows, " 3", "Display Information"), Texts{""});
  ASSERT_GE(decoded.rows.size(), 12u);
  EXPECT_EQ(decoded.rows[10].hex, "01");
  EXPECT_EQ(decoded.rows[11].hex, "00");
}

TEST(TraceLine, TokenPreference) {
  // The message starts at a received-frame token before any other; sent tokens win the direction.
  std::string line = "SIG-X D-R(004) 08 01 81 45";
  // The message is cut from "D-R" on although "SIG-X" stands earlier, while direction 0 comes from
  // "SIG-X". The two searches are independent.
  const DecodedLine decoded = DecodeLine(line);
  EXPECT_EQ(decoded.message, "D-R(004) 08 01 81 45");
  EXPECT_EQ(decoded.direction, 0);
}

// The returned length leaves out the terminator. The full text must exceed 200 chars, or the small
// buffer below would not force a cut.
TEST(TraceLine, DecodedTextIsCutAtAWholeLine) {
  const std::string line = "SIG-R(008) 08 01 81 45 08 02 80 90";
  std::vector<char> whole(65536);
  const int length = vorn_mt_translate_message(line.c_str(), whole.data(), static_cast<int>(whole.size()));
  ASSERT_GT(length, 200);
  EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(whole.data()));

  std::vector<char> small(200, 'x');
  const int cut = vorn_mt_translate_message(line.c_str(), small.data(), 200);
  ASSERT_GT(cut, 0);
  ASSERT_LT(cut, 200);
  EXPECT_EQ(static_cast<std::size_t>(cut), std::strlen(small.data()));
  // The cut falls behind a line end, so no row is left half printed, and the text is an exact
  // prefix of the full one.
  EXPECT_EQ(small[static_cast<std::size_t>(cut) - 1], '\n');
  EXPECT_EQ(std::string(small.data()), std::string(whole.data(), static_cast<std::size_t>(cut)));

  // One char has room for the terminator alone, so the text is empty and the length 0. A line
  // without a token gives 0 too.
  char one[1] = {'x'};
  EXPECT_EQ(vorn_mt_translate_message(line.c_str(), one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  EXPECT_EQ(vorn_mt_translate_message("no token here", whole.data(), 100), 0);
}

// In each element 7F is both the identifier and the length, 127, so an element spans 129 octets
// and the run holds about 3,875 of them.
TEST(TraceLine, HugeLineIsBoundedByTheTextBuffer) {
  // Half a million octets: elements of 127 octets each, far more text than the page's buffer.
  std::string hex;
  for (int octet = 0; octet < 500000; ++octet) hex += "7F";
  const std::string line = "SIG-X(999) 08 01 01 05 " + hex;

  // A steady clock is not moved by changes of the system time. Five seconds is a loose limit,
  // meant for work that grows out of proportion to the line.
  const auto start = std::chrono::steady_clock::now();
  const DecodedLine decoded = DecodeLine(line);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.rows.size(), 511u);
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

// A null row list, a row count of 0 and a null line throw, whereas an undecodable line is reported
// through the result value.
TEST(TraceLine, CallerMistakesAreFaults) {
  char line[] = "SIG-R(004) 08 01 81 45";
  char* message = nullptr;
  int direction = 0;
  int colour = 0;
  char label[16];
  char text[256];
  _vorn_dchan_msg_parse_entry rows[4];
  EXPECT_THROW(translate_message(line, &message, &direction, &colour, label, 16, text, 256, nullptr, 4),
               vornException);
  EXPECT_THROW(translate_message(line, &message, &direction, &colour, label, 16, text, 256, rows, 0), vornException);
  EXPECT_THROW(translate_message(nullptr, &message, &direction, &colour, label, 16, text, 256, rows, 4),
               vornException);
}

// These query functions accept null and answer as they do for a line without a token.
// translate_message, by contrast, throws on a null line.
TEST(TraceLine, NullLineIsNoMessage) {
  EXPECT_EQ(vorn_mt_get_message_direction(nullptr), -1);
  EXPECT_EQ(vorn_mt_get_message_color(nullptr), -1);
  EXPECT_EQ(vorn_dss1_known_message(nullptr), 0);
  EXPECT_EQ(vorn_dss1_known_message_color(nullptr), -1);
}

}  // namespace
