// Installation paths, overridable through the environment so that tests run without root.
#pragma once
#include <string>

// VORN_INSTALL_DIR, default "/usr/lib/quarn/vorns".
std::string vorn_install_dir();
// VORN_PROC_DIR, default "/proc".
std::string vorn_proc_dir();
// VORN_DEV_DIR, default "/dev".
std::string vorn_dev_dir();
