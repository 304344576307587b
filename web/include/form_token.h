// Form tokens: a change is taken only from a page this server gave to the logged-in browser.
//
// Every form page carries the session's token through the placeholder "@form_token@" (filled by the
// engine in every HTML page it builds); a submit that changes anything must come as a POST whose
// body holds the field "form_token" with that token, and whose Origin or Referer, where sent, name
// this server. The engine checks this before any value reads the query (vornNamespace::Parse).
#pragma once
#include <string>

extern const char* const vornFormTokenField;    // "form_token"
extern const char* const vornFormTokenHolder;   // "@form_token@"

// What the front end learnt of the request, set once before the engine runs.
struct vornFormContext {
  std::string token;        // the session's form token; empty when nobody is logged in
  bool post = false;        // the request came as a POST, its body folded into the query
  bool sameOrigin = false;  // no Origin or Referer, or they name this server
};

void vorn_set_form_context(const vornFormContext& context);
const vornFormContext& vorn_form_context();

class vornMemoryFile;
// Replaces "@form_token@" everywhere in the page by the session's token.
void vorn_fill_form_token(vornMemoryFile& page);
// Throws "Bad Arguments", saying why in plain words, unless the request is a POST from this server's page with the session's token.
void vorn_check_form_submit(const char* query);
