// Hands a request path to the page engine and sends what it builds.
#include <strings.h>
#include <syslog.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "form_token.h"
#include "http_reply.h"
#include "idi.h"
#include "micro_httpd.h"
#include "namespace.h"
#include "storage.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

int cfg_lib_available = 0;

// The query of a login path would carry the password, a form's its token: neither reaches the log.
static std::string loggedPath(const char* path) {
  if (strncasecmp(path, "/login?", 7) == 0) return std::string(path, 7);
  std::string field = std::string(vornFormTokenField) + "=";
  std::string logged;
  const char* rest = path;
  for (const char* at = strstr(path, field.c_str()); at != nullptr; at = strstr(at + 1, field.c_str())) {
    if (at == path || at < rest || (at[-1] != '?' && at[-1] != '&')) continue;
    const char* value = at + field.size();
    logged.append(rest, static_cast<size_t>(value - rest)).append("*");
    rest = value + strcspn(value, "&");
  }
  return logged + rest;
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

// What failed, in the words of the page's reader: the kind of failure, then what the thrower said
// and the system's reason.
static std::string errorWords(vornException& failure) {
  static const char* const kinds[] = {
      "The server ran out of memory, or a computation failed",
      "The request was refused",
      "A file could not be opened",
      "The page grew beyond its limits",
      "The page grew beyond its limits",
      "A form field or a setting is missing",
      "The page description storage.ini is faulty",
      "The adapter is not running",
  };
  int type = failure.GetType();
  std::string words = type >= 0 && type < static_cast<int>(sizeof(kinds) / sizeof(kinds[0])) ? kinds[type]
                                                                                               : "The page failed";
  if (failure.GetInfo()[0] != 0) words += std::string(": ") + failure.GetInfo();
  if (failure.GetError() != 0) words += std::string(" (") + strerror(failure.GetError()) + ")";
  return words + ".";
}

static void sendErrorPage(vornException& failure) {
  failure.Print();
  try {
    vornMemoryFile page("error.html");
    char line[256];
    failure.Print(line, sizeof(line));
    page.Replace("@error_words@", htmlText(errorWords(failure).c_str()).c_str());
    page.Replace("@error_line0@", htmlText(line).c_str());
    page.Replace("@error_line1@", htmlText(failure.GetInfo()).c_str());
    vorn_fill_form_token(page);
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
