/*
 * Tests names for control bytes and makes them printable. The test looks at the 7-bit controls
 * only, while the printable form also escapes 0x80 to 0x9F.
 */
#include "peer_name.h"

#include <cstdio>
#include <cstring>

namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// 0x80 to 0x9F are the 8-bit controls (0x9B introduces an escape sequence as ESC [ does).
bool is_terminal_control(unsigned char c) { return is_control(c) || (c >= 0x80 && c <= 0x9F); }

}  // namespace

bool has_control_bytes(const char* name) {
  for (const char* p = name; *p; ++p) {
    if (is_control(static_cast<unsigned char>(*p))) return true;
  }
  return false;
}

std::string shown(const char* name, size_t length) {
  std::string out;
  for (size_t i = 0; i < length && name[i]; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (is_terminal_control(c)) {
      // Room for the backslash, the x, two digits and the NUL: the byte 0x1B becomes "\x1B".
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string shown(const char* name) { return shown(name, std::strlen(name)); }
