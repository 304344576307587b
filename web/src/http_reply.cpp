/*
 * Writes HTTP replies to standard output: the header block, a complete error page, or raw page
 * data. Headers must go out before any body, since send_headers ends with the blank line that
 * separates the two.
 */
#include "http_reply.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static const char* const serverName = "vorn_httpd";

static void printTime(const char* header, time_t when) {
  char text[100];
  struct tm utc;
  gmtime_r(&when, &utc);
  strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &utc);
  printf("%s: %s\r\n", header, text);
}

void send_headers(int status, const char* title, const char* extra_header, const char* mime_type, long length,
                  long modified) {
  printf("%s %d %s\r\n", "HTTP/1.0", status, title);
  printf("Server: %s\r\n", serverName);
  printTime("Date", time(nullptr));
  if (extra_header != nullptr) printf("%s\r\n", extra_header);
  if (mime_type != nullptr) printf("Content-Type: %s\r\n", mime_type);
  // A length of -1, as send_error passes, leaves the header out; the closing connection then marks
  // the end of the body.
  if (length >= 0) printf("Content-Length: %lld\r\n", static_cast<long long>(length));
  if (modified != -1 && (mime_type == nullptr || strcmp(mime_type, "image/jpeg") != 0))
    printTime("Last-Modified", static_cast<time_t>(modified));
  // No page of this server may be shown inside another page's frame, where a click meant for that
  // page would land on one of ours (a restart, a setting).
  printf("X-Frame-Options: DENY\r\n");
  printf("Content-Security-Policy: frame-ancestors 'none'\r\n");
  printf("Cache-Control: no-cache\r\n");
  printf("Pragma: no-cache\r\n");
  printf("Connection: close\r\n");
  printf("\r\n");
}

// Does not return: it flushes the page and ends the process with status 1, so callers need no
// return path after it.
void send_error(int status, const char* title, const char* extra_header, const char* text) {
  send_headers(status, title, extra_header, "text/html", -1, -1);
  printf("<HTML><HEAD><TITLE>%d %s</TITLE></HEAD>\n<BODY BGCOLOR=\"#cc9999\"><H4>%d %s</H4>\n", status, title,
         status, title);
  printf("%s\n", text);
  printf("<HR>\n<ADDRESS>%s</ADDRESS>\n</BODY></HTML>\n", serverName);
  fflush(stdout);
  exit(1);
}

void vorn_out_html_data(const char* data, unsigned int length) {
  if (data == nullptr || length == 0) return;
  while (length > 0) {
    // fwrite may take fewer bytes than asked, so the loop goes on from there; a write that takes
    // nothing ends it instead of spinning.
    size_t written = fwrite(data, 1, length, stdout);
    if (written == 0) break;
    data += written;
    length -= static_cast<unsigned int>(written);
  }
  fflush(stdout);
}
