// HTTP/1.0 replies on standard output.
#pragma once

// extra_header and mime_type may be null; length < 0: no Content-Length; modified -1: no Last-Modified.
void send_headers(int status, const char* title, const char* extra_header, const char* mime_type, long length,
                  long modified);
// A complete short error page; exits the process with status 1.
[[noreturn]] void send_error(int status, const char* title, const char* extra_header, const char* text);
const char* get_mime_type(const char* name);
// Writes all length bytes (until a write transfers nothing) and flushes.
void vorn_out_html_data(const char* data, unsigned int length);
