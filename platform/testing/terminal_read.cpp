/*
 * Polls a descriptor against a steady-clock deadline and appends what arrives to the caller's text
 * until the wanted string is in it.
 */
#include "testing/terminal_read.h"

#include <poll.h>
#include <unistd.h>

namespace vsim {

TerminalRead read_until(int fd, const std::string& wanted, std::chrono::milliseconds limit, std::string& seen) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (seen.find(wanted) == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      return TerminalRead::TimedOut;
    pollfd p{fd, POLLIN, 0};
    // The extra millisecond covers the fraction the cast cut off; a timeout or interrupted poll
    // returns to the deadline check.
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0)
      continue;
    char buffer[512];
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0)
      return TerminalRead::HungUp;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return TerminalRead::Shown;
}

}  // namespace vsim
