// Small text helpers of the page values.
#include <cstdio>
#include <cstring>
#include <new>

#include "value.h"
#include "vorn_exception.h"
#include "vorn_ptr.h"

// Rewrites short texts: a number in place of a pattern, backslashes doubled, a path cut to its
// parent. CloneEntry replaces the first match only and hands the vornPtr a new buffer of the exact
// size; a negative number or a missing pattern leaves the text alone. The other two write into a
// buffer that the caller must have made large enough.
void CloneEntry(vornPtr& text, const char* pattern, int number) {
  if (number < 0) return;
  const char* old = text;
  const char* found = strstr(old, pattern);
  if (found == nullptr) return;
  char digits[16];
  int digitCount = snprintf(digits, sizeof(digits), "%d", number);
  size_t before = static_cast<size_t>(found - old);
  size_t patternLength = strlen(pattern);
  size_t after = strlen(found + patternLength);
  char* replaced = new (std::nothrow) char[before + static_cast<size_t>(digitCount) + after + 1];
  if (replaced == nullptr) VORN_THROW("src/value", vornExcNoMemory, 0, "");
  memcpy(replaced, old, before);
  memcpy(replaced + before, digits, static_cast<size_t>(digitCount));
  memcpy(replaced + before + digitCount, found + patternLength, after + 1);
  delete[] text.Release();
  text.Set(replaced);
}

// Needs up to twice the text's length plus one byte: the three characters a\b become four and a
// terminator.
void dublicateBackSlash(vornPtr& out, const char* text) {
  char* target = out;
  for (; *text != 0; text++) {
    *target++ = *text;
    if (*text == '\\') *target++ = '\\';
  }
  *target = 0;
}

// State\Line-1 gives State; the root, or a path without a backslash, gives the root, so out needs
// at least two bytes.
void extractPreviousPath(vornPtr& out, const char* path) {
  char* target = out;
  const char* last = strrchr(path, '\\');
  if (strcmp(path, "\\") == 0 || last == nullptr) {
    strcpy(target, "\\");
    return;
  }
  size_t length = static_cast<size_t>(last - path);
  memcpy(target, path, length);
  target[length] = 0;
}
