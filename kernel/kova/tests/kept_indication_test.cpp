// What a call object keeps of the card's indication for its owners: the offered INDICATE and the
// CALL_IND, in lists of 270 bytes. The held indication may claim more (its area has two spare
// bytes, and only the card callback's cut stands before it): at the room, one and two over and
// far over, the copy is cut to the room and nothing is written past it.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "kova_fixture.h"
#include "machine_harness.h"
#include "sig_xdi.h"

namespace {

using kova_test::MachineHarness;
using kova_test::Transition;

// The list behind each kept copy is where a copy too long would write first.
static_assert(offsetof(vorn_kova_xdi_entity, call_ind_data) ==
              offsetof(vorn_kova_xdi_entity, indicate_data) + sizeof(vorn_kova_ie_list));
static_assert(offsetof(vorn_kova_xdi_entity, effective_cai) ==
              offsetof(vorn_kova_xdi_entity, call_ind_data) + sizeof(vorn_kova_ie_list));

constexpr vorn_u8 kUntouched = 0xA5;

struct KeptRow {
  const char* name;
  vorn_u32 state;
  vorn_u32 message;
  vorn_u8 ind;
  const char* next;
  vorn_kova_ie_list vorn_kova_xdi_entity::*kept;
  vorn_kova_ie_list vorn_kova_xdi_entity::*behind;
};

const KeptRow kRows[] = {
    {"offered_indicate", SigXdiLstnActive, SIG_XDI_INDICATE_IND, INDICATE_IND, "SXLstnNfyPending",
     &vorn_kova_xdi_entity::indicate_data, &vorn_kova_xdi_entity::call_ind_data},
    {"call_ind", SXdiCALL_RES_P, SIG_XDI_CALL_IND, CALL_IND, "SXdiOwnedCallResPCallIndPNetP",
     &vorn_kova_xdi_entity::call_ind_data, &vorn_kova_xdi_entity::effective_cai},
};

struct Length {
  const char* name;
  vorn_u16 claimed;  // what the held indication says it holds
  vorn_u16 kept;
};

void PrintTo(const KeptRow& row, std::ostream* os) { *os << row.name; }
void PrintTo(const Length& length, std::ostream* os) { *os << length.name; }

class KeptIndication : public ::testing::TestWithParam<std::tuple<KeptRow, Length>> {
 protected:
  MachineHarness harness;
};

TEST_P(KeptIndication, IsCutToItsRoomAndNothingPastItIsWritten) {
  const auto& [row, length] = GetParam();
  vorn_kova_xdi_entity* object = harness.call_object();
  std::vector<vorn_u8> held = kova_test::pattern(KOVA_IE_LIST_SIZE + 2, 1);  // the whole held area
  harness.hold_messages();  // the listener's word to Listen stays with Listen
  Transition t = harness.step(SigXdi_ops, object->sig_xdi, row.state, row.message, [&] {
    object->cur_ind = row.ind;
    object->cur_ind_length = length.claimed;
    std::copy(held.begin(), held.end(), object->cur_ind_data);
    object->sig_ind_busy = 1;
    vorn_kova_ie_list& behind = object->*row.behind;
    behind.length = kUntouched << 8 | kUntouched;
    std::fill(std::begin(behind.data), std::end(behind.data), kUntouched);
  });
  EXPECT_EQ(t.state, row.next);
  const vorn_kova_ie_list& kept = object->*row.kept;
  ASSERT_EQ(kept.length, length.kept);
  std::vector<vorn_u8> wanted(held.begin(), held.begin() + length.kept);
  if (!length.claimed)
    wanted = {0};  // an empty indication is kept as the list's end
  EXPECT_EQ(std::vector<vorn_u8>(kept.data, kept.data + kept.length), wanted);
  const vorn_kova_ie_list& behind = object->*row.behind;
  EXPECT_EQ(behind.length, kUntouched << 8 | kUntouched) << "nothing written past the room";
  EXPECT_EQ(behind.data[0], kUntouched);
  EXPECT_EQ(behind.data[KOVA_IE_LIST_SIZE - 1], kUntouched);
  vsim::run("tidy", [&] { object->sig_ind_busy = 0; });
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptIndication,
    ::testing::Combine(::testing::ValuesIn(kRows),
                       ::testing::Values(Length{"empty", 0, 1}, Length{"one_byte", 1, 1},
                                         Length{"one_under", KOVA_IE_LIST_SIZE - 1, KOVA_IE_LIST_SIZE - 1},
                                         Length{"at_the_room", KOVA_IE_LIST_SIZE, KOVA_IE_LIST_SIZE},
                                         Length{"one_over", KOVA_IE_LIST_SIZE + 1, KOVA_IE_LIST_SIZE},
                                         Length{"two_over", KOVA_IE_LIST_SIZE + 2, KOVA_IE_LIST_SIZE},
                                         Length{"far_over", 4000, KOVA_IE_LIST_SIZE})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

}  // namespace
