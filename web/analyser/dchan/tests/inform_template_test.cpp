// Octet templates: how one field of one octet is printed, and how templates are copied.
#include <gtest/gtest.h>

#include <sstream>

#include "dchan/inform_line.h"
#include "decoder_test_support.h"
#include "vorn_exception.h"

namespace {

// The codes are out of step with the indexes, and -1 checks how a negative code compares with an
// unsigned 16-bit value.
const _TInf_Value_tag kColours[] = {{1, "Red"}, {5, "Five"}, {-1, "All ones"}};

std::string Print(int octet_number, const CInform_Line& line) {
  std::ostringstream out;
  TranslateLine(octet_number, line, out);
  return out.str();
}

// Adds the field first and loads the octet afterwards, so the field's value comes from Load and
// not from the empty template. The bits argument is the width and position is the lowest bit,
// counted from 0.
CInform_Line LineWith(unsigned short octet, const char* name, unsigned short bits, unsigned short position,
                      const _TInf_Value_tag* table, unsigned short count, unsigned short format) {
  CInform_Line line;
  line.Add_Inf_Field(name, bits, position, table, count, format);
  line.Load(octet);
  return line;
}

// One octet holding one field, with the exact line expected for it; with_table selects kColours
// with its three rows or no table at all.
struct FieldCase {
  unsigned short octet;
  unsigned short bits;
  unsigned short position;
  bool with_table;
  unsigned short format;
  const char* expected;
};

class FieldPrinting : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldPrinting, PrintsOctetHexBitsNameAndValue) {
  const FieldCase& c = GetParam();
  const CInform_Line line =
      LineWith(c.octet, "F", c.bits, c.position, c.with_table ? kColours : nullptr, c.with_table ? 3 : 0, c.format);
  EXPECT_EQ(Print(3, line), c.expected);
}

// For 0x50, binary 01010000, shifting by 4 and keeping three bits gives 5, hence "Five"; bits
// outside the field print as dashes. Format 1 prints the decimal value and format 2 a quoted
// character, but 0x0D and 0x7F are not printable and leave the value empty after its tab. In the
// last case 0xA1 loses its top bit and becomes 0x21, and format 3 without a table gives "Unknown".
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldPrinting,
    ::testing::Values(
        // 3-bit field at position 4 with value 5; its table names it.
        FieldCase{0x50, 3, 4, true, 0, " 3\t50\t-101----\tF\tFive\n"},
        // 1-bit field at bit 8.
        FieldCase{0x80, 1, 7, true, 0, " 3\t80\t1-------\tF\tRed\n"},
        // All 8 bits zero, no table, format 0: the line ends after the name.
        FieldCase{0x00, 8, 0, false, 0, " 3\t00\t00000000\tF\n"},
        // 2-bit field at position 5 with value 2, no row: "Unknown" whatever the format.
        FieldCase{0x40, 2, 5, true, 1, " 3\t40\t-10-----\tF\tUnknown\n"},
        FieldCase{0x05, 8, 0, false, 1, " 3\t05\t00000101\tF\t5\n"},
        FieldCase{0x41, 8, 0, false, 2, " 3\t41\t01000001\tF\t'A'\n"},
        FieldCase{0x0D, 8, 0, false, 2, " 3\t0D\t00001101\tF\t\n"},
        FieldCase{0x7F, 8, 0, false, 2, " 3\t7F\t01111111\tF\t\n"},
        FieldCase{0xA1, 7, 0, false, 3, " 3\tA1\t-0100001\tF\tUnknown\n"}));

TEST(InformTemplate, TableRowsCompareAsSixteenBitPatterns) {
  // The row value -1 is the 16-bit pattern 0xFFFF.
  CInform_Line line = LineWith(0xFFFF, "F", 16, 0, kColours, 3, 0);
  // The field holds 65535 while the row holds the int -1, so they match only when the row's value
  // is cut to 16 bits before comparing.
  std::ostringstream out;
  line.Field(0).GetReadValue(out);
  EXPECT_EQ(out.str(), "All ones");
}

// The value 1 would be "Red" if the rows were counted. The count of 0 has to win over the non-null
// pointer, and the result is "Unknown" rather than a line without a value.
TEST(InformTemplate, TableWithoutRowsNeverMatches) {
  const CInform_Line line = LineWith(0x01, "F", 8, 0, kColours, 0, 0);
  EXPECT_EQ(Print(3, line), " 3\t01\t00000001\tF\tUnknown\n");
  std::ostringstream name;
  line.Field(0).GetReadValue(name);
  EXPECT_EQ(name.str(), "Unknown");
}

// The field has the decimal format, yet GetReadValue gives table texts alone; the format matters
// when the whole line is printed.
TEST(InformTemplate, GetReadValueWritesNothingWithoutTable) {
  const CInform_Line line = LineWith(0x01, "F", 8, 0, nullptr, 0, 1);
  std::ostringstream out;
  line.Field(0).GetReadValue(out);
  EXPECT_EQ(out.str(), "");
}

