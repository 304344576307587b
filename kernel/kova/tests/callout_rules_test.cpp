// The rules of a call-out object on their own: which card indications are a sign of progress
// under the adapter's Ignore switches, which member the strategy chooses, and when a member has
// room for one more call object.
#include <gtest/gtest.h>

#include "kova_member.h"
#include "machine_harness.h"
#include "sig_xdi_call_actions.h"
#include "two_members.h"

namespace {

using kova_test::MachineHarness;

// One row of the table: the indication code and data laid into a call object, the switches set
// beforehand, and whether the pair must count as progress.
struct ProgressCase {
  const char* name;
  vorn_u8 ind;
  std::vector<vorn_u8> data;
  int ignore;  // 1 setup ack, 2 call proceeding, 4 progress
  bool progress;
};

class Progress : public ::testing::TestWithParam<ProgressCase> {};

// The indication is written straight into the object's cur_ fields and the check called by hand,
// so no card or client takes part in the result.
TEST_P(Progress, FollowsTheIgnoreSwitches) {
  const ProgressCase& c = GetParam();
  MachineHarness h;
  vorn_kova_xdi_entity* object = h.call_object();
  // Neither answer of the check, so a run that never reaches the call fails both kinds of row.
  int found = -1;
  vsim::run("worker", [&] {
    h.adapter()->IgnoreSetupAck = (c.ignore & 1) != 0;
    h.adapter()->IgnoreCallProceeding = (c.ignore & 2) != 0;
    h.adapter()->IgnoreProgress = (c.ignore & 4) != 0;
    object->cur_ind = c.ind;
    object->cur_ind_length = static_cast<vorn_u16>(c.data.size());
    // The copy has no bound of its own: a new row's data must fit in cur_ind_data.
    std::copy(c.data.begin(), c.data.end(), object->cur_ind_data);
    found = sig_xdi_is_call_con_or_related_ind(0, object);
  });
  EXPECT_EQ(found, c.progress ? 1 : 0);
}

const std::vector<vorn_u8> kProgressIndicator = {0x1E, 2, 0x80, 0x88};
// The length 3 covers 0x7A, 1 and the type; `more` follows outside it, and a zero ends the data.
// message(3, kProgressIndicator) gives 7F 03 7A 01 03 1E 02 80 88 00.
std::vector<vorn_u8> message(vorn_u8 type, std::vector<vorn_u8> more = {}) {
  std::vector<vorn_u8> data = {0x7F, 3, 0x7A, 1, type};
  data.insert(data.end(), more.begin(), more.end());
  data.push_back(0);
  return data;
}

// Rows with ignore 7 show what no switch can suppress; the other ignored rows set just the bit of
// their own message type. The last row carries data that counts under INFO_IND, so there the
// indication code alone decides.
INSTANTIATE_TEST_SUITE_P(
    Table, Progress,
    ::testing::Values(ProgressCase{"call_con", CALL_CON, {0}, 7, true},
                      ProgressCase{"alerting_always", INFO_IND, message(1), 7, true},
                      ProgressCase{"connect_always", INFO_IND, message(7), 7, true},
                      ProgressCase{"setup_ack", INFO_IND, message(13), 0, true},
                      ProgressCase{"setup_ack_ignored", INFO_IND, message(13), 1, false},
                      ProgressCase{"call_proceeding", INFO_IND, message(2), 0, true},
                      ProgressCase{"call_proceeding_ignored", INFO_IND, message(2), 2, false},
                      ProgressCase{"progress_with_indicator", INFO_IND, message(3, kProgressIndicator), 0, true},
                      ProgressCase{"progress_without_indicator", INFO_IND, message(3), 0, false},
                      ProgressCase{"progress_ignored", INFO_IND, message(3, kProgressIndicator), 4, false},
                      ProgressCase{"other_message_type", INFO_IND, message(0x7B), 0, false},
                      ProgressCase{"another_indication", 0x22, message(1), 0, false}),
    [](const ::testing::TestParamInfo<ProgressCase>& info) { return std::string(info.param.name); });

class Members : public kova_test::TwoMembers {
 protected:
  // The casts rely on the queue link lying at the start of the member. Any n but 0 gives the
  // second member.
  vorn_kova_xdi_adapter* member(int n) {
    auto* m = (vorn_kova_xdi_adapter*)vorn_q_get_head(&adapter->xdi_adapters);
    return n == 0 ? m : (vorn_kova_xdi_adapter*)vorn_q_get_next(&m->link);
  }
  // `count` more call objects on member n, `owned` of them owned, `net` with their network in use.
  void add(int n, int count, int owned, int net) {
    vsim::run("objects", [&] {
      for (int i = 0; i < count; i++) {
        vorn_kova_xdi_entity* object = vorn_kova_alloc_xdi_entity(adapter, member(n));
        object->sig_xdi->state = SigXdiDeleted;  // inert
        // Both marks start from the first new object, so they overlap: with owned 2 and net 1, the
        // first object has both and the second an owner alone.
        object->owner = i < owned ? owner_ : nullptr;
        object->net_entity_in_use = i < net;
      }
    });
  }
  // Call objects on member n, its watchdog among them.
  int objects(int n) {
    int count = 0;
    vsim::run("count", [&] { count = vorn_q_get_nr_of_entries(&member(n)->call_objects); });
    return count;
  }
  // Also called in the middle of a test, to clear the marks while keeping the objects. The owner
  // set by add() is no real entity, so it must not stay behind in an object.
  void TearDown() override {
    vsim::run("release", [&] {
      for (int n = 0; n < 2; n++)
        for (vorn_q_link* l = vorn_q_get_head(&member(n)->call_objects); l; l = vorn_q_get_next(l)) {
          ((vorn_kova_xdi_entity*)l)->owner = nullptr;
          ((vorn_kova_xdi_entity*)l)->net_entity_in_use = 0;
        }
    });
  }
  // Its own address serves as a non-null value; nothing may follow it as an entity.
  vorn_kova_usr_entity* owner_ = reinterpret_cast<vorn_kova_usr_entity*>(&owner_);  // only counted
};

// The loads make the strategies disagree: member 0 comes first but has 2 owned calls against 1.
TEST_F(Members, FirstBestTakesTheFirstUsableMemberAndByUsageTheLeastBusy) {
  vorn_kova_xdi_adapter* chosen[3];
  add(0, 2, 2, 0);
  add(1, 1, 1, 0);
  vsim::run("choose", [&] {
    adapter->Strategy = 0;
    chosen[0] = sig_xdi_get_first_adapter(adapter, 0);
    adapter->Strategy = 1;
    chosen[1] = sig_xdi_get_first_adapter(adapter, 0);
  });
  // Now 2 against 2, with Strategy still 1 from the run before.
  add(1, 1, 1, 0);
  vsim::run("choose", [&] { chosen[2] = sig_xdi_get_first_adapter(adapter, 0); });
  EXPECT_EQ(chosen[0], member(0)) << "first best";
  EXPECT_EQ(chosen[1], member(1)) << "by usage: 1 owned call against 2";
  EXPECT_EQ(chosen[2], member(0)) << "by usage, equal: the earlier member";
}

TEST_F(Members, HaveRoomForAnotherObjectByTheirEntityBudget) {
  int room[3];
  // Subtracting what the member already holds, its watchdog included, makes the total exact.
  add(0, 11 - objects(0), 0, 1);  // 11 objects, 1 with its network entity in use
  vsim::run("room", [&] { room[0] = sig_xdi_can_assign_xdi_entity(member(0), 0); });
  EXPECT_EQ(objects(0), 11);
  // Takes the network mark off, so that the next sum starts from 9 objects and 0 network entities,
  // where the first had 11 + 1 = 12.
  TearDown();
  vsim::run("fewer", [&] {
    while (vorn_q_get_nr_of_entries(&member(0)->call_objects) > 9) {
      vorn_q_link* last = member(0)->call_objects.last;  // the watchdog is first
      vorn_q_remove(&member(0)->call_objects, last);
      vorn_os_free(nullptr, last);
    }
    room[1] = sig_xdi_can_assign_xdi_entity(member(0), 0);
  });
  EXPECT_EQ(objects(0), 9);
  // 200 objects and 20 network entities in use make the 220 of the last sum.
  add(1, 200 - objects(1), 0, 20);
  vsim::run("room", [&] { room[2] = sig_xdi_can_assign_xdi_entity(member(1), 0); });
  EXPECT_EQ(room[0], 0) << "basic rate: 16 - 12 - (1 + 4) = -1";
  EXPECT_EQ(room[1], 1) << "basic rate: 16 - 9 - 6 = 1";
  EXPECT_EQ(room[2], 1) << "primary rate: 254 - 220 - (11 + 4) = 19";
}

}  // namespace
