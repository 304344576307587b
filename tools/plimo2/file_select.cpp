/*
 * Picks files by wildcard pattern for opening and deleting, and builds a new name from a name and
 * a mask. xopen and xdel share one path: select_match completes the pattern in place, the served
 * folder is checked, the file is used, and the pattern is then cut down to the bare name for the
 * caller.
 */
#include <cstring>

#include "dos.h"
#include "server.h"
#include "transfer.h"

namespace {

// Finds the match after `skip` others and puts its 8.3 name in place of the pattern's name part;
// gives that name part, or null when nothing matches.
char* select_match(char* pattern, int skip) {
  dos_find_record* found = find_f(pattern, 0);
  // find_n goes on with the search find_f began, so each call here restarts it and counts forward.
  for (int i = 0; i < skip && found; ++i) found = find_n();
  if (!found) return nullptr;
  char* name = pattern;
  for (char* p = pattern; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  // Only the part after the last separator is replaced, so "a\*.txt" becomes "a\B.TXT". The
  // caller's array must have room for the found name.
  std::strcpy(name, found->name);
  return name;
}

void leave_bare_name(char* pattern, const char* name) { std::memmove(pattern, name, std::strlen(name) + 1); }

}  // namespace

FILE* xopen(char* pattern, int skip, bool* unopenable) {
  *unopenable = false;
  char* name = select_match(pattern, skip);
  if (!name) return nullptr;
  FILE* file = served_entry(dos_info.path, name) ? dos_fopen(pattern, "rb") : nullptr;
  *unopenable = file == nullptr;
  // The bare name overwrites the directory, so this has to follow the open, which still needs the
  // full path.
  leave_bare_name(pattern, name);
  return file;
}

int xdel(char* pattern, int skip) {
  char* name = select_match(pattern, skip);
  if (!name) return 1;
  int result = served_entry(dos_info.path, name) ? dos_unlink(pattern) : -1;
  leave_bare_name(pattern, name);
  return result;
}

// Gives null when the result does not fit. "REPORT.TXT" with the mask "in\*.BAK" gives
// "in\REPORT.BAK".
char* fname(const char* name, const char* mask, char* out, size_t out_size) {
  const char* m = mask;
  for (const char* p = mask; *p; ++p) {
    if (*p == '\\' || *p == '/') m = p + 1;
  }
  size_t directory = size_t(m - mask);
  if (directory >= out_size) return nullptr;
  std::memcpy(out, mask, directory);
  char* o = out + directory;
  char* const end = out + out_size - 1;  // room for the NUL
  bool fits = true;
  auto put = [&](char c) {
    if (o == end) fits = false;
    else *o++ = c;
  };
  const char* n = name;
  while ((*m || *n) && fits) {
    if (*m == '*') {
      if (*n == '.' || !*n) ++m;
      else put(*n++);
    } else if (*m == '?') {
      ++m;
      if (*n != '.' && *n) put(*n++);
    } else if (*m == '.') {
      if (*n == '.' || !*n) {
        put('.');
        ++m;
        if (*n == '.') ++n;
      } else {
        ++n;
      }
    } else if (!*m) {
      ++n;
    } else {
      put(*m++);
    }
  }
  if (!fits) return nullptr;
  *o = '\0';
  return out;
}
