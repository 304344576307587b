/*
 * Draws one spectrum curve over a grid of frequency and level lines. The width stands for 0 to
 * 4000 Hz and the height for 1000 units of the values that Spectrum stores. Grid lines are left
 * out where they would crowd, and the darker coarse lines come after the grey ones so that they
 * cover them. CalculateFFT must run first, since the curve takes its bin count from results.
 */
#include <cmath>

#include "tap_pictures.h"

namespace {

// Horizontal lines every step of the height fraction (one decibel is ln 10 / 200 of it), from the bottom.
void level_lines(gdImagePtr im, int x, int y, int w, int h, double step, int colour) {
  int H = h - 2;
  for (int i = 0; i * step < 1; i++) {
    int row = y + h - 1 - static_cast<int>(std::floor(H * (i * step)));
    gdImageLine(im, x + w - 1, row, x, row, colour);
  }
}

}  // namespace

void vornAudioTapAnalyser::DrawFFT(gdImagePtr image, int x, int y, int w, int h, const short* values,
                                   const char* label) {
  const vornChartColours& c = chart_colours;
  Rectangle(image, c.black, x, y, x + w + 1, y + h + 1, 0, 0);
  if (w < 3 || h < 3) return;
  int W = w - 2, H = h - 2;
  // The 400, 40, 8 and 4 divisions are steps of 10, 100, 500 and 1000 Hz. The finest ticks need at
  // least 3 pixels each, so W must be 1200 or more.
  if (W / 400 > 2)
    for (int i = 0; i <= 400; i++) {
      int X = x + 1 + i * W / 400;
      gdImageLine(image, X, y + h - 4, X, y + h, c.grey);
      gdImageLine(image, X, y + 4, X, y, c.grey);
    }
  if (W / 40 > 2)
    for (int i = 0; i <= 40; i++) {
      int X = x + 1 + i * W / 40;
      gdImageLine(image, X, y + h - 10, X, y + h, c.grey);
      gdImageLine(image, X, y + 10, X, y, c.grey);
    }
  if (W / 8 >= 8)
    for (int i = 0; i <= 8; i++) {
      int X = x + 1 + i * W / 8;
      gdImageLine(image, X, y + h - 1, X, y, c.grey);
    }
  // Spectrum stores 50 ln(power) and the height is 1000, so a decibel, a power ratio of 10^0.1,
  // covers 50 * ln(10) / 10 / 1000 = ln(10) / 200 of it.
  const double decibel = std::log(10.0) / 200;
  if (H * decibel >= 3) level_lines(image, x, y, w, h, decibel, c.grey);
  if (2 * H * decibel >= 3)
    level_lines(image, x, y, w, h, 2 * decibel, c.grey);
  else if (5 * H * decibel >= 3)
    level_lines(image, x, y, w, h, 5 * decibel, c.grey);
  if (W / 4 >= 8)
    for (int i = 0; i <= 4; i++) {
      int X = x + 1 + i * W / 4;
      gdImageLine(image, X, y + h - 1, X, y, c.dkgrey);
    }
  if (10 * H * decibel >= 3) level_lines(image, x, y, w, h, 10 * decibel, c.dkgrey);

  // Before the first CalculateFFT this is 0: the loop is skipped, so nothing is divided by it.
  int bins = results.bins;
  _vorn_image_pos pen{};
  for (int i = 0; i < bins; i++) {
    int X = x + 1 + i * W / bins;
    int Y = y + h - 1 - values[i] * H / 1000;
    if (i == 0)
      MoveToEx(&pen, X, Y, nullptr);
    else
      LineTo(image, &pen, c.blue, X, Y);
  }
  if (bins > 0) LineTo(image, &pen, c.blue, pen.x, pen.y);
  DrawAreaLabel(image, x, y, w, h, label);
}
