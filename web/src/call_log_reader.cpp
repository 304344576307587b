#include "call_log_reader.h"

#include <cstring>

// Room for several records a read, so that a long call log is read in few system calls.
static const size_t readSize = 4 * vornCallLogReader::maxRecord;

vornCallLogReader::vornCallLogReader(const char* path) : file(path), buffer(new char[readSize + 1]) {}

// Moves the unread bytes to the front and reads behind them; false at the end of the file.
bool vornCallLogReader::Fill() {
  if (atEnd) return false;
  memmove(buffer.get(), buffer.get() + begin, end - begin);
  end -= begin;
  begin = 0;
  int count = file.Read(reinterpret_cast<unsigned char*>(buffer.get() + end), static_cast<int>(readSize - end));
  if (count == 0) atEnd = true;
  end += static_cast<size_t>(count);
  return count > 0;
}

char* vornCallLogReader::Next() {
  for (;;) {
    char* start = buffer.get() + begin;
    char* newline = static_cast<char*>(memchr(start, '\n', end - begin));
    if (newline == nullptr) {
      if (end - begin > static_cast<size_t>(maxRecord)) {
        // Pass over the rest of an overlong line, up to its newline.
        overlong++;
        do {
          begin = end;
          if (!Fill()) return nullptr;
          newline = static_cast<char*>(memchr(buffer.get(), '\n', end));
        } while (newline == nullptr);
        begin = static_cast<size_t>(newline - buffer.get()) + 1;
        continue;
      }
      if (Fill()) continue;
      if (begin == end) return nullptr;
      // The last line, without its newline.
      newline = buffer.get() + end;
      start = buffer.get() + begin;
    }
    size_t length = static_cast<size_t>(newline - start);
    begin += length + (begin + length < end ? 1 : 0);
    if (length > static_cast<size_t>(maxRecord)) {
      overlong++;
      continue;
    }
    if (length == 0 || start[0] == '#') continue;
    start[length] = 0;
    return start;
  }
}
