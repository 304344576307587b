// Whole trace lines decoded into the D-channel page's rows: set-up, connect, disconnect and
// release complete, sent and received, in both line forms.
#include <gtest/gtest.h>

#include "decoder_test_support.h"

namespace {

// Decodes complete trace lines and compares the outcome with hand-written rows, so that line form,
// message header and information elements are tested together. A MessageCase carries one trace
// line with what is expected of it; INSTANTIATE_TEST_SUITE_P at the end feeds the cases to the
// parameterised test, which passes the line to DecodeLine and the row text to ExpectedRows. The
// two row lists are then compared by size and position, so the order of rows in a constant matters
// as much as their wording. Cases share no state and can run in any sequence.
struct MessageCase {
  // Becomes the last part of the test's name through the lambda at the end of the file, so it must
  // be unique and made of letters, digits or underscores; GoogleTest rejects other names.
  const char* name;
  // The raw trace line: time, source and direction mark, a number in parentheses, then the octets
  // in hex.
  const char* line;
  // 0 for the lines marked X (sent) and 1 for those marked R (received).
  int direction;
  // Depends on the message type and not on the direction: 3 for SETUP, 2 for CONNECT, 1 for
  // DISCONNECT and RELEASE COMPLETE in the cases below.
  int colour;
  // The short form of the message type, which can differ from the name in the rows: CONN stands
  // against CONNECT, REL_COM against RELEASE COMPLETE.
  const char* label;
  // Expected rows, one per newline-ended line, with columns separated by '|': octet number, hex
  // value, bit pattern, note and, where there is one, the caption. Tabs can't separate the columns
  // here because a note holds a tab itself, between field name and value.
  const char* rows;
};

class MessageRows : public ::testing::TestWithParam<MessageCase> {};

// The four scalar checks use EXPECT, so a wrong label or colour is reported together with wrong
// rows instead of hiding them.
TEST_P(MessageRows, MatchTheDecodedOctets) {
  const MessageCase& c = GetParam();
  const DecodedLine decoded = DecodeLine(c.line);
  EXPECT_EQ(decoded.result, 0);
  EXPECT_EQ(decoded.direction, c.direction);
  EXPECT_EQ(decoded.colour, c.colour);
  EXPECT_EQ(decoded.label, c.label);
  const std::vector<Row> expected = ExpectedRows(c.rows);
  // This has to be an ASSERT: the loop below indexes decoded.rows with the expected count, and a
  // shorter decoded list would be read past its end.
  ASSERT_EQ(decoded.rows.size(), expected.size());
  // The row index is added to the failure text; count newline-ended lines from 0 in the constant
  // to find the row, as one long row below is split over two literals.
  for (std::size_t row = 0; row < expected.size(); ++row) EXPECT_EQ(decoded.rows[row], expected[row]) << row;
}

// Octet numbers run from 1 to 4 through the message header and restart at 1 with each information
// element. A dash marks a bit that belongs to another row of the same octet: A3 is 10100011, shown
// as extension bit 1, layer 01 and protocol 00011. A1 has its top bit set and is a single-octet
// element, so it has no length row and the next octet, 04, starts a new element. The caption
// stands on the first row of an element only. For the called number, length 4 covers octet 81 and
// the digits 33 31 32, which are '3', '1' and '2'.
constexpr char kSetupSent[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|01|0-------|Call Reference Flag\tMessage is sent FROM origination side\n"
    " 3|01|-0000001|Call Reference Value\t1\n"
    " 4|05|0-------|Reserved\n"
    " 4|05|-0000101|Message Type\tSETUP\n"
    " 1|A1|1-------|Information Element Format\tSingle octet|Information Element\t Sending complete\n"
    " 1|A1|-0100001|Information Element\tSending complete\n"
    " 1|04|0-------|Information Element Format\tVariable length|Information Element\t Bearer capability\n"
    " 1|04|-0000100|Information Element Identifier\tBearer capability\n"
    " 2|03|00000011|Information Element Length\t3\n"
    " 3|80|1-------|Extension Bit\tNot continued\n"
    " 3|80|-00-----|Coding Standard\tCCITT standardized coding\n"
    " 3|80|---00000|Information Transfer Capability\tSpeech\n"
    " 4|90|1-------|Extension Bit\tNot continued\n"
    " 4|90|-00-----|Transfer Mode\tCircuit mode\n"
    " 4|90|---10000|Information Transfer Rate\t64 kbit/s\n"
    " 5|A3|1-------|Extension Bit\tNot continued\n"
    " 5|A3|-01-----|Layer Identificator\tLayer 1\n"
    " 5|A3|---00011|User Information Layer 1 Protocol\tRecommendation G.711 A-law\n"
    " 1|18|0-------|Information Element Format\tVariable length|Information Element\t Channel identification\n"
    " 1|18|-0011000|Information Element Identifier\tChannel identification\n"
    " 2|01|00000001|Information Element Length\t1\n"
    " 3|83|1-------|Extension Bit\tNot continued\n"
    " 3|83|-0------|Interface Idientifier Present\tInterface implicitly identified\n"
    " 3|83|--0-----|Interface Type\tBasic interface\n"
    " 3|83|---0----|Spare\n"
    " 3|83|----0---|Preferred/exclusive\tIndicated channel is preferred\n"
    " 3|83|-----0--|D-channel Indicator\tThe channel identified is not the D-channel\n"
    " 3|83|------11|Information Channel Selection\tAny channel\n"
    " 1|70|0-------|Information Element Format\tVariable length|Information Element\t Called party number\n"
    " 1|70|-1110000|Information Element Identifier\tCalled party number\n"
    " 2|04|00000100|Information Element Length\t4\n"
    " 3|81|1-------|Extension Bit\tNot continued\n"
    " 3|81|-000----|Type Of Number\tUnknown\n"
    " 3|81|----0001|Numbering Plan Identification\tISDN/Telephony numbering plan (CCITT Rec. E.164/E.163)\n"
    " 4|33|00110011|Number digits\t'3'\n"
    " 5|31|00110001|Number digits\t'1'\n"
    " 6|32|00110010|Number digits\t'2'\n";

// Bearer capability has length 2 here, so its rows stop at octet 4 and there is no layer 1 octet
// as in the sent SETUP. In the calling number, octet 01 has a clear extension bit, so 80 is read
// as its continuation with presentation and screening fields rather than as a digit. It is
// numbered 4, because rows count octets by position. High layer compatibility 91 is 10010001:
// extension 1, coding 00, interpretation 100, presentation 01. The last row has a field name
// without a value, so its note contains no tab.
constexpr char kSetupReceived[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|81|1-------|Call Reference Flag\tMessage is sent TO origination side\n"
    " 3|81|-0000001|Call Reference Value\t1\n"
    " 4|05|0-------|Reserved\n"
    " 4|05|-0000101|Message Type\tSETUP\n"
    " 1|04|0-------|Information Element Format\tVariable length|Information Element\t Bearer capability\n"
    " 1|04|-0000100|Information Element Identifier\tBearer capability\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|88|1-------|Extension Bit\tNot continued\n"
    " 3|88|-00-----|Coding Standard\tCCITT standardized coding\n"
    " 3|88|---01000|Information Transfer Capability\tUnrestricted digital information\n"
    " 4|90|1-------|Extension Bit\tNot continued\n"
    " 4|90|-00-----|Transfer Mode\tCircuit mode\n"
    " 4|90|---10000|Information Transfer Rate\t64 kbit/s\n"
    " 1|18|0-------|Information Element Format\tVariable length|Information Element\t Channel identification\n"
    " 1|18|-0011000|Information Element Identifier\tChannel identification\n"
    " 2|01|00000001|Information Element Length\t1\n"
    " 3|89|1-------|Extension Bit\tNot continued\n"
    " 3|89|-0------|Interface Idientifier Present\tInterface implicitly identified\n"
    " 3|89|--0-----|Interface Type\tBasic interface\n"
    " 3|89|---0----|Spare\n"
    " 3|89|----1---|Preferred/exclusive\tEnxclusive: only the indicated channel is acceptable\n"
    " 3|89|-----0--|D-channel Indicator\tThe channel identified is not the D-channel\n"
    " 3|89|------01|Information Channel Selection\tB1 channel\n"
    " 1|6C|0-------|Information Element Format\tVariable length|Information Element\t Calling party number\n"
    " 1|6C|-1101100|Information Element Identifier\tCalling party number\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|01|0-------|Extension Bit\tContinued\n"
    " 3|01|-000----|Type Of Number\tUnknown\n"
    " 3|01|----0001|Numbering Plan Identification\tISDN/Telephony numbering plan (CCITT Rec. E.164/E.163)\n"
    " 4|80|1-------|Extension Bit\tNot continued\n"
    " 4|80|-00-----|Presentation Indicator\tPresentation allowed\n"
    " 4|80|---000--|Spare\n"
    " 4|80|------00|Screening Indicator\tUser-provided, not screened\n"
    " 1|7D|0-------|Information Element Format\tVariable length|Information Element\t High layer compatibility\n"
    " 1|7D|-1111101|Information Element Identifier\tHigh layer compatibility\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|91|1-------|Extension Bit\tNot continued\n"
    " 3|91|-00-----|Coding Standard\tCCITT standardized coding\n"
    " 3|91|---100--|Interpretation\tFirst (primary only) high layer characteristics identification to be used in "
    "the call.\n"
    " 3|91|------01|Presentation Method Of Protocol Profile\tHigh layer protocol profile (without specification of "
    "attributes)\n"
    " 4|81|1-------|Extension Bit\tNot continued\n"
    " 4|81|-0000001|High Layer Characteristics Identification\n";

// The shortest message of the set, with one element after the header. Octet 81 of the call
// reference splits into flag 1 and value 1, so the value stays 1 whichever way the flag stands.
// Channel octet 89 is 10001001: the exclusive bit is set and the lowest two bits, 01, select B1,
// where 83 in the sent SETUP has the exclusive bit clear and 11 for any channel.
constexpr char kConnectSent[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|81|1-------|Call Reference Flag\tMessage is sent TO origination side\n"
    " 3|81|-0000001|Call Reference Value\t1\n"
    " 4|07|0-------|Reserved\n"
    " 4|07|-0000111|Message Type\tCONNECT\n"
    " 1|18|0-------|Information Element Format\tVariable length|Information Element\t Channel identification\n"
    " 1|18|-0011000|Information Element Identifier\tChannel identification\n"
    " 2|01|00000001|Information Element Length\t1\n"
    " 3|89|1-------|Extension Bit\tNot continued\n"
    " 3|89|-0------|Interface Idientifier Present\tInterface implicitly identified\n"
    " 3|89|--0-----|Interface Type\tBasic interface\n"
    " 3|89|---0----|Spare\n"
    " 3|89|----1---|Preferred/exclusive\tEnxclusive: only the indicated channel is acceptable\n"
    " 3|89|-----0--|D-channel Indicator\tThe channel identified is not the D-channel\n"
    " 3|89|------01|Information Channel Selection\tB1 channel\n";

// Shows what happens to an element that gets no decoding of its own. Identifier 29 is captioned
// Unknown, its length of 5 is still honoured, and octets 3 to 7 are listed whole, without a split
// into bits. The content includes 18 and 1E, which would begin a channel identification or a
// progress indicator at the start of an element; here they fall within the length and remain
// content.
constexpr char kConnectReceived[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|01|0-------|Call Reference Flag\tMessage is sent FROM origination side\n"
    " 3|01|-0000001|Call Reference Value\t1\n"
    " 4|07|0-------|Reserved\n"
    " 4|07|-0000111|Message Type\tCONNECT\n"
    " 1|1E|0-------|Information Element Format\tVariable length|Information Element\t Progress indicator\n"
    " 1|1E|-0011110|Information Element Identifier\tProgress indicator\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|82|1-------|Extension Bit\tNot continued\n"
    " 3|82|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|82|---0----|Spare\n"
    " 3|82|----0010|Location\tPublic network serving the local user\n"
    " 4|88|1-------|Not used\n"
    " 4|88|-0001000|Progress Description\tIn-band information or appropriate pattern now available\n"
    " 1|29|0-------|Information Element Format\tVariable length|Information Element\t Unknown\n"
    " 1|29|-0101001|Information Element Identifier\tUnknown\n"
    " 2|05|00000101|Information Element Length\t5\n"
    " 3|18|00011000|Information Element Content\tUnknown\n"
    " 4|01|00000001|Information Element Content\tUnknown\n"
    " 5|0F|00001111|Information Element Content\tUnknown\n"
    " 6|0C|00001100|Information Element Content\tUnknown\n"
    " 7|1E|00011110|Information Element Content\tUnknown\n";

// Octet 3 of the cause is 80, whose set extension bit says that octet 3a does not follow. A
// substitute row numbered 3a, with xx for the hex value and dashes for the bits, takes its place,
// and the cause value is numbered 4. The class and value rows overlap: 90 gives class 001 from
// three bits and value 0010000, which is 16, from seven bits that include those three.
constexpr char kDisconnectSent[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|81|1-------|Call Reference Flag\tMessage is sent TO origination side\n"
    " 3|81|-0000001|Call Reference Value\t1\n"
    " 4|45|0-------|Reserved\n"
    " 4|45|-1000101|Message Type\tDISCONNECT\n"
    " 1|08|0-------|Information Element Format\tVariable length|Information Element\t Cause\n"
    " 1|08|-0001000|Information Element Identifier\tCause\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|80|1-------|Extension Bit\tNot continued\n"
    " 3|80|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|80|---0----|Spare\tSpare\n"
    " 3|80|----0000|Location\tUser\n"
    "3a|xx|--------|Octet 3a is omitted. Recommendation Q.931 is assumed\n"
    " 4|90|1-------|Extension Bit\tNot continued\n"
    " 4|90|-001----|Cause Class\tNormal event\n"
    " 4|90|-0010000|Cause Value\tNormal call clearing\n";

// Two elements follow each other, and octet numbers restart at 1 for the second. Both begin their
// content with 82, yet the rows differ: the spare bit of a cause has the value text Spare, that of
// a progress indicator has a name alone. Cause octet 91 is class 001 and value 0010001, which is
// 17, user busy.
constexpr char kDisconnectReceived[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|01|0-------|Call Reference Flag\tMessage is sent FROM origination side\n"
    " 3|01|-0000001|Call Reference Value\t1\n"
    " 4|45|0-------|Reserved\n"
    " 4|45|-1000101|Message Type\tDISCONNECT\n"
    " 1|08|0-------|Information Element Format\tVariable length|Information Element\t Cause\n"
    " 1|08|-0001000|Information Element Identifier\tCause\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|82|1-------|Extension Bit\tNot continued\n"
    " 3|82|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|82|---0----|Spare\tSpare\n"
    " 3|82|----0010|Location\tPublic network serving the local user\n"
    "3a|xx|--------|Octet 3a is omitted. Recommendation Q.931 is assumed\n"
    " 4|91|1-------|Extension Bit\tNot continued\n"
    " 4|91|-001----|Cause Class\tNormal event\n"
    " 4|91|-0010001|Cause Value\tUser busy\n"
    " 1|1E|0-------|Information Element Format\tVariable length|Information Element\t Progress indicator\n"
    " 1|1E|-0011110|Information Element Identifier\tProgress indicator\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|82|1-------|Extension Bit\tNot continued\n"
    " 3|82|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|82|---0----|Spare\n"
    " 3|82|----0010|Location\tPublic network serving the local user\n"
    " 4|88|1-------|Not used\n"
    " 4|88|-0001000|Progress Description\tIn-band information or appropriate pattern now available\n";

// The counterpart to the sent DISCONNECT: cause octet 3 is 00, so its extension bit is clear and
// octet 3a is present. It is printed as octet 4 with the recommendation, no substitute row
// appears, and the cause value moves from octet 4 to octet 5. The length is 3 accordingly.
constexpr char kReleaseCompleteSent[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|81|1-------|Call Reference Flag\tMessage is sent TO origination side\n"
    " 3|81|-0000001|Call Reference Value\t1\n"
    " 4|5A|0-------|Reserved\n"
    " 4|5A|-1011010|Message Type\tRELEASE COMPLETE\n"
    " 1|08|0-------|Information Element Format\tVariable length|Information Element\t Cause\n"
    " 1|08|-0001000|Information Element Identifier\tCause\n"
    " 2|03|00000011|Information Element Length\t3\n"
    " 3|00|0-------|Extension Bit\tContinued\n"
    " 3|00|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|00|---0----|Spare\tSpare\n"
    " 3|00|----0000|Location\tUser\n"
    " 4|80|1-------|Extension Bit\tNot continued\n"
    " 4|80|-0000000|Recommendation\tQ.931\n"
    " 5|90|1-------|Extension Bit\tNot continued\n"
    " 5|90|-001----|Cause Class\tNormal event\n"
    " 5|90|-0010000|Cause Value\tNormal call clearing\n";

// Location and class take other values than in the DISCONNECT cases. Octet 8A gives location 1010,
// and A2, which is 10100010, gives class 010 and value 0100010, or 34. Octet 3 ends its group, so
// the substitute row for 3a is back.
constexpr char kReleaseCompleteReceived[] =
    " 1|08|00001000|Protocol Discriminator\tQ.931 user-network call control messages\n"
    " 2|01|0000----|Spare\n"
    " 2|01|----0001|Length of Call Reference\t1 Byte\n"
    " 3|01|0-------|Call Reference Flag\tMessage is sent FROM origination side\n"
    " 3|01|-0000001|Call Reference Value\t1\n"
    " 4|5A|0-------|Reserved\n"
    " 4|5A|-1011010|Message Type\tRELEASE COMPLETE\n"
    " 1|08|0-------|Information Element Format\tVariable length|Information Element\t Cause\n"
    " 1|08|-0001000|Information Element Identifier\tCause\n"
    " 2|02|00000010|Information Element Length\t2\n"
    " 3|8A|1-------|Extension Bit\tNot continued\n"
    " 3|8A|-00-----|Coding Standart\tCCITT standardized coding\n"
    " 3|8A|---0----|Spare\tSpare\n"
    " 3|8A|----1010|Location\tNetwork beyond interworking point\n"
    "3a|xx|--------|Octet 3a is omitted. Recommendation Q.931 is assumed\n"
    " 4|A2|1-------|Extension Bit\tNot continued\n"
    " 4|A2|-010----|Cause Class\tResource unavailable\n"
    " 4|A2|-0100010|Cause Value\tNo circuit/channel available\n";

// Both line forms occur in both directions. In the D-X and D-R lines four octets of link-layer
// header, such as 00 81 00 00, stand before the protocol discriminator 08 and yield no rows; SIG-X
// and SIG-R lines start with 08 directly. When adding a case, leave those four octets out of the
// expected rows and begin at 08 with octet number 1.
INSTANTIATE_TEST_SUITE_P(
    Calls, MessageRows,
    ::testing::Values(
        MessageCase{"SetupSent",
                    "12:00:01.123 D-X(023) 00 81 00 00 08 01 01 05 A1 04 03 80 90 A3 18 01 83 70 04 81 33 31 32", 0, 3,
                    "SETUP", kSetupSent},
        MessageCase{"SetupReceived", "12:00:01.200 SIG-R(018) 08 01 81 05 04 02 88 90 18 01 89 6C 02 01 80 7D 02 91 81",
                    1, 3, "SETUP", kSetupReceived},
        MessageCase{"ConnectSent", "12:00:02.000 SIG-X(007) 08 01 81 07 18 01 89", 0, 2, "CONN", kConnectSent},
        MessageCase{"ConnectReceived", "12:00:02.010 D-R(021) 02 01 02 02 08 01 01 07 1E 02 82 88 29 05 18 01 0F 0C 1E",
                    1, 2, "CONN", kConnectReceived},
        MessageCase{"DisconnectSent", "12:00:09.000 D-X(012) 00 81 04 04 08 01 81 45 08 02 80 90", 0, 1, "DISC",
                    kDisconnectSent},
        MessageCase{"DisconnectReceived", "12:00:09.500 SIG-R(012) 08 01 01 45 08 02 82 91 1E 02 82 88", 1, 1, "DISC",
                    kDisconnectReceived},
        MessageCase{"ReleaseCompleteSent", "12:00:10.000 SIG-X(009) 08 01 81 5A 08 03 00 80 90", 0, 1, "REL_COM",
                    kReleaseCompleteSent},
        MessageCase{"ReleaseCompleteReceived", "12:00:10.100 D-R(012) 02 01 06 06 08 01 01 5A 08 02 8A A2", 1, 1,
                    "REL_COM", kReleaseCompleteReceived}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; });

}  // namespace
