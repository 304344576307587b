/*
 * Checks the scanner that cuts trace text into tokens, decimal numbers and hexadecimal words. A
 * small wrapper runs it on text in memory, and the token helper skips spaces before it reads. The
 * tests follow the current position as well as the results: a call stops at a delimiter, at the
 * end of its buffer or at the character it cannot accept, and the next call goes on from there.
 * Line feeds are passed by InputNextLine alone, and block edges must not show.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tap_input.h"

namespace {

// A scanner over an in-memory text; the text may hold NUL bytes.
class Scanner {
 public:
  explicit Scanner(const std::string& text) : content(text) {
    // The stream reads directly from content, so the text is copied into the object first and
    // stays there while the stream is open. Passing the size lets NUL bytes through.
    file = fmemopen(content.data(), content.size(), "r");
    input = std::make_unique<vornTapInput>(file);
    input->OpenInput();
  }
  ~Scanner() { fclose(file); }
  vornTapInput& operator*() { return *input; }
  vornTapInput* operator->() { return input.get(); }

 private:
  std::string content;
  FILE* file;
  std::unique_ptr<vornTapInput> input;
};

// size must not exceed 80, the length of the buffer. The result is empty when the scanner stands
// on a line feed or at the end.
std::string token(vornTapInput& in, int size = 80) {
  char buffer[80];
  in.InputSkipSpaces();
  in.InputGetString(buffer, size);
  return buffer;
}

TEST(TapInput, TokensStopAtDelimitersAndNeverPassALineFeed) {
  Scanner in("  alpha\tbeta\r gamma\nnext");
  EXPECT_EQ(token(*in), "alpha");
  EXPECT_EQ(token(*in), "beta");
  EXPECT_EQ(token(*in), "gamma");
  EXPECT_EQ(token(*in), "");
  EXPECT_EQ(token(*in), "") << "still on the line feed";
  in->InputNextLine();
  EXPECT_EQ(token(*in), "next");
  EXPECT_TRUE(in->AtEnd());
  in->InputNextLine();
  EXPECT_TRUE(in->AtEnd());
}

TEST(TapInput, ATokenKeepsAtMostSizeMinusOneCharactersAndTheRestStays) {
  std::string long_token(100, 'x');
  Scanner in(long_token + "y tail");
  EXPECT_EQ(token(*in), std::string(79, 'x'));
  // The first call has left 21 x and the y. This one takes three more, and InputSkipField drops
  // the other 18 x with the y.
  EXPECT_EQ(token(*in, 4), "xxx");
  in->InputSkipField();
  EXPECT_EQ(token(*in), "tail");
}

struct NumberCase {
  const char* text;
  int parsed;
  int value;
  char next;  // the current character afterwards
};

class TapInputInt : public testing::TestWithParam<NumberCase> {};

TEST_P(TapInputInt, ParsesUnsignedDecimalsEndingAtADelimiter) {
  const NumberCase& c = GetParam();
  Scanner in(c.text);
  // An unsigned parse cannot give -7, so finding it afterwards shows that nothing was stored.
  int value = -7;
  EXPECT_EQ(in->InputGetInt(&value), c.parsed);
  EXPECT_EQ(value, c.parsed ? c.value : -7) << "nothing stored on failure";
  EXPECT_EQ(in->Current(), c.next);
}

// A number that is too large is still read to its delimiter, so the current character is the
// space. A minus sign is refused before anything is consumed, and 12a stops at the letter. A next
// of 0 stands for the end of the input.
INSTANTIATE_TEST_SUITE_P(Cases, TapInputInt,
                         testing::Values(NumberCase{"42 x", 1, 42, ' '}, NumberCase{"007\n", 1, 7, '\n'},
                                         NumberCase{"2147483647", 1, 2147483647, 0},
                                         NumberCase{"2147483648 x", 0, 0, ' '},
                                         NumberCase{"99999999999999999999 x", 0, 0, ' '},
                                         NumberCase{"-5", 0, 0, '-'}, NumberCase{"12a", 0, 0, 'a'},
                                         NumberCase{"", 0, 0, 0}));

class TapInputWord : public testing::TestWithParam<NumberCase> {};

TEST_P(TapInputWord, ParsesHexWordsOfAtMostSixteenBits) {
  const NumberCase& c = GetParam();
  Scanner in(c.text);
  unsigned short value = 0x5A5A;
  EXPECT_EQ(in->InputGetWord(&value), c.parsed);
  EXPECT_EQ(value, c.parsed ? c.value : 0x5A5A);
  EXPECT_EQ(in->Current(), c.next);
}

// Leading zeros do not count towards the sixteen bits. For 10000 the scanner has 0x1000 after four
// digits, and the fifth would make 0x10000; unlike the decimal parser it stops on that digit and
// leaves it current.
INSTANTIATE_TEST_SUITE_P(Cases, TapInputWord,
                         testing::Values(NumberCase{"7F80 ", 1, 0x7F80, ' '}, NumberCase{"00d5\r", 1, 0xD5, '\r'},
                                         NumberCase{"0000FFFF\t", 1, 0xFFFF, '\t'}, NumberCase{"3", 1, 3, 0},
                                         NumberCase{"10000 x", 0, 0, '0'}, NumberCase{"12g", 0, 0, 'g'},
                                         NumberCase{"x1", 0, 0, 'x'}, NumberCase{"", 0, 0, 0}));

TEST(TapInput, ReadsAcrossBlockBoundaries) {
  // A token straddling the 512-byte block edge.
  Scanner straddling(std::string(508, ' ') + "ABCDEFGH");
  // ABCD are the last four bytes of the first block and EFGH the first of the second.
  EXPECT_EQ(token(*straddling), "ABCDEFGH");
  EXPECT_TRUE(straddling->AtEnd());
  // A file of exactly one block, and a line feed as the last byte of the first block.
  Scanner exact(std::string(511, 'z') + "\n");
  EXPECT_EQ(token(*exact), std::string(79, 'z'));
  // Skips the 432 z left over from the token and then the line feed in byte 512, after which there
  // is no further block.
  exact->InputNextLine();
  EXPECT_TRUE(exact->AtEnd());
  Scanner next(std::string(511, ' ') + "\nnext");
  EXPECT_EQ(token(*next), "");
  next->InputNextLine();
  EXPECT_EQ(token(*next), "next");
}

TEST(TapInput, ANulByteEndsTheInputForGood) {
  // The length is given because a string built from the literal alone would end at the NUL after
  // two.
  std::string text("one two\0three\nfour", 19);
  Scanner in(text);
  EXPECT_EQ(token(*in), "one");
  EXPECT_EQ(token(*in), "two");
  EXPECT_TRUE(in->AtEnd());
  // The line feed and the text behind the NUL must stay out of reach.
  in->InputNextLine();
  EXPECT_TRUE(in->AtEnd());
  EXPECT_EQ(token(*in), "");
}

TEST(TapInput, ManyLinesCrossingBlocksAreAllSeen) {
  std::string text;
  // Lines are 7 to 9 bytes long and 8890 in all, so the edges of the 512-byte blocks fall at
  // varying places within a line.
  for (int i = 0; i < 1000; i++) text += "line " + std::to_string(i) + "\n";
  Scanner in(text);
  int lines = 0;
  while (!in->AtEnd()) {
    EXPECT_EQ(token(*in), "line");
    int number = -1;
    // The token ends on the space after the word, which has to be passed before the number can be
    // parsed.
    in->InputSkipSpaces();
    // An assertion and not an expectation, so that a failed parse ends the test at once.
    ASSERT_TRUE(in->InputGetInt(&number));
    EXPECT_EQ(number, lines);
    lines++;
    in->InputNextLine();
  }
  EXPECT_EQ(lines, 1000);
}

}  // namespace
