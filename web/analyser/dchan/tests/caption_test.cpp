// The message header: protocol discriminator, call reference and message type.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "dchan/ie_caption.h"

namespace {

// The result is the number of octets the header took, or 0 when it could not be read to its end;
// the text is kept in both cases.
struct Header {
  int result;
  std::string text;
};

// Offers the octets as the whole message, starting at position 0, and passes their count as the
// size limit too. Tests that need the two to differ call CIE_Caption themselves.
Header Translate(std::vector<unsigned short> octets) {
  CIE_Caption caption;
  caption.Offer(octets.data(), static_cast<int>(octets.size()), 0, 0);
  std::ostringstream out;
  const int result = caption.Translate(0, out, static_cast<unsigned short>(octets.size()));
  return {result, out.str()};
}

// The message type stands in the first line although it is the last octet read, so the rows cannot
// simply be written out as they are decoded. The value 0x05 occurs twice, first as call reference
// and then as SETUP, which shows that position decides the meaning.
TEST(Caption, OneOctetCallReference) {
  const Header header = Translate({0x08, 0x01, 0x05, 0x05});
  EXPECT_EQ(header.result, 4);
  EXPECT_EQ(header.text,
            "\t\t\tSETUP\n"
            " 1\t08\t00001000\tProtocol Discriminator\tQ.931 user-network call control messages\n"
            " 2\t01\t0000----\tSpare\n"
            " 2\t01\t----0001\tLength of Call Reference\t1 Byte\n"
            " 3\t05\t0-------\tCall Reference Flag\tMessage is sent FROM origination side\n"
            " 3\t05\t-0000101\tCall Reference Value\t5\n"
            " 4\t05\t0-------\tReserved\n"
            " 4\t05\t-0000101\tMessage Type\tSETUP\n");
}

// The top bit of 0x81 is the flag and leaves 1 as the high part: 1 x 256 + 0x23 (35) = 291. The
// sum gets a caption line of its own because it belongs to two octets.
TEST(Caption, TwoOctetCallReferenceIsSummed) {
  const Header header = Translate({0x08, 0x02, 0x81, 0x23, 0x0D});
  EXPECT_EQ(header.result, 5);
  EXPECT_EQ(header.text,
            "\t\t\tSETUP ACKNOWLEDGE\n"
            " 1\t08\t00001000\tProtocol Discriminator\tQ.931 user-network call control messages\n"
            " 2\t02\t0000----\tSpare\n"
            " 2\t02\t----0010\tLength of Call Reference\t2 Bytes\n"
            " 3\t81\t1-------\tCall Reference Flag\tMessage is sent TO origination side\n"
            " 3\t81\t-0000001\tCall Reference Value (bits 1-7)\n"
            " 4\t23\t00100011\tCall Reference Value (bits 8-15)\n"
            "\t\t\tCall Reference Value 291\n"
            " 5\t0D\t0-------\tReserved\n"
            " 5\t0D\t-0001101\tMessage Type\tSETUP ACKNOWLEDGE\n");
}

// With length 0 there is neither flag nor value, and the message type moves up to octet 3.
TEST(Caption, NoCallReference) {
  const Header header = Translate({0x08, 0x00, 0x45});
  EXPECT_EQ(header.result, 3);
  EXPECT_EQ(header.text,
            "\t\t\tDISCONNECT\n"
            " 1\t08\t00001000\tProtocol Discriminator\tQ.931 user-network call control messages\n"
            " 2\t00\t0000----\tSpare\n"
            " 2\t00\t----0000\tLength of Call Reference\t0 Bytes\n"
            " 3\t45\t0-------\tReserved\n"
            " 3\t45\t-1000101\tMessage Type\tDISCONNECT\n");
}

// A length of 3 stops the decoding at once: the remaining octets are not printed, the title line
// stays empty and the closing line has no newline.
TEST(Caption, WrongCallReferenceLength) {
  const Header header = Translate({0x08, 0x03, 0x01, 0x02, 0x03, 0x05});
  EXPECT_EQ(header.result, 0);
  EXPECT_EQ(header.text,
            "\t\t\t\n"
            " 1\t08\t00001000\tProtocol Discriminator\tQ.931 user-network call control messages\n"
            " 2\t03\t0000----\tSpare\n"
            " 2\t03\t----0011\tLength of Call Reference\tUnknown\n"
            "\t\t\tWrong Length of Call Reference ");
}

// The length promises two octets but just one follows. The rows read so far stay in the output,
// and the missing low octet means that no sum is printed.
TEST(Caption, MessageEndsBeforeItsType) {
  const Header header = Translate({0x08, 0x02, 0x81});
  EXPECT_EQ(header.result, 0);
  EXPECT_EQ(header.text,
            "\t\t\t\n"
            " 1\t08\t00001000\tProtocol Discriminator\tQ.931 user-network call control messages\n"
            " 2\t02\t0000----\tSpare\n"
            " 2\t02\t----0010\tLength of Call Reference\t2 Bytes\n"
            " 3\t81\t1-------\tCall Reference Flag\tMessage is sent TO origination side\n"
            " 3\t81\t-0000001\tCall Reference Value (bits 1-7)\n"
            "\n\t\t\tUnexpected end of the message");
}

TEST(Caption, EmptyMessageIsCutShort) {
  EXPECT_EQ(Translate({}).result, 0);
  EXPECT_EQ(Translate({0x08}).result, 0);
}

// An unlisted type is no failure, so the result is still the full 4 octets. The first 11
// characters are three tabs, the seven letters of "Unknown" and the newline.
TEST(Caption, UnlistedMessageTypeIsUnknown) {
  const Header header = Translate({0x08, 0x01, 0x01, 0x7B});
  EXPECT_EQ(header.result, 4);
  EXPECT_EQ(header.text.substr(0, 11), "\t\t\tUnknown\n");
  EXPECT_NE(header.text.find("Message Type\tUnknown\n"), std::string::npos);
}

TEST(Caption, SizeBoundsTheOctetsRead) {
  std::vector<unsigned short> octets = {0x08, 0x01, 0x01, 0x05};
  CIE_Caption caption;
  caption.Offer(octets.data(), static_cast<int>(octets.size()), 0, 0);
  std::ostringstream out;
  // The message type is the fourth octet, so a size of 3 cuts it off although the buffer holds it.
  EXPECT_EQ(caption.Translate(0, out, 3), 0);
  // A size beyond the message is bounded by the message itself.
  CIE_Caption whole;
  // A fresh decoder keeps the cut run above from influencing this one.
  whole.Offer(octets.data(), static_cast<int>(octets.size()), 0, 0);
  std::ostringstream all;
  EXPECT_EQ(whole.Translate(0, all, 400), 4);
}

}  // namespace
