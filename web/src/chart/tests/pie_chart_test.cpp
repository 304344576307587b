#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "vorn_chart.h"

namespace {

int colour_at(const vornImage& image, int x, int y) { return gdImageGetPixel(image.get(), x, y); }

// A pixel well inside the pie at the turn fraction t (clockwise from three o'clock on the screen).
int pie_colour(const vornImage& image, double t) {
  double angle = t * 2 * M_PI;
  return colour_at(image, static_cast<int>(156 + 60 * cos(angle)), static_cast<int>(150 + 50 * sin(angle)));
}

// How many pixels of the pie body carry each colour.
std::map<int, int> pie_area(const vornImage& image) {
  std::map<int, int> area;
  for (int y = 51; y < 250; y++)
    for (int x = 37; x < 276; x++) {
      double dx = (x - 156) / 119.0, dy = (y - 150) / 99.0;
      if (dx * dx + dy * dy < 0.9) area[colour_at(image, x, y)]++;
    }
  return area;
}

const char* const no_labels[10] = {"", "", "", "", "", "", "", "", "", ""};

TEST(PieGeometry, CalcArcGivesRimPointAndSeed) {
  const vornArc* start = calc_arc(0, 0);
  EXPECT_EQ(start->x1, 275);
  EXPECT_EQ(start->y1, 150);
  const vornArc* quarter = calc_arc(0, 0.25f);
  EXPECT_EQ(quarter->x1, 156);
  EXPECT_EQ(quarter->y1, 249);
  EXPECT_EQ(quarter->x2, static_cast<int>(156 + 80 * cos(M_PI / 4)));
  EXPECT_EQ(quarter->y2, static_cast<int>(150 + 66 * sin(M_PI / 4)));
  EXPECT_EQ(calc_arc(0.5f, 0.5f), quarter) << "one static record";
}

TEST(PieChart, SlicesFollowClockwiseInTheirSlotColours) {
  const unsigned long values[10] = {75, 25};
  const char* labels[10] = {"In", "Out", "", "", "", "", "", "", "", ""};
  vornImage image = pie_chart_image("Calls", 100, values, labels, "Other");
  ASSERT_TRUE(image);
  EXPECT_EQ(pie_colour(image, 0.10), pie_slot_colour(0));
  EXPECT_EQ(pie_colour(image, 0.375), pie_slot_colour(0));
  EXPECT_EQ(pie_colour(image, 0.70), pie_slot_colour(0));
  EXPECT_EQ(pie_colour(image, 0.80), pie_slot_colour(1));
  EXPECT_EQ(pie_colour(image, 0.95), pie_slot_colour(1));
  std::map<int, int> area = pie_area(image);
  int body = 0;
  for (auto& [colour, count] : area) body += count;
  // The pie is filled: only slices and their black borders, no background left inside.
  EXPECT_EQ(area[chart_colours.grey], 0);
  EXPECT_NEAR(area[pie_slot_colour(0)] / static_cast<double>(body), 0.75, 0.02);
  EXPECT_NEAR(area[pie_slot_colour(1)] / static_cast<double>(body), 0.25, 0.02);
  // The flood fill stayed inside: background outside the pie, black rim under it.
  EXPECT_EQ(colour_at(image, 30, 150), chart_colours.grey);
  EXPECT_EQ(colour_at(image, 156, 45), chart_colours.grey);
  EXPECT_EQ(colour_at(image, 156, 255), chart_colours.black);
  EXPECT_EQ(colour_at(image, 10, 290), chart_colours.grey);
}

// Colour boxes of the legend lines: right-aligned text ending at x = 480, lines 20 pixels apart from y = 47.
int legend_box_colour(const vornImage& image, int line, int text_length) {
  int left = 480 - 7 * text_length;
  return colour_at(image, left - 7, 47 + 20 * line + 6);
}

TEST(PieChart, LegendLinesEndInOneColumnWithBoxesInSliceColours) {
  const unsigned long values[10] = {60, 30, 10};
  const char* labels[10] = {"Voice", "Fax", "Data", "", "", "", "", "", "", ""};
  vornImage image = pie_chart_image("Type", 100, values, labels, "Other");
  ASSERT_TRUE(image);
  // W = 6 ("Other" is the longest); each line is (W - label) blanks, the label and " (nn%)".
  int length = 6 + 6;
  for (int line = 0; line < 3; line++) EXPECT_EQ(legend_box_colour(image, line, length), pie_slot_colour(line));
  EXPECT_EQ(legend_box_colour(image, 3, length), chart_colours.grey) << "no fourth line";
  // The texts end at x = 480: black pixels just left of it, none right of it.
  int left_of = 0, right_of = 0;
  for (int y = 47; y < 60; y++) {
    for (int x = 466; x < 480; x++) left_of += colour_at(image, x, y) == chart_colours.black;
    for (int x = 481; x < 490; x++) right_of += colour_at(image, x, y) == chart_colours.black;
  }
  EXPECT_GT(left_of, 5);
  EXPECT_EQ(right_of, 0);
}

TEST(PieChart, TwelveValuesShowTenSlicesAndTheWhiteRemainder) {
  std::vector<unsigned long> values(12, 10);
  values[0] = 50;  // 50 of 160: 31 %; the others 10 of 160: 6 % each
  std::vector<std::string> names;
  std::vector<const char*> labels;
  for (int i = 0; i < 12; i++) names.push_back("L" + std::to_string(i));
  for (auto& name : names) labels.push_back(name.c_str());
  vornImage image = pie_list_image("Numbers", values.data(), 12, labels.data(), "Other");
  ASSERT_TRUE(image);
  std::map<int, int> area = pie_area(image);
  for (int k = 0; k < 10; k++) EXPECT_GT(area[pie_slot_colour(k)], 100) << "slice " << k;
  // Only a few pixels where the slice borders meet at the centre stay unfilled.
  EXPECT_LT(area[chart_colours.grey], 20);
  // The shown slices cover 31 + 9 * 6 = 85 %, the remainder 15 %, at the end of the turn.
  EXPECT_EQ(pie_colour(image, 0.95), chart_colours.white);
  EXPECT_EQ(pie_colour(image, 0.80), pie_slot_colour(9));
  // The eleventh legend line is the remainder's: " Other (15%)".
  EXPECT_EQ(legend_box_colour(image, 10, 6 + 6), chart_colours.white);
  EXPECT_EQ(colour_at(image, 480 - 7 * 12 - 11, 47 + 200 + 3), chart_colours.black) << "box outline";
}

TEST(PieChart, ShareBelowHalfAPercentGetsALegendLineButNoSlice) {
  // 1 of 1000 is 0.1 %: legend "(<1%)"; 5 of 1000 is exactly 0.5 %: a slice of 1 %.
  const unsigned long values[10] = {1, 5, 994};
  vornImage image = pie_chart_image("Share", 1000, values, no_labels, "Other");
  ASSERT_TRUE(image);
  std::map<int, int> area = pie_area(image);
  EXPECT_EQ(area.count(pie_slot_colour(0)), 0u);
  EXPECT_GT(area[pie_slot_colour(1)], 10);
  EXPECT_GT(area[pie_slot_colour(2)], 10000);
  EXPECT_EQ(legend_box_colour(image, 0, 6 + 6), pie_slot_colour(0));
  // The 1 % slice starts at three o'clock: right next to the start line, below it.
  EXPECT_EQ(colour_at(image, 250, 151), pie_slot_colour(1));
}

TEST(PieChart, RoundedSharesPastTheFullTurnKeepEverySliceThatHasWidth) {
  // Four shares of 24.5 % round to 25 % and close the pie; the fifth (2 %) has no room left.
  const unsigned long values[10] = {245, 245, 245, 245, 20};
  vornImage image = pie_chart_image("Share", 1000, values, no_labels, "Other");
  ASSERT_TRUE(image);
  for (int k = 0; k < 4; k++) EXPECT_EQ(pie_colour(image, 0.25 * k + 0.125), pie_slot_colour(k)) << k;
  std::map<int, int> area = pie_area(image);
  EXPECT_EQ(area.count(pie_slot_colour(4)), 0u);
  EXPECT_EQ(legend_box_colour(image, 4, 6 + 6), pie_slot_colour(4));
}

TEST(PieChart, TenEqualSlicesCloseThePieWithoutARemainderShare) {
  // Ten shares of 9.6 % round to 10 % each; the rest (4 %) has no room and shows 0 %.
  std::vector<unsigned long> values(11, 96);
  values[10] = 40;
  std::vector<const char*> labels(11, "x");
  vornImage image = pie_list_image("Share", values.data(), 11, labels.data(), "Rest");
  ASSERT_TRUE(image);
  for (int k = 0; k < 10; k++) EXPECT_EQ(pie_colour(image, 0.1 * k + 0.05), pie_slot_colour(k)) << k;
  EXPECT_EQ(pie_area(image).count(chart_colours.white), 0u);
  EXPECT_EQ(legend_box_colour(image, 10, 5 + 6), chart_colours.white) << "\"Rest ( 0%)\"";
}

TEST(PieChart, NoNonZeroValueDrawsAndWritesNothing) {
  TempDir dir;
  const unsigned long values[3] = {0, 0, 0};
  const char* labels[3] = {"a", "b", "c"};
  EXPECT_FALSE(pie_list_image("Share", values, 3, labels, "Other"));
  std::string file = dir.file("pie.jpg");
  EXPECT_EQ(vorn_draw_pie_chart("Share", values, 3, labels, "Other", file.c_str()), -1);
  struct stat st;
  EXPECT_NE(stat(file.c_str(), &st), 0);
}

TEST(PieChart, WritesTheJpegFile) {
  TempDir dir;
  const unsigned long values[2] = {3, 1};
  const char* labels[2] = {"a", "b"};
  std::string file = dir.file("pie.jpg");
  ASSERT_EQ(vorn_draw_pie_chart("Share", values, 2, labels, "Other", file.c_str()), 0);
  FILE* in = fopen(file.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  gdImagePtr decoded = gdImageCreateFromJpeg(in);
  fclose(in);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(gdImageSX(decoded), 512);
  EXPECT_EQ(gdImageSY(decoded), 300);
  gdImageDestroy(decoded);
}

TEST(PieChart, ATotalBelowItsSlicesIsRefused) {
  const unsigned long values[10] = {5, 5};
  EXPECT_FALSE(pie_chart_image("Share", 0, values, no_labels, "Other"));
  EXPECT_FALSE(pie_chart_image("Share", 9, values, no_labels, "Other"));
  EXPECT_EQ(pie_chart("/nonexistent/p.jpg", "Share", 9, values, no_labels, "Other"), -1);
}

TEST(PieChart, OverlongLabelsAreCutToTheLegendBuffer) {
  std::string long_label(300, 'x');
  const unsigned long values[10] = {1};
  const char* labels[10] = {long_label.c_str(), "", "", "", "", "", "", "", "", ""};
  vornImage image = pie_chart_image("Share", 1, values, labels, "Other");
  ASSERT_TRUE(image);
  EXPECT_EQ(pie_colour(image, 0.5), pie_slot_colour(0));
}

}  // namespace
