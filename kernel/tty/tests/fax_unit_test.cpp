// Fax pieces on a port record alone: the page header line and its % fields, the class-2 hang-up
// codes, and the class-1 escaping for the tty within its room.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "fax.h"
#include "port.h"

namespace {

// A port record as the fax layer sees it during a call: settings and the framing work area.
std::unique_ptr<Port> fax_port() {
  auto p = std::make_unique<Port>();
  // The tests rely on this zeroing: the header template starts empty, and the call direction and
  // the stored hang-up code start at 0 until a case sets them.
  std::memset(static_cast<void*>(p.get()), 0, sizeof(Port));
  Fax2Context* c = &p->at.s.fax.c2;
  // Both ids are padded with blanks on purpose, so a field that prints them must trim both ends:
  // the local one has to come out as the 11 characters "+49 30 1234".
  std::strcpy(c->local_id, "  +49 30 1234 ");
  c->year = 2003;
  c->month = 5;
  c->day = 17;
  c->hour = 12;
  c->minute = 30;
  c->second = 5;
  std::strcpy(fax2Work(p.get())->remote_id, " 555 0100  ");
  return p;
}

// Prints one header part and returns its text. The string is built from the returned length, so it
// needs no terminator, and that length must agree with the width reported through the last
// argument. The default room of 40 stays below the 64 bytes of `out`.
std::string field(Port* p, const char* part, int room = 40, int* page_number = nullptr) {
  char out[64];
  int flag = 0, width = 0;
  int n = print_page_header(p, out, part, room, page_number ? page_number : &flag, &width);
  EXPECT_EQ(n, width);
  return std::string(out, n);
}

struct FieldCase {
  const char* part;
  const char* text;
};

class HeaderField : public ::testing::TestWithParam<FieldCase> {};

// Each case gets a fresh port record, so no field can depend on what an earlier one left behind.
TEST_P(HeaderField, PrintsItsValue) {
  auto p = fax_port();
  EXPECT_EQ(field(p.get(), GetParam().part), GetParam().text) << GetParam().part;
}

// Numbers print without leading zeros unless the field asks for them: month 5 is "5" with %m and
// "05" with %02m. The bars make padding visible: the 11-character id in %12T gains one blank on
// the left, in %-12T one on the right. An unknown letter prints itself, and an apostrophe ends the
// part.
INSTANTIATE_TEST_SUITE_P(
    Fields, HeaderField,
    ::testing::Values(FieldCase{"%d", "17"}, FieldCase{"%h", "12"}, FieldCase{"%i", "12"}, FieldCase{"%M", "30"},
                      FieldCase{"%m", "5"}, FieldCase{"%S", "5"}, FieldCase{"%s", "5"}, FieldCase{"%Y", "2003"},
                      FieldCase{"%y", "3"}, FieldCase{"%p", "pm"}, FieldCase{"%R", "555 0100"},
                      FieldCase{"%r", "555 0100"}, FieldCase{"%T", "+49 30 1234"}, FieldCase{"%t", "+49 30 1234"},
                      FieldCase{"%P", ""}, FieldCase{"%x", "x"}, FieldCase{"%%", "%"}, FieldCase{"%02m", "05"},
                      FieldCase{"%4d|", "  17|"}, FieldCase{"%-4d|", "17  |"}, FieldCase{"% d", " 17"},
                      FieldCase{"%12T|", " +49 30 1234|"}, FieldCase{"%-12T|", "+49 30 1234 |"},
                      FieldCase{"Fax %d.%m.%Y", "Fax 17.5.2003"}, FieldCase{"left'right", "left"}));

// Hours 0 and 12 both show as 12, so only %p tells them apart; 13 becomes "1" with "pm".
TEST(HeaderFields, TwelveHourClockShowsTwelveAtMidnightAndNoon) {
  auto p = fax_port();
  const int hours[] = {0, 1, 11, 12, 13, 23};
  const char* shown[] = {"12", "1", "11", "12", "1", "11"};
  const char* half[] = {"am", "am", "am", "pm", "pm", "pm"};
  for (int i = 0; i < 6; i++) {
    p->at.s.fax.c2.hour = static_cast<vorn_u8>(hours[i]);
    EXPECT_EQ(field(p.get(), "%i"), shown[i]) << hours[i];
    EXPECT_EQ(field(p.get(), "%p"), half[i]) << hours[i];
  }
}

TEST(HeaderFields, TwoDigitYearsAcrossTheCentury) {
  auto p = fax_port();
  p->at.s.fax.c2.year = 1999;
  EXPECT_EQ(field(p.get(), "%y"), "99");
  p->at.s.fax.c2.year = 2010;
  EXPECT_EQ(field(p.get(), "%02y"), "10");
}

TEST(HeaderFields, EmptyIdsPrintOneSpaceAndTheRoomIsKept) {
  auto p = fax_port();
  // Two forms of an empty id: the local one is all blanks, the remote one has length zero. Each
  // must still print a single space.
  std::memset(p->at.s.fax.c2.local_id, ' ', FAX_ID_MAX);
  fax2Work(p.get())->remote_id[0] = 0;
  EXPECT_EQ(field(p.get(), "[%T][%R]"), "[ ][ ]");
  // The full text would be "2003-5-17"; a room of 6 cuts it after the month.
  EXPECT_EQ(field(p.get(), "%Y-%m-%d", 6), "2003-5");
  int page_number = 0;
  // %P prints no digits itself; it reports through the flag that a page number is wanted.
  field(p.get(), "Page %P", 40, &page_number);
  EXPECT_EQ(page_number, 1);
}

TEST(HeaderLine, ThreePartsLeftCentreRightWithTheCardsPageNumberRoom) {
  auto p = fax_port();
  // Apostrophes split the template into its left, centre and right parts.
  std::strcpy(p->at.s.fax.c2.header, "%T'%d.%m.%Y %h:%M'Page %P");
  char line[FAX_HEADER_LINE_MAX + 8];
  std::memset(line, 'Z', sizeof(line));
  int n = fax2CreateHeaderLine(p.get(), line, FAX_HEADER_LINE_MAX);
  ASSERT_EQ(n, FAX_HEADER_LINE_MAX - 10);  // the card prints the page number in the last ten places
  std::string text(line, n);
  EXPECT_EQ(text.substr(0, 11), "+49 30 1234");
  std::string centre = "17.5.2003 12:30";
  // The centre text has 15 characters and is centred in the n places of the shortened line, not in
  // the full width.
  EXPECT_EQ(text.substr((n - centre.size()) / 2, centre.size()), centre);
  EXPECT_EQ(text.substr(n - 5), "Page ");
  EXPECT_EQ(line[n], 'Z');  // nothing past the line
}

TEST(HeaderLine, NoTemplateOrNoRoomGivesNoLine) {
  auto p = fax_port();
  char line[FAX_HEADER_LINE_MAX];
  EXPECT_EQ(fax2CreateHeaderLine(p.get(), line, sizeof(line)), 0);
  std::strcpy(p->at.s.fax.c2.header, "%T");
  // The id needs 11 places. With 10 the result is no line at all rather than a cut one; with 11 it
  // fits exactly, as a template without %P gives up no places for a page number.
  EXPECT_EQ(fax2CreateHeaderLine(p.get(), line, 10), 0);
  EXPECT_EQ(fax2CreateHeaderLine(p.get(), line, 11), 11);
}

// One disconnect and the code expected for it; a code of 0 means that none is reported.
struct HangupCase {
  int direction;  // 1 outgoing, 2 incoming
  int phase;
  int reason;
  int code;
};

class HangupCodes : public ::testing::TestWithParam<HangupCase> {};

TEST_P(HangupCodes, FollowDirectionPhaseAndReason) {
  auto p = fax_port();
  const HangupCase& c = GetParam();
  p->at.direction = static_cast<vorn_u8>(c.direction);
  p->at.s.fax.c2.phase = static_cast<vorn_u8>(c.phase);
  vorn_u8 data[1] = {static_cast<vorn_u8>(c.reason)};
  EXPECT_EQ(fax2RcvNDISC(p.get(), data, 1), c.code) << c.direction << "/" << c.phase << "/" << c.reason;
  if (c.code) {
    EXPECT_EQ(p->at.s.fax.c2.hangup, c.code);
  }
}

// The same reason maps differently by direction and phase: reason 2 on an outgoing call gives 10
// in phase A but 24 in phase B, and reason 18 on an incoming call gives 71 in B but 101 in E.
INSTANTIATE_TEST_SUITE_P(
    Table, HangupCodes,
    ::testing::Values(HangupCase{2, F2_A, 0, 0}, HangupCase{2, F2_A, 1, 3}, HangupCase{2, F2_A, 7, 1},
                      HangupCase{2, F2_B, 23, 74}, HangupCase{2, F2_B, 15, 73}, HangupCase{2, F2_B, 36, 72},
                      HangupCase{2, F2_B, 18, 71}, HangupCase{2, F2_B, 99, 70}, HangupCase{2, F2_C, 47, 94},
                      HangupCase{2, F2_C, 21, 91}, HangupCase{2, F2_C, 3, 90}, HangupCase{2, F2_D, 17, 102},
                      HangupCase{2, F2_E, 18, 101}, HangupCase{2, F2_D, 4, 100}, HangupCase{2, F2_IDLE, 9, 0},
                      HangupCase{1, F2_A, 19, 11}, HangupCase{1, F2_A, 48, 1}, HangupCase{1, F2_A, 2, 10},
                      HangupCase{1, F2_B, 5, 23}, HangupCase{1, F2_B, 2, 24}, HangupCase{1, F2_B, 43, 27},
                      HangupCase{1, F2_B, 13, 21}, HangupCase{1, F2_B, 17, 22}, HangupCase{1, F2_B, 6, 20},
                      HangupCase{1, F2_C, 40, 43}, HangupCase{1, F2_C, 41, 40}, HangupCase{1, F2_D, 31, 56},
                      HangupCase{1, F2_D, 26, 52}, HangupCase{1, F2_D, 30, 54}, HangupCase{1, F2_E, 1, 50}));

TEST(HangupCodes, NothingWithoutDataOrDirection) {
  auto p = fax_port();
  vorn_u8 reason[1] = {5};
  EXPECT_EQ(fax2RcvNDISC(nullptr, reason, 1), 0);
  EXPECT_EQ(fax2RcvNDISC(p.get(), nullptr, 1), 0);
  EXPECT_EQ(fax2RcvNDISC(p.get(), reason, 0), 0);
  // With a direction of 1, reason 5 in this phase would give 23, so the missing direction alone
  // accounts for the 0 below.
  p->at.s.fax.c2.phase = F2_B;
  fax2RcvNDISC(p.get(), reason, 1);  // no call direction: nothing stored
  EXPECT_EQ(p->at.s.fax.c2.hangup, 0);
}

TEST(Class1Escape, DoublesDleAndNeverWritesPastTheRoom) {
  vorn_u8 data[8] = {0x10, 0x41, 0x10, 0x10, 0x42, 0x43, 0x10, 0x44};
  vorn_u8 out[40];
  // The filler byte occurs in neither the data nor the suffix, so a write past the room shows up.
  std::memset(out, 0xEE, sizeof(out));
  int n = fax1AddEscape(data, 3, out, 10, 0, 1);  // DLE A DLE, then DLE ETX and verbose OK
  EXPECT_EQ(n, 0);  // 5 + 2 + 6 bytes do not fit into 10: nothing is delivered
  n = fax1AddEscape(data, 3, out, 13, 0, 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("\x10\x10\x41\x10\x10\x10\x03\r\nOK\r\n", 13));
  EXPECT_EQ(out[13], 0xEE);
  // The eight bytes hold four DLEs and escape to 12; DLE ETX and "3\r" add 4. Rooms 0 to 15 are
  // therefore too small and 16 to 19 suffice, which covers both sides of the limit.
  for (int room = 0; room < 20; room++) {
    std::memset(out, 0xEE, sizeof(out));
    n = fax1AddEscape(data, 8, out, room, 3, 0);  // numeric NO CARRIER: "3\r"
    EXPECT_LE(n, room);
    for (int i = room; i < 40; i++)
      ASSERT_EQ(out[i], 0xEE) << "room " << room;
  }
  EXPECT_EQ(fax1AddEscape(data, 8, out, 40, 3, 0), 12 + 4);
  EXPECT_EQ(fax1AddEscape(data, 2, out, 40, -1, 0), 3);  // data alone, no suffix
}

}  // namespace
