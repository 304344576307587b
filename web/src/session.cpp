/*
 * Makes and checks what a login session rests on: random tokens in lowercase hex, their cookie
 * header and marker path, and the password comparison. An empty token has a fixed meaning
 * throughout: it is returned when no random bytes can be had, is refused as invalid, and makes the
 * cookie header delete the cookie.
 */
#include "session.h"

#include <crypt.h>
#include <sys/random.h>

#include <memory>

const char* const vornSessionCookie = "vorn_session";

static const size_t tokenBytes = vornSessionTokenBytes;

std::string vorn_new_session_token() {
  unsigned char random[tokenBytes];
  size_t filled = 0;
  while (filled < tokenBytes) {
    // getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
    // filled.
    ssize_t got = getrandom(random + filled, tokenBytes - filled, 0);
    if (got <= 0) return "";
    filled += static_cast<size_t>(got);
  }
  static const char hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : random) {
    token.push_back(hex[byte >> 4]);
    token.push_back(hex[byte & 15]);
  }
  return token;
}

bool vorn_session_token_valid(const std::string& token) {
  if (token.size() != 2 * tokenBytes) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The token enters the path unchanged. One that passed vorn_session_token_valid holds only hex
// digits, so it cannot name another folder.
std::string vorn_marker_path(const std::string& token) { return "login/" + token; }

std::string vorn_session_cookie_header(const std::string& token) {
  std::string header = std::string("Set-Cookie: ") + vornSessionCookie + "=" + token + "; Path=/";
  if (token.empty()) header += "; Max-Age=0";
  return header + "; HttpOnly; SameSite=Strict";
}

// Runs to the end of the longer text without stopping at a difference, so the time taken does not
// show how much matched.
bool vorn_same_text(const std::string& a, const std::string& b) {
  unsigned difference = a.size() == b.size() ? 0 : 1;
  size_t length = a.size() > b.size() ? a.size() : b.size();
  for (size_t i = 0; i < length; i++) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

bool vorn_password_matches(const std::string& given, const std::string& stored) {
  // A stored line starting with '$' is a crypt(3) hash; any other is the password itself.
  if (stored.empty() || stored[0] != '$') return vorn_same_text(given, stored);
  // make_unique zeroes the structure, as crypt_r requires before its first use.
  auto data = std::make_unique<crypt_data>();
  const char* hashed = crypt_r(given.c_str(), stored.c_str(), data.get());
  if (hashed == nullptr || hashed[0] == '*') return false;
  return vorn_same_text(hashed, stored);
}
