/*
 * Draws one direction of the signal around the spot, with a time grid, event markers, the waveform
 * and red lines at the spot and at the transform window's edges. SignalScale does the mapping
 * between samples and pixels for all of these, so they line up. The waveform has two forms: a line
 * through the samples when there is room for each, otherwise a vertical span per column. While
 * placing markers, the code also collects the latest event texts for the status line. The
 * bookmarks must be ordered by sample.
 */
#include <algorithm>
#include <cstring>

#include "g711.h"
#include "tap_pictures.h"

namespace {

// Sample index <-> column and value -> row of one drawing area, rounded so that both ways meet at the centre.
struct SignalScale {
  int x, y, w, h, W, H, xc, yc;
  long spot, rangex, rangey;

  // C++ division cuts towards zero, which would make the column at the spot twice as wide. The
  // negative branch therefore rounds down. With W = 100 and rangex = 400, samples spot to spot + 3
  // fall in column xc, and spot - 4 to spot - 1 in xc - 1.
  long Column(long k) const {
    return k >= spot ? xc + (k - spot) * W / rangex : xc - 1 + ((k - spot) * W + 1) / rangex;
  }
  long Index(long p) const {
    return p >= xc ? spot + (p - xc) * rangex / W : spot - 1 + ((p - xc) * rangex + 1) / W;
  }
  int Row(long v) const {
    // The same rounding applies to values, with rows growing downwards. The clamp keeps values
    // beyond rangey on the inner edge of the area.
    long row = v >= 0 ? yc - v * H / rangey : yc + 1 - (v * H + 1) / rangey;
    return static_cast<int>(std::clamp<long>(row, y + 1, y + h - 1));
  }
};

struct Samples {
  const unsigned char* codes;
  long count;
  int use_ulaw;

  int Value(long k) const { return k < 0 || k >= count ? 0 : g711_linear(codes[k], use_ulaw); }

