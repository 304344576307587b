// Reads the call log record by record, whatever the length of a line.
#pragma once
#include <memory>

#include "vorn_file.h"

class vornCallLogReader {
 public:
  // The longest record kept; a longer line is no call's and is passed over.
  static constexpr int maxRecord = 65536;

  // A missing file throws "File Not Found".
  explicit vornCallLogReader(const char* path);
  // The next record (a line neither empty nor a comment) without its newline, NUL-terminated and
  // writable until the next call; null at the end of the file.
  char* Next();
  // Lines passed over for their length.
  unsigned long Overlong() const { return overlong; }

 private:
  bool Fill();

  vornFile file;
  // Left uncleared: only bytes read into it are looked at.
  std::unique_ptr<char[]> buffer;
  size_t begin = 0;
  size_t end = 0;
  bool atEnd = false;
  unsigned long overlong = 0;
};
