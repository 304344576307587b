// vorn_httpd's drawing functions: each loads the picture module at its first call and hands over to it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "vorn_audiotap.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_pictures.h"

static const char* const unit = "src/value";

// VORN_PICTURES_MODULE, else vorn_pictures.so beside the program.
static std::string modulePath() {
  const char* set = getenv("VORN_PICTURES_MODULE");
  if (set != nullptr && set[0] != 0) return set;
  char program[PATH_MAX];
  // readlink writes no terminating NUL, so the string below is built from the returned length.
  ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
  // Without a readable link the bare name is left to dlopen, which looks for a name without a
  // slash in the library search path.
  if (length <= 0) return "vorn_pictures.so";
  std::string folder(program, static_cast<size_t>(length));
  // The + 1 keeps the slash: "/opt/bin/server" gives "/opt/bin/vorn_pictures.so".
  return folder.substr(0, folder.rfind('/') + 1) + "vorn_pictures.so";
}

static const vornPictureTable& pictures() {
  // Set only after a successful load, so a failed one is tried again at the next call. The module
  // stays open because the table points into it.
  static const vornPictureTable* table = nullptr;
  if (table != nullptr) return *table;
  std::string path = modulePath();
  // RTLD_NOW makes unresolved symbols fail here instead of in the middle of a drawing.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Taking the type from the declaration keeps the cast in step with the header.
  auto entry = module != nullptr ? reinterpret_cast<decltype(&vorn_picture_table)>(dlsym(module, VORN_PICTURE_TABLE))
                                 : nullptr;
  if (entry == nullptr) {
    const char* why = dlerror();
    vorn_report_log_string("can't load the picture module: %s", why != nullptr ? why : path.c_str());
    std::string text = "the picture module " + path + " cannot be loaded, so no picture can be drawn";
    VORN_THROW(unit, vornExcFileNotFound, 0, text.c_str());
  }
  table = entry();
  return *table;
}

int vorn_draw_chart(const char* title, const unsigned long* values, int count, int first_label, const char* file) {
  // A module that cannot be loaded throws out of this call; the return value only reports on the
  // drawing itself.
  return pictures().draw_chart(title, values, count, first_label, file);
}

int vorn_draw_pie_chart(const char* title, const unsigned long* values, int count, const char* const* labels,
                        const char* rest_label, const char* file) {
  return pictures().draw_pie_chart(title, values, count, labels, rest_label, file);
}

int vorn_draw_not_available_chart(const char* title, const char* text, const char* file) {
  return pictures().draw_not_available_chart(title, text, file);
}

int analyse(const char* log, const char* prefix, int use_ulaw, long rangex, long rangey, long spot, long offset,
            int fftsize) {
  return pictures().analyse(log, prefix, use_ulaw, rangex, rangey, spot, offset, fftsize);
}
