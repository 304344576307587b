// Numbers, subaddresses, channel identification, cause, progress, text and user-user elements.
#include <gtest/gtest.h>

#include <memory>

#include "dchan/ie_cause.h"
#include "dchan/ie_channel_identification.h"
#include "dchan/ie_party_number.h"
#include "dchan/ie_progress_indicator.h"
#include "dchan/ie_subaddress.h"
#include "dchan/ie_text.h"
#include "dchan/ie_user_user.h"
#include "decoder_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// Builds a new decoder for each call, so nothing carries over from an earlier element. The vector
// holds the whole element, identifier and length first; the output begins with octet 3. The result
// is 1 for an accepted element and -1 after an error.
template <typename Decoder>
ElementOutput Offer(const std::vector<unsigned short>& element) {
  Decoder decoder;
  return OfferElement(decoder, element);
}

TEST(CalledPartyNumber, PlanTypeAndDigits) {
  const ElementOutput out = Offer<CIE_Called_Party_Number>({0x70, 0x04, 0x81, 0x33, 0x31, 0x32});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t81\t1-------\tExtension Bit\tNot continued\n"
            " 3\t81\t-000----\tType Of Number\tUnknown\n"
            " 3\t81\t----0001\tNumbering Plan Identification\tISDN/Telephony numbering plan (CCITT Rec. "
            "E.164/E.163)\n"
            " 4\t33\t00110011\tNumber digits\t'3'\n"
            " 5\t31\t00110001\tNumber digits\t'1'\n"
            " 6\t32\t00110010\tNumber digits\t'2'\n");
}

