// Every bearer capability and cause value the tables list, decoded from whole trace lines.
#include <gtest/gtest.h>

#include <functional>

#include "decoder_test_support.h"

namespace {

using Texts = std::vector<std::string>;
using Octets = std::vector<unsigned>;

// A field value before it is shifted into its octet, with the text the decoder has to print.
// Failure messages show the number in decimal, so 0x1A appears as 26.
struct Value {
  unsigned short value;
  const char* text;
};

/* Decodes a SETUP carrying the element and returns the texts of the field at the octet. */
Texts SetupField(const Octets& element, const std::string& octet, const std::string& field) {
  // Message header: protocol discriminator 08, call reference length 1, call reference 1, type 05
  // for SETUP. The element follows directly.
  std::vector<unsigned short> message = {0x08, 0x01, 0x01, 0x05};
  // Octets holds unsigned so that expressions like 0x80u | v fit its braces without narrowing. The
  // trace helpers take unsigned short, hence the cast. Builders have to keep each number within 0
  // to 255.
  for (unsigned octet : element) message.push_back(static_cast<unsigned short>(octet));
  // The count in parentheses is a fixed 000 and does not match the number of octets. Decoding does
  // not depend on it.
  const DecodedLine decoded = DecodeLine("12:00:00 SIG-X(000)" + HexDump(message));
  // Not fatal, so a failed decoding is reported and the field comparison in the caller still runs.
  EXPECT_EQ(decoded.result, 0);
  std::vector<Row> element_rows;
  // Header rows carry octet numbers of their own, which could be mistaken for those of the
  // element. Rows are kept only from the element caption on, so the search for an octet such as "
  // 3" cannot hit the header.
  bool inside = false;
  for (const Row& row : decoded.rows) {
    // find() == 0 tests for a prefix. A caption that starts otherwise, such as "Unexpected end of
    // the message", switches collecting off again.
    if (row.caption) inside = row.caption->find("Information Element") == 0;
    if (inside) element_rows.push_back(row);
  }
  return FieldTexts(element_rows, octet, field);
}

// Describes one field to be tested: its printed name, the row where it appears, a builder for the
// element and the values to try. The octet is the padded row number, such as " 5" or "11", since
// rows are numbered by position and not by names like 4a.
struct FieldTable {
  const char* field;
  const char* octet;
  // Builds the element that carries the value in the field.
  std::function<Octets(unsigned short)> element;
  // Tables for fields with gaps also hold a value that is not listed, with the text "Unknown", to
  // cover the fallback of the decoder.
  std::vector<Value> values;
};

// Runs one table. Comparing with a one-element list demands that the field appears exactly once at
// that octet, so a missing or doubled row fails as well as a wrong text. A failure does not stop
// the loop, and each one names its field and value.
void ExpectEveryValue(const FieldTable& table) {
  for (const Value& v : table.values) {
    EXPECT_EQ(SetupField(table.element(v.value), table.octet, table.field), Texts{v.text})
        << table.field << " value " << v.value;
  }
}

// The test data for the bearer capability fields. Each builder fixes the octets before the one of
// interest and varies a single field. The fixed octets steer the decoder: a clear top bit, as in
// 0x10 or 0x21, announces another octet of the same group, and a set one, as in 0x90 or 0xA3, ends
// the group. A change to these steering bits moves the field to another row or makes it vanish.
const std::vector<FieldTable>& BearerTables() {
  // Built on the first call and kept, so the returned reference stays valid. Example: "Structure"
  // with v = 4 gives 0x80 | (4 << 4) = 0xC0 behind a continued 0x10, so it is octet 4a, row 5.
  // Octet 5b is built twice: 0x21 in front selects the V.110 fields, 0x28 the V.120 ones. A value
  // must fit the width of its field, or the shift would spill into neighbouring bits: for
  // "Intermediate rate", two bits wide, 3 gives 0xE0, while 4 would only set the extension bit
  // again and read as 0.
  static const std::vector<FieldTable> tables = {
      {"Information Transfer Capability", " 3", [](unsigned short v) { return Octets{0x04, 2, 0x80u | v, 0x90}; },
       {{0, "Speech"},
        {8, "Unrestricted digital information"},
        {9, "Restricted digital information"},
        {0x10, "3.1 kHz audio"},
        {0x11, "7 kHz audio"},
        {0x18, "Video"},
        {0x1F, "Unknown"}}},
      {"Coding Standard", " 3", [](unsigned short v) { return Octets{0x04, 2, 0x80u | (v << 5), 0x90}; },
       {{0, "CCITT standardized coding"},
        {1, "Reserved for other international standards"},
        {2, "National standard"},
        {3, "Standard defined for the network present on the network side of the interface"}}},
      {"Information Transfer Rate", " 4", [](unsigned short v) { return Octets{0x04, 2, 0x80, 0x80u | v}; },
       {{0, "This code shall be used for packet-mode calls"},
        {0x10, "64 kbit/s"},
        {0x11, "2 x 64 kbit/s"},
        {0x13, "384 kbit/s"},
        {0x15, "1536 kbit/s"},
        {0x17, "1920 kbit/s"},
        {0x12, "Unknown"}}},
      {"Transfer Mode", " 4", [](unsigned short v) { return Octets{0x04, 2, 0x80, 0x90u | (v << 5)}; },
       {{0, "Circuit mode"}, {2, "Packet mode"}, {1, "Unknown"}}},
      {"Structure", " 5", [](unsigned short v) { return Octets{0x04, 3, 0x80, 0x10, 0x80u | (v << 4)}; },
       {{0, "Default"}, {1, "8 kHz integrity"}, {4, "Service data unit integrity"}, {7, "Unstructured"}}},
      {"Establishment", " 5", [](unsigned short v) { return Octets{0x04, 3, 0x80, 0x10, 0x80u | v}; },
       {{0, "Demand"}, {1, "Unknown"}}},
      {"Configuration", " 5", [](unsigned short v) { return Octets{0x04, 3, 0x80, 0x10, 0x80u | (v << 2)}; },
       {{0, "Point-to-point"}, {2, "Unknown"}}},
      {"Symmetry", " 6", [](unsigned short v) { return Octets{0x04, 4, 0x80, 0x10, 0x00, 0x90u | (v << 5)}; },
       {{0, "Bi-directional symmetric"}, {1, "Unknown"}}},
      {"User Information Layer 1 Protocol", " 5",
       [](unsigned short v) { return Octets{0x04, 3, 0x80, 0x90, 0xA0u | v}; },
       {{1, "CCITT standardized rate adaption V.110/X.30."},
        {2, "Recommendation G.711 m-law"},
        {3, "Recommendation G.711 A-law"},
        {4, "Recommendation G.721 32kbit/s ADPCM and Recommendation I.460"},
        {5, "Recommendation G.722 and G.725 7 kHz audio"},
        {6, "Recommendation G.7xx 384 kbit/s video"},
        {7, "Non-CCITT standardized rate adaption."},
        {8, "CCITT standardized rate adaption V.120."},
        {9, "CCITT standardized rate adaption X.31 HDLC flag stuffing."},
        {0x0A, "Unknown"}}},
      {"User Rate", " 6", [](unsigned short v) { return Octets{0x04, 4, 0x80, 0x90, 0x21, 0x80u | v}; },
       {{0, "Rate is indicated by E-bits specified in Recommendation I.460"},
        {1, "0.6 kbit/s Recommendation V.6 and X.1"},
        {2, "1.2 kbit/s Recommendation V.6"},
        {3, "2.4 kbit/s Recommendation V.6 and X.1"},
        {4, "3.6 kbit/s Recommendation V.6"},
        {5, "4.8 kbit/s Recommendation V.6 and X.1"},
        {6, "7.2 kbit/s Recommendation V.6"},
        {7, "8 kbit/s Recommendation I.460"},
        {8, "9.6 kbit/s Recommendation V.6 and X.1"},
        {9, "14.4 kbit/s Recommendation V.6"},
        {0x0A, "16 kbit/s Recommendation I.420"},
        {0x0B, "19.2 kbit/s Recommendation V.6"},
        {0x0C, "32 kbit/s Recommendation I.460"},
        {0x0E, "48 kbit/s Recommendation V.6 and X.1"},
        {0x0F, "56 kbit/s Recommendation V.6"},
        {0x10, "64 kbit/s Recommendation X.1"},
        {0x15, "0.1345 kbit/s Recommendation X.1"},
        {0x16, "0.100 kbit/s Recommendation X.1"},
        {0x17, "0.075/1.2 kbit/s Recommendation V.6 and X.1"},
        {0x18, "1.2/0.075 kbit/s Recommendation V.6 and X.1"},
        {0x19, "0.050 kbit/s Recommendation V.6 and X.1"},
        {0x1A, "0.075 kbit/s Recommendation V.6 and X.1"},
        {0x1B, "0.110 kbit/s Recommendation V.6 and X.1"},
        {0x1C, "0.150 kbit/s Recommendation V.6 and X.1"},
        {0x1D, "0.200 kbit/s Recommendation V.6 and X.1"},
        {0x1E, "0.300 kbit/s Recommendation V.6 and X.1"},
        {0x1F, "12 kbit/s Recommendation V.6"},
        {0x0D, "Unknown"}}},
      {"Negotiation", " 6", [](unsigned short v) { return Octets{0x04, 4, 0x80, 0x90, 0x21, 0x88u | (v << 5)}; },
       {{0, "In-band negotiation not possible"}, {1, "In-band negotiation possible"}}},
      {"Synchronous/asynchronous", " 6",
       [](unsigned short v) { return Octets{0x04, 4, 0x80, 0x90, 0x21, 0x88u | (v << 6)}; },
       {{0, "Synchronous"}, {1, "Asynchronous"}}},
      {"Flow Control On Reception (Rx)", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | (v << 1)}; },
       {{0, "Cannot accept data with flow control mechanism"}, {1, "Can accept data with flow control mechanism"}}},
      {"Flow Control On Transmission (Tx)", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | (v << 2)}; },
       {{0, "Not required to send data with flow control mechanism"},
        {1, "Required to send data with flow control mechanism"}}},
      {"Network Independent Clock (NIC) on Reception (Rx)", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | (v << 3)}; },
       {{0, "Cannot accept data with Network Independent Clock"},
        {1, "Can accept data with Network Independent Clock"}}},
      {"Network Independent Clock (NIC) on Transmission (Tx)", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | (v << 4)}; },
       {{0, "Not required to send data with Network Independent Clock"},
        {1, "Required to send data with Network Independent Clock"}}},
      {"Intermediate rate", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | (v << 5)}; },
       {{0, "Not used"}, {1, "8 kbit/s"}, {2, "16 kbit/s"}, {3, "32 kbit/s"}}},
      {"Spare", " 7", [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x21, 0x08, 0x80u | v}; },
       {{0, "Spare"}, {1, "Unknown"}}},
      {"In-band/Out-band negotiation", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 1)}; },
       {{0, "Is done with USER INFORMATION messages on a temporary signalling connection"},
        {1, "Is done in-band using logical link zero."}}},
      {"Assignor/assignee", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 2)}; },
       {{0, "Message originator is Default assignee"}, {1, "Message originator is Assignor only"}}},
      {"Logical link identifier negotiation", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 3)}; },
       {{0, "Default, LLI = 256 only"}, {1, "Full protocol negotiation"}}},
      {"Mode of operation", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 4)}; },
       {{0, "Bit transparent mode of operation"}, {1, "Protocol sensitive mode of operation"}}},
      {"Multiple frame establishment support in data link", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 5)}; },
       {{0, "Multiple frame establishment not supported. Only UI frames allowed"},
        {1, "Multiple frame establishment supported"}}},
      {"Rate adaption header/no header", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0x28, 0x08, 0x80u | (v << 6)}; },
       {{0, "Rate adaption header not included"}, {1, "Rate adaption header included"}}},
      {"Parity information", " 8",
       [](unsigned short v) { return Octets{0x04, 6, 0x80, 0x90, 0x21, 0x08, 0x00, 0x80u | v}; },
       {{0, "Odd"}, {2, "Even"}, {3, "None"}, {4, "Forced to 0"}, {5, "Forced to 1"}, {1, "Unknown"}}},
      {"Number of data bits excluding parity bit if present", " 8",
       [](unsigned short v) { return Octets{0x04, 6, 0x80, 0x90, 0x21, 0x08, 0x00, 0x80u | (v << 3)}; },
       {{0, "Not used"}, {1, "5 bits"}, {2, "7 bits"}, {3, "8 bits"}}},
      {"Number of stop bits", " 8",
       [](unsigned short v) { return Octets{0x04, 6, 0x80, 0x90, 0x21, 0x08, 0x00, 0x80u | (v << 5)}; },
       {{0, "Not used"}, {1, "1 bit"}, {2, "1.5 bits"}, {3, "2 bits"}}},
      {"Modem type", " 9",
       [](unsigned short v) { return Octets{0x04, 7, 0x80, 0x90, 0x21, 0x08, 0x00, 0x00, 0x80u | v}; },
       {{0, "Reserved"},
        {1, "V.21"},
        {2, "V.22"},
        {3, "V.22 bis"},
        {4, "V.23"},
        {5, "V.26"},
        {6, "V.26 bis"},
        {7, "V.26 ter"},
        {8, "V.27"},
        {9, "V.27 bis"},
        {0x0A, "V.27 ter"},
        {0x0B, "V.29"},
        {0x0C, "V.32"},
        {0x0D, "V.35"},
        {0x0E, "Unknown"}}},
      {"Duplex mode", " 9",
       [](unsigned short v) { return Octets{0x04, 7, 0x80, 0x90, 0x21, 0x08, 0x00, 0x00, 0x81u | (v << 6)}; },
       {{0, "Half duplex"}, {1, "Full duplex"}}},
      {"User Information Layer 2 Protocol", " 6",
       [](unsigned short v) { return Octets{0x04, 4, 0x80, 0x90, 0xA3, 0xC0u | v}; },
       {{1, "Basic mode ISO 1745"},
        {2, "CCITT Recommendation Q.921 (I.441)"},
        {6, "CCITT Recommendation X.25 link layer"},
        {7, "CCITT Recommendation X.25 Multilink"},
        {8, "Extended LAPB; for half duplex operation (T.71)"},
        {9, "HDLC ARM (ISO 4335)"},
        {0x0A, "HDLC NRM (ISO 4335)"},
        {0x0B, "HDLC ABM (ISO 4335)"},
        {0x0C, "LAN Logical link control (ISO 8802/2)"},
        {0x0D, "CCITT Recommendation X.75 Single Link Procedure (SLP)"},
        {0x03, "Unknown"}}},
      {"User Information Layer 3 Protocol", " 7",
       [](unsigned short v) { return Octets{0x04, 5, 0x80, 0x90, 0xA3, 0xC2, 0xE0u | v}; },
       {{2, "CCITT Recommendation Q.931 (I.451)"},
        {6, "CCITT Recommendation X.25 packet layer"},
        {7, "ISO/IEC 8208 (X.25 packet level protocol for data terminal equipment)"},
        {8, "CCITT Recommendation X.223 and ISO 8878 (use of ISO/IEC 8208 and X.25 to provide the OSI-CONS)"},
        {9, "ISO/IEC 8473 (OSI connectionless mode protocol)"},
        {0x0A, "CCITT Recommendation T.70 minimum network layer"},
        {0x01, "Unknown"}}},
  };
  // Returned by const reference: the tables are shared, and callers cannot alter them.
  return tables;
}

