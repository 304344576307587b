// Memory the driver keeps because an adapter may still hold it, as its kernel log lines
// "VORN_TTY: keeping <bytes> bytes at <address>: <why>" name it.
#pragma once

#include <string>
#include <vector>

namespace ttytest {

struct KeptBlock {
  void* address;
  unsigned long bytes;
  std::string why;
};

std::vector<KeptBlock> kept_blocks();
// Frees them, once whatever held them is gone, so that a test ends with nothing in use.
void give_back(const std::vector<KeptBlock>& blocks);

}  // namespace ttytest
