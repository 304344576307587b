/*
 * Draws a title and one line of text on the common chart frame, to stand in for a chart, and
 * writes it as a JPEG.
 */
#include <gdfontg.h>

#include "chart_text.h"
#include "vorn_chart.h"

vornImage not_available_image(const char* title, const char* text) {
  vornImage image = init_graph(title, 512, 256);
  if (image) chart_string(image.get(), gdFontGetGiant(), 128, 128, text, chart_colours.black);
  return image;
}

int vorn_draw_not_available_chart(const char* title, const char* text, const char* file) {
  return write_picture(not_available_image(title, text), file);
}
