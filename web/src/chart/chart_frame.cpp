/*
 * Provides the canvas the charts share and writes finished pictures to disk. init_graph installs
 * the libgd error handler, stores the allocated colour indices in the global chart_colours and
 * draws bevel, frames and title; the charts then draw with those indices. write_picture takes over
 * the image, so it is released on return whether or not writing succeeds.
 */
#include <gdfontmb.h>

#include <cstdarg>
#include <cstdio>

#include "chart_text.h"
#include "vorn_chart.h"
#include "vorn_log.h"

vornChartColours chart_colours;

// libgd reports its own faults on standard error, which may be the client's connection: log them instead.
static void log_gd_message(int priority, const char* format, va_list args) {
  char text[512];
  vsnprintf(text, sizeof text, format, args);
  vorn_report_log_string("libgd (%d): %s", priority, text);
}

vornImage init_graph(const char* title, int width, int height) {
  gdSetErrorMethod(log_gd_message);
  vornImage image(gdImageCreate(width, height));
  if (!image) return nullptr;
  gdImagePtr im = image.get();
  vornChartColours& c = chart_colours;
  // The first colour allocated in a palette image is its background, so grey must stay first. The
  // order also fixes the indices, 0 for grey to 9 for yellow.
  c.grey = gdImageColorAllocate(im, 192, 192, 192);
  c.dkgrey = gdImageColorAllocate(im, 128, 128, 128);
  c.black = gdImageColorAllocate(im, 0, 0, 0);
  c.white = gdImageColorAllocate(im, 255, 255, 255);
  c.green = gdImageColorAllocate(im, 0, 128, 92);
  c.orange = gdImageColorAllocate(im, 255, 128, 0);
  c.blue = gdImageColorAllocate(im, 0, 0, 255);
  c.red = gdImageColorAllocate(im, 255, 0, 0);
  c.cyan = gdImageColorAllocate(im, 0, 192, 255);
  c.yellow = gdImageColorAllocate(im, 255, 255, 0);

  for (int i = 0; i < 5; i++) {
    gdImageLine(im, i, i, width - i, i, c.white);
    gdImageLine(im, i, i, i, height - i, c.white);
    gdImageLine(im, i, height - 1 - i, width - 1 - i, height - 1 - i, c.dkgrey);
    gdImageLine(im, width - 1 - i, i, width - 1 - i, height - 1 - i, c.dkgrey);
  }
  gdImageRectangle(im, 20, 25, width - 21, height - 21, c.black);
  gdImageRectangle(im, 19, 24, width - 22, height - 22, c.white);
  // Drawn after the bevel because it covers the outermost of the five bevel rings.
  gdImageRectangle(im, 0, 0, width - 1, height - 1, c.black);
  chart_string(im, gdFontGetMediumBold(), 20, 8, title, c.blue);
  return image;
}

int write_picture(vornImage image, const char* file) {
  if (!image) return -1;
  FILE* out = fopen(file, "wb");
  if (out == nullptr) return -1;
  // For a JPEG the interlace flag means progressive encoding.
  gdImageInterlace(image.get(), 1);
  gdImageJpeg(image.get(), out, 95);
  // A full disk shows only here; the picture is then not whole.
  bool written = ferror(out) == 0;
  // fclose flushes what is still buffered, so it can fail even though ferror found nothing.
  if (fclose(out) != 0) written = false;
  return written ? 0 : -1;
}
