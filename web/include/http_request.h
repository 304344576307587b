// Reading one HTTP/1.0 request from standard input.
#pragma once
#include <cstdio>
#include <string>

// Request and header lines longer than this are refused or skipped.
enum : int { vornRequestLineMax = 9999 };

struct vornHttpRequest {
  std::string method;
  std::string path;      // with the folded login query
  std::string protocol;
  bool loginPost = false;  // the query came from the body of a POST to /login
  std::string cookie;      // the session cookie's value, as sent
};

// An error reply that ends the request.
struct vornHttpRefusal {
  int status;
  const char* title;
  const char* text;
};

// Reads the request line, the headers and a login POST body; returns null when the request may be served.
const vornHttpRefusal* vornReadRequest(FILE* in, vornHttpRequest& request);
