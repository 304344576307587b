// The kernel log: the printk lines kept in a ring of kKernelLogBytes, as a kernel's log buffer
// keeps them, and in the host sent on as they come.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <linux24/kernel.h>

#include "../log_ring.h"
#include "../sim.h"

namespace vsim {
namespace {

// A line without a <n> prefix has the kernel's default message level, KERN_WARNING; a console
// shows that level and the more urgent ones.
constexpr int kDefaultLevel = 4;
constexpr int kConsoleLevel = 4;
// As the kernel's printk buffer.
constexpr size_t kLongestLine = 1024;

std::mutex mutex;
LogRing ring{kKernelLogBytes};
std::string partial;  // text of a line not yet ended
LogSink sink;

// A whole line into the log, its level taken from a <n> prefix.
void take_line(std::string line) {
  int level = -1;
  if (line.size() >= 3 && line[0] == '<' && line[2] == '>' && line[1] >= '0' && line[1] <= '7') {
    level = line[1] - '0';
    line.erase(0, 3);
  }
  if (sink)
    sink((level < 0 ? kDefaultLevel : level) <= kConsoleLevel, "kernel: " + line);
  ring.add(level, "", line);
}

void append(const char* text) {
  partial += text;
  size_t end;
  while ((end = partial.find('\n')) != std::string::npos) {
    take_line(partial.substr(0, end));
    partial.erase(0, end + 1);
  }
  // Text that never ends a line is kept no longer than a line can be.
  while (partial.size() >= kLongestLine) {
    take_line(partial.substr(0, kLongestLine));
    partial.erase(0, kLongestLine);
  }
}

}  // namespace

std::vector<LogLine> kernel_log() {
  std::lock_guard lock(mutex);
  std::vector<LogLine> lines;
  if (ring.dropped())
    lines.push_back({kDefaultLevel, ring.dropped_note()});
  for (LogRing::Entry& entry : ring.entries())
    lines.push_back({entry.level, std::move(entry.text)});
  return lines;
}

size_t kernel_log_kept_bytes() {
  std::lock_guard lock(mutex);
  return ring.kept_bytes();
}

void clear_kernel_log() {
  std::lock_guard lock(mutex);
  ring.clear();
}

void send_kernel_log(LogSink to) {
  std::lock_guard lock(mutex);
  sink = std::move(to);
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
