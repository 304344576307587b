// The argument record of the core driver's /proc fallback ioctls.
#pragma once
#include <cstdint>

struct vorn_ioctl_argument {
  int32_t length;
  void* buffer;
};

// Control channel: command out, answer in. IDI channel: request out, message in.
enum : unsigned long {
  vornIoctlControlCommand = 0x3701,
  vornIoctlControlAnswer = 0x3702,
  vornIoctlIdiRequest = 0x3703,
  vornIoctlIdiMessage = 0x3704,
};
