// Submits in the engine's tests come as POSTs of this server's own page with the session's form token.
#pragma once
#include <string>

#include "form_token.h"

inline const std::string& test_form_token() {
  static const std::string token(64, 'f');
  return token;
}

inline void test_post_forms() {
  vornFormContext form;
  form.token = test_form_token();
  form.post = true;
  form.sameOrigin = true;
  vorn_set_form_context(form);
}

// The path with the form token behind its query; a path without query is no submit and stays.
inline std::string test_with_form_token(const std::string& path) {
  return path.find('?') == std::string::npos ? path : path + "&form_token=" + test_form_token();
}
