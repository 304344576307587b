// Chart pictures (bar, pie, placeholder) drawn with libgd and written as JPEG.
#pragma once
#include <gd.h>

#include <memory>

#include "vorn_pictures.h"

struct vornImageDeleter {
  void operator()(gdImagePtr image) const { gdImageDestroy(image); }
};
using vornImage = std::unique_ptr<gdImage, vornImageDeleter>;

// Palette indices of the standard colours; init_graph allocates them first, in this order,
// so grey (index 0) is the background of every picture.
struct vornChartColours {
  int grey, dkgrey, black, white, green, orange, blue, red, cyan, yellow;
};
extern vornChartColours chart_colours;

// A framed canvas with the title and the standard palette; null when libgd cannot create it.
vornImage init_graph(const char* title, int width, int height);

// Writes the picture as progressive JPEG of quality 95; 0 when written, -1 otherwise.
int write_picture(vornImage image, const char* file);

// The drawing stages, without writing; null when the arguments cannot be drawn.
vornImage bar_chart_image(const char* title, const unsigned long* values, int count, int first_label);
vornImage pie_list_image(const char* title, const unsigned long* values, int count, const char* const* labels,
                         const char* rest_label);
vornImage pie_chart_image(const char* title, unsigned long total, const unsigned long* values,
                          const char* const* labels, const char* rest_label);
vornImage not_available_image(const char* title, const char* text);

// Pie of exactly 10 slots (0 for an empty one); total counts the values without a slot too.
int pie_chart(const char* file, const char* title, unsigned long total, const unsigned long* values,
              const char* const* labels, const char* rest_label);

// Slice geometry: end point on the rim and the flood-fill seed of the slice from..to (turn fractions).
struct vornArc {
  int x1, y1, x2, y2;
};
const vornArc* calc_arc(float from, float to);

// Pie slot k (0 to 9) is painted with this palette index.
constexpr int pie_slot_colour(int slot) { return 4 + slot; }
constexpr int pie_slots = 10;
