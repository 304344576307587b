// The picture module's entry: the drawing functions, linked with libgd in this module alone.
#include "vorn_audiotap.h"
#include "vorn_pictures.h"

extern "C" const vornPictureTable* vorn_picture_table() {
  static const vornPictureTable table = {vorn_draw_chart, vorn_draw_pie_chart, vorn_draw_not_available_chart,
                                         analyse};
  return &table;
}
