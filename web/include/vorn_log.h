// The one route to the system log.
#pragma once

// Sends "vorn_httpd:<text>" to syslog at LOG_INFO; text is cut to 4095 characters.
void vorn_report_log_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Does nothing: lets SIGALRM interrupt a blocking lock without ending the process.
void sig_handler(int);
