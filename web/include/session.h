// Login sessions: a random token in a cookie names the login marker file.
#pragma once
#include <string>

// Random bytes of a session token (written as twice as many hex digits); form tokens are alike.
enum : int { vornSessionTokenBytes = 32 };

// The cookie that carries the session token.
extern const char* const vornSessionCookie;

// A new random token, or "" when the system gives no randomness.
std::string vorn_new_session_token();
// Only a well-formed token may name a marker file.
bool vorn_session_token_valid(const std::string& token);
std::string vorn_marker_path(const std::string& token);
// The Set-Cookie header line that gives the token to the browser, or takes it back when token is "".
std::string vorn_session_cookie_header(const std::string& token);
// Compares in a time that does not depend on where the texts first differ.
bool vorn_same_text(const std::string& a, const std::string& b);
// Checks the administrator password against the first line of the password file's content.
bool vorn_password_matches(const std::string& given, const std::string& stored);
