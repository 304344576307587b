// Bearer capability, low layer compatibility and high layer compatibility.
#include <gtest/gtest.h>

#include "dchan/ie_bearer_capability.h"
#include "dchan/ie_high_layer_compatibility.h"
#include "dchan/ie_low_layer_compatibility.h"
#include "decoder_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// The vector holds the whole element: identifier, length, then contents. Contents therefore start
// at octet 3, the number the expected rows begin with. A new decoder serves each call, so nothing
// carries over between elements. The tests expect result 1 for a decoded element and -1 for one
// that breaks a rule.
ElementOutput Bearer(const std::vector<unsigned short>& element) {
  CIE_Bearer_Capability decoder;
  return OfferElement(decoder, element);
}

// Same scheme as Bearer, but the elements start with identifier 0x7C.
ElementOutput LowLayer(const std::vector<unsigned short>& element) {
  CIE_Low_Layer_Compatibility decoder;
  return OfferElement(decoder, element);
}

// Same scheme again, with identifier 0x7D.
ElementOutput HighLayer(const std::vector<unsigned short>& element) {
  CIE_High_Layer_Compatibility decoder;
  return OfferElement(decoder, element);
}

// Pins the full text layout: octet number padded to two places, hex value, bit mask with dashes
// for the other bits, field name, value text. Example: 0xA3 is 1 01 00011, so extension 1, layer
// 1, protocol 3, which is A-law.
TEST(BearerCapability, SpeechOverG711ALaw) {
  const ElementOutput out = Bearer({0x04, 0x03, 0x80, 0x90, 0xA3});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t80\t1-------\tExtension Bit\tNot continued\n"
            " 3\t80\t-00-----\tCoding Standard\tCCITT standardized coding\n"
            " 3\t80\t---00000\tInformation Transfer Capability\tSpeech\n"
            " 4\t90\t1-------\tExtension Bit\tNot continued\n"
            " 4\t90\t-00-----\tTransfer Mode\tCircuit mode\n"
            " 4\t90\t---10000\tInformation Transfer Rate\t64 kbit/s\n"
            " 5\tA3\t1-------\tExtension Bit\tNot continued\n"
            " 5\tA3\t-01-----\tLayer Identificator\tLayer 1\n"
            " 5\tA3\t---00011\tUser Information Layer 1 Protocol\tRecommendation G.711 A-law\n");
}

// 0x08 has its top bit clear. The error row has three empty columns and is the whole output:
// neither octet 3 nor the following 0x90 is printed.
TEST(BearerCapability, OctetThreeWithoutExtensionBitIsAnError) {
  const ElementOutput out = Bearer({0x04, 0x02, 0x08, 0x90});
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.text, "\t\t\tError, extension bit must be equal 1\n");
}

// Rows are numbered by position in the element, so 4a appears as 5 and 4b as 6. 0x41 is 0 100 00
// 01: top bit clear, so 4b follows, and structure 4.
TEST(BearerCapability, OctetFourAFollowsAContinuedOctetFour) {
  // 4 (continued), 4a (continued), 4b: all three printed.
  const auto rows = RowsOf(Bearer({0x04, 0x04, 0x88, 0x10, 0x41, 0x90}).text);
  EXPECT_EQ(FieldTexts(rows, " 5", "Structure"), Texts{"Service data unit integrity"});
  EXPECT_EQ(FieldTexts(rows, " 6", "Symmetry"), Texts{"Bi-directional symmetric"});
  EXPECT_EQ(FieldTexts(rows, " 6", "Information Transfer Rate"), Texts{"64 kbit/s"});
}

// The last 0x10 has a clear top bit where the group has to stop. The error comes last in the text
// and the offending octet itself gets no row.
TEST(BearerCapability, OctetFourBMustEndItsGroup) {
  const ElementOutput out = Bearer({0x04, 0x04, 0x88, 0x10, 0x41, 0x10});
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, extension bit must be equal 1");
  EXPECT_EQ(out.text.find(" 6\t"), std::string::npos);
}