  // Least and greatest value of samples a..b; samples outside the trace count as 0.
  std::pair<int, int> Range(long a, long b) const {
    // Starting from 0 when part of the span is outside accounts for the missing samples without
    // visiting them. With count 100, the span 98 to 103 starts at 0 and then reads samples 98 and
    // 99.
    bool outside = a < 0 || b >= count;
    int low = outside ? 0 : Value(a), high = low;
    for (long k = std::max(a, 0L), last = std::min(b, count - 1); k <= last; k++) {
      int v = Value(k);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    return {low, high};
  }
};

// Ticks at multiples of step samples from the spot, both ways, while inside the area.
template <typename Draw>
void time_ticks(const SignalScale& s, long step, Draw draw) {
  // Each tick is computed from its sample offset, not by adding pixel steps, so rounding errors do
  // not build up.
  for (long offset = step;; offset += step) {
    long column = s.Column(s.spot + offset);
    if (column >= s.x + s.w) break;
    draw(static_cast<int>(column));
  }
  for (long offset = -step;; offset -= step) {
    long column = s.Column(s.spot + offset);
    if (column <= s.x) break;
    draw(static_cast<int>(column));
  }
}

void draw_time_grid(gdImagePtr im, const SignalScale& s) {
  const vornChartColours& c = chart_colours;
  int y = s.y, h = s.h, yc = s.yc;
  if (8 * s.W / s.rangex > 2)
    time_ticks(s, 8, [&](int X) {
      gdImageLine(im, X, yc - 4, X, yc + 5, c.grey);
      gdImageLine(im, X, y + h - 4, X, y + h, c.grey);
      gdImageLine(im, X, y + 4, X, y, c.grey);
    });
  if (80 * s.W / s.rangex > 2)
    time_ticks(s, 80, [&](int X) {
      gdImageLine(im, X, yc - 10, X, yc + 11, c.grey);
      gdImageLine(im, X, y + h - 10, X, y + h, c.grey);
      gdImageLine(im, X, y + 10, X, y, c.grey);
    });
  if (800 * s.W / s.rangex >= 8) time_ticks(s, 800, [&](int X) { gdImageLine(im, X, y + 1, X, y + h, c.grey); });
  if (8000 * s.W / s.rangex >= 8)
    time_ticks(s, 8000, [&](int X) { gdImageLine(im, X, y + 1, X, y + h, c.dkgrey); });
}

void draw_marker(gdImagePtr im, const SignalScale& s, int X, int colour) {
  int bottom = s.y + s.h - 1;
  // Pairs of column offset and length: a full-height line with short ones beside it. Columns are
  // clipped one by one, so a marker at the edge is drawn in part.
  const int offsets[5][2] = {{-2, 2}, {-1, 4}, {0, s.h - 1}, {1, 2}, {2, 4}};
  for (const auto& [dx, length] : offsets) {
    int column = X + dx;
    if (column > s.x && column < s.x + s.w) gdImageLine(im, column, bottom, column, bottom - length, colour);
  }
}

void draw_markers(gdImagePtr im, const SignalScale& s, const tagBookmark* bookmarks, int count, char* status,
                  int status_size) {
  const tagStateEvent* last_of_type[5] = {};
  for (int i = 0; i < count; i++) {
    long X = s.Column(bookmarks[i].sample);
    // A marker reaches two columns to either side, so one centred at x + w + 1 or x - 1 still
    // shows a column inside. The order of the bookmarks makes it right to stop here.
    if (X > s.x + s.w + 1) break;
    int type = bookmarks[i].event->type;
    // This comes before the left-edge test, so events far left of the picture still supply their
    // text. Eye events are excluded because their bytes are not text.
    if (X <= s.xc && type >= 0 && type <= event_kernel) last_of_type[type] = bookmarks[i].event;
    if (X < s.x - 1) continue;
    if (type >= 0 && type <= event_line_change) draw_marker(im, s, static_cast<int>(X), StateEventTypeColorTable[type]);
  }
  if (status == nullptr || status_size <= 0) return;
  status[0] = 0;
  for (const tagStateEvent* event : last_of_type) {
    if (event == nullptr) continue;
    size_t used = strlen(status);
    // Each text adds at most 47 characters and a space, so five need 240 bytes plus the
    // terminator, the size of status_line.
    snprintf(status + used, status_size - used, "%.47s ", event->text);
  }
}

void draw_waveform(gdImagePtr im, const SignalScale& s, const Samples& samples) {
  int colour = chart_colours.blue;
  int x = s.x, w = s.w;
  _vorn_image_pos pen{x + 1, s.yc};
  auto point = [&](long k) { return _vorn_image_pos{static_cast<int>(s.Column(k)), s.Row(samples.Value(k))}; };
  if (s.rangex <= s.W) {
    // At least one pixel per sample: a line through the samples, cut at both edges.
    long k = s.Index(x + 1);
    _vorn_image_pos a = point(k), b = point(k + 1);
    // Interpolates the row at the left edge between the samples on either side. With x + 1 = 10, a
    // at column 8 and row 100, and b at column 13 and row 110, the line starts at row 100 + 10 * 2
    // / 5 = 104.
    int start = b.x == a.x ? a.y : a.y + (b.y - a.y) * (x + 1 - a.x) / (b.x - a.x);
    MoveToEx(&pen, x + 1, start, nullptr);
    // Columns rise by at least one per sample here, so the loop reaches the right edge even past
    // the end of the trace, where values are 0.
    for (k++;; k++) {
      _vorn_image_pos next = point(k);
      if (next.x < x + w) {
        LineTo(im, &pen, colour, next.x, next.y);
        continue;
      }
      int end = pen.y + (next.y - pen.y) * (x + w - 1 - pen.x) / (next.x - pen.x);
      LineTo(im, &pen, colour, x + w - 1, end);
      break;
    }
    return;
  }
  // Several samples per pixel: each column shows the span of its samples.
  for (int p = x + 1; p <= x + w - 2; p++) {
    long k0 = s.Index(p);
    int row = s.Row(samples.Value(k0));
    if (p == x + 1)
      MoveToEx(&pen, p, row, nullptr);
    else
      LineTo(im, &pen, colour, p, row);
    long k1 = s.Index(p + 1);
    if (k1 > k0 + 1) {
      auto [low, high] = samples.Range(k0, k1 - 1);
      gdImageLine(im, p, s.Row(low), p, s.Row(high), colour);
      // The pen continues from the column's last sample, so the next column joins on where this
      // one ended.
      MoveToEx(&pen, p, s.Row(samples.Value(k1 - 1)), nullptr);
    }
  }
  LineTo(im, &pen, colour, x + w - 1, pen.y);
}

}  // namespace

void DrawSignal(gdImagePtr image, int x, int y, int w, int h, long spot, long rangex, long rangey, int fftsize,
                int use_ulaw, long count, const unsigned char* samples, const tagBookmark* bookmarks,
                int bookmark_count, const char* label, char* status, int status_size) {
  const vornChartColours& c = chart_colours;
  Rectangle(image, c.black, x, y, x + w + 1, y + h + 1, 0, 0);
  // This return also skips draw_markers, so status is left as it was.
  if (w < 3 || h < 3) return;
  SignalScale s{x, y, w, h, w - 2, h - 2, x + w / 2, y + h / 2, spot, rangex, rangey};
  draw_time_grid(image, s);
  gdImageLine(image, x + 1, s.yc, x + w, s.yc, c.dkgrey);
  draw_markers(image, s, bookmarks, bookmark_count, status, status_size);
  draw_waveform(image, s, Samples{samples, count, use_ulaw});

  // The transform covers spot - fftsize / 2 up to, but not including, spot + fftsize / 2. The
  // range tests also come before the casts to int.
  long left = s.Column(spot - fftsize / 2), right = s.Column(spot + fftsize / 2);
  if (left > x) gdImageLine(image, static_cast<int>(left), y + 1, static_cast<int>(left), y + h, c.red);
  if (right < x + w) gdImageLine(image, static_cast<int>(right), y + 1, static_cast<int>(right), y + h, c.red);
  gdImageLine(image, s.xc, y + 1, s.xc, y + h, c.red);
  DrawAreaLabel(image, x, y, w, h, label);
}
