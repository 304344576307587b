/*
 * Draws the eye points received up to the spot as small squares on a grid, with the newest ones in
 * a colour of their own. Eye records are bookmarks of type event_eye, each carrying 23 points.
 * DrawEYE finds the record that is in progress at the spot, walks back through earlier records
 * until it has enough points, then paints from oldest to newest so that newer squares lie on top.
 * The bookmarks must be ordered by sample.
 */
#include <cstring>

#include "tap_pictures.h"

namespace {

unsigned short eye_point(const tagStateEvent* event, int index) {
  unsigned short point;
  // The text field is a char array with no alignment promise for 16-bit values, so the point is
  // copied out. The index must lie in 0 to 22.
  memcpy(&point, event->text + 2 * index, sizeof point);
  return point;
}

int previous_eye(const tagBookmark* bookmarks, int from) {
  for (int i = from - 1; i >= 0; i--)
    if (bookmarks[i].event->type == event_eye) return i;
  return -1;
}

void draw_grid(gdImagePtr im, int x, int y, int w, int h, int cx, int cy) {
  int W = w - 2, H = h - 2;
  int colour = chart_colours.dkgrey;
  if (W / 10 > 7)
    for (int i = 0; i <= 10; i++) {
      // The extra pixel after the first line makes the last one land on the right edge: with i =
      // 10 the column is x + 1 + W + 1 = x + w.
      int X = x + 1 + i * W / 10 + (i > 0 ? 1 : 0);
      gdImageLine(im, X, y + h - 1, X, y, colour);
    }
  if (H / 10 > 7)
    for (int i = 0; i <= 10; i++) {
      int Y = y + i * H / 10 + (i > 0 ? 1 : 0);
      gdImageLine(im, x + 1, Y, x + w, Y, colour);
    }
  gdImageLine(im, cx, y + h - 1, cx, y, colour);
  gdImageLine(im, x + 1, cy, x + w, cy, colour);
}

}  // namespace

void DrawEYE(gdImagePtr image, int x, int y, int w, int h, long spot, const tagBookmark* bookmarks,
             int bookmark_count) {
  const vornChartColours& c = chart_colours;
  Rectangle(image, c.black, x, y, x + w + 1, y + h + 1, 0, 1);
  if (w < 3 || h < 3) return;
  int W = w - 2, H = h - 2;
  int cx = x + 1 + W / 2, cy = y + 1 + H / 2;
  draw_grid(image, x, y, w, h, cx, cy);

  // The eye record that holds the spot, and how far into it the spot lies.
  int after = 0;
  while (after < bookmark_count && bookmarks[after].sample <= spot) after++;
  // The record in progress is the first eye event after the spot. Without one, just the grid is
  // drawn.
  int newest = after;
  while (newest < bookmark_count && bookmarks[newest].event->type != event_eye) newest++;
  if (newest == bookmark_count) return;
  int before = previous_eye(bookmarks, after);
  long next_sample = bookmarks[newest].sample;
  int position = 22;
  // The 23 points are taken as evenly spread between two eye events. With events at samples 1000
  // and 1230 and the spot at 1100, 100 * 23 / 230 = 10, so points 0 to 10 are shown. With no
  // earlier eye event the whole record counts.
  if (before >= 0 && bookmarks[before].sample != next_sample)
    position = static_cast<int>((spot - bookmarks[before].sample) * eye_points_per_event /
                                (next_sample - bookmarks[before].sample));

  const int limit = EyeColorTable[0].count + EyeColorTable[1].count;
  int oldest = newest;
  int gathered = position + 1;
  while (gathered < limit) {
    int previous = previous_eye(bookmarks, oldest);
    if (previous < 0) break;
    oldest = previous;
    gathered += eye_points_per_event;
  }
  // Whole records are gathered, so the oldest may bring too many points. If the limit were 50 and
  // position 10, the sum would go 11, 34, 57 and the oldest record would lose its first 7 points.
  int skip = gathered > limit ? gathered - limit : 0;
  int shown = gathered - skip;

  int drawn = 0;
  for (int record = oldest; record <= newest; record++) {
    if (bookmarks[record].event->type != event_eye) continue;
    int first = record == oldest ? skip : 0;
    int last = record == newest ? position : eye_points_per_event - 1;
    for (int i = first; i <= last; i++, drawn++) {
      unsigned short point = eye_point(bookmarks[record].event, i);
      // Both coordinates are signed bytes, so -128 reaches half the width or height from the
      // centre.
      int l = static_cast<signed char>(point & 0xFF), u = static_cast<signed char>(point >> 8);
      int X = cx + W * l / 256, Y = cy - H * u / 256;
      bool newer = drawn >= shown - EyeColorTable[0].count;
      int colour = newer ? EyeColorTable[0].colour : EyeColorTable[1].colour;
      gdImageFilledRectangle(image, X - 1, Y - 1, X + 1, Y + 1, colour);
      gdImageRectangle(image, X - 2, Y - 2, X + 2, Y + 2, c.black);
    }
  }
}
