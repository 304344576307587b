// The login check of the front end: password file, login markers, login and logout pages.
#pragma once
#include "http_request.h"

// Returns the session's form token when the client is logged in; otherwise sends the login, redirect
// or error page and exits.
std::string vorn_check_login(const vornHttpRequest& request);

// Ends the session when the request is the submit of a page's Log out form, and exits; a logout
// asked any other way (a link, another site's page, an old page) is refused and changes nothing.
// Returns when the request is no logout. Needs the form context (form_token.h).
void vorn_serve_logout(const vornHttpRequest& request);
