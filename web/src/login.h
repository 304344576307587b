// The login check of the front end: password file, login markers, login and logout pages.
#pragma once
#include "http_request.h"

// Returns when the client is logged in; otherwise sends the login, redirect or error page and exits.
void vorn_check_login(const vornHttpRequest& request);
