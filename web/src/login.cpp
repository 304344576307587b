#include "login.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "http_reply.h"
#include "session.h"
#include "value.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const char* const passwordFile = "login/login";
static const long loginIdleSeconds = 900;
static const size_t passwordMinLength = 7;
static const unsigned char markerFlags = vornFileTruncate | vornFileNoGroup;  // mode 0600

[[noreturn]] static void badFilename() { send_error(400, "Bad Request", nullptr, "Bad filename."); }

// The peer's dotted IPv4 address, or "" when there is none.
static std::string peerAddress() {
  struct sockaddr_storage address;
  socklen_t length = sizeof(address);
  if (getpeername(0, reinterpret_cast<struct sockaddr*>(&address), &length) != 0) return "";
  if (address.ss_family != AF_INET) return "";
  char text[INET_ADDRSTRLEN] = "";
  if (inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in*>(&address)->sin_addr, text, sizeof(text)) == nullptr)
    return "";
  return text;
}

// The modification time of the session's marker, or -1; a marker that fails the test is removed.
static long markerTime(const std::string& token) {
  if (token.empty()) return -1;
  std::string marker = vorn_marker_path(token);
  if (access(marker.c_str(), F_OK) != 0) return -1;  // keeps unknown tokens out of the log
  try {
    vornFile file(marker.c_str());
    file.CheckPermission();
    return file.ModifyTime();
  } catch (vornException&) {
    unlink(marker.c_str());
    return -1;
  }
}

static void createMarker(const std::string& token) {
  std::string marker = vorn_marker_path(token);
  unlink(marker.c_str());
  try {
    vornFile file(marker.c_str(), markerFlags);
  } catch (vornException&) {
    // not reported: the client simply has to log in again
  }
}

static bool passwordAccepted(const char* given) {
  try {
    vornFile file(passwordFile);
    try {
      file.CheckPermission();
    } catch (vornException&) {
      vorn_report_log_string("Invalid password file permission");
      return false;
    }
    vornMemoryFile content;
    content.Set(file);
    std::string stored(content.GetData(), strcspn(content.GetData(), "\n\r"));
    if (stored.size() < passwordMinLength) {
      vorn_report_log_string("Password too short");
      return false;
    }
    return vorn_password_matches(given, stored);
  } catch (vornException&) {
    return false;
  }
}

// The "data" field of a login POST; null when there is none or it is malformed.
static char* givenPassword(const vornHttpRequest& request) {
  if (!request.loginPost || request.path.compare(0, 7, "/login?") != 0) return nullptr;
  try {
    return ParseString(request.path.c_str(), "data");
  } catch (vornException&) {
    return nullptr;
  }
}

static void sendPage(const char* file, const char* extraHeader) {
  vornMemoryFile page(file);
  send_headers(200, "Ok", extraHeader, get_mime_type(page.GetName()), -1, -1);
  vorn_out_html_data(page.GetData(), page.Length());
}

[[noreturn]] static void tryLogin(const vornHttpRequest& request, const std::string& oldToken,
                                  const std::string& peer) {
  char* given = givenPassword(request);
  if (given != nullptr) {
    bool accepted = passwordAccepted(given);
    explicit_bzero(given, strlen(given));
    delete[] given;
    std::string token = accepted ? vorn_new_session_token() : "";
    if (!token.empty()) {
      try {
        vornMemoryFile page("redirect.html");
        if (!oldToken.empty()) unlink(vorn_marker_path(oldToken).c_str());
        createMarker(token);
        std::string cookie = vorn_session_cookie_header(token);
        send_headers(200, "Ok", cookie.c_str(), get_mime_type(page.GetName()), -1, -1);
        vorn_out_html_data(page.GetData(), page.Length());
        vorn_report_log_string("Login from '%s'", peer.c_str());
        exit(0);
      } catch (vornException&) {
        // the attempt ends: the login page follows
      }
    }
  }
  vorn_report_log_string("Forbidden access from '%s'", peer.c_str());
  try {
    sendPage("login.html", nullptr);
  } catch (vornException&) {
    badFilename();
  }
  exit(0);
}

void vorn_check_login(const vornHttpRequest& request) {
  std::string token = vorn_session_token_valid(request.cookie) ? request.cookie : "";
  std::string peer = peerAddress();
  long lastRequest = -1;
  time_t now = 0;
  try {
    if (peer.empty()) badFilename();
    vornFile password(passwordFile);
    if (flock(password.getOsHandle(), LOCK_EX) != 0) badFilename();
    now = time(nullptr);
    if (now == static_cast<time_t>(-1)) badFilename();
    lastRequest = markerTime(token);
  } catch (vornException&) {
    badFilename();
  }  // closing the password file releases the lock

  bool loggedIn = lastRequest != -1 && lastRequest <= now && now - lastRequest <= loginIdleSeconds;
  if (!loggedIn) tryLogin(request, lastRequest != -1 ? token : "", peer);

  createMarker(token);
  if (request.path == "/logout.cgi") {
    unlink(vorn_marker_path(token).c_str());
    try {
      sendPage("redirect.html", vorn_session_cookie_header("").c_str());
    } catch (vornException&) {
      badFilename();
    }
    vorn_report_log_string("Logout from '%s'", peer.c_str());
    exit(0);
  }
}
