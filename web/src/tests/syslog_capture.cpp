/*
 * Replaces the syslog entry points, formats each message and appends it to one list shared by the
 * whole process. Lines stay there until a test clears them.
 */
#include "syslog_capture.h"

#include <cstdarg>
#include <cstdio>

std::vector<std::string>& captured_log_lines() {
  static std::vector<std::string> lines;
  return lines;
}

bool log_contains(const std::string& text) {
  for (const std::string& line : captured_log_lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

static void capture(const char* format, va_list args) {
  // Longer messages are cut to 8191 characters.
  char buffer[8192];
  vsnprintf(buffer, sizeof(buffer), format, args);
  captured_log_lines().push_back(buffer);
}

// Defined in the test program, these take the place of the C library's functions.
extern "C" void syslog(int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  capture(format, args);
  va_end(args);
}

// Fortified glibc builds call this in place of syslog.
extern "C" void __syslog_chk(int, int, const char* format, ...) {
  va_list args;
  va_start(args, format);
  capture(format, args);
  va_end(args);
}
