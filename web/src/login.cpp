#include "login.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "form_token.h"
#include "http_reply.h"
#include "login_throttle.h"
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

static const char* const throttleFile = "login/throttle";

[[noreturn]] static void badFilename() { send_error(400, "Bad Request", nullptr, "Bad filename."); }

// The exclusive lock of the password file, under which processes test and change the login state.
class LoginLock {
 public:
  LoginLock() : password(passwordFile) {
    if (flock(password.getOsHandle(), LOCK_EX) != 0) VORN_THROW("src/micro_httpd", vornExcBadArguments, errno, "");
  }

 private:
  vornFile password;  // its close releases the lock
};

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

// The fine-grained clock: a marker's time, just set by a parallel request, may already lie in a
// second that the coarse clock of time() has not reached yet.
static time_t realNow() {
  struct timespec now;
  return clock_gettime(CLOCK_REALTIME, &now) == 0 ? now.tv_sec : static_cast<time_t>(-1);
}

// A session as its marker file keeps it: the time of its last request and its form token.
struct SessionMarker {
  long lastRequest = -1;  // -1: no valid marker
  std::string formToken;
};

// Read under the lock; a marker that fails the test is removed.
static SessionMarker readMarker(const std::string& token) {
  SessionMarker session;
  if (token.empty()) return session;
  std::string marker = vorn_marker_path(token);
  if (access(marker.c_str(), F_OK) != 0) return session;  // keeps unknown tokens out of the log
  try {
    vornFile file(marker.c_str());
    file.CheckPermission();
    long time = file.ModifyTime();
    unsigned char content[2 * vornSessionTokenBytes + 1];
    int length = file.Read(content, sizeof(content));
    std::string formToken(reinterpret_cast<char*>(content), static_cast<size_t>(length));
    if (!vorn_session_token_valid(formToken)) VORN_THROW("src/micro_httpd", vornExcBadArguments, 0, "");
    session.lastRequest = time;
    session.formToken = formToken;
  } catch (vornException&) {
    unlink(marker.c_str());
  }
  return session;
}

// A new marker holding the session's form token; false when it cannot be made.
static bool createMarker(const std::string& token, const std::string& formToken) {
  std::string marker = vorn_marker_path(token);
  int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = write(fd, formToken.data(), formToken.size()) == static_cast<ssize_t>(formToken.size());
  if (close(fd) != 0) written = false;
  if (!written) unlink(marker.c_str());
  return written;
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

static void sendPage(const char* file, const char* extraHeader, const std::string& message = "", int status = 200,
                     const char* title = "Ok") {
  vornMemoryFile page(file);
  page.Replace("@login_message@", message.c_str());
  send_headers(status, title, extraHeader, get_mime_type(page.GetName()), -1, -1);
  vorn_out_html_data(page.GetData(), page.Length());
}

// Why a login failed; an attempt before the address's turn also says when the next may come.
struct LoginRefusal {
  std::string message;
  long retryAfter = 0;  // seconds, 0 for a wrong password
};

// The password check in the address's turn (login_throttle.h). An attempt before its turn is
// answered at once, its password unchecked: a burst of guesses holds no server process.
static bool throttledCheck(const char* given, const std::string& peer, LoginRefusal& refusal) {
  vornLoginThrottle throttle(throttleFile);
  long wait = 0;  // without the password file there is no lock, and no password is accepted either
  try {
    LoginLock lock;
    wait = throttle.Reserve(peer, time(nullptr));
  } catch (vornException&) {
  }
  if (wait > 0) {
    refusal.retryAfter = wait;
    refusal.message = "Too many wrong passwords from your address: try again in " + std::to_string(wait) +
                      (wait == 1 ? " second." : " seconds.");
    return false;
  }
  if (!passwordAccepted(given)) {
    refusal.message = "Wrong password.";
    return false;
  }
  try {
    LoginLock lock;
    throttle.Forget(peer, time(nullptr));
  } catch (vornException&) {
    // the address keeps its count until it goes quiet
  }
  return true;
}

[[noreturn]] static void tryLogin(const vornHttpRequest& request, const std::string& oldToken,
                                  const std::string& peer) {
  char* given = givenPassword(request);
  LoginRefusal refusal;
  if (given != nullptr) {
    bool accepted = throttledCheck(given, peer, refusal);
    explicit_bzero(given, strlen(given));
    delete[] given;
    std::string token = accepted ? vorn_new_session_token() : "";
    std::string formToken = accepted ? vorn_new_session_token() : "";
    if (!token.empty() && !formToken.empty()) {
      try {
        vornMemoryFile page("redirect.html");
        if (!oldToken.empty()) unlink(vorn_marker_path(oldToken).c_str());
        if (!createMarker(token, formToken)) token.clear();  // the client simply has to log in again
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
    if (refusal.retryAfter > 0) {
      std::string retry = "Retry-After: " + std::to_string(refusal.retryAfter);
      sendPage("login.html", retry.c_str(), refusal.message, 429, "Too Many Requests");
    } else {
      sendPage("login.html", nullptr, refusal.message);
    }
  } catch (vornException&) {
    badFilename();
  }
  exit(0);
}

std::string vorn_check_login(const vornHttpRequest& request) {
  std::string token = vorn_session_token_valid(request.cookie) ? request.cookie : "";
  std::string peer = peerAddress();
  SessionMarker session;
  bool loggedIn = false;
  try {
    if (peer.empty()) badFilename();
    LoginLock lock;
    time_t now = realNow();
    if (now == static_cast<time_t>(-1)) badFilename();
    session = readMarker(token);
    loggedIn = session.lastRequest != -1 && session.lastRequest <= now && now - session.lastRequest <= loginIdleSeconds;
    // Restarts the idle period in place: parallel requests of the session never miss the marker.
    if (loggedIn) utimensat(AT_FDCWD, vorn_marker_path(token).c_str(), nullptr, 0);
  } catch (vornException&) {
    badFilename();
  }

  if (!loggedIn) tryLogin(request, session.lastRequest != -1 ? token : "", peer);

  return session.formToken;
}

void vorn_serve_logout(const vornHttpRequest& request) {
  static const std::string page = "/logout.cgi";
  const std::string& path = request.path;
  if (path.compare(0, page.size(), page) != 0 || (path.size() > page.size() && path[page.size()] != '?')) return;
  try {
    vorn_check_form_submit(path.c_str());
  } catch (vornException& refusal) {
    std::string text = std::string("Still logged in: ") + refusal.GetInfo() + ".";
    send_error(403, "Forbidden", nullptr, text.c_str());
  }
  unlink(vorn_marker_path(request.cookie).c_str());
  try {
    sendPage("redirect.html", vorn_session_cookie_header("").c_str());
  } catch (vornException&) {
    badFilename();
  }
  vorn_report_log_string("Logout from '%s'", peerAddress().c_str());
  exit(0);
}
