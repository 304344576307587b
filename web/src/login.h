// The login check of the front end: password file, login markers, login and logout pages.
#pragma once
#include "http_request.h"

// Returns the session's form token when the client is logged in; otherwise sends the login, redirect
// or error page and exits.
std::string vorn_check_login(const vornHttpRequest& request);
