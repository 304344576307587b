// The pictures of the pages, written as JPEG files: chart pictures and the audio-tap analysis.
//
// Drawing needs libgd and the many libraries it loads, so vorn_httpd keeps it in a module of its
// own, loaded by the first page that draws (picture_module.cpp); pages that draw nothing start
// without it. The tests and tools link the drawing code itself.
#pragma once

// Bar chart of counters on a 512 x 256 canvas, the bars labelled first_label, first_label + 1, ...
// up to 31 at most (hours from 0, days of the month from 1); 0 when written, -1 otherwise.
int vorn_draw_chart(const char* title, const unsigned long* values, int count, int first_label, const char* file);
// Pie chart of the first 10 non-zero counters; the rest go to the slice named rest_label.
int vorn_draw_pie_chart(const char* title, const unsigned long* values, int count, const char* const* labels,
                        const char* rest_label, const char* file);
// Placeholder picture that carries only a text, 512 x 256.
int vorn_draw_not_available_chart(const char* title, const char* text, const char* file);

// The drawing functions as the picture module hands them over.
struct vornPictureTable {
  decltype(&vorn_draw_chart) draw_chart;
  decltype(&vorn_draw_pie_chart) draw_pie_chart;
  decltype(&vorn_draw_not_available_chart) draw_not_available_chart;
  int (*analyse)(const char* log, const char* prefix, int use_ulaw, long rangex, long rangey, long spot, long offset,
                 int fftsize);
};

// The picture module's one entry point.
#define VORN_PICTURE_TABLE "vorn_picture_table"
extern "C" const vornPictureTable* vorn_picture_table();
