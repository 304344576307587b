// Password guessing made slow: consecutive wrong logins of a client address are spaced out further
// and further, across all server processes, by a small file beside the login markers.
#pragma once
#include <ctime>
#include <string>

// The spacing after failures consecutive wrong logins: none for the first two, then 1, 2, 4, 8 and
// at most 16 seconds, so that the administrator who mistyped waits little.
long vorn_login_spacing(int failures);

class vornLoginThrottle {
 public:
  // An address quiet this long starts afresh.
  static const long forgetAfter = 900;

  explicit vornLoginThrottle(std::string file) : file(std::move(file)) {}

  // Under the login lock: 0 when the address may try a password now, and the attempt is counted as
  // wrong until Forget; otherwise the seconds until its next attempt, and nothing is counted. Nobody
  // waits for a turn: an attempt before it is answered at once, without a password check.
  long Reserve(const std::string& address, time_t now);
  // Under the login lock: the address gave the right password.
  void Forget(const std::string& address, time_t now);

 private:
  std::string file;
};
