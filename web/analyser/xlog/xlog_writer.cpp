/*
 * Appends text to a fixed buffer through one cursor, with each kind of output going through the
 * bounded Put, so excess text is cut silently.
 */
#include "xlog_writer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

XlogWriter::XlogWriter(char* out, size_t room) : out(out), room(room), limit(room >= 2 ? room - 2 : 0) {}

void XlogWriter::Put(const char* text) { Put(text, strlen(text)); }

void XlogWriter::Put(const char* text, size_t length) {
  // Relies on cursor not exceeding limit, or the unsigned subtraction would wrap. Finish can move
  // it one past, so nothing may be put afterwards.
  size_t n = length < limit - cursor ? length : limit - cursor;
  memcpy(out + cursor, text, n);
  cursor += n;
}

void XlogWriter::Printf(const char* format, ...) {
  char text[256];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(text, sizeof(text), format, ap);
  va_end(ap);
  if (n > 0) Put(text, static_cast<size_t>(n) < sizeof(text) ? static_cast<size_t>(n) : sizeof(text) - 1);
}

void XlogWriter::Blanks(int count) {
  static const char blanks[] = "                                                ";
  while (count > 0) {
    int n = count < static_cast<int>(sizeof(blanks) - 1) ? count : static_cast<int>(sizeof(blanks) - 1);
    Put(blanks, static_cast<size_t>(n));
    count -= n;
  }
}

void XlogWriter::Hex(const unsigned char* bytes, size_t count, bool upper) {
  for (size_t i = 0; i < count && cursor < limit; i++) Printf(upper ? " %02X" : " %02x", bytes[i]);
}

size_t XlogWriter::Finish() {
  if (room < 2) return 0;
  // Fits even when the text was cut: limit is room - 2.
  out[cursor++] = '\n';
  return cursor;
}
