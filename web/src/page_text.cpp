/*
 * Rewrites text for the place where a page will hold it: a script string, a URL or HTML. Each
 * function builds a new string or appends to the caller's, and leaves its input alone. Bytes
 * without a plain form there go through appendHex, or become HTML entities.
 */
#include "page_text.h"

#include <cstring>

static void appendHex(std::string& out, const char* prefix, unsigned char byte) {
  static const char digits[] = "0123456789ABCDEF";
  out += prefix;
  // Always two digits: byte 0x0A with prefix "%" gives "%0A".
  out.push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 0x0F]);
}

std::string vorn_script_string(const char* text) {
  std::string out;
  vorn_append_script_string(out, text);
  return out;
}

// The bytes a script string cannot carry as they are: every control character but NUL, which ends
// the text, and the five of vorn_script_string.
static const char scriptSpecials[] =
    "\\\"<>@\x7F\x01\x02\x03\x04\x05\x06\x07\x08\t\n\x0B\x0C\r\x0E\x0F"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F";

void vorn_append_script_string(std::string& out, const char* text) {
  for (;;) {
    // Copies a whole run of ordinary bytes at once. At the end of the text strcspn stops on the
    // NUL, so the last run is appended before the return.
    size_t plain = strcspn(text, scriptSpecials);
    out.append(text, plain);
    text += plain;
    unsigned char c = static_cast<unsigned char>(*text++);
    if (c == 0) return;
    if (c == '\\' || c == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else {
      // '<' becomes \x3C, so "</script>" cannot end the script early, and '@' becomes \x40, so the
      // text cannot form a placeholder such as @skipped@.
      appendHex(out, "\\x", c);
    }
  }
}

std::string vorn_percent_encode(const char* text, size_t length) {
  std::string out;
  out.reserve(length * 3);
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out.push_back(static_cast<char>(c));
    else
      appendHex(out, "%", c);
  }
  return out;
}

std::string vorn_trace_html(const char* text, size_t length) {
  std::string out;
  out.reserve(length);
  for (size_t i = 0; i < length; i++) {
    switch (text[i]) {
      case '<': out += "&lt;"; break;
      case '&': out += "&amp;"; break;
      case '@': out += "&#64;"; break;
      default: out.push_back(text[i]);
    }
  }
  return out;
}
