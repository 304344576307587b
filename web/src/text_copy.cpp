/*
 * Copies a text, or the first length bytes of one, into a new buffer and adds the closing zero
 * itself, so the source needs none there.
 */
#include "text_copy.h"

#include <cstring>
#include <new>

#include "vorn_exception.h"

char* vorn_copy_text(const char* text, size_t length, const char* unit) {
  char* copy = new (std::nothrow) char[length + 1];
  if (copy == nullptr) VORN_THROW(unit, vornExcNoMemory, 0, "");
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

char* vorn_copy_text(const char* text, const char* unit) { return vorn_copy_text(text, strlen(text), unit); }
