/*
 * Exercises the doubly linked list on records that embed their own link. The fixture queues four
 * items with values 0 to 3, and the tests remove, search and count them. The list only connects
 * links inside the caller's records, so the items must outlive their place in it.
 */
#include <gtest/gtest.h>

#include "vorn_q.h"

namespace {

struct Item {
  vorn_q_link link;
  int value;
};

class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn_q_init(&list);
    for (int i = 0; i < 4; i++) {
      items[i].value = i;
      vorn_q_add_tail(&list, &items[i].link);
    }
  }
  std::vector<int> values() {
    std::vector<int> out;
    for (vorn_q_link* e = vorn_q_get_head(&list); e; e = vorn_q_get_next(e))
      out.push_back(VORN_Q_RECORD(e, Item, link)->value);
    return out;
  }
  vorn_q_header list;
  Item items[4];
};

TEST_F(ListTest, AddTailKeepsOrderAndCount) {
  EXPECT_EQ(values(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(vorn_q_get_nr_of_entries(&list), 4);
  EXPECT_EQ(vorn_q_get_tail(&list), &items[3].link);
  EXPECT_EQ(vorn_q_get_prev(&items[0].link), nullptr);
}

TEST_F(ListTest, RemoveFromEveryPosition) {
  // Removal returns the successor, which lets a caller go on walking; for the tail this is null.
  EXPECT_EQ(vorn_q_remove(&list, &items[0].link), &items[1].link);
  EXPECT_EQ(vorn_q_get_head(&list), &items[1].link);
  EXPECT_EQ(vorn_q_remove(&list, &items[3].link), nullptr);
  EXPECT_EQ(vorn_q_get_tail(&list), &items[2].link);
  vorn_q_remove(&list, &items[1].link);
  EXPECT_EQ(values(), (std::vector<int>{2}));
  EXPECT_EQ(items[2].link.prev, nullptr);
  EXPECT_EQ(items[2].link.next, nullptr);
  vorn_q_remove(&list, &items[2].link);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  // Removed items keep no pointers to their former neighbours.
  for (auto& item : items) {
    EXPECT_EQ(item.link.prev, nullptr);
    EXPECT_EQ(item.link.next, nullptr);
  }
}

// Returns 0 for a match, like strcmp. The key is a remainder: 1 matches the values 1 and 3, and
// the search must yield 1.
int compare_value(const void* key, vorn_q_link* e) {
  return VORN_Q_RECORD(e, Item, link)->value % 2 == *static_cast<const int*>(key) ? 0 : 1;
}

TEST_F(ListTest, FindYieldsTheMatchNearestTheHead) {
  int odd = 1;
  EXPECT_EQ(vorn_q_find(&list, &odd, compare_value), &items[1].link);
  vorn_q_header empty;
  vorn_q_init(&empty);
  EXPECT_EQ(vorn_q_find(&empty, &odd, compare_value), nullptr);
  EXPECT_EQ(vorn_q_get_nr_of_entries(&empty), 0);
  EXPECT_EQ(vorn_q_get_next(nullptr), nullptr);
}

}  // namespace
