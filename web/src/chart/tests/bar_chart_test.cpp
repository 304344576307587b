#include <gtest/gtest.h>

#include <vector>

#include "vorn_chart.h"

namespace {

int colour_at(const vornImage& image, int x, int y) { return gdImageGetPixel(image.get(), x, y); }

// Left edges of the bars (and the right edge of the last) along the base line.
std::vector<int> bar_edges(int count) {
  int w = 464 / count;
  int r = 464 - count * w;
  std::vector<int> edges{24};
  for (int i = 0; i < count; i++) edges.push_back(edges.back() + w + (i < r ? 1 : 0));
  return edges;
}

struct WidthCase {
  int count, narrow, wide, wide_bars;
};

class BarWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(BarWidths, LeftOverPixelsGoToTheFirstBarsAndTheLastEndsAt488) {
  const WidthCase& c = GetParam();
  std::vector<unsigned long> values(c.count, 7);
  vornImage image = bar_chart_image("Hours", values.data(), c.count, 0);
  ASSERT_TRUE(image);
  const vornChartColours& p = chart_colours;
  int x = 24;
  for (int i = 0; i < c.count; i++) {
    int width = i < c.wide_bars ? c.wide : c.narrow;
    // Every bar reaches the top (all values are the maximum): border, then yellow inside.
    EXPECT_EQ(colour_at(image, x, 100), p.black) << "bar " << i;
    EXPECT_EQ(colour_at(image, x + 1, 100), p.yellow) << "bar " << i;
    EXPECT_EQ(colour_at(image, x + width - 1, 100), p.yellow) << "bar " << i;
    x += width;
  }
  EXPECT_EQ(x, 488);
  EXPECT_EQ(colour_at(image, 488, 100), p.black);
  EXPECT_EQ(colour_at(image, 489, 100), p.grey);
}

INSTANTIATE_TEST_SUITE_P(Counts, BarWidths,
                         testing::Values(WidthCase{24, 19, 20, 8}, WidthCase{7, 66, 67, 2},
                                         WidthCase{31, 14, 15, 30}, WidthCase{32, 14, 15, 16},
                                         WidthCase{1, 464, 464, 0}));

TEST(BarChart, BarsStandAtTheirShareOfTheMaximum) {
  // Heights 203 * f below the base line 232, truncated.
  const unsigned long values[4] = {1000, 500, 250, 0};
  const int tops[4] = {29, 130, 181, 232};
  vornImage image = bar_chart_image("Days", values, 4, 0);
  ASSERT_TRUE(image);
  const vornChartColours& p = chart_colours;
  std::vector<int> edges = bar_edges(4);
  for (int i = 0; i < 4; i++) {
    int x = edges[i] + 2;  // clear of the value text, which starts 6 pixels left of the centre
    EXPECT_EQ(colour_at(image, x, tops[i]), p.black) << "top of bar " << i;
    EXPECT_EQ(colour_at(image, x, tops[i] - 1), p.grey) << "above bar " << i;
    if (tops[i] < 232) {
      EXPECT_EQ(colour_at(image, x, tops[i] + 1), p.yellow) << "inside bar " << i;
    }
    EXPECT_EQ(colour_at(image, x, 232), p.black) << "base of bar " << i;
  }
}

TEST(BarChart, AllZeroValuesAreLinesOnTheBase) {
  const unsigned long values[24] = {};
  vornImage image = bar_chart_image("Hours", values, 24, 0);
  ASSERT_TRUE(image);
  const vornChartColours& p = chart_colours;
  for (int x = 24; x <= 488; x++) EXPECT_EQ(colour_at(image, x, 232), p.black) << x;
  int yellow = 0;
  for (int y = 26; y < 232; y++)
    for (int x = 21; x < 491; x++) yellow += colour_at(image, x, y) == p.yellow;
  EXPECT_EQ(yellow, 0);
  // Each "0" is written upward from y = 229, above its line.
  std::vector<int> edges = bar_edges(24);
  int text_pixels = 0;
  for (int y = 223; y <= 229; y++)
    for (int x = edges[0]; x < edges[1]; x++) text_pixels += colour_at(image, x, y) == p.black;
  EXPECT_GT(text_pixels, 3);
  EXPECT_EQ(colour_at(image, edges[0] + 2, 231), p.grey);
}

TEST(BarChart, ScaleLabelEndsAtTheTopOfThePlot) {
  const unsigned long values[2] = {123456, 1};
  vornImage image = bar_chart_image("Days", values, 2, 0);
  ASSERT_TRUE(image);
  // "123456" upward at x = 8 from y = 26 + 36: its pixels lie in x 8..20, y 26..62 (the frame is at 19).
  int inside = 0, below = 0;
  for (int x = 8; x < 18; x++) {
    for (int y = 26; y <= 62; y++) inside += colour_at(image, x, y) == chart_colours.black;
    for (int y = 64; y < 100; y++) below += colour_at(image, x, y) == chart_colours.black;
  }
  EXPECT_GT(inside, 30);
  EXPECT_EQ(below, 0);
}

TEST(BarChart, RefusesCountsOutsideOneTo32) {
  const unsigned long values[33] = {};
  EXPECT_FALSE(bar_chart_image("Days", values, 0, 0));
  EXPECT_FALSE(bar_chart_image("Days", values, 33, 0));
  EXPECT_FALSE(bar_chart_image("Days", values, -1, 0));
  EXPECT_EQ(vorn_draw_chart("Days", values, 33, 0, "/nonexistent/x.jpg"), -1);
}

// The labels end at 31: from 1 on, 31 bars at most; no label below 0.
TEST(BarChart, RefusesBarsWithoutALabel) {
  const unsigned long values[32] = {};
  EXPECT_TRUE(bar_chart_image("Days", values, 31, 1));
  EXPECT_TRUE(bar_chart_image("Days", values, 1, 31));
  EXPECT_FALSE(bar_chart_image("Days", values, 32, 1));
  EXPECT_FALSE(bar_chart_image("Days", values, 2, 31));
  EXPECT_FALSE(bar_chart_image("Days", values, 1, -1));
}

}  // namespace