// One test covers all fields. If it fails, the field name and value in the message tell which row
// of which table to look at.
TEST(BearerCapabilityValues, EveryListedValueOfEveryField) {
  for (const FieldTable& table : BearerTables()) ExpectEveryValue(table);
}

// The layer number sits in bits 7 and 6, below the extension bit: 0xA3 is 1 01 00011, 0xC2 is 1 10
// 00010 and 0xE2 is 1 11 00010. All three octets have the top bit set, so each group is one octet
// long and the layers fall on rows 5, 6 and 7.
TEST(BearerCapabilityValues, LayerIdentificatorOfEachLayerOctet) {
  const Octets element = {0x04, 5, 0x80, 0x90, 0xA3, 0xC2, 0xE2};
  EXPECT_EQ(SetupField(element, " 5", "Layer Identificator"), Texts{"Layer 1"});
  EXPECT_EQ(SetupField(element, " 6", "Layer Identificator"), Texts{"Layer 2"});
  EXPECT_EQ(SetupField(element, " 7", "Layer Identificator"), Texts{"Layer 3"});
}

// Cause values without the extension bit, so they range from 0 to 0x7F. The last two rows are not
// listed by the decoder and have to give "Unknown". A row added here also needs the count in the
// test below changed.
const Value kCauseValues[] = {
    {1, "Unallocated (unassigned) number"},
    {2, "No route to specified transit network"},
    {3, "No route to destination"},
    {6, "Channel unacceptable"},
    {7, "Call awarded and being delivered in an established channel"},
    {0x10, "Normal call clearing"},
    {0x11, "User busy"},
    {0x12, "No user responding"},
    {0x13, "No answer from user (user alerted)"},
    {0x15, "Call rejected"},
    {0x16, "Number changed"},
    {0x1A, "Non-selected user clearing"},
    {0x1B, "Destination out of order"},
    {0x1C, "Invalid number format"},
    {0x1D, "Facility rejected"},
    {0x1E, "Response to STATUS ENQUIRY"},
    {0x1F, "Normal, unspecified"},
    {0x22, "No circuit/channel available"},
    {0x26, "Network out of order"},
    {0x29, "Temporary failure"},
    {0x2A, "Switching equipment congestion"},
    {0x2B, "Access information discarded"},
    {0x2C, "Requested circuit/channel not available"},
    {0x2F, "Resources unavailable, unspecified"},
    {0x31, "Quality of service unavailable"},
    {0x32, "Requested facility not subscribed"},
    {0x39, "Bearer capability not authorized"},
    {0x3A, "Bearer capability not presently available"},
    {0x3F, "Service or option not available, unspecified"},
    {0x41, "Bearer capability not implemented"},
    {0x42, "Channel type not implemented"},
    {0x45, "Requested facility not implemented"},
    {0x46, "Only restricted digital information bearer capability is available"},
    {0x4F, "Service or option not implemented, unspecified"},
    {0x51, "Invalid call reference value"},
    {0x52, "Identified channel does not exist"},
    {0x53, "A suspended call exists, but this call identity does not"},
    {0x54, "Call identity in use"},
    {0x55, "No call suspended"},
    {0x56, "Call having the requested call identity has been cleared"},
    {0x58, "Incompatible"},
    {0x5B, "Invalid transit network selection"},
    {0x5F, "Invalid message, unspecified"},
    {0x60, "Mandatory information element is missing"},
    {0x61, "Message type non-existent or not implemented"},
    {0x62, "Message not compatible with call state or message type non-existent or not implemented"},
    {0x63, "Information element non-existent or not implemented"},
    {0x64, "Invalid information element contents"},
    {0x65, "Message not compatible with call state"},
    {0x66, "Recovery on timer expiry"},
    {0x6F, "Protocol error, unspecified"},
    {0x7F, "Interworking, unspecified"},
    {0x00, "Unknown"},
    {0x20, "Unknown"},
};

