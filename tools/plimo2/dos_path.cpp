/*
 * Converts paths between DOS and Unix spelling and runs file operations on the converted path.
 * Each dos_ operation converts into a buffer of its own first, and gives its failure value without
 * trying the operation when the path does not fit.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "dos.h"

void unix_to_dos_pathname(char* path) {
  for (; *path; ++path) {
    if (*path == '/') *path = '\\';
  }
}

bool dos_to_unix_pathname(const char* dos_path, char* out) {
  int n = 0;
  for (; *dos_path; ++dos_path) {
    // Only the colon goes, the drive letter stays: "C:\x" becomes "C/x".
    if (*dos_path == ':') continue;
    // out needs DOS_PATH_MAX + 1 bytes; it is terminated on failure too, holding the part that
    // fitted.
    if (n == DOS_PATH_MAX) {
      out[n] = '\0';
      return false;
    }
    out[n++] = *dos_path == '\\' ? '/' : *dos_path;
  }
  out[n] = '\0';
  return true;
}

int dos_unlink(const char* dos_path) {
  char path[DOS_PATH_MAX + 1];
  return dos_to_unix_pathname(dos_path, path) ? unlink(path) : -1;
}

int dos_mkdir(const char* dos_path) {
  char path[DOS_PATH_MAX + 1];
  return dos_to_unix_pathname(dos_path, path) ? mkdir(path, 0771) : -1;
}

int dos_rmdir(const char* dos_path) {
  char path[DOS_PATH_MAX + 1];
  return dos_to_unix_pathname(dos_path, path) ? rmdir(path) : -1;
}

FILE* dos_fopen(const char* dos_path, const char* mode) {
  char path[DOS_PATH_MAX + 1];
  char unix_mode[8];
  int n = 0;
  for (; *mode && n < 7; ++mode) {
    if (*mode != 'b') unix_mode[n++] = *mode;
  }
  unix_mode[n] = '\0';
  return dos_to_unix_pathname(dos_path, path) ? std::fopen(path, unix_mode) : nullptr;
}

const char* get_file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void split_name(const char* path, char* dir, char* name) {
  const char* base = get_file_name(path);
  std::strcpy(name, base);
  // base - 1 is the last slash. "a" gives "." and "a", "/a" gives "/" and "a", "x/y" gives "x" and
  // "y".
  if (base == path) {
    std::strcpy(dir, ".");
  } else if (base - 1 == path) {
    std::strcpy(dir, "/");
  } else {
    size_t n = size_t(base - 1 - path);
    std::memcpy(dir, path, n);
    dir[n] = '\0';
  }
}
