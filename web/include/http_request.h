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
  bool post = false;       // a POST whose body was folded into the path as its query
  bool loginPost = false;  // the query came from the body of a POST to /login
  std::string cookie;      // the session cookie's value, as sent
  std::string host;        // the Host, Origin and Referer headers' values, as sent
  std::string origin;
  std::string referer;
};

// An error reply that ends the request.
struct vornHttpRefusal {
  int status;
  const char* title;
  const char* text;
};

// Whether the Origin header (or else the Referer) names this server as the Host header does; true
// when neither is sent.
bool vorn_request_same_origin(const vornHttpRequest& request);

// Reads the request line, the headers and a login POST body; returns null when the request may be served.
const vornHttpRefusal* vornReadRequest(FILE* in, vornHttpRequest& request);
