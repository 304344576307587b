#include "page_text.h"

#include <cstdio>

static void appendHex(std::string& out, const char* prefix, unsigned char byte) {
  char code[8];
  snprintf(code, sizeof code, "%s%02X", prefix, byte);
  out += code;
}

std::string vorn_script_string(const char* text) {
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; c++) {
    if (*c == '\\' || *c == '"') {
      out.push_back('\\');
      out.push_back(static_cast<char>(*c));
    } else if (*c == '<' || *c == '>' || *c == '@' || *c < 0x20 || *c == 0x7F) {
      appendHex(out, "\\x", *c);
    } else {
      out.push_back(static_cast<char>(*c));
    }
  }
  return out;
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
