/*
 * Builds one CAPI message from a format text and hands it to VORN_CAPI_PUT_MESSAGE. The fixed
 * parameters fill the 12-byte header; each value letter then takes one argument and appends it,
 * while the brackets take none and enclose a structure whose length is filled in at the close. If
 * anything does not fit, nothing is sent and the result is 1.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "capi20.h"

int capi_sendf(uint16_t appl, uint16_t code, uint32_t address, uint16_t number, const char* format, ...) {
  uint8_t msg[CAPI_MSG_BUFFER] = {};
  msg[4] = uint8_t(code);
  msg[5] = uint8_t(code >> 8);
  msg[6] = uint8_t(number);
  msg[7] = uint8_t(number >> 8);
  for (int i = 0; i < 4; ++i) msg[8 + i] = uint8_t(address >> (8 * i));
  int at = 12;
  int open[CAPI_MSG_BUFFER];
  int depth = 0;
  bool overflow = false;
  // overflow stays set once an item did not fit; a shorter one may still be stored later, but the
  // message is not sent.
  auto room = [&](int bytes) {
    if (at + bytes <= CAPI_MSG_BUFFER) return true;
    overflow = true;
    return false;
  };
  va_list args;
  va_start(args, format);
  for (const char* f = format; *f; ++f) {
    switch (*f) {
      case 'b': {
        // The argument is taken before the check for room, here and below, so that later letters
        // still read their own arguments after an overflow.
        unsigned v = va_arg(args, unsigned);
        if (room(1)) msg[at++] = uint8_t(v);
        break;
      }
      case 'w': {
        unsigned v = va_arg(args, unsigned);
        if (room(2)) msg[at++] = uint8_t(v), msg[at++] = uint8_t(v >> 8);
        break;
      }
      case 'd': {
        uint32_t v = va_arg(args, uint32_t);
        if (room(4)) {
          for (int i = 0; i < 4; ++i) msg[at++] = uint8_t(v >> (8 * i));
        }
        break;
      }
      case 's':
      case 'f': {
        const uint8_t* s = va_arg(args, const uint8_t*);
        // The structure is copied with its length byte; a null pointer becomes an empty structure,
        // a single 0.
        int length = s ? s[0] + 1 : 1;
        if (room(length)) {
          if (s) std::memcpy(msg + at, s, size_t(length));
          else msg[at] = 0;
          at += length;
        }
        break;
      }
      case 'a':
      case 'z': {
        const char* text = va_arg(args, const char*);
        size_t length = text ? std::strlen(text) : 0;
        if (length > 255) length = 255;
        if (room(int(length) + 1)) {
          msg[at++] = uint8_t(length);
          std::memcpy(msg + at, text, length);
          at += int(length);
        }
        break;
      }
      case '(':
        // Reserves the length byte and remembers its place, since the length is known only at the
        // closing bracket.
        if (room(1)) open[depth++] = at++;
        break;
      case ')':
        if (depth == 0) {
          std::printf("capi_sendf: inconsistent format \"%s\"\n", format);
          break;
        }
        --depth;
        // The length leaves out its own byte: opened at 12 with two words inside, at is 17 and the
        // byte becomes 17 - 12 - 1 = 4.
        msg[open[depth]] = uint8_t(at - open[depth] - 1);
        break;
      default:
        std::printf("capi_sendf: unknown format \"%s\"\n", format);
        break;
    }
  }
  va_end(args);
  if (depth != 0) std::printf("capi_sendf: inconsistent format \"%s\"\n", format);
  if (overflow) {
    // Sending a message cut short would tell the controller something else.
    std::printf("capi_sendf: message too long \"%s\"\n", format);
    return 1;
  }
  msg[0] = uint8_t(at);
  msg[1] = uint8_t(at >> 8);
  return VORN_CAPI_PUT_MESSAGE(appl, msg);
}
