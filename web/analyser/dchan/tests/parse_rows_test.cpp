// Splitting decoded text into rows.
#include <gtest/gtest.h>

#include <cstring>

#include "dchan/parse_rows.h"
#include "decoder_test_support.h"

namespace {

// Checks how fill_ie and its helpers cut decoded text into rows, partly through RowsOf and partly
// by direct calls. A line starting with three tabs is a caption; it joins the octet line below it,
// as its fifth field.
TEST(ParseRows, CaptionGoesWithTheOctetLineBelowIt) {
  EXPECT_EQ(RowsOf("\t\t\tInformation Element\t Cause\n 1\t08\t0-------\tInformation Element Format\tVariable length\n"
                   " 2\t02\t00000010\tInformation Element Length\t2\n"),
            (std::vector<Row>{OctetRow(" 1", "08", "0-------", "Information Element Format\tVariable length",
                                       "Information Element\t Cause"),
                              OctetRow(" 2", "02", "00000010", "Information Element Length\t2")}));
}

// Two captions in a row: the first becomes a row by itself, the second joins octet 5. The last has
// no octet line after it and also stands alone.
TEST(ParseRows, CaptionWithoutOctetLineIsARowOfItsOwn) {
  EXPECT_EQ(RowsOf("\t\t\tCall Reference Value 291\n\t\t\tError, extension bit must be equal 1\n"
                   " 5\t0D\t-0001101\tMessage Type\tSETUP ACKNOWLEDGE\n\t\t\tUnexpected end of the message\n"),
            (std::vector<Row>{CaptionRow("Call Reference Value 291"),
                              OctetRow(" 5", "0D", "-0001101", "Message Type\tSETUP ACKNOWLEDGE",
                                       "Error, extension bit must be equal 1"),
                              CaptionRow("Unexpected end of the message")}));
}

TEST(ParseRows, NoteLineOfAnOmittedOctet) {
  EXPECT_EQ(RowsOf("3a\txx\t--------\tOctet 3a is omitted. Recommendation Q.931 is assumed\n"),
            std::vector<Row>{OctetRow("3a", "xx", "--------", "Octet 3a is omitted. Recommendation Q.931 is assumed")});
}

// An octet line may end with the text. A caption may not, as the malformed cases below show.
TEST(ParseRows, LastLineWithoutNewline) {
  EXPECT_EQ(RowsOf(" 1\t08\t00001000\tProtocol Discriminator"),
            std::vector<Row>{OctetRow(" 1", "08", "00001000", "Protocol Discriminator")});
}

TEST(ParseRows, MalformedLinesEndTheRows) {
  for (const char* text : {
           "",                                  // end of text
           "\n 1\t08\t00001000\tName\n",        // empty line
           " 1\t08\t00001000\n",                // no note
           " 1\t08\t00001000\t\n",              // empty note
           " 1\t08\n",                          // two columns
           " 1 08 00001000 Name\n",             // no tabs
           "\t\t\t\n 1\t08\t00001000\tName\n",  // empty caption
           "\t\t\tCaption without newline",
           "\t\t\tCaption\n 1\t08\t00001000\n",  // caption over a malformed line
           "\t\t\t",
       }) {
    SCOPED_TRACE(text);
    // fill_ie takes a char**, so the literal is copied into a writable buffer; the added 1 keeps
    // the terminating zero.
    std::vector<char> buffer(text, text + std::strlen(text) + 1);
    char* cursor = buffer.data();
    _vorn_dchan_msg_parse_entry row{};
    EXPECT_EQ(fill_ie(&cursor, &row), -1);
    // A failed call must leave the row empty, even where a caption was read before the malformed
    // line.
    EXPECT_EQ(row.octet, nullptr);
    EXPECT_EQ(row.caption, nullptr);
  }
}

TEST(ParseRows, CursorMovesLineByLine) {
  char text[] = " 1\t08\t00001000\tA\n 2\t01\t0000----\tB\n";
  char* cursor = text;
  _vorn_dchan_msg_parse_entry rows[3] = {};
  ASSERT_EQ(fill_ie(&cursor, &rows[0]), 0);
  // The first line is 17 characters with its newline: 2 + 1 + 2 + 1 + 8 + 1 + 1 + 1.
  EXPECT_EQ(cursor, text + 17);
  ASSERT_EQ(fill_ie(&cursor, &rows[1]), 0);
  EXPECT_EQ(*cursor, '\0');
  EXPECT_EQ(fill_ie(&cursor, &rows[2]), -1);
  // No count is passed, so the empty third entry, left by the failed call, has to end the list.
  free_ie(rows);
  EXPECT_EQ(rows[0].octet, nullptr);
  EXPECT_EQ(rows[1].note, nullptr);
  free_ie(rows);  // a second call finds the list already ended
}

TEST(ParseRows, MoveToNextSkipsTabs) {
  char text[] = "\t\t\tx\ty";
  char* cursor = text;
  move_to_next(&cursor);
  EXPECT_EQ(cursor, text + 3);
  // The cursor already stands on a character other than a tab, so a second call does not move it.
  move_to_next(&cursor);
  EXPECT_EQ(cursor, text + 3);
  move_to_next(nullptr);
  free_ie(nullptr);
}

TEST(ParseRows, NullArgumentsAreNoRow) {
  char text[] = " 1\t08\t00001000\tA\n";
  char* cursor = text;
  EXPECT_EQ(fill_ie(&cursor, nullptr), -1);
  EXPECT_EQ(fill_ie(nullptr, nullptr), -1);
  // A valid cursor address that holds a null text, unlike the null address above.
  char* none = nullptr;
  _vorn_dchan_msg_parse_entry row{};
  EXPECT_EQ(fill_ie(&none, &row), -1);
}

}  // namespace
