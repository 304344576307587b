#include <cstring>

#include "dos.h"
#include "server.h"
#include "transfer.h"

namespace {

// Finds the match after `skip` others and puts its 8.3 name in place of the pattern's name part;
// gives that name part, or null when nothing matches.
char* select_match(char* pattern, int skip) {
  dos_find_record* found = find_f(pattern, 0);
  for (int i = 0; i < skip && found; ++i) found = find_n();
  if (!found) return nullptr;
  char* name = pattern;
  for (char* p = pattern; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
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

char* fname(const char* name, const char* mask, char* out) {
  char* o = out;
  const char* m = mask;
  for (const char* p = mask; *p; ++p) {
    if (*p == '\\' || *p == '/') m = p + 1;
  }
  std::memcpy(o, mask, size_t(m - mask));
  o += m - mask;
  const char* n = name;
  while (*m || *n) {
    if (*m == '*') {
      if (*n == '.' || !*n) ++m;
      else *o++ = *n++;
    } else if (*m == '?') {
      ++m;
      if (*n != '.' && *n) *o++ = *n++;
    } else if (*m == '.') {
      if (*n == '.' || !*n) {
        *o++ = '.';
        ++m;
        if (*n == '.') ++n;
      } else {
        ++n;
      }
    } else if (!*m) {
      ++n;
    } else {
      *o++ = *m++;
    }
  }
  *o = '\0';
  return out;
}