// 0x21 is 0 01 00001: continued, layer 1, protocol 1, which selects the V.110 layout for octet 5b.
// There 0x3B has 01 in the intermediate rate bits and 1 in the NIC transmission bit. 0xBB is 1 01
// 11 011: one stop bit, 8 data bits, parity 3 for none.
TEST(BearerCapability, V110RateAdaptionReadsItsOctetFiveBThenFiveC) {
  const ElementOutput out = Bearer({0x04, 0x06, 0x88, 0x90, 0x21, 0x48, 0x3B, 0xBB});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 5", "User Information Layer 1 Protocol"),
            Texts{"CCITT standardized rate adaption V.110/X.30."});
  EXPECT_EQ(FieldTexts(rows, " 6", "User Rate"), Texts{"9.6 kbit/s Recommendation V.6 and X.1"});
  EXPECT_EQ(FieldTexts(rows, " 6", "Synchronous/asynchronous"), Texts{"Asynchronous"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Intermediate rate"), Texts{"8 kbit/s"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Network Independent Clock (NIC) on Transmission (Tx)"),
            Texts{"Required to send data with Network Independent Clock"});
  EXPECT_EQ(FieldTexts(rows, " 8", "Parity information"), Texts{"None"});
  EXPECT_EQ(FieldTexts(rows, " 8", "Number of data bits excluding parity bit if present"), Texts{"8 bits"});
  EXPECT_EQ(FieldTexts(rows, " 8", "Number of stop bits"), Texts{"1 bit"});
}

// Protocol 8 in 0x28 selects the V.120 layout for the same position. 0xCE is 1 1 0 0 1 1 1 0:
// header, negotiation, assignor and in-band bits set, mode and spare bits clear.
TEST(BearerCapability, V120RateAdaptionReadsItsOwnOctetFiveB) {
  const ElementOutput out = Bearer({0x04, 0x05, 0x88, 0x90, 0x28, 0x48, 0xCE});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 7", "Rate adaption header/no header"), Texts{"Rate adaption header included"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Mode of operation"), Texts{"Bit transparent mode of operation"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Logical link identifier negotiation"), Texts{"Full protocol negotiation"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Assignor/assignee"), Texts{"Message originator is Assignor only"});
  EXPECT_EQ(FieldTexts(rows, " 7", "In-band/Out-band negotiation"),
            Texts{"Is done in-band using logical link zero."});
  EXPECT_EQ(FieldTexts(rows, " 7", "Spare"), Texts{"Spare"});
  // A field of the V.110 layout has to be absent, which shows that the two layouts are not both
  // applied to octet 7.
  EXPECT_TRUE(FieldTexts(rows, " 7", "Intermediate rate").empty());
}

// Decoding stops with -1 after printing octet 5a (row 6). Unlike the extension bit failures, this
// one adds no error row, hence the search for three tabs.
TEST(BearerCapability, OctetFiveBWithoutRateAdaptionEndsTheElement) {
  // G.711 mu-law announces octet 5b through octet 5a: no layout fits it.
  const ElementOutput cut = Bearer({0x04, 0x05, 0x80, 0x90, 0x22, 0x48, 0xBB});
  EXPECT_EQ(cut.result, -1);
  EXPECT_NE(cut.text.find(" 6\t48\t"), std::string::npos);
  EXPECT_EQ(cut.text.find(" 7\t"), std::string::npos);
  EXPECT_EQ(cut.text.find("\t\t\t"), std::string::npos);

  // The same octets without the last one succeed: a continuation bit on the final octet is
  // accepted when the element simply ends there.
  EXPECT_EQ(Bearer({0x04, 0x04, 0x80, 0x90, 0x22, 0x48}).result, 1);
}

// Bits 7 and 6 of a layer octet tell which layer it describes: 0xC6 is 1 10 00110, layer 2
// protocol 6, and 0xE6 is 1 11 00110, layer 3 protocol 6. The row number alone does not decide it.
TEST(BearerCapability, AbsentLayerOctetsArePassedOver) {
  // Packet mode with octet 6 (layer 2) and no octet 5: read as layer 2, not as layer 1.
  const auto rows = RowsOf(Bearer({0x04, 0x04, 0x88, 0xC0, 0xC6, 0xE6}).text);
  EXPECT_EQ(FieldTexts(rows, " 5", "User Information Layer 2 Protocol"),
            Texts{"CCITT Recommendation X.25 link layer"});
  EXPECT_EQ(FieldTexts(rows, " 6", "User Information Layer 3 Protocol"),
            Texts{"CCITT Recommendation X.25 packet layer"});
  EXPECT_TRUE(FieldTexts(rows, " 5", "User Information Layer 1 Protocol").empty());
}

