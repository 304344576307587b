#include "vorn_settings.h"

#include <cstdlib>

static std::string setting(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  return (value != nullptr && value[0] != 0) ? value : fallback;
}

std::string vorn_install_dir() { return setting("VORN_INSTALL_DIR", "/usr/lib/quarn/vorns"); }
std::string vorn_proc_dir() { return setting("VORN_PROC_DIR", "/proc"); }
std::string vorn_dev_dir() { return setting("VORN_DEV_DIR", "/dev"); }
