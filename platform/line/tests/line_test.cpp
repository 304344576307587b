#include "line/line.h"

#include <gtest/gtest.h>

namespace vsim::line {
namespace {

struct recorder : line_observer {
  std::vector<call_record> calls;
  void call_finished(const call_record& r) override { calls.push_back(r); }
};

TEST(Line, ClearingAChannelWithoutACallSaysSoAndTellsNoObserver) {
  isdn_line line;
  recorder watcher;
  line.add_observer(&watcher);
  EXPECT_FALSE(line.clear_call(1, 1, 0x10));
  line.remove_observer(&watcher);
  EXPECT_TRUE(watcher.calls.empty());
}

}  // namespace
}  // namespace vsim::line