// Octet 01 has a clear extension bit, so 80 is taken as octet 3a and printed under number 4. An
// empty string in the expected texts means that the row is there with a name and no value.
TEST(CallingPartyNumber, OctetThreeAAfterAContinuedOctetThree) {
  const auto rows = RowsOf(Offer<CIE_Calling_Party_Number>({0x6C, 0x02, 0x01, 0x80}).text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Presentation Indicator"), Texts{"Presentation allowed"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Screening Indicator"), Texts{"User-provided, not screened"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Spare"), Texts{""});
}

// Octet 81 ends its group, so 35 is the first digit and not octet 3a.
TEST(CallingPartyNumber, DigitsDirectlyAfterAnEndedOctetThree) {
  const auto rows = RowsOf(Offer<CIE_Calling_Party_Number>({0x6C, 0x02, 0x81, 0x35}).text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Number Digits"), Texts{"'5'"});
}

// Octet 00 in the place of 3a would continue the group once more. The check comes before printing,
// so neither this octet nor the digit after it leaves a row.
TEST(CallingPartyNumber, OctetThreeAMustEndItsGroup) {
  const ElementOutput out = Offer<CIE_Calling_Party_Number>({0x6C, 0x03, 0x01, 0x00, 0x35});
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, extension bit must be equal 1");
  EXPECT_EQ(out.text.find(" 4\t"), std::string::npos);
  EXPECT_EQ(out.text.find(" 5\t"), std::string::npos);
}

TEST(CallingPartyNumber, TooLongAfterAllDigits) {
  // Length 23 is octet 81 plus 22 digits; with identifier and length octet the element has 25
  // bytes, one over the limit.
  std::vector<unsigned short> element = {0x6C, 23, 0x81};
  element.insert(element.end(), 22, 0x39);
  const ElementOutput out = Offer<CIE_Calling_Party_Number>(element);
  EXPECT_EQ(out.result, -1);
  // Three rows for octet 3, one for each of the 22 digits, then the error: the digits are printed
  // before the length is rejected.
  EXPECT_EQ(Lines(out.text).size(), 3u + 22u + 1u);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, Calling Party Number length must be <= 24 bytes");

  // The length octet and the content must shrink together. The element then has exactly 24 bytes,
  // which is still accepted.
  element[1] = 22;
  element.pop_back();
  EXPECT_EQ(Offer<CIE_Calling_Party_Number>(element).result, 1);
}

TEST(Subaddress, OddEvenMeansNothingForNsap) {
  for (const unsigned short identifier : {0x71, 0x6D}) {
    SCOPED_TRACE(identifier);
    std::unique_ptr<CIE_Base> decoder;
    if (identifier == 0x71)
      decoder = std::make_unique<CIE_Called_Party_Sub_Address>();
    else
      decoder = std::make_unique<CIE_Calling_Party_Sub_Address>();
    // One decoder object serves the three elements in turn, NSAP first, so wording left over from
    // the NSAP case would show up in the later ones. Octet 80 has type 000, for which the odd/even
    // bit has no meaning.
    const ElementOutput nsap = OfferElement(*decoder, {identifier, 0x02, 0x80, 0x50});
    EXPECT_EQ(nsap.result, 1);
    auto rows = RowsOf(nsap.text);
    EXPECT_EQ(FieldTexts(rows, " 3", "Odd/even Indicator"),
              Texts{"Has no significance, when the type of subaddress is NSAP"});
    EXPECT_EQ(FieldTexts(rows, " 3", "Type Of Subaddress"), Texts{"NSAP (X.213/ISO 8348 AD2)"});
    EXPECT_EQ(FieldTexts(rows, " 4", "Subaddress Information"), Texts{""});

    // A0 is 10100000: type 010, user specified, with the odd/even bit clear. A8 below differs in
    // that bit alone.
    rows = RowsOf(OfferElement(*decoder, {identifier, 0x02, 0xA0, 0x50}).text);
    EXPECT_EQ(FieldTexts(rows, " 3", "Odd/even Indicator"), Texts{"Even number or address signals"});
    EXPECT_EQ(FieldTexts(rows, " 3", "Type Of Subaddress"), Texts{"User specified"});
    // The swap of tables is made on the printed copy only.
    rows = RowsOf(OfferElement(*decoder, {identifier, 0x01, 0xA8}).text);
    EXPECT_EQ(FieldTexts(rows, " 3", "Odd/even Indicator"), Texts{"Odd number or address signals"});
  }
}

// Octet 89 splits into seven fields, hence seven rows: extension, interface identifier, interface
// type, spare, preference, D-channel and selection.
TEST(ChannelIdentification, BasicInterfaceB1Exclusive) {
  const ElementOutput out = Offer<CIE_Channel_Identification>({0x18, 0x01, 0x89});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(rows.size(), 7u);
  EXPECT_EQ(FieldTexts(rows, " 3", "Information Channel Selection"), Texts{"B1 channel"});
  EXPECT_EQ(FieldTexts(rows, " 3", "Preferred/exclusive"),
            Texts{"Enxclusive: only the indicated channel is acceptable"});
  EXPECT_EQ(FieldTexts(rows, " 3", "Interface Type"), Texts{"Basic interface"});
}

// A9 differs from 89 in the interface type bit. The same selection bits, 01, then no longer mean
// B1 but point to the octets that follow.
TEST(ChannelIdentification, OtherInterfaceWithChannelNumber) {
  const ElementOutput out = Offer<CIE_Channel_Identification>({0x18, 0x03, 0xA9, 0x83, 0x81});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 3", "Information Channel Selection"), Texts{"As indicated in following octets"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Channel Type/Map Element Type"), Texts{"B-channel units"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Number/Map"),
            Texts{"Channel is indicated by the number in the following octet"});
  EXPECT_EQ(FieldTexts(rows, " 5", "Channel Number"), Texts{""});
  EXPECT_EQ(rows.back(), OctetRow(" 5", "81", "-0000001", "Channel Number"));
}

// 93 is 10010011, with the map bit set. The extension bit no longer matters in the octets after
// it: 01 is listed like FF and 80, whereas as a channel number it would be an error.
TEST(ChannelIdentification, SlotMapTakesEveryFollowingOctet) {
  const ElementOutput out = Offer<CIE_Channel_Identification>({0x18, 0x05, 0xA9, 0x93, 0xFF, 0x01, 0x80});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  for (const char* octet : {" 5", " 6", " 7"}) EXPECT_EQ(FieldTexts(rows, octet, "Slot Map"), Texts{""}) << octet;
}

// 81 ends the channel number, so 82 is passed over without a row and without an error.
TEST(ChannelIdentification, OctetsAfterTheChannelNumberAreNotPrinted) {
  const ElementOutput out = Offer<CIE_Channel_Identification>({0x18, 0x04, 0xA9, 0x83, 0x81, 0x82});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text.find(" 6\t"), std::string::npos);
}

