// A file in memory for fuzz targets whose code reads a path: every input replaces its content,
// without a file system writing it back on each close.
#pragma once
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

class vornFuzzMemoryFile {
 public:
  vornFuzzMemoryFile() : fd(memfd_create("vorn-fuzz", 0)), path("/proc/self/fd/" + std::to_string(fd)) {
    if (fd < 0) abort();
  }
  vornFuzzMemoryFile(const vornFuzzMemoryFile&) = delete;
  vornFuzzMemoryFile& operator=(const vornFuzzMemoryFile&) = delete;

  // The file's new content; returns the path that opens it.
  const char* Hold(const uint8_t* data, size_t size) {
    if (ftruncate(fd, 0) != 0) abort();
    if (size != 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) abort();
    return path.c_str();
  }
  const char* Path() const { return path.c_str(); }

 private:
  int fd;
  std::string path;
};
