/*
 * Checks how bookmarks of one type that share a sample index are spread over the gap up to the
 * next bookmark of that type. Three small traces pin down the rounding, the interleaving with
 * other types and the last run. A fourth test gives random traces to the analyser and to
 * walk_equilibrate, a plain model of the operation, and compares the two slot by slot. The model
 * works on a list built alongside the trace text, so both start from the same events.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tap_fixture.h"

namespace {

using testing::ElementsAre;

class Equilibrate : public TapTest, public testing::Test {};

std::string silence(int count) { return count > 0 ? sample_lines(std::vector<unsigned short>(count, 0xD5D5)) : ""; }

TEST_F(Equilibrate, SpreadsARunEvenlyAndKeepsTheBookmarksOrdered) {
  // Kernel events at 100, 100, 100 and 200 with trace events at 100 and 150 between them.
  auto a = Read(silence(100) + event_line("KERNEL 1") + event_line("KERNEL 2") + event_line("TRACE A") +
                event_line("KERNEL 3") + silence(50) + event_line("TRACE B") + silence(50) + event_line("KERNEL 4"));
  // The gap of 100 is cut in three: 100 + 100 * 1 / 3 = 133 and 100 + 100 * 2 / 3 = 166. The trace
  // event at 150 therefore ends up between the second and third kernel events.
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(100, 100, 133, 150, 166, 200));
  EXPECT_THAT(event_texts(*a), ElementsAre("0001 ", "0A", "0002 ", "0B", "0003 ", "0004 "));
}

TEST_F(Equilibrate, TheLastRunKeepsItsPlace) {
  auto a = Read(silence(10) + event_line("EYE 1") + event_line("EYE 2") + silence(10) + event_line("EYE 3") +
                event_line("EYE 4"));
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(10, 15, 20, 20));
}

TEST_F(Equilibrate, RunsCloserThanTheirLengthShareIndices) {
  auto a = Read(silence(5) + event_line("KERNEL 1") + event_line("KERNEL 2") + event_line("KERNEL 3") +
                event_line("KERNEL 4") + silence(2) + event_line("KERNEL 5"));
  // With four events and a gap of 2 the offsets 2 * m / 4 are 0, 1 and 1 for m = 1 to 3, so
  // neighbours share an index.
  EXPECT_THAT(bookmark_samples(*a), ElementsAre(5, 5, 6, 6, 7));
}

// The operation as a walk over the slots: each event of the run, last first, is moved to the slot
// before the other events whose index reaches its target.
struct Mark {
  long sample;
  int type;
  int id;
};

void walk_equilibrate(std::vector<Mark>& b, int type) {
  int count = static_cast<int>(b.size());
  int g = 0;
  while (g < count && b[g].type != type) g++;
  while (g < count) {
    int n = 0, j = -1;
    for (int i = g + 1; i < count; i++) {
      if (b[i].type != type) continue;
      if (b[i].sample == b[g].sample) {
        n++;
      } else {
        j = i;
        break;
      }
    }
    // No later index exists for this type, so the last run has no gap to spread over.
    if (j < 0) return;
    int place = j;
    // Going from last to first, place falls with each move, which keeps the run's own order.
    for (int m = n; m >= 1; m--) {
      long target = b[g].sample + (b[j].sample - b[g].sample) * m / (n + 1);
      int k = place - 1;
      while (b[k].sample >= target && b[k].type != type) k--;
      int l = k;
      while (b[l].type != type) l--;
      Mark moving = b[l];
      // The slots in between close up by one, so the other events keep their order.
      for (int i = l; i < k; i++) b[i] = b[i + 1];
      moving.sample = target;
      b[k] = moving;
      place = k;
    }
    g = j;
  }
}

TEST_F(Equilibrate, AgreesWithTheSlotWalkOnRandomTraces) {
  std::mt19937 random(11);
  for (int round = 0; round < 150; round++) {
    std::string trace;
    std::vector<Mark> expected;
    long samples = 0;
    int events = 5 + static_cast<int>(random() % 40);
    for (int id = 0; id < events; id++) {
      // At least two events in three follow without a gap, which gives many runs.
      int gap = random() % 3 == 0 ? static_cast<int>(random() % 40) : 0;
      trace += silence(gap);
      samples += gap;
      int type = random() % 3 == 0 ? event_trace : random() % 2 ? event_kernel : event_eye;
      char line[32];
      const char* keyword = type == event_trace ? "TRACE" : type == event_kernel ? "KERNEL" : "EYE";
      snprintf(line, sizeof line, "%s %X", keyword, id);
      trace += event_line(line);
      expected.push_back({samples, type, id});
    }
    trace += silence(1);
    walk_equilibrate(expected, event_kernel);
    // This pass compares against kernel samples that the first pass has already moved, so the
    // order of the two calls matters.
    walk_equilibrate(expected, event_eye);

    auto a = Read(trace);
    ASSERT_EQ(a->BookmarkCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); i++) {
      const tagBookmark& b = a->Bookmarks()[i];
      ASSERT_EQ(b.sample, expected[i].sample) << "round " << round << " slot " << i;
      ASSERT_EQ(b.event->type, expected[i].type) << "round " << round << " slot " << i;
      // The id was written in hexadecimal, so it comes back as the first point word of an eye
      // record or as the leading digits of the other texts.
      unsigned short first_word = 0;
      if (b.event->type == event_eye)
        memcpy(&first_word, b.event->text, sizeof first_word);
      else
        first_word = static_cast<unsigned short>(strtol(b.event->text, nullptr, 16));
      ASSERT_EQ(first_word, expected[i].id) << "round " << round << " slot " << i;
    }
  }
}

}  // namespace
