// Rendering of every variable type, and the value bytes a write sends for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_idi.h"
#include "management.h"
#include "management_value.h"

namespace {

// Holds text and result together, so a case can check that the two agree.
struct Rendered {
  std::string text;
  int result;
};

// Wraps the value in a whole element, because GetMIFVarValue takes a header and finds the value
// from there. The text comes back as a std::string that stops at the first NUL, so a case
// expecting an empty text also checks that the buffer is terminated when the result is 0 or -1.
Rendered render(unsigned char type, unsigned char size, const IdiBytes& value, unsigned char attribute = 0) {
  IdiBytes element = FakeIdi::element("Var", type, attribute, size, value);
  char text[vornManValueTextSize];
  int result = GetMIFVarValue(reinterpret_cast<const _vorn_man_var_header*>(element.data()), text);
  return {text, result};
}

}  // namespace

// For rendered values the result is the length of the text without its NUL. It is 0 for types that
// show no text here, and -1 when the size does not suit the type or the value is shorter than its
// size. Numbers are little-endian: MIF_UINT with size 3 and bytes 1, 2, 3 gives 1 + 2 * 256 + 3 *
// 65536 = 197121. MIF_INT refuses the same three bytes, and MIF_HINT pads them to eight digits,
// 0x00030201.
TEST(ManagementRender, EveryTypeAsText) {
  struct Case {
    unsigned char type, size;
    IdiBytes value;
    const char* text;
    int result;
  } cases[] = {
      {MIF_ASCIIZ, 8, {'a', 'b', 0, 'x'}, "ab", 2},
      {MIF_ASCIIZ, 2, {'a', 'b', 'c', 0}, "ab", 2},          // the size bounds the text
      {MIF_ASCIIZ, 0, {'a', 'b', 'c'}, "abc", 3},            // no NUL: the value bounds it
      {MIF_ASCII, 0, {3, 'x', 'y', 'z', 'w'}, "xyz", 3},
      {MIF_ASCII, 0, {9, 'x'}, "x", 1},                      // a count beyond the value
      {MIF_NUMBER, 0, {2, 0x12, 0x34}, "0x12 0x34", 9},
      {MIF_INT, 1, {0xFF}, "-1", 2},
      {MIF_INT, 2, {0xFE, 0xFF}, "-2", 2},
      {MIF_INT, 4, {0x00, 0x00, 0x00, 0x80}, "-2147483648", 11},
      {MIF_INT, 3, {1, 2, 3}, "", -1},
      {MIF_UINT, 3, {1, 2, 3}, "197121", 6},
      {MIF_UINT, 4, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295", 10},
      {MIF_UINT, 5, {1, 2, 3, 4, 5}, "", -1},
      {MIF_UINT, 4, {1, 2}, "", -1},                         // a value shorter than its size
      {MIF_HINT, 3, {1, 2, 3}, "0x00030201", 10},
      {MIF_HINT, 1, {0xAB}, "0xab", 4},
      {MIF_HINT, 2, {0x34, 0x12}, "0x1234", 6},
      {MIF_BITFLD, 4, {1, 0, 0, 0x80}, "0x80000001", 10},
      {MIF_HSTR, 3, {0x0A, 0x0B, 0xFF}, "0a 0b ff", 8},
      {MIF_HSTR, 0, {0x0A}, "", 0},
      {MIF_BOOLEAN, 1, {7}, "1", 1},
      {MIF_BOOLEAN, 4, {0, 0, 0, 0}, "0", 1},
      {MIF_BOOLEAN, 3, {1, 0, 0}, "", -1},
      {MIF_SPID_STATE, 1, {6}, "Layer2 Connecting", 17},
      {MIF_SPID_STATE, 1, {11}, "Auto SPID Complete", 18},
      {MIF_SPID_STATE, 1, {12}, "12", 2},
      {MIF_DIR, 0, {0}, "", 0},
      {MIF_EXECUTE, 0, {}, "", 0},
      {MIF_TRACE, 0, {1}, "", 0},
      {MIF_IP, 4, {10, 0, 0, 1}, "", 0},
      {0x42, 1, {1}, "", 0},
  };
  // Both columns are needed: an empty text alone can't tell a type without text (0) from a refused
  // size (-1).
  for (const Case& c : cases) {
    Rendered r = render(c.type, c.size, c.value);
    EXPECT_EQ(r.text, c.text) << "type 0x" << std::hex << int(c.type) << " size " << std::dec << int(c.size);
    EXPECT_EQ(r.result, c.result) << "type 0x" << std::hex << int(c.type) << " size " << std::dec << int(c.size);
  }
}

TEST(ManagementRender, LongestNumberFitsItsRoom) {
  IdiBytes value(249, 0xAB);
  // The first byte counts the bytes that follow it, here the other 248 of the 249.
  value[0] = 248;
  IdiBytes element = FakeIdi::element("", MIF_NUMBER, 0, 0, value);
  ASSERT_EQ(element[1], 255);
  char text[vornManValueTextSize];
  // Each byte takes five characters, "0xab" and a space, except that the last has no space: 248 *
  // 5 - 1 = 1239. vornManValueTextSize must leave room for this and the NUL.
  EXPECT_EQ(GetMIFVarValue(reinterpret_cast<const _vorn_man_var_header*>(element.data()), text), 1239);
}

// The attribute decides the icon first: 1 gives class 2, while 2 and 3 give class 3, even for
// MIF_DIR. With attribute 0 the type decides: 4 for MIF_DIR, 5 for MIF_EXECUTE and 1 for the other
// types listed. A type without a name of its own, such as 0x07, is called BIN.
TEST(ManagementRender, TypeNamesAndIconClasses) {
  struct Case {
    unsigned char type, attribute;
    const char* name;
    int icon;
  } cases[] = {
      {MIF_DIR, 0, "DIR", 4},          {MIF_EXECUTE, 0, "EXECUTE", 5}, {MIF_ASCIIZ, 1, "ASCIIZ", 2},
      {MIF_ASCII, 0, "ASCII", 1},      {MIF_NUMBER, 0, "NUMBER", 1},   {MIF_TRACE, 0, "TRACE", 1},
      {MIF_INT, 0, "INT", 1},          {MIF_UINT, 3, "UINT", 3},       {MIF_HINT, 0, "HINT", 1},
      {MIF_HSTR, 0, "HSTR", 1},        {MIF_BOOLEAN, 1, "BOOLEAN", 2}, {MIF_IP, 0, "IP", 1},
      {MIF_BITFLD, 0, "BITFLD", 1},    {MIF_SPID_STATE, 0, "SPID STATE", 1},
      {0x07, 0, "BIN", 1},             {MIF_DIR, 2, "DIR", 3},
  };
  for (const Case& c : cases) {
    IdiBytes element = FakeIdi::element("X", c.type, c.attribute, 4, {0, 0, 0, 0});
    auto header = reinterpret_cast<const _vorn_man_var_header*>(element.data());
    EXPECT_STREQ(GetMIFVarTypeName(header), c.name);
    EXPECT_EQ(GetMIFVarIconClass(header), c.icon) << c.name;
  }
}

// Text is cut to the size including its NUL or count byte: "abcdef" in a MIF_ASCII of size 4
// becomes 3, a, b, c. Integers are little-endian, and size 0 still sends one byte, so 300 (0x12C)
// leaves 0x2C. Known types that can't be written report vornManNothingToSend, unknown ones
// vornManRefused.
TEST(ManagementEncode, EveryTypeAsValueBytes) {
  struct Case {
    unsigned char type, size;
    const char* text;
    vornManEncoding encoding;
    IdiBytes value;
  } cases[] = {
      {MIF_ASCIIZ, 8, "abcdefghij", vornManEncoded, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 0}},
      {MIF_ASCIIZ, 8, "ab", vornManEncoded, {'a', 'b', 0}},
      {MIF_ASCIIZ, 0, "ab", vornManEncoded, {0}},
      {MIF_ASCII, 8, "", vornManEncoded, {0}},
      {MIF_ASCII, 4, "abcdef", vornManEncoded, {3, 'a', 'b', 'c'}},
      {MIF_INT, 2, "-2", vornManEncoded, {0xFE, 0xFF}},
      {MIF_INT, 0, "300", vornManEncoded, {0x2C}},
      {MIF_INT, 1, "x", vornManEncoded, {0}},
      {MIF_INT, 6, "-1", vornManEncoded, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {MIF_UINT, 4, "4294967295", vornManEncoded, {0xFF, 0xFF, 0xFF, 0xFF}},
      {MIF_UINT, 3, " 197121", vornManEncoded, {1, 2, 3}},
      {MIF_UINT, 6, "1", vornManEncoded, {1, 0, 0, 0, 0, 0}},
      {MIF_HINT, 4, "0x1234", vornManEncoded, {0x34, 0x12, 0, 0}},
      {MIF_BITFLD, 2, "ff", vornManEncoded, {0xFF, 0}},
      {MIF_BOOLEAN, 1, "7", vornManEncoded, {1}},
      {MIF_BOOLEAN, 1, "yes", vornManEncoded, {0}},
      {MIF_BOOLEAN, 4, "1", vornManEncoded, {1, 0, 0, 0}},
      {MIF_DIR, 0, "1", vornManNothingToSend, {}},
      {MIF_EXECUTE, 0, "1", vornManNothingToSend, {}},
      {MIF_NUMBER, 4, "1", vornManNothingToSend, {}},
      {MIF_TRACE, 4, "1", vornManNothingToSend, {}},
      {MIF_HSTR, 4, "1", vornManNothingToSend, {}},
      {MIF_IP, 4, "1", vornManNothingToSend, {}},
      {MIF_SPID_STATE, 1, "1", vornManNothingToSend, {}},
      {0x00, 4, "1", vornManRefused, {}},
      {0x07, 4, "1", vornManRefused, {}},
      {0x80, 4, "1", vornManRefused, {}},
      {0x89, 4, "1", vornManRefused, {}},
      {0xFF, 4, "1", vornManRefused, {}},
  };
  for (const Case& c : cases) {
    unsigned char value[256];
    // Starts at a value no case expects, so an encoder that reports success without setting the
    // length fails the comparison.
    unsigned short length = 99;
    EXPECT_EQ(vorn_man_encode_value(c.type, c.size, c.text, value, &length), c.encoding)
        << "type 0x" << std::hex << int(c.type) << " " << c.text;
    EXPECT_EQ(IdiBytes(value, value + (c.encoding == vornManEncoded ? length : 0)), c.value)
        << "type 0x" << std::hex << int(c.type) << " " << c.text;
  }
}
