#include "micro_httpd.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "form_token.h"
#include "http_reply.h"
#include "http_request.h"
#include "login.h"
#include "static_file.h"

// These two are shown on the login page itself, before any login.
static bool freeImage(const std::string& path) {
  return path == "/images/favicon.ico" || path == "/images/button_linux.gif";
}

void vorn_httpd_main(int argc, char** argv) {
  if (argc != 2) send_error(500, "Internal Error", nullptr, "Config error - no dir specified.");
  if (chdir(argv[1]) != 0) send_error(500, "Internal Error", nullptr, "Config error - couldn't chdir().");

  vornHttpRequest request;
  if (const vornHttpRefusal* refusal = vornReadRequest(stdin, request))
    send_error(refusal->status, refusal->title, nullptr, refusal->text);
  std::string file = request.path == "/" ? "./" : request.path.substr(1);

  int on = 1;
  for (int fd = 0; fd <= 2; fd++) setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));

  vornFormContext form;
  if (!freeImage(request.path)) form.token = vorn_check_login(request);
  form.post = request.post;
  form.sameOrigin = vorn_request_same_origin(request);
  vorn_set_form_context(form);
  if (vorn_serve_cgi(request.path.c_str()) == 0) exit(0);
  // Forms are posted to pages only.
  if (request.post && !request.loginPost) send_error(501, "Not Implemented", nullptr, "That method is not implemented.");
  vorn_serve_static(file, request.path);
}
