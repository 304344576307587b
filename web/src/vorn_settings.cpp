/*
 * Reads settings from environment variables, with a built-in default for a variable that is unset
 * or empty.
 */
#include "vorn_settings.h"

#include <cstdlib>

static std::string setting(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  return (value != nullptr && value[0] != 0) ? value : fallback;
}

std::string vorn_install_dir() { return setting("VORN_INSTALL_DIR", "/usr/lib/quarn/vorns"); }
std::string vorn_proc_dir() { return setting("VORN_PROC_DIR", "/proc"); }
std::string vorn_dev_dir() { return setting("VORN_DEV_DIR", "/dev"); }

// Numbers are held to 1 through 3600: 7200 gives 3600, and text without a number gives 1, not the
// fallback.
int vorn_setting_seconds(const char* variable, int fallback) {
  const char* text = getenv(variable);
  if (text == nullptr || text[0] == 0) return fallback;
  long value = strtol(text, nullptr, 10);
  if (value < 1) return 1;
  return value > 3600 ? 3600 : static_cast<int>(value);
}

int vorn_request_seconds() { return vorn_setting_seconds("VORN_REQUEST_SECONDS", 10); }