// The longest layout is 3, 4, 4a, 4b, 5, 5a to 5d, 6 and 7: eleven contents octets, 13 bytes with
// identifier and length. The twelfth here is excess. The length error is added after the valid
// octets are printed, and octet 14 gets no row.
TEST(BearerCapability, TooLongAfterAllItsOctets) {
  const ElementOutput out =
      Bearer({0x04, 0x0C, 0x88, 0x10, 0x00, 0x90, 0x21, 0x48, 0x3B, 0x3B, 0x81, 0xC2, 0xE2, 0x00});
  EXPECT_EQ(out.result, -1);
  const auto lines = Lines(out.text);
  EXPECT_EQ(lines.back(), "\t\t\tError, Bearer capability length must be <= 13 bytes");
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, "11", "Modem type"), Texts{"V.21"});
  EXPECT_EQ(FieldTexts(rows, "12", "User Information Layer 2 Protocol"),
            Texts{"CCITT Recommendation Q.921 (I.441)"});
  EXPECT_EQ(FieldTexts(rows, "13", "User Information Layer 3 Protocol"),
            Texts{"CCITT Recommendation Q.931 (I.451)"});
  EXPECT_EQ(out.text.find("14\t"), std::string::npos);
}

// The upper bound itself: the element of the previous test without its trailing zero, 2 + 11 = 13
// bytes, has to pass.
TEST(BearerCapability, ElevenOctetsAreNoError) {
  const ElementOutput out = Bearer({0x04, 0x0B, 0x88, 0x10, 0x00, 0x90, 0x21, 0x48, 0x3B, 0x3B, 0x81, 0xC2, 0xE2});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text.find("Error"), std::string::npos);
}

// The set top bit of 0x88 says that no octet 3a follows, so 0x90 at position 4 is read as the
// transfer rate octet.
TEST(LowLayerCompatibility, OctetThreeAIsOptional) {
  const ElementOutput out = LowLayer({0x7C, 0x03, 0x88, 0x90, 0xA2});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Information Transfer Rate"), Texts{"64 kbit/s"});
  EXPECT_EQ(FieldTexts(rows, " 5", "User Information Layer 1 Protocol"), Texts{"Recommendation G.711 m-law"});
  EXPECT_TRUE(FieldTexts(rows, " 4", "Negotiation Indicator").empty());
}

// A clear top bit in octet 3 is legal here, whereas the bearer class reports it as an error. 0xC0
// becomes octet 3a and pushes the transfer mode to row 5.
TEST(LowLayerCompatibility, OctetThreeAAfterAContinuedOctetThree) {
  const auto rows = RowsOf(LowLayer({0x7C, 0x03, 0x08, 0xC0, 0x90}).text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Negotiation Indicator"), Texts{"Out-band negotiation possible"});
  EXPECT_EQ(FieldTexts(rows, " 5", "Transfer Mode"), Texts{"Circuit mode"});
}

// A clear top bit in 0x42 and 0x66 announces the optional octets 0x85 and 0x81, printed as rows 11
// and 13. Several field names differ in capitals from the bearer class ("Duplex Mode", not "Duplex
// mode"), and the spare bit has an empty text, so expectations cannot be copied between the two.
TEST(LowLayerCompatibility, V120OctetFiveBAndOptionalLayerOctets) {
  const ElementOutput out =
      LowLayer({0x7C, 0x0B, 0x88, 0x90, 0x28, 0x48, 0x4E, 0x3B, 0x81, 0x42, 0x85, 0x66, 0x81});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 7", "Rate Adaption Header/No Header"), Texts{"Rate adaption header included"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Spare"), Texts{""});
  EXPECT_EQ(FieldTexts(rows, " 8", "Parity Information"), Texts{"None"});
  EXPECT_EQ(FieldTexts(rows, " 9", "Duplex Mode"), Texts{"Half duplex"});
  EXPECT_EQ(FieldTexts(rows, "10", "User Information Layer 2 Protocol"),
            Texts{"CCITT Recommendation Q.921 (I.441)"});
  EXPECT_EQ(FieldTexts(rows, "11", "Optional Layer 2 Protocol Information"), Texts{""});
  EXPECT_EQ(FieldTexts(rows, "12", "User Information Layer 3 Protocol"),
            Texts{"CCITT Recommendation X.25 packet layer"});
  EXPECT_EQ(FieldTexts(rows, "13", "Optional Layer 3 Protocol Information"), Texts{""});
}