// E9 has the interface identifier bit set, which puts 81 in octet 4 and moves channel type and
// number to octets 5 and 6.
TEST(ChannelIdentification, ExplicitInterfaceIdentifierPrecedesTheChannelType) {
  const auto rows = RowsOf(Offer<CIE_Channel_Identification>({0x18, 0x04, 0xE9, 0x81, 0x83, 0x85}).text);
  EXPECT_EQ(FieldTexts(rows, " 3", "Interface Idientifier Present"),
            Texts{"Interface explicitly identified in one or more octets"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Interface Identifier"), Texts{""});
  EXPECT_EQ(FieldTexts(rows, " 5", "Channel Type/Map Element Type"), Texts{"B-channel units"});
  EXPECT_EQ(FieldTexts(rows, " 6", "Channel Number"), Texts{""});
}

// 01 has a clear extension bit and 82 a set one, so the identifier takes two octets and the rest
// moves on by one more.
TEST(ChannelIdentification, InterfaceIdentifierOverSeveralOctets) {
  const auto rows = RowsOf(Offer<CIE_Channel_Identification>({0x18, 0x05, 0xE9, 0x01, 0x82, 0x83, 0x85}).text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Interface Identifier"), Texts{""});
  EXPECT_EQ(FieldTexts(rows, " 5", "Interface Identifier"), Texts{""});
  EXPECT_EQ(FieldTexts(rows, " 6", "Channel Type/Map Element Type"), Texts{"B-channel units"});
  EXPECT_EQ(FieldTexts(rows, " 7", "Channel Number"), Texts{""});
}

// The clear extension bit stands in octet 3, then in the channel type octet, then in the channel
// number octet.
TEST(ChannelIdentification, ExtensionBitErrors) {
  for (const std::vector<unsigned short>& element :
       {std::vector<unsigned short>{0x18, 0x01, 0x09}, {0x18, 0x02, 0xA9, 0x03}, {0x18, 0x03, 0xA9, 0x83, 0x01}}) {
    const ElementOutput out = Offer<CIE_Channel_Identification>(element);
    EXPECT_EQ(out.result, -1);
    EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, extension bit must be equal 1");
  }
}

TEST(Cause, OmittedOctetThreeAGetsANote) {
  const ElementOutput out = Offer<CIE_Cause>({0x08, 0x02, 0x80, 0x90});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t80\t1-------\tExtension Bit\tNot continued\n"
            " 3\t80\t-00-----\tCoding Standart\tCCITT standardized coding\n"
            " 3\t80\t---0----\tSpare\tSpare\n"
            " 3\t80\t----0000\tLocation\tUser\n"
            "3a\txx\t--------\tOctet 3a is omitted. Recommendation Q.931 is assumed\n"
            " 4\t90\t1-------\tExtension Bit\tNot continued\n"
            " 4\t90\t-001----\tCause Class\tNormal event\n"
            " 4\t90\t-0010000\tCause Value\tNormal call clearing\n");
}

// Octet 00 announces 3a, so 80 is the recommendation in octet 4 and the cause value moves to octet
// 5.
TEST(Cause, OctetThreeAPresent) {
  const ElementOutput out = Offer<CIE_Cause>({0x08, 0x03, 0x00, 0x80, 0x90});
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Recommendation"), Texts{"Q.931"});
  EXPECT_EQ(FieldTexts(rows, " 5", "Cause Value"), Texts{"Normal call clearing"});
  EXPECT_EQ(out.text.find("3a\t"), std::string::npos);
}

TEST(Cause, DiagnosticsRepeatThenLengthError) {
  // Length 31 is 82, D8 and 29 diagnostic octets, numbered 5 to 33. The whole element has 33
  // bytes, one over the limit, and the diagnostics are still printed ahead of the error.
  std::vector<unsigned short> element = {0x08, 31, 0x82, 0xD8};
  element.insert(element.end(), 29, 0x11);
  const ElementOutput out = Offer<CIE_Cause>(element);
  EXPECT_EQ(out.result, -1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 4", "Cause Value"), Texts{"Incompatible"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Cause Class"), Texts{"Invalid message"});
  // Numbers below 10 are padded with a space, since the octet column is two characters wide.
  for (int octet = 5; octet <= 33; ++octet)
    EXPECT_EQ(FieldTexts(rows, (octet < 10 ? " " : "") + std::to_string(octet), "Diagnostic(s)"), Texts{""}) << octet;
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, Cause length must be <= 32 bytes");

  // With one diagnostic less the element has exactly 32 bytes and passes.
  element[1] = 30;
  element.pop_back();
  EXPECT_EQ(Offer<CIE_Cause>(element).result, 1);
}

TEST(ProgressIndicator, InBandInformation) {
  const ElementOutput out = Offer<CIE_Progress_Indicator>({0x1E, 0x02, 0x80, 0x88});
  EXPECT_EQ(out.result, 1);
  const auto rows = RowsOf(out.text);
  EXPECT_EQ(FieldTexts(rows, " 3", "Location"), Texts{"User"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Progress Description"),
            Texts{"In-band information or appropriate pattern now available"});
  EXPECT_EQ(FieldTexts(rows, " 4", "Not used"), Texts{""});
}

// Unlike surplus digits or diagnostics, the surplus octet gets no row before the error.
TEST(ProgressIndicator, ThirdOctetIsAnError) {
  const ElementOutput out = Offer<CIE_Progress_Indicator>({0x1E, 0x03, 0x80, 0x88, 0x01});
  EXPECT_EQ(out.result, -1);
  EXPECT_EQ(out.text.find(" 5\t"), std::string::npos);
  EXPECT_EQ(Lines(out.text).back(), "\t\t\tError, Progress indicator length must be = 4 bytes");
  // An element that ends after octet 3 is accepted.
  EXPECT_EQ(Offer<CIE_Progress_Indicator>({0x1E, 0x01, 0x82}).result, 1);
}

// Forty characters are offered, but output stops after 32, which with identifier and length octet
// make the 34 bytes named in the error.
TEST(TextElements, ThirtyTwoCharactersAtMost) {
  std::vector<unsigned short> display = {0x28, 40};
  for (int c = 0; c < 40; ++c) display.push_back(static_cast<unsigned short>('A' + c % 26));
  const ElementOutput out = Offer<CIE_Display>(display);
  EXPECT_EQ(out.result, -1);
  const auto lines = Lines(out.text);
  ASSERT_EQ(lines.size(), 33u);
  EXPECT_EQ(lines[0], " 3\t41\t01000001\tDisplay Information\t'A'");
  // Index 31 is octet 34, as content starts at octet 3. Its letter is 'A' + 31 % 26, that is 'A' +
  // 5, or 'F'.
  EXPECT_EQ(lines[31], "34\t46\t01000110\tDisplay Information\t'F'");
  EXPECT_EQ(lines[32], "\t\t\tError, Display length must be <= 34 bytes");

  std::vector<unsigned short> keypad(display);
  keypad[0] = 0x2C;
  const ElementOutput keys = Offer<CIE_Keypad_Facility>(keypad);
  EXPECT_EQ(keys.result, -1);
  EXPECT_EQ(Lines(keys.text)[0], " 3\t41\t01000001\tKeypad Information\t'A'");
  EXPECT_EQ(Lines(keys.text).back(), "\t\t\tError, Keypad Facility length must be <= 34 bytes");

  // 07 is not a printable character: its row keeps the tab after the name but has no quoted
  // character.
  EXPECT_EQ(Offer<CIE_Keypad_Facility>({0x2C, 0x02, 0x2A, 0x07}).text,
            " 3\t2A\t00101010\tKeypad Information\t'*'\n"
            " 4\t07\t00000111\tKeypad Information\t\n");
}

// The first content octet is the discriminator, looked up as text. The octets after it are shown
// as hex and bits alone, even where they are letters, such as 41 and 42.
TEST(UserUser, DiscriminatorThenInformation) {
  const ElementOutput out = Offer<CIE_User_user>({0x7E, 0x03, 0x08, 0x41, 0x42});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t08\t00001000\tProtocol discriminator\tQ.931 user-network call control messages\n"
            " 4\t41\t01000001\tUser Information\n"
            " 5\t42\t01000010\tUser Information\n");
}

}  // namespace
