/*
 * Draws a pie with a legend on the frame from init_graph and writes it as a JPEG. pie_list_image
 * packs the non-zero values of a list into the pie_slots slots; pie_chart_image draws these and
 * leaves whatever the total holds beyond them to a white rest. calc_arc supplies the end points of
 * the dividing lines and the seeds for filling. A null image passes through to write_picture,
 * which answers -1.
 */
#include <gdfontmb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chart_text.h"
#include "vorn_chart.h"

static constexpr int centre_x = 156;
static constexpr int centre_y = 150;
static constexpr int legend_right = 480;

// from and to are fractions of the circle, counted clockwise from the right. x1, y1 lies at to,
// just inside the outline; x2, y2 lies in the middle of the slice. For 0 and 0.25 these are (156,
// 249) and (212, 196). The result is static, so the next call overwrites it.
const vornArc* calc_arc(float from, float to) {
  static vornArc arc;
  const long double pi = 3.141592653589793238462643383279502884L;
  long double end = static_cast<long double>(to) * 2 * pi;
  long double middle = (static_cast<long double>(from) + to) * pi;
  arc.x1 = static_cast<int>(centre_x + 119 * cosl(end));
  arc.y1 = static_cast<int>(centre_y + 99 * sinl(end));
  arc.x2 = static_cast<int>(centre_x + 80 * cosl(middle));
  arc.y2 = static_cast<int>(centre_y + 66 * sinl(middle));
  return &arc;
}

// One legend line right-aligned at x = 480, labels padded so that they all end in one column.
static void legend_line(gdImagePtr im, int y, int width, const char* label, const char* share, int colour) {
  char text[128];
  int pad = std::max(0, width - static_cast<int>(strlen(label)));
  snprintf(text, sizeof text, "%*s%s %s", pad, "", label, share);
  // Each character is 7 pixels wide: 20 characters start at 480 - 140 = 340, with the colour box
  // to their left.
  int left = legend_right - 7 * static_cast<int>(strlen(text));
  chart_string(im, gdFontGetMediumBold(), left, y, text, chart_colours.black);
  gdImageFilledRectangle(im, left - 11, y + 3, left - 4, y + 10, colour);
  gdImageRectangle(im, left - 11, y + 3, left - 4, y + 10, chart_colours.black);
}

vornImage pie_chart_image(const char* title, unsigned long total, const unsigned long* values,
                          const char* const* labels, const char* rest_label) {
  unsigned long slot_sum = 0;
  for (int k = 0; k < pie_slots; k++) slot_sum += values[k];
  // A total below its own parts would give shares above 100 % (or divide by zero).
  if (total < slot_sum) return nullptr;
  size_t longest = strlen(rest_label);
  for (int k = 0; k < pie_slots; k++) longest = std::max(longest, strlen(labels[k]));
  // A legend line is at most 127 characters, so a wider column means nothing.
  int width = static_cast<int>(std::min<size_t>(longest, 127)) + 1;

  vornImage image = init_graph(title, 512, 300);
  if (!image) return nullptr;
  gdImagePtr im = image.get();
  const vornChartColours& c = chart_colours;
  // These follow the ten colours of init_graph and so get indices 10 to 13; their order matters
  // because the results are not kept.
  gdImageColorAllocate(im, 128, 0, 128);
  gdImageColorAllocate(im, 128, 255, 192);
  gdImageColorAllocate(im, 255, 0, 255);
  gdImageColorAllocate(im, 255, 196, 128);

  gdImageArc(im, centre_x, centre_y, 240, 200, 0, 360, c.black);
  gdImageArc(im, centre_x, centre_y + 10, 238, 198, 2, 178, c.black);
  // The seed lies between the bottom of the pie at 250 and that of the lower arc at 259, so the
  // fill blackens the rim.
  gdImageFillToBorder(im, centre_x, 251, c.black, c.black);
  const vornArc* arc = calc_arc(0, 0);
  // The starting edge, from the centre to (275, 150). Without it the first fill would run into the
  // rest of the pie.
  gdImageLine(im, centre_x, centre_y, arc->x1, arc->y1, c.black);

  // Whole percents shown so far; kept as an integer so that ten slices of 10 % close the pie exactly.
  int shown = 0;
  unsigned long sum = 0;
  int y = 47;
  char share[32];
  for (int k = 0; k < pie_slots; k++) {
    if (values[k] == 0) continue;
    sum += values[k];
    // Adding 0.005 before truncating rounds to the nearest percent: 2 of 3 gives 67, while 1 of
    // 300 gives 0 and is shown as <1%.
    int n = static_cast<int>((static_cast<double>(values[k]) / static_cast<double>(total) + 0.005) * 100);
    if (n > 0) {
      // Once the rounded shares have closed the pie a further slice has no width: filling at its
      // seed would repaint the slice before it.
      if (shown < 100) {
        // Rounded shares can exceed 100 together: six equal values give 17 each, so the last goes
        // from 85 to 100 instead of 102, though its legend still says 17%.
        int end = std::min(shown + n, 100);
        arc = calc_arc(shown / 100.0f, end / 100.0f);
        gdImageLine(im, centre_x, centre_y, arc->x1, arc->y1, c.black);
        // The line just drawn closes the slice, so it must come before the fill.
        gdImageFill(im, arc->x2, arc->y2, pie_slot_colour(k));
        shown = end;
      }
      snprintf(share, sizeof share, "(%2d%%)", n);
    } else {
      snprintf(share, sizeof share, "(<1%%)");
    }
    legend_line(im, y, width, labels[k], share, pie_slot_colour(k));
    y += 20;
  }
  if (sum < total) {
    if (shown < 100) {
      arc = calc_arc(shown / 100.0f, 1.0f);
      gdImageFill(im, arc->x2, arc->y2, c.white);
    }
    // The rest shows what the rounded slices left of 100, which includes slices too small to be
    // drawn.
    snprintf(share, sizeof share, "(%2d%%)", 100 - shown);
    legend_line(im, y, width, rest_label, share, c.white);
  }
  return image;
}

vornImage pie_list_image(const char* title, const unsigned long* values, int count, const char* const* labels,
                         const char* rest_label) {
  unsigned long slot_values[pie_slots] = {};
  const char* slot_labels[pie_slots];
  // Unused slots keep the value 0, which draws nothing, but their labels are still measured with
  // strlen and so must not be null.
  std::fill(slot_labels, slot_labels + pie_slots, "");
  unsigned long total = 0;
  int filled = 0;
  for (int i = 0; i < count; i++) {
    // Values that find no free slot still count here and so end up in the rest.
    total += values[i];
    if (values[i] != 0 && filled < pie_slots) {
      slot_values[filled] = values[i];
      slot_labels[filled] = labels[i];
      filled++;
    }
  }
  if (filled == 0) return nullptr;
  return pie_chart_image(title, total, slot_values, slot_labels, rest_label);
}

int vorn_draw_pie_chart(const char* title, const unsigned long* values, int count, const char* const* labels,
                        const char* rest_label, const char* file) {
  return write_picture(pie_list_image(title, values, count, labels, rest_label), file);
}

// values and labels must each have pie_slots entries, since no count is passed.
int pie_chart(const char* file, const char* title, unsigned long total, const unsigned long* values,
              const char* const* labels, const char* rest_label) {
  return write_picture(pie_chart_image(title, total, values, labels, rest_label), file);
}
