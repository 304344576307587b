/*
 * Formats a message into a fixed buffer, cut at 4095 characters, and passes it to syslog at info
 * level.
 */
#include "vorn_log.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>

void vorn_report_log_string(const char* format, ...) {
  char buffer[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  syslog(LOG_INFO, "vorn_httpd:<%s>\n", buffer);
}

void sig_handler(int) {}
