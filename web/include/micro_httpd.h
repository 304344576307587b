// The front end: one request per process.
#pragma once

// Whether the core driver's configuration library is present, probed once per request.
extern int cfg_lib_available;

// 0 when a page (or the error page) was sent, -1 when no namespace took the path.
int vorn_serve_cgi(const char* path);
// Serves the request on standard input and output with the document root argv[1]; never returns.
[[noreturn]] void vorn_httpd_main(int argc, char** argv);
