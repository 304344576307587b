// Single-octet elements, the catch-all classes, and what every class does with another element.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "dchan/ie_bearer_capability.h"
#include "dchan/ie_cause.h"
#include "dchan/ie_channel_identification.h"
#include "dchan/ie_high_layer_compatibility.h"
#include "dchan/ie_low_layer_compatibility.h"
#include "dchan/ie_party_number.h"
#include "dchan/ie_progress_indicator.h"
#include "dchan/ie_subaddress.h"
#include "dchan/ie_text.h"
#include "dchan/ie_unknown.h"
#include "dchan/ie_user_user.h"
#include "decoder_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// The decoder class is the template argument, so a test can offer one octet sequence to different
// classes. Each call builds its own decoder.
template <typename Decoder>
ElementOutput Offer(const std::vector<unsigned short>& element) {
  Decoder decoder;
  return OfferElement(decoder, element);
}

// 0x96 is 1 001 0 110: single octet, shift, locking, codeset 6. The locking bit is inverted, with
// 0 meaning locking.
TEST(Shift, LockingShiftToCodesetSix) {
  const ElementOutput out = Offer<CIE_Shift>({0x96});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 1\t96\t1-------\tInformation Element Format\tSingle octet\n"
            " 1\t96\t-001----\tInformation Element\tShift\n"
            " 1\t96\t----0---\tLocking\tLocking shift\n"
            " 1\t96\t-----110\tNew Codeset Identification\tCodeset 6: information elements specific to a "
            "national network (either public or private)\n");
  // 0x9E differs from 0x96 only in bit 3, which turns the shift into a non-locking one.
  EXPECT_EQ(FieldTexts(RowsOf(Offer<CIE_Shift>({0x9E}).text), " 1", "Locking"), Texts{"Non-locking shift"});
}

// These elements have no value field: all seven low bits identify them, so 0xA0 and 0xA1 belong to
// different classes.
TEST(SingleOctet, SendingCompleteAndMoreData) {
  const ElementOutput complete = Offer<CIE_Sending_Complete>({0xA1});
  EXPECT_EQ(complete.result, 1);
  EXPECT_EQ(complete.text,
            " 1\tA1\t1-------\tInformation Element Format\tSingle octet\n"
            " 1\tA1\t-0100001\tInformation Element\tSending complete\n");
  EXPECT_EQ(FieldTexts(RowsOf(Offer<CIE_More_Data>({0xA0}).text), " 1", "Information Element"), Texts{"More data"});
  EXPECT_EQ(FieldTexts(RowsOf(Offer<CIE_Repeat_Indicator>({0xD2}).text), " 1", "Information Element"),
            Texts{"Repeat indicator"});
}

// The low four bits carry the level: 0 is ready, 15 is not ready. An unlisted level such as 5 is
// still taken with result 1 and only its text is "Unknown".
TEST(SingleOctet, CongestionLevels) {
  const struct {
    unsigned short octet;
    const char* text;
  } cases[] = {{0xB0, "Receiver ready"}, {0xBF, "Receiver not ready"}, {0xB5, "Unknown"}};
  for (const auto& c : cases) {
    const ElementOutput out = Offer<CIE_Congestion_Level>({c.octet});
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(FieldTexts(RowsOf(out.text), " 1", "Congestion level"), Texts{c.text}) << c.octet;
  }
}

// 0xD1 is one off the repeat indicator 0xD2. The specific class declines with 0, which leaves the
// octet to the catch-all class.
TEST(SingleOctet, UnlistedOctetFallsToTheCatchAll) {
  EXPECT_EQ(Offer<CIE_Repeat_Indicator>({0xD1}).result, 0);
  const ElementOutput out = Offer<CIE_SL_Unknown>({0xD1});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text, " 1\tD1\t-1010001\tInformation Element Content\tUnknown\n");
}

// Identifier and length get no rows from this class. The first row is octet 3, and the mask column
// shows all eight bits.
TEST(VariableLengthUnknown, PrintsEveryContentsOctet) {
  const ElementOutput out = Offer<CIE_VL_Unknown>({0x1C, 0x02, 0x91, 0xA1});
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(out.text,
            " 3\t91\t10010001\tInformation Element Content\tUnknown\n"
            " 4\tA1\t10100001\tInformation Element Content\tUnknown\n");
}

// One row of the cross-check below: a decoder class together with an element it has to accept.
struct ClassCase {
  const char* name;
  // A factory rather than an instance, so that each pairing starts with an unused decoder. The
  // base pointer lets one table hold all the classes.
  std::function<std::unique_ptr<CIE_Base>()> make;
  std::vector<unsigned short> own;
};

