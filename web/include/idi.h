// The core driver's IDI channel and the configuration-library probe.
#pragma once

// 1 when the driver-directory entry names both "cfglib" and "cfgstate", else 0.
int vorn_os_cfg_lib_available();