// The octet number is padded to two places, as " 3" elsewhere shows, but a longer number is not
// cut.
TEST(InformTemplate, OctetNumberAndHexWidths) {
  const CInform_Line line = LineWith(0x0A, "F", 8, 0, nullptr, 0, 0);
  EXPECT_EQ(Print(12, line), "12\t0A\t00001010\tF\n");
  EXPECT_EQ(Print(123, line), "123\t0A\t00001010\tF\n");
}

// 0xE5 is 11100101, which splits into 111 for C, 001 for B and 01 for A. Adding fields from the
// lowest bits upward therefore prints them from the highest bits down.
TEST(InformTemplate, FieldsPrintFromLastAddedToFirst) {
  CInform_Line line;
  line.Add_Inf_Field("A", 2, 0);
  line.Add_Inf_Field("B", 3, 2);
  line.Add_Inf_Field("C", 3, 5);
  line.Load(0xE5);
  EXPECT_EQ(Print(4, line),
            " 4\tE5\t111-----\tC\n"
            " 4\tE5\t---001--\tB\n"
            " 4\tE5\t------01\tA\n");
}

// A field keeps its own extracted copy of the value. Writing line.value directly leaves that copy
// alone, so ResetFieldsValues must follow: 0xB0 gives 0xB, and 0x30 gives 0x3 only after the
// reset.
TEST(InformTemplate, FieldValueIsTakenWhenAddedAndAgainOnReset) {
  CInform_Line line;
  line.value = 0xB0;
  line.Add_Inf_Field("High", 4, 4);
  EXPECT_EQ(line.Field(0).Value(), 0xB);
  line.value = 0x30;
  EXPECT_EQ(line.Field(0).Value(), 0xB);  // stale until reset
  line.ResetFieldsValues();
  EXPECT_EQ(line.Field(0).Value(), 0x3);
}

TEST(InformTemplate, NoteLineForOmittedOctet) {
  std::ostringstream out;
  WriteNoteToLine("3a", IF_NOTE_OCTET_3A_OMITTED, out);
  EXPECT_EQ(out.str(), "3a\txx\t--------\tOctet 3a is omitted. Recommendation Q.931 is assumed\n");
  std::ostringstream none;
  // An index other than the known note writes nothing at all, not even the octet column.
  WriteNoteToLine("3a", static_cast<IF_note_index_t>(1), none);
  EXPECT_EQ(none.str(), "");
}

// The original and the string its name came from are gone when the copy prints, so a copy that
// shared either pointer would show up here.
TEST(InformTemplate, CopiesKeepTheirOwnNamesAndSelfAssignmentChangesNothing) {
  CInform_Line copy;
  {
    std::string name = "Transient name";
    CInform_Line original;
    original.Add_Inf_Field(name.c_str(), 8, 0, FORMAT_DECIMAL);
    original.Load(7);
    copy = original;
    name.assign(name.size(), 'x');
  }
  EXPECT_EQ(Print(1, copy), " 1\t07\t00000111\tTransient name\t7\n");

  CInform_Field& field = copy.Field(0);
  // Both sides are the same object, so an assignment that cleared its target before copying would
  // lose the name.
  field = *&field;
  EXPECT_EQ(Print(1, copy), " 1\t07\t00000111\tTransient name\t7\n");
}

// The name buffer holds 99 characters and the terminating NUL.
TEST(InformTemplate, NamesLongerThanTheirBufferAreCut) {
  const std::string long_name(150, 'n');
  CInform_Line line;
  line.Add_Inf_Field(long_name.c_str(), 8, 0);
  EXPECT_EQ(std::string(line.Field(0).Name()), long_name.substr(0, 99));
  // The source lies inside the field's own buffer, one character in, so SetName has to cope with
  // overlap; 99 characters less the first leave 98.
  line.Field(0).SetName(line.Field(0).Name() + 1);
  EXPECT_EQ(std::string(line.Field(0).Name()), long_name.substr(0, 98));
}

// Nine bits from position 8 would need 17 bits of a 16-bit cell. The refusal must come before the
// field is stored, so the list is still empty afterwards.
TEST(InformTemplate, FieldOutsideTheCellIsRefused) {
  CInform_Line line;
  EXPECT_THROW(line.Add_Inf_Field("Too wide", 9, 8), vornException);
  EXPECT_THROW(line.Add_Inf_Field("No bits", 0, 0), vornException);
  EXPECT_TRUE(line.fields.empty());
}

// With no fields, both index 0 and the last field are out of range, and the accessors throw
// instead of returning a reference to nothing.
TEST(InformTemplate, MissingFieldIsAFaultNotARead) {
  CInform_Line line;
  EXPECT_THROW(line.Field(0), vornException);
  EXPECT_THROW(line.LastField(), vornException);
}

}  // namespace
