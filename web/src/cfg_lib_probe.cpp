/*
 * Returns 1 only if a vorndidd proc entry opens for reading and writing, at the first path or else
 * the second, and one read of up to 4096 bytes contains both words; otherwise 0.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "idi.h"
#include "vorn_settings.h"

int vorn_os_cfg_lib_available() {
  std::string proc = vorn_proc_dir();
  int fd = open((proc + "/net/quarn/vorndidd").c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) fd = open((proc + "/net/isdn/quarn/vorndidd").c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[4096];
  ssize_t count = read(fd, text, sizeof(text));
  close(fd);
  if (count <= 0) return 0;
  size_t length = static_cast<size_t>(count);
  // memmem takes lengths, as the bytes read carry no terminator.
  return memmem(text, length, "cfglib", 6) != nullptr && memmem(text, length, "cfgstate", 8) != nullptr;
}
