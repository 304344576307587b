/*
 * Supplies the drawing primitives and the colours that the pictures share. FillColorTables copies
 * colours out of chart_colours, so it has to run again once a new picture has its palette. The
 * line helpers keep the pen position in the caller's struct, so curves with their own pens do not
 * disturb each other.
 */
#include <gdfontmb.h>

#include <cstring>

#include "tap_pictures.h"

int StateEventTypeColorTable[4];
tagEyeColor EyeColorTable[2];

void FillColorTables() {
  const vornChartColours& c = chart_colours;
  StateEventTypeColorTable[event_download] = c.green;
  StateEventTypeColorTable[event_trace] = c.yellow;
  StateEventTypeColorTable[event_training] = c.yellow;
  StateEventTypeColorTable[event_line_change] = c.orange;
  // The two counts add up to the 1000 points that DrawEYE draws at most.
  EyeColorTable[0] = {100, c.white};
  EyeColorTable[1] = {900, c.dkgrey};
}

void Rectangle(gdImagePtr image, int colour, int x1, int y1, int x2, int y2, int no_fill, int black_fill) {
  gdImageRectangle(image, x1, y1, x2, y2, colour);
  if (!no_fill)
    gdImageFilledRectangle(image, x1 + 1, y1 + 1, x2 - 1, y2 - 1,
                           black_fill ? chart_colours.black : chart_colours.white);
}

void MoveToEx(_vorn_image_pos* pen, int x, int y, _vorn_image_pos* old) {
  if (old != nullptr) *old = *pen;
  *pen = {x, y};
}

void LineTo(gdImagePtr image, _vorn_image_pos* pen, int colour, int x, int y) {
  gdImageLine(image, pen->x, pen->y, x, y, colour);
  *pen = {x, y};
}

void DrawAreaLabel(gdImagePtr image, int x, int y, int w, int h, const char* label) {
  const vornChartColours& c = chart_colours;
  Rectangle(image, c.black, x, y, x + w + 1, y + h + 1, 1, 0);
  int n = static_cast<int>(strlen(label));
  // The font is 7 pixels wide: 10 letters from x + 3 are backed by grey up to x + 73, and the
  // border follows at x + 74.
  gdImageFilledRectangle(image, x + 1, y + 1, x + 3 + 7 * n, y + 14, c.grey);
  gdImageString(image, gdFontGetMediumBold(), x + 3, y + 1,
                reinterpret_cast<unsigned char*>(const_cast<char*>(label)), c.black);
  gdImageRectangle(image, x, y, x + 4 + 7 * n, y + 15, c.black);
}
