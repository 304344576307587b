#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "transfer.h"

FILE* open_received(const char* unix_path, char* temp_path) {
  struct stat st;
  if (stat(unix_path, &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
  char dir[PATH_BUFFER], name[PATH_BUFFER];
  if (std::strlen(unix_path) >= PATH_BUFFER - 16) return nullptr;
  split_name(unix_path, dir, name);
  if (!name[0]) return nullptr;
  std::strcpy(temp_path, dir);
  std::strcat(temp_path, "/.plimo2-XXXXXX");
  int fd = mkstemp(temp_path);
  if (fd < 0) return nullptr;
  // The finished file gets the permissions a newly created file would have.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "w+");
  if (!file) {
    close(fd);
    unlink(temp_path);
  }
  return file;
}

bool commit_received(const char* temp_path, const char* unix_path, uint32_t file_td) {
  if (file_td != 0) set_file_td(temp_path, file_td);
  if (rename(temp_path, unix_path) == 0) return true;
  unlink(temp_path);
  return false;
}

void discard_received(const char* temp_path) { unlink(temp_path); }