// Indexed by the upper three bits of the seven-bit cause value, so the order matters and eight
// entries cover the whole range. The first two are the same on purpose of the index: 0x03 >> 4 is
// 0 and 0x10 >> 4 is 1, both normal events.
const char* const kCauseClasses[8] = {"Normal event",
                                      "Normal event",
                                      "Resource unavailable",
                                      "Service or option not available",
                                      "Service or option not implemented",
                                      "Invalid message",
                                      "Protocol error",
                                      "Interworking"};

/* A DISCONNECT received with the cause element. */
Texts DisconnectField(const Octets& cause, const std::string& octet, const std::string& field) {
  // Call reference octet 81, where the SETUP above has 01, and type 45. Together with the "SIG-R"
  // token this makes a received message.
  std::vector<unsigned short> message = {0x08, 0x01, 0x81, 0x45};
  // The same conversion from unsigned as in SetupField, as HexDump is given unsigned short octets.
  for (unsigned octet : cause) message.push_back(static_cast<unsigned short>(octet));
  // As in SetupField, the 000 in parentheses does not limit how many octets are decoded.
  const DecodedLine decoded = DecodeLine("SIG-R(000)" + HexDump(message));
  // Makes sure that the line was recognised as a disconnect before its fields are judged.
  EXPECT_EQ(decoded.label, "DISC");
  // Searches all rows, those of the message header included. That suits field names which belong
  // to the cause element alone. For a name shared with the header, filter the rows as SetupField
  // does.
  return FieldTexts(decoded.rows, octet, field);
}

