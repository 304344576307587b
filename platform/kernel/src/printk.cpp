// The kernel log: every printk line is kept for tests and, in the host, shown.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <linux24/kernel.h>

#include "../sim.h"

namespace vsim {
namespace {

std::mutex mutex;
std::vector<LogLine> lines;
std::string partial;  // text of a line not yet ended
bool echo = false;

void append(const char* text) {
  partial += text;
  size_t end;
  while ((end = partial.find('\n')) != std::string::npos) {
    std::string line = partial.substr(0, end);
    partial.erase(0, end + 1);
    int level = -1;
    if (line.size() >= 3 && line[0] == '<' && line[2] == '>' && line[1] >= '0' && line[1] <= '7') {
      level = line[1] - '0';
      line.erase(0, 3);
    }
    if (echo)
      std::fprintf(stderr, "kernel: %s\n", line.c_str());
    lines.push_back({level, line});
  }
}

}  // namespace

std::vector<LogLine> kernel_log() {
  std::lock_guard lock(mutex);
  return lines;
}

void clear_kernel_log() {
  std::lock_guard lock(mutex);
  lines.clear();
}

void echo_kernel_log(bool on) {
  std::lock_guard lock(mutex);
  echo = on;
}

}  // namespace vsim

extern "C" int printk(const char* format, ...) {
  char buffer[1024];
  va_list ap;
  va_start(ap, format);
  int length = vsnprintf(buffer, sizeof(buffer), format, ap);
  va_end(ap);
  std::lock_guard lock(vsim::mutex);
  vsim::append(buffer);
  return length;
}
