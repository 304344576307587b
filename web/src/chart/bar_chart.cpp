/*
 * Draws up to 32 values as bars on the frame from init_graph, which must run first because it sets
 * chart_colours. Heights are scaled to the largest value, which is also written upward at the left
 * as the scale. A refused count or label range gives a null image, which write_picture turns into
 * -1.
 */
#include <gdfonts.h>

#include <cstdio>
#include <cstring>

#include "chart_text.h"
#include "vorn_chart.h"

// Bar labels; a chart whose labels start at first_label uses them from there, so they bound it to
// 32 - first_label bars.
static const char* const numchar[32] = {" 0", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8", " 9", "10",
                                        "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
                                        "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

static constexpr int plot_width = 464;
static constexpr int plot_left = 24;
static constexpr int base_line = 232;
static constexpr int plot_height = 203;

vornImage bar_chart_image(const char* title, const unsigned long* values, int count, int first_label) {
  if (count < 1 || first_label < 0 || first_label + count > 32) return nullptr;
  int w = plot_width / count;
  // Pixels left by the division go one each to the first bars: 24 bars are 19 wide with 8 left
  // over, so the first 8 are 20 wide and the last ends at 488.
  int r = plot_width - count * w;
  vornImage image = init_graph(title, 512, 256);
  if (!image) return nullptr;
  gdImagePtr im = image.get();
  const vornChartColours& c = chart_colours;
  gdFontPtr font = gdFontGetSmall();

  unsigned long maximum = 0;
  for (int i = 0; i < count; i++)
    if (values[i] > maximum) maximum = values[i];
  // Avoids dividing 0 by 0 when all values are zero; the bars are then lines on the base.
  if (maximum == 0) maximum = 1;
  char text[32];
  snprintf(text, sizeof text, "%lu", maximum);
  chart_string_up(im, font, 8, 26 + 6 * static_cast<int>(strlen(text)), text, c.black);

  int x0 = plot_left;
  for (int i = 0; i < count; i++) {
    int extra = i < r ? 1 : 0;
    int x1 = x0 + w + extra;
    int xl = x0 + w / 2 - 6 + extra;
    chart_string(im, font, xl, 238, numchar[first_label + i], c.black);
    double f = static_cast<double>(values[i]) / static_cast<double>(maximum);
    int t = base_line;
    if (f > 0) {
      // Half the maximum gives 232 - 101.5, truncated to 130.
      t = static_cast<int>(base_line - plot_height * f);
      gdImageFilledRectangle(im, x0, t, x1, base_line, c.yellow);
    }
    gdImageRectangle(im, x0, t, x1, base_line, c.black);
    snprintf(text, sizeof text, "%lu", values[i]);
    int inside = t + 6 * static_cast<int>(strlen(text)) + 1;
    // Text runs upward from its y. "500" on a bar with top 130 starts at 149, inside the bar; "0"
    // on the base would need 239, so it starts at 229, above the line.
    chart_string_up(im, font, xl, inside <= 222 ? inside : t - 3, text, c.black);
    x0 = x1;
  }
  return image;
}

int vorn_draw_chart(const char* title, const unsigned long* values, int count, int first_label, const char* file) {
  return write_picture(bar_chart_image(title, values, count, first_label), file);
}