// The lambda captures nothing, as the class is fixed by the template argument. The name is kept as
// a pointer, so pass a string literal.
template <typename Decoder>
ClassCase Case(const char* name, std::vector<unsigned short> own) {
  return {name, [] { return std::make_unique<Decoder>(); }, std::move(own)};
}

// Offers each class all 18 elements, its own and the 17 others. A new element class needs a row
// here, which then checks it in both directions against the existing ones.
TEST(ElementClasses, AnotherIdentifierIsNotTakenAndPrintsNothing) {
  const std::vector<ClassCase> cases = {
      Case<CIE_Bearer_Capability>("bearer", {0x04, 0x02, 0x88, 0x90}),
      Case<CIE_High_Layer_Compatibility>("hlc", {0x7D, 0x02, 0x91, 0x81}),
      Case<CIE_Low_Layer_Compatibility>("llc", {0x7C, 0x02, 0x88, 0x90}),
      Case<CIE_Called_Party_Number>("called", {0x70, 0x02, 0x81, 0x31}),
      Case<CIE_Calling_Party_Number>("calling", {0x6C, 0x02, 0x81, 0x31}),
      Case<CIE_Called_Party_Sub_Address>("called sub", {0x71, 0x02, 0x80, 0x50}),
      Case<CIE_Calling_Party_Sub_Address>("calling sub", {0x6D, 0x02, 0x80, 0x50}),
      Case<CIE_Channel_Identification>("channel", {0x18, 0x01, 0x89}),
      Case<CIE_Cause>("cause", {0x08, 0x02, 0x80, 0x90}),
      Case<CIE_Progress_Indicator>("progress", {0x1E, 0x02, 0x80, 0x88}),
      Case<CIE_Display>("display", {0x28, 0x01, 0x41}),
      Case<CIE_User_user>("user-user", {0x7E, 0x02, 0x08, 0x41}),
      Case<CIE_Keypad_Facility>("keypad", {0x2C, 0x01, 0x31}),
      Case<CIE_Shift>("shift", {0x96}),
      Case<CIE_Congestion_Level>("congestion", {0xB0}),
      Case<CIE_More_Data>("more data", {0xA0}),
      Case<CIE_Sending_Complete>("sending complete", {0xA1}),
      Case<CIE_Repeat_Indicator>("repeat", {0xD2}),
  };
  for (const ClassCase& own : cases) {
    for (const ClassCase& other : cases) {
      auto decoder = own.make();
      const ElementOutput out = OfferElement(*decoder, other.own);
      // Both loops walk the same vector, so equal addresses mean that the class meets its own
      // element.
      if (&own == &other) {
        // Any result but 0 counts as taken. Whether the contents decode without error is left to
        // the tests of the single classes.
        EXPECT_NE(out.result, 0) << own.name;
        EXPECT_FALSE(out.text.empty()) << own.name;
      } else {
        // A declined element must leave no text behind, or its rows would mix with those of the
        // class that does take it.
        EXPECT_EQ(out.result, 0) << own.name << " took " << other.name;
        EXPECT_EQ(out.text, "") << own.name << " printed " << other.name;
      }
    }
  }
}

// The catch-all classes also accept identifiers that have a class of their own, such as 0x04 and
// 0x70. Code that tries classes in turn therefore has to ask them last. 0x7F with length 0 covers
// empty contents.
TEST(ElementClasses, CatchAllsTakeAnything) {
  for (const std::vector<unsigned short>& element :
       {std::vector<unsigned short>{0x04, 0x01, 0x88}, {0x7F, 0x00}, {0x70, 0x01, 0x31}}) {
    EXPECT_EQ(Offer<CIE_VL_Unknown>(element).result, 1);
  }
  for (unsigned short octet : {0x96, 0xA1, 0xB0, 0xD2, 0xF0}) EXPECT_EQ(Offer<CIE_SL_Unknown>({octet}).result, 1);
}

// The original is destroyed before the copy decodes. A copy that still referred to data inside the
// original would fail here. Cause 0x90 carries value 0x10, normal call clearing.
TEST(ElementClasses, CopiesKeepTheirTemplates) {
  CIE_Cause copy;
  {
    CIE_Cause original;
    copy = original;
  }
  const ElementOutput out = OfferElement(copy, {0x08, 0x02, 0x80, 0x90});
  EXPECT_EQ(FieldTexts(RowsOf(out.text), " 4", "Cause Value"), Texts{"Normal call clearing"});
}

}  // namespace