TEST(CauseValues, EveryListedValueWithItsClass) {
  // Guards against rows lost or added unnoticed: 52 listed causes plus the two unlisted ones.
  EXPECT_EQ(std::size(kCauseValues), 52u + 2u);
  for (const Value& v : kCauseValues) {
    // The set top bit in octet 3, 0x80, says that no recommendation octet follows, so the cause is
    // octet 4. Example: value 0x10 is sent as 0x90.
    const Octets cause = {0x08, 0x02, 0x80, 0x80u | v.value};
    EXPECT_EQ(DisconnectField(cause, " 4", "Cause Value"), Texts{v.text}) << v.value;
    // The class comes from the value even where the cause text is unknown: 0x20 prints "Unknown"
    // but has class 2, "Resource unavailable". 0x91 on the line is value 0x11, and 0x11 >> 4 is 1,
    // "Normal event".
    EXPECT_EQ(DisconnectField(cause, " 4", "Cause Class"), Texts{kCauseClasses[v.value >> 4]}) << v.value;
  }
}

// Both fields sit in front of the cause value. Each list ends with an unlisted value that has to
// give "Unknown".
TEST(CauseValues, EveryLocationAndRecommendation) {
  const Value locations[] = {{0, "User"},
                             {1, "Private network serving the local user"},
                             {2, "Public network serving the local user"},
                             {3, "Transit network"},
                             {4, "Public network serving the remote user"},
                             {5, "Private network serving the remote user"},
                             {7, "International network"},
                             {0x0A, "Network beyond interworking point"},
                             {6, "Unknown"}};
  // The location is in the low bits of octet 3: 0x0A gives 0x8A. The top bit stays set so that
  // 0x90 is read as the cause value.
  for (const Value& v : locations)
    EXPECT_EQ(DisconnectField({0x08, 0x02, 0x80u | v.value, 0x90}, " 3", "Location"),
              Texts{v.text});

  // Octet 3 is 0x00 here, with the top bit clear, so the next octet is the recommendation, for
  // example 0x83 for X.21. It takes row 4 and moves the cause value 0x90 to row 5, which is why
  // the length is 3.
  const Value recommendations[] = {{0, "Q.931"}, {3, "X.21"}, {4, "X.25"}, {1, "Unknown"}};
  for (const Value& v : recommendations)
    EXPECT_EQ(DisconnectField({0x08, 0x03, 0x00, 0x80u | v.value, 0x90}, " 4",
                              "Recommendation"),
              Texts{v.text});
}

}  // namespace
