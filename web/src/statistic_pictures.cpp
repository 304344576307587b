#include "statistic_pictures.h"

#include <cerrno>
#include <string>

#include "vorn_pictures.h"
#include "vorn_exception.h"

void vorn_create_default_statistic_pictures(const char* title, const char* text, const char* dir, const char* file) {
  std::string picture = std::string(dir) + file;
  errno = 0;
  if (vorn_draw_not_available_chart(title, text, picture.c_str()) != 0)
    VORN_THROW("src/value", vornExcFileNotFound, errno, picture.c_str());
}
