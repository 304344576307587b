// The formatter's output cursor: text goes to the caller's buffer and is cut where the buffer ends,
// keeping the place of the record's final line feed.
#pragma once
#include <cstddef>

class XlogWriter {
 public:
  XlogWriter(char* out, size_t room);

  void Put(const char* text);
  void Put(const char* text, size_t length);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Blanks(int count);
  // " %02X" (or " %02x") for each byte.
  void Hex(const unsigned char* bytes, size_t count, bool upper = true);
  // Ends the text with "\n"; the number of characters written.
  size_t Finish();

 private:
  char* out;
  size_t room;
  size_t limit;  // characters available before the final line feed
  size_t cursor = 0;
};
