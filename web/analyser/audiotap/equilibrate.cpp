#include <algorithm>
#include <vector>

#include "audiotap_analyser.h"

namespace {

// One run: bookmark g and the n further events of its type that share its sample index, up to bookmark j,
// the next event of the type at another index. The run's events get the targets
// c(m) = s(g) + (s(j) - s(g)) * m / (n + 1) and each is placed before the other events whose index is at
// least its target, never before the events it already followed, so the bookmarks stay ordered.
void spread_run(std::vector<tagBookmark>& bookmarks, int g, int j, int n, int type) {
  long first = bookmarks[g].sample;
  long span = bookmarks[j].sample - first;
  std::vector<tagBookmark> others;
  std::vector<tagBookmark> run;
  std::vector<size_t> others_before;  // of each run event, in the original order
  for (int i = g + 1; i < j; i++) {
    if (bookmarks[i].event->type == type) {
      run.push_back(bookmarks[i]);
      others_before.push_back(others.size());
    } else {
      others.push_back(bookmarks[i]);
    }
  }
  int slot = g + 1;
  size_t placed_others = 0;
  size_t lower_others = 0;
  for (int m = 1; m <= n; m++) {
    long target = first + span * m / (n + 1);
    while (lower_others < others.size() && others[lower_others].sample < target) lower_others++;
    size_t before = std::max(others_before[m - 1], lower_others);
    while (placed_others < before) bookmarks[slot++] = others[placed_others++];
    bookmarks[slot++] = {target, run[m - 1].event};
  }
  while (placed_others < others.size()) bookmarks[slot++] = others[placed_others++];
}

}  // namespace

void vornAudioTapAnalyser::EquilibrateDistance(int type) {
  int count = BookmarkCount();
  int g = 0;
  while (g < count && bookmarks[g].event->type != type) g++;
  while (g < count) {
    int n = 0;
    int j = g + 1;
    for (; j < count; j++) {
      if (bookmarks[j].event->type != type) continue;
      if (bookmarks[j].sample != bookmarks[g].sample) break;
      n++;
    }
    // The last run keeps its place.
    if (j == count) return;
    if (n > 0) spread_run(bookmarks, g, j, n, type);
    g = j;
  }
}
