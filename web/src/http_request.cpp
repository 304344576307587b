#include "http_request.h"

#include <strings.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "session.h"

static const vornHttpRefusal noRequest = {400, "Bad Request", "No request found."};
static const vornHttpRefusal unparsable = {400, "Bad Request", "Can't parse request."};
static const vornHttpRefusal notImplemented = {501, "Not Implemented", "That method is not implemented."};
static const vornHttpRefusal badFilename = {400, "Bad Request", "Bad filename."};
static const vornHttpRefusal badLength = {400, "Bad Request", "The Content-Length is not a number of bytes."};
static const vornHttpRefusal tooLarge = {413, "Request Entity Too Large",
                                         "The form's data is longer than the 9997 bytes this server takes."};

// The largest form body that can still be folded into the path.
static const long loginBodyMax = 9997;
// Of a body too large, this much is read and dropped before the reply, so that a client that sends
// it all gets the reply instead of a reset connection.
static const long long discardedBodyMax = 1 << 20;

enum LineResult { lineNone, lineRead, lineTooLong };

// One line with its LF, of at most max characters; the rest of a longer line is read and dropped,
// so that it can never pass for a line of its own.
static LineResult readLine(FILE* in, std::string& line, size_t max) {
  line.clear();
  int c;
  while ((c = getc(in)) != EOF) {
    if (line.size() == max) {
      while (c != EOF && c != '\n') c = getc(in);
      return lineTooLong;
    }
    line.push_back(static_cast<char>(c));
    if (c == '\n') return lineRead;
  }
  return line.empty() ? lineNone : lineRead;
}

static bool startsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, strlen(prefix)) == 0;
}

// The session cookie's value from a "Cookie:" header line.
static std::string sessionCookie(const std::string& header) {
  std::string wanted = std::string(vornSessionCookie) + "=";
  size_t at = header.find(':') + 1;
  while (at < header.size()) {
    while (at < header.size() && (header[at] == ' ' || header[at] == ';')) at++;
    size_t end = header.find_first_of(";\r\n", at);
    if (end == std::string::npos) end = header.size();
    if (header.compare(at, wanted.size(), wanted) == 0)
      return header.substr(at + wanted.size(), end - at - wanted.size());
    if (end == header.size() || header[end] != ';') break;
    at = end + 1;
  }
  return "";
}

// The value of a header line: behind the colon, without the blanks around it and the line end.
static std::string headerValue(const std::string& line) {
  size_t from = line.find_first_not_of(" \t", line.find(':') + 1);
  if (from == std::string::npos) return "";
  size_t to = line.find_last_not_of(" \t\r\n");
  return to < from ? "" : line.substr(from, to - from + 1);
}

bool vorn_request_same_origin(const vornHttpRequest& request) {
  if (request.origin.empty() && request.referer.empty()) return true;
  if (request.host.empty()) return false;
  for (const char* scheme : {"http://", "https://"}) {
    std::string site = scheme + request.host;
    if (!request.origin.empty()) {
      if (request.origin == site) return true;
    } else if (request.referer.compare(0, site.size() + 1, site + "/") == 0) {
      return true;
    }
  }
  return false;
}

// The Content-Length: a decimal number of bytes, else -1; a number beyond any body is LLONG_MAX.
static long long contentLengthOf(const std::string& line) {
  std::string value = headerValue(line);
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return -1;
  if (value.size() > 18) return LLONG_MAX;
  return atoll(value.c_str());
}

static void discard(FILE* in, long long count) {
  char chunk[4096];
  while (count > 0) {
    size_t read = fread(chunk, 1, static_cast<size_t>(count < 4096 ? count : 4096), in);
    if (read == 0) return;
    count -= static_cast<long long>(read);
  }
}

// Splits like sscanf's "%[^ ] %[^ ] %[^ ]": three fields, blanks and line ends between them skipped.
static int splitRequestLine(const std::string& line, vornHttpRequest& request) {
  std::vector<char> method(line.size() + 1), path(line.size() + 1), protocol(line.size() + 1);
  int fields = sscanf(line.c_str(), "%[^ ] %[^ ] %[^ ]", method.data(), path.data(), protocol.data());
  if (fields >= 1) request.method = method.data();
  if (fields >= 2) request.path = path.data();
  if (fields >= 3) request.protocol = protocol.data();
  return fields;
}

const vornHttpRefusal* vornReadRequest(FILE* in, vornHttpRequest& request) {
  std::string line;
  LineResult result = readLine(in, line, vornRequestLineMax);
  if (result == lineNone) return &noRequest;
  if (result == lineTooLong || splitRequestLine(line, request) < 3) return &unparsable;
  bool post = strcasecmp(request.method.c_str(), "post") == 0;

  long long contentLength = 0;
  for (;;) {
    result = readLine(in, line, vornRequestLineMax);
    if (result == lineNone || line == "\n" || line == "\r\n") break;
    if (result == lineTooLong) continue;
    if (post && startsWithNoCase(line, "content-length: ")) contentLength = contentLengthOf(line);
    if (startsWithNoCase(line, "cookie:")) request.cookie = sessionCookie(line);
    if (startsWithNoCase(line, "host:")) request.host = headerValue(line);
    if (startsWithNoCase(line, "origin:")) request.origin = headerValue(line);
    if (startsWithNoCase(line, "referer:")) request.referer = headerValue(line);
  }

  if (post && contentLength < 0) return &badLength;
  if (post && contentLength > loginBodyMax) {
    discard(in, contentLength < discardedBodyMax ? contentLength : discardedBodyMax);
    return &tooLarge;
  }
  // A form's body becomes the query, as the login form's always did.
  if (post && contentLength >= 1) {
    std::string body;
    int c;
    while (static_cast<long>(body.size()) < contentLength && (c = getc(in)) != EOF) {
      body.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
    body.resize(strcspn(body.c_str(), "\r\n"));
    if (request.path.size() + body.size() >= vornRequestLineMax) return &tooLarge;
    if (request.path.find('?') == std::string::npos) {
      request.loginPost = strcasecmp(request.path.c_str(), "/login") == 0;
      request.method = "GET";
      request.path += "?" + body;
      request.post = true;
    }
  }

  if (strcasecmp(request.method.c_str(), "get") != 0) return &notImplemented;
  if (request.path.empty() || request.path[0] != '/') return &badFilename;
  return nullptr;
}