// 0x42 is a continued layer 2 octet, so 0x05 is its optional octet. With its top bit clear, that
// octet would announce another one, which the group does not have.
TEST(LowLayerCompatibility, OptionalLayerOctetMustEndItsGroup) {
  const ElementOutput out = LowLayer({0x7C, 0x04, 0x88, 0x90, 0x42, 0x05});
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, extension bit must be equal 1");
}

// Three more optional octets than the bearer element (3a, 6a and 7a) raise the limit from 13 to 16
// bytes. Here 2 + 15 = 17. Octet 16 is still printed and octet 17 is not.
TEST(LowLayerCompatibility, TooLong) {
  std::vector<unsigned short> element = {0x7C, 0x0F, 0x08, 0x80, 0x10, 0x00, 0x90, 0x21, 0x48,
                                         0x3B, 0x3B, 0x81, 0x42, 0x85, 0x66, 0x81, 0x00};
  const ElementOutput out = LowLayer(element);
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, Low layer compatibility length must be <= 16 bytes");
  EXPECT_NE(out.text.find("16\t81\t"), std::string::npos);
  EXPECT_EQ(out.text.find("17\t"), std::string::npos);
}

// 0x91 is 1 00 100 01. The characteristics row for 0x81 ends after the field name: this value
// prints no text column at all.
TEST(HighLayerCompatibility, CharacteristicsWithoutExtension) {
  const ElementOutput out = HighLayer({0x7D, 0x02, 0x91, 0x81});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t91\t1-------\tExtension Bit\tNot continued\n"
            " 3\t91\t-00-----\tCoding Standard\tCCITT standardized coding\n"
            " 3\t91\t---100--\tInterpretation\tFirst (primary only) high layer characteristics identification "
            "to be used in the call.\n"
            " 3\t91\t------01\tPresentation Method Of Protocol Profile\tHigh layer protocol profile (without "
            "specification of attributes)\n"
            " 4\t81\t1-------\tExtension Bit\tNot continued\n"
            " 4\t81\t-0000001\tHigh Layer Characteristics Identification\n");
}

// The clear top bit of 0x5E makes 0x81 the extended characteristics octet, printed as row 5.
TEST(HighLayerCompatibility, ExtendedCharacteristics) {
  const ElementOutput out = HighLayer({0x7D, 0x03, 0x91, 0x5E, 0x81});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(FieldTexts(RowsOf(out.text), " 5", "Extended High Layer Characteristics Identification"),
            Texts{"Telephony"});
}

// The limit counts identifier and length: 2 + 3 contents octets are allowed, and this element has
// 2 + 4.
TEST(HighLayerCompatibility, TooLongAndBadExtension) {
  const ElementOutput long_one = HighLayer({0x7D, 0x04, 0x91, 0x5E, 0x81, 0x00});
  EXPECT_EQ(long_one.result, -1);
  EXPECT_EQ(Lines(long_one.text).back(), "\t\t\tError, High layer compatibility length must be <= 5 bytes");

  // 0x11 is 0x91 with the top bit cleared. As with the bearer class, the error replaces the rows
  // of the element.
  const ElementOutput bad = HighLayer({0x7D, 0x02, 0x11, 0x81});
  EXPECT_EQ(bad.result, -1);
  EXPECT_EQ(bad.text, "\t\t\tError, extension bit must be equal 1\n");
}

}  // namespace
