// The address text of caller identification: bounded by the room it is given.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "at.h"

namespace {

// Calls write_ascii_address with a limited room and checks that it stores only whole characters or
// whole four-character escapes, ends them with a zero and returns the length without it.
struct AddressCase {
  std::string octets;
  int room;
  std::string text;
};

class AsciiAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AsciiAddress, WritesWhatFitsWhole) {
  const AddressCase& c = GetParam();
  char buffer[64];
  // The filler lets the last check notice a write just behind the room.
  std::memset(buffer, 'Z', sizeof(buffer));
  int n = write_ascii_address(buffer, c.room, reinterpret_cast<const vorn_u8*>(c.octets.data()),
                              static_cast<int>(c.octets.size()));
  EXPECT_EQ(std::string(buffer, n), c.text);
  EXPECT_EQ(buffer[n], '\0');
  EXPECT_LT(n, c.room);
  EXPECT_EQ(buffer[c.room], 'Z');  // nothing written past the room
}

// "1/" takes 1 + 4 characters and the zero: room 6 holds it, room 5 only the "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiAddress,
    ::testing::Values(AddressCase{"12ab", 10, "12ab"}, AddressCase{"/", 10, "\\x2f"}, AddressCase{"1/", 5, "1"},
                      AddressCase{"1/", 6, "1\\x2f"}, AddressCase{"123", 3, "12"}, AddressCase{"123", 1, ""},
                      AddressCase{std::string("\xff\x00", 2), 9, "\\xff\\x00"}));

}  // namespace
