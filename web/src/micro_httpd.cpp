#include "micro_httpd.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "form_token.h"
#include "http_reply.h"
#include "http_request.h"
#include "login.h"
#include "static_file.h"
#include "vorn_log.h"
#include "vorn_settings.h"

// These two are shown on the login page itself, before any login.
static bool freeImage(const std::string& path) {
  return path == "/images/favicon.ico" || path == "/images/button_linux.gif";
}

static volatile sig_atomic_t requestTimedOut = 0;

// Ends the reading: a read in progress returns, and every later one finds the end of input.
static void requestTimeout(int) {
  requestTimedOut = 1;
  shutdown(0, SHUT_RD);
}

// A client that does not send its whole request within the request time is dropped, so that slow
// or stalled clients cannot hold server processes.
static void readRequest(vornHttpRequest& request) {
  struct sigaction timeout = {};
  timeout.sa_handler = requestTimeout;  // without SA_RESTART, so that a blocked read ends
  sigemptyset(&timeout.sa_mask);
  struct sigaction previous;
  sigaction(SIGALRM, &timeout, &previous);
  int seconds = vorn_request_seconds();
  alarm(static_cast<unsigned int>(seconds));
  const vornHttpRefusal* refusal = vornReadRequest(stdin, request);
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  if (requestTimedOut) {
    vorn_report_log_string("Request not complete within %d seconds", seconds);
    send_error(408, "Request Timeout", nullptr, "The request was not sent in time.");
  }
  if (refusal != nullptr) send_error(refusal->status, refusal->title, nullptr, refusal->text);
}

void vorn_httpd_main(int argc, char** argv) {
  if (argc != 2) send_error(500, "Internal Error", nullptr, "Config error - no dir specified.");
  if (chdir(argv[1]) != 0) send_error(500, "Internal Error", nullptr, "Config error - couldn't chdir().");

  vornHttpRequest request;
  readRequest(request);
  std::string file = request.path == "/" ? "./" : request.path.substr(1);

  int on = 1;
  for (int fd = 0; fd <= 2; fd++) setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));

  vornFormContext form;
  if (!freeImage(request.path)) form.token = vorn_check_login(request);
  form.post = request.post;
  form.sameOrigin = vorn_request_same_origin(request);
  vorn_set_form_context(form);
  vorn_serve_logout(request);
  if (vorn_serve_cgi(request.path.c_str()) == 0) exit(0);
  // Forms are posted to pages only.
  if (request.post && !request.loginPost) send_error(501, "Not Implemented", nullptr, "That method is not implemented.");
  vorn_serve_static(file, request.path);
}
