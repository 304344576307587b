// Installation paths, overridable through the environment so that tests run without root.
#pragma once
#include <string>

// VORN_INSTALL_DIR, default "/usr/lib/quarn/vorns".
std::string vorn_install_dir();
// VORN_PROC_DIR, default "/proc".
std::string vorn_proc_dir();
// VORN_DEV_DIR, default "/dev".
std::string vorn_dev_dir();
// A whole number of seconds from the environment variable, 1 to 3600; fallback when it is not set.
int vorn_setting_seconds(const char* variable, int fallback);
// VORN_REQUEST_SECONDS, default 10: how long a client may take to send its whole request.
int vorn_request_seconds();
