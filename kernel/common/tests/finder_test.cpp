// The element finder both modules use, and the bounded reader under every list walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorn_ie.h"
#include "vorn_xdi.h"

namespace {

// Searches element lists with vorn_find_ie, walks them with the bounded reader and copies elements
// out with ComParse. The finder is driven by a table of cases that give the list, the search and
// the expected place as offsets from the list's start; the reader and ComParse have tests of their
// own. Throughout, an element whose length runs past the list must not be reported, and the reader
// and ComParse must flag it.
struct FindCase {
  const char* name;
  std::vector<vorn_u8> list;
  vorn_u8 code;
  vorn_u8 escape;
  // Limits the total length, code and length bytes included: 0 accepts any, a positive value must
  // match exactly and a negative one is an upper bound. With 3, an element 10 02 1 2 (4 bytes) is
  // passed over and 10 01 5 is taken; with -4, one of 5 bytes is passed over.
  vorn_i32 filter;
  int found_at;         // offset of the element found, -1: none
  int total_length;
  int content_offset;   // -1: no content
  int content_length;
};

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, FindsTheFirstMatchingElement) {
  const FindCase& c = GetParam();
  // Not initialised here, so on a miss the null element has to be set by vorn_find_ie itself.
  vorn_kova_parse_ie_ctxt found;
  int hit = vorn_find_ie(c.list.data(), static_cast<int>(c.list.size()), c.code, c.escape, c.filter, &found);
  // Compares with a bool, so the finder has to return exactly 1 or 0.
  EXPECT_EQ(hit, c.found_at >= 0);
  if (c.found_at < 0) {
    EXPECT_EQ(found.element, nullptr);
    return;
  }
  EXPECT_EQ(found.element, c.list.data() + c.found_at);
  EXPECT_EQ(found.total_length, c.total_length);
  // An element without content reports a null pointer and not the address just behind its header.
  if (c.content_offset < 0) {
    EXPECT_EQ(found.content, nullptr);
    EXPECT_EQ(found.content_length, 0);
  } else {
    EXPECT_EQ(found.content, c.list.data() + c.content_offset);
    EXPECT_EQ(found.content_length, c.content_length);
  }
}

