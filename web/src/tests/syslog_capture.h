// Captures the lines vorn_httpd code sends to syslog, in place of the system log.
#pragma once
#include <string>
#include <vector>

std::vector<std::string>& captured_log_lines();
bool log_contains(const std::string& text);
