// The subaddresses of an offered call as the card indicates them: the called and the calling
// subaddress are kept without their type octet, cut to 23 bytes and terminated, whatever length
// the network sends; nothing is written past them.
#include <cstring>
#include <string>
#include <vector>

#include "layers_fixture.h"

namespace ttytest {
namespace {

struct SubaddressCase {
  vorn_u8 element;  // 0x71 called, 0x6D calling
  int length;       // bytes after the type octet
};

void PrintTo(const SubaddressCase& c, std::ostream* out) {
  *out << (c.element == 0x71 ? "called" : "calling") << " subaddress of " << c.length << " bytes";
}

class OfferedSubaddress : public LayersTest, public ::testing::WithParamInterface<SubaddressCase> {};

TEST_P(OfferedSubaddress, IsCutTo23BytesAndTerminated) {
  const SubaddressCase& c = GetParam();
  bind(true);
  std::string digits;
  for (int i = 0; i < c.length; i++)
    digits += static_cast<char>('0' + i % 10);
  // Calling number 123, the subaddress (type octet 0x80 first), a bearer capability of data.
  std::vector<vorn_u8> offer = {0x6C, 0x04, 0x81, '1', '2', '3', c.element, static_cast<vorn_u8>(c.length + 1), 0x80};
  offer.insert(offer.end(), digits.begin(), digits.end());
  offer.insert(offer.end(), {0x04, 0x02, 0x88, 0x90});
  isdn_channel* ch = &Machine.channels[0];
  card_->indicate(ch->sig.Id, INDICATE_IND, 0, offer);
  vsim::advance(5);
  ASSERT_STREQ(ch->parms.calling, "123") << "the offer was read";

  const char* field = c.element == 0x71 ? ch->parms.called_sub : reinterpret_cast<const char*>(ch->parms.calling_sub);
  size_t room = c.element == 0x71 ? sizeof(ch->parms.called_sub) : sizeof(ch->parms.calling_sub);
  const char* other = c.element == 0x71 ? reinterpret_cast<const char*>(ch->parms.calling_sub) : ch->parms.called_sub;
  std::string kept = digits.substr(0, 23);
  ASSERT_LE(kept.size() + 1, room);
  EXPECT_EQ(std::string(field, strnlen(field, room)), kept);
  for (size_t i = kept.size(); i < room; i++)
    ASSERT_EQ(field[i], 0) << "byte " << i;
  EXPECT_EQ(other[0], 0) << "the other subaddress stays empty";
  // The fields on either side hold what they held.
  EXPECT_EQ(ch->parms.calling_type, 0);
  EXPECT_EQ(std::vector<vorn_u8>(ch->parms.bc, ch->parms.bc + 3), (std::vector<vorn_u8>{2, 0x88, 0x90}));
}

// At the limit, one over it and far over it, and short ones, for each subaddress.
INSTANTIATE_TEST_SUITE_P(Lengths, OfferedSubaddress,
                         ::testing::Values(SubaddressCase{0x71, 1}, SubaddressCase{0x71, 22}, SubaddressCase{0x71, 23},
                                           SubaddressCase{0x71, 24}, SubaddressCase{0x71, 254},
                                           SubaddressCase{0x6D, 1}, SubaddressCase{0x6D, 22}, SubaddressCase{0x6D, 23},
                                           SubaddressCase{0x6D, 24}, SubaddressCase{0x6D, 254}));

}  // namespace
}  // namespace ttytest
