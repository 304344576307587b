/*
 * Shortens Unix file names to the DOS 8.3 form and matches names against wildcard patterns. The
 * shortening keeps what fits and puts a tilde where it cut something.
 */
#include "dos.h"

void unix_to_dos_fname(char* out, const char* name) {
  char* o = out;
  const char* p = name;
  if (*p != '.') {
    int count = 0;
    for (; *p && *p != '.'; ++p) {
      // A ninth character turns the eighth into a tilde and the rest is skipped up to the dot:
      // "longfilename.txt" gives "longfil~.txt".
      if (count == 8) {
        o[-1] = '~';
        while (*p && *p != '.') ++p;
        break;
      }
      *o++ = *p;
      ++count;
    }
  }
  if (*p == '.') {
    *o++ = *p++;
    int count = 0;
    for (; *p; ++p) {
      if (*p == '.') {
        *o++ = '~';
        break;
      }
      // The extension is cut the same way after three characters, so "index.html" gives
      // "index.ht~".
      if (count == 3) {
        o[-1] = '~';
        if (p[1] == '.') *o++ = '~';
        break;
      }
      *o++ = *p;
      ++count;
    }
  }
  *o = '\0';
}

int wildmatch(const char* pattern, const char* name) {
  while (*name) {
    if (*pattern == '*') {
      while (*pattern == '*' || *pattern == '?') ++pattern;
      if (!*pattern) return 1;
      while (*name && *name != *pattern) ++name;
      if (!*name) return 0;
    } else if (*pattern == '?') {
      ++pattern;
      ++name;
      continue;
    } else if (*pattern != *name) {
      return 0;
    }
    ++pattern;
    ++name;
  }
  return *pattern == '\0';
}