// For an escape element the sub code follows the length byte and counts in the length, but is not
// content. In 7F 02 18 81 7F 03 08 1 2 the search for 08 hits at offset 4, with total length 2 + 3
// = 5 and content at offset 7, length 2. A code with the top bit set, such as FF, is a whole
// element by itself and cannot satisfy an escape search.
INSTANTIATE_TEST_SUITE_P(
    Lists, FindTest,
    ::testing::Values(
        FindCase{"plain", {0x2C, 0x02, 'C', 'A', 0x19, 0x02, 1, 4, 0}, LLI, 0, 0, 4, 4, 6, 2},
        FindCase{"first_of_two_wins", {0x19, 0x01, 7, 0x19, 0x01, 8}, LLI, 0, 0, 0, 3, 2, 1},
        FindCase{"empty_content", {0x19, 0x00, 0x00}, LLI, 0, 0, 0, 2, -1, 0},
        FindCase{"escape_sub_code", {0x7F, 0x02, 0x18, 0x81, 0x7F, 0x03, 0x08, 1, 2}, 0x08, ESC, 0, 4, 5, 7, 2},
        FindCase{"escape_not_found_as_plain_code", {0x7F, 0x03, 0x08, 1, 2}, 0x08, 0, 0, -1, 0, -1, 0},
        FindCase{"escape_without_sub_code", {0x7F, 0x00, 0x7F, 0x01, 0x08}, 0x08, ESC, 0, 2, 3, -1, 0},
        FindCase{"exact_length_filter", {0x10, 0x02, 1, 2, 0x10, 0x01, 5}, CAI, 0, 3, 4, 3, 6, 1},
        FindCase{"at_most_length_filter", {0x10, 0x03, 1, 2, 3, 0x10, 0x01, 5}, CAI, 0, -4, 5, 3, 7, 1},
        FindCase{"single_octet_matches_its_code", {0x2C, 0x01, 'A', 0xA1, 0}, 0xA1, 0, 0, 3, 1, -1, 0},
        FindCase{"single_octet_never_an_escape", {0xFF, 0x7F, 0x02, 0xFF, 9}, 0xFF, ESC, 0, 1, 4, 4, 1},
        FindCase{"element_past_the_end_is_not_found", {0x2C, 0x01, 'A', 0x19, 0x05, 1}, LLI, 0, 0, -1, 0, -1, 0},
        FindCase{"empty_list", {}, LLI, 0, 0, -1, 0, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Find, SearchAfterSkipsEverythingUpToIt) {
  const vorn_u8 list[] = {0x19, 0x01, 7, 0x19, 0x01, 8, 0};
  vorn_kova_parse_ie_ctxt found{};
  found.code = LLI;
  // Points at the first match, so that element is excluded too and the search goes on to the one
  // at offset 3.
  found.search_after = list;
  ParseInfoElement(list, sizeof(list), vorn_kova_parse_ie_callback, &found);
  ASSERT_EQ(found.element, list + 3);
  EXPECT_EQ(found.content[0], 8);
}

TEST(Reader, StopsAtAnElementThatRunsPastTheEndAndSaysSo) {
  // The last element claims 9 bytes of content but only 1 is left.
  const vorn_u8 list[] = {0xA1, 0x2C, 0x01, 'A', 0x2D, 0x09, 1};
  vorn_ie_reader reader;
  vorn_ie_element element;
  vorn_ie_reader_init(&reader, list, sizeof(list));
  ASSERT_TRUE(vorn_ie_next(&reader, &element));
  EXPECT_EQ(element.single, 1);
  ASSERT_TRUE(vorn_ie_next(&reader, &element));
  EXPECT_EQ(element.code, KEY);
  EXPECT_EQ(element.total_length, 3);
  EXPECT_FALSE(vorn_ie_next(&reader, &element));
  EXPECT_EQ(reader.overrun, 1);
  EXPECT_FALSE(vorn_ie_next(&reader, &element)) << "the walk stays ended";
}

TEST(Reader, ANullListIsEmpty) {
  vorn_ie_reader reader;
  vorn_ie_element element;
  vorn_ie_reader_init(&reader, nullptr, 12);
  EXPECT_FALSE(vorn_ie_next(&reader, &element));
  EXPECT_EQ(reader.overrun, 0);
}

TEST(ComParse, FindsPlainEscapeAndSingleOctetsAndReportsAnOverrun) {
  const vorn_u8 list[] = {0xA1, 0x19, 0x02, 1, 4, 0x7F, 0x02, 0x80, 9, 0};
  vorn_u8 lli[8], man[8], single[2] = {0};
  // Each search is a code, a buffer and its size. A result starts with its length: the escape
  // element stores 2, which counts the sub code, so the 9 lands at index 2. The search for 0xA0
  // matches 0xA1 by its high half and stores the octet itself, without a length.
  EXPECT_EQ(ComParse(list, sizeof(list), 3, COM_PARSE_CLEAR | LLI, lli, 8, COM_PARSE_ESCAPE(0x80) | COM_PARSE_CLEAR,
                     man, 8, 0xA0, single, 2),
            0);
  EXPECT_EQ(lli[0], 2);
  EXPECT_EQ(lli[2], 4);
  EXPECT_EQ(man[0], 2);
  EXPECT_EQ(man[2], 9);
  EXPECT_EQ(single[0], 0xA1);
  const vorn_u8 cut[] = {0x19, 0x05, 1};
  EXPECT_EQ(ComParse(cut, sizeof(cut), 1, COM_PARSE_CLEAR | LLI, lli, 8), 1);
  // The buffer still held 2 from the first call; the clear flag resets it even though nothing is
  // found.
  EXPECT_EQ(lli[0], 0);
}

TEST(ComParse, AContentByteOfZeroAtTheEndIsContentNotTheEndMark) {
  const vorn_u8 list[] = {0x19, 0x01, 0x00};
  // Filled with 0xEE so that the zero at index 1 must have been written by the call.
  vorn_u8 lli[4] = {0xEE, 0xEE};
  EXPECT_EQ(ComParse(list, sizeof(list), 1, COM_PARSE_CLEAR | LLI, lli, 4), 0);
  EXPECT_EQ(lli[0], 1);
  EXPECT_EQ(lli[1], 0);
}

TEST(ComParse, AZeroByteInsideTheListHasALengthByte) {
  const vorn_u8 list[] = {0x00, 0x01, 0x19, 0x19, 0x01, 7};
  vorn_u8 lli[4] = {0};
  EXPECT_EQ(ComParse(list, sizeof(list), 1, COM_PARSE_CLEAR | LLI, lli, 4), 0);
  EXPECT_EQ(lli[0], 1);
  EXPECT_EQ(lli[1], 7) << "the 0x19 inside the zero element is its content";
  // Here the zero element claims 5 bytes and none follow, so it counts as an overrun; a lone zero
  // as the last byte does not.
  const vorn_u8 cut[] = {0x19, 0x01, 7, 0x00, 0x05};
  EXPECT_EQ(ComParse(cut, sizeof(cut), 1, COM_PARSE_CLEAR | LLI, lli, 4), 1);
}

}  // namespace
