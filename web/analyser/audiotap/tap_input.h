// The one reader of audio-tap traces: a 512-byte block buffer with a one-character look-ahead.
// Every token, number and word of a trace is taken through it, bounded by the caller's buffer.
#pragma once
#include <cstdio>

#include "vorn_ptr.h"

class vornTapInput {
 public:
  static constexpr int block_size = 512;

  // Reads from file, which stays owned by the caller.
  explicit vornTapInput(std::FILE* file);

  // Reads the first block; the current character is then the first of the input.
  void OpenInput();
  // Blanks, tabs and carriage returns; never a line feed.
  void InputSkipSpaces();
  // Up to the next delimiter (blank, tab, carriage return, line feed, end).
  void InputSkipField();
  // At most size - 1 characters up to the next delimiter, NUL-terminated; the rest stays in the input.
  void InputGetString(char* buf, int size);
  // Unsigned decimal ending at a delimiter; 0 when none (or one beyond the range of int).
  int InputGetInt(int* value);
  // Hexadecimal word of at most 16 bits ending at a delimiter; 0 when none.
  int InputGetWord(unsigned short* value);
  // Past the next line feed.
  void InputNextLine();

  char Current() const { return current; }
  bool AtEnd() const { return current == 0; }

 private:
  void Step();
  void InputRefill();

  std::FILE* file;
  vornPtr block{block_size + 1};
  unsigned char* text;
  int cursor = block_size;
  char current = 0;
};
