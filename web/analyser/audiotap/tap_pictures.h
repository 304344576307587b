// Drawing of the audio-tap pictures: pen helpers, colour tables, waveform and eye pattern.
#pragma once
#include <gd.h>

#include <string>

#include "audiotap_analyser.h"

struct _vorn_image_pos {
  int x;
  int y;
};

// Marker colour of event types 0 to 3 (download, trace, training, CTS/DCD); refilled for every picture.
extern int StateEventTypeColorTable[4];
// Eye point bands, newest first: {count, colour}.
struct tagEyeColor {
  int count;
  int colour;
};
extern tagEyeColor EyeColorTable[2];
// Fills both tables from the palette of the picture just created.
void FillColorTables();

// Outline in colour; unless no_fill, the inside filled black (black_fill) or white.
void Rectangle(gdImagePtr image, int colour, int x1, int y1, int x2, int y2, int no_fill, int black_fill);
void MoveToEx(_vorn_image_pos* pen, int x, int y, _vorn_image_pos* old);
void LineTo(gdImagePtr image, _vorn_image_pos* pen, int colour, int x, int y);
// The frame again and a grey label box in the top left corner of a drawing area.
void DrawAreaLabel(gdImagePtr image, int x, int y, int w, int h, const char* label);

// Waveform of one direction around spot. When status is given, it receives the texts of the last event of
// each type 0 to 4 at or left of the centre column, each followed by a blank, cut to status_size.
void DrawSignal(gdImagePtr image, int x, int y, int w, int h, long spot, long rangex, long rangey, int fftsize,
                int use_ulaw, long count, const unsigned char* samples, const tagBookmark* bookmarks,
                int bookmark_count, const char* label, char* status = nullptr, int status_size = 0);

// "Rx: -85/-688": sign, magnitude number 0 to 127 and linear value of the sample at the spot (the last
// sample beyond the end, the first before the start, code 0 without samples).
std::string WaveformLabel(const char* direction, const unsigned char* samples, long count, long spot, int use_ulaw);

// Up to 1000 eye points of the eye records up to the one that holds spot.
void DrawEYE(gdImagePtr image, int x, int y, int w, int h, long spot, const tagBookmark* bookmarks,
             int bookmark_count);
