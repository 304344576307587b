// Hands a request path to the page engine and sends what it builds.
#include <strings.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "http_reply.h"
#include "idi.h"
#include "micro_httpd.h"
#include "namespace.h"
#include "storage.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

int cfg_lib_available = 0;

// The query of a login path would carry the password: it never reaches the log.
static std::string loggedPath(const char* path) {
  if (strncasecmp(path, "/login?", 7) == 0) return std::string(path, 7);
  return path;
}

// Exception texts may hold what a client sent: shown as text, never as markup.
static std::string htmlText(const char* text) {
  std::string escaped;
  for (; *text != 0; text++) {
    switch (*text) {
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '&': escaped += "&amp;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped.push_back(*text);
    }
  }
  return escaped;
}

static void sendErrorPage(vornException& failure) {
  failure.Print();
  try {
    vornMemoryFile page("error.html");
    char line[256];
    failure.Print(line, sizeof(line));
    page.Replace("@error_line0@", htmlText(line).c_str());
    if (failure.GetInfo()[0] != 0) page.Replace("@error_line1@", htmlText(failure.GetInfo()).c_str());
    send_headers(200, "Ok", nullptr, get_mime_type(page.GetName()), -1, -1);
    vorn_out_html_data(page.GetData(), page.Length());
  } catch (vornException&) {
    exit(1);  // without error.html there is nothing to send
  }
}

int vorn_serve_cgi(const char* path) {
  syslog(LOG_INFO, "CGI input:<%s>\n", loggedPath(path).c_str());
  cfg_lib_available = vorn_os_cfg_lib_available();
  try {
    vornNamespaceList list;
    {
      vornStorage storage("storage.ini");
      storage.ReadNamespaces(list);
    }
    vornMemoryFile page;
    if (list.Parse(path, page) != 0) return -1;
    const char* mime = get_mime_type(page.GetName());
    vorn_report_log_string("RETURN RESPONSE(%s), LEN=%d\n", mime, static_cast<int>(page.Length()));
    if (strncmp(mime, "text/html", 9) == 0)
      send_headers(200, "Ok", nullptr, mime, -1, -1);
    else
      send_headers(200, "Ok", nullptr, mime, static_cast<long>(page.Length()), page.GetModifyTime());
    vorn_out_html_data(page.GetData(), page.Length());
    return 0;
  } catch (vornException& failure) {
    sendErrorPage(failure);
    return 0;
  }
}
