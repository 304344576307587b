// Owning file descriptor.
#pragma once
#include <sys/types.h>

class vornMemoryFile;

// Bits of the create constructor's flags.
enum : unsigned char {
  vornFileExecutable = 0x07,  // any of these: new file gets mode 0740 instead of 0640
  vornFileTruncate = 0x08,
  vornFileNoGroup = 0x10,     // remove group read from the new file's mode
};

class vornFile {
 public:
  explicit vornFile(const char* path);
  vornFile(const char* path, unsigned char flags);
  ~vornFile();
  vornFile(const vornFile&) = delete;
  vornFile& operator=(const vornFile&) = delete;

  unsigned int MoveTo(unsigned int offset);
  // Accepts only a root-owned file without any of the mode bits 0177.
  int CheckPermission();
  int Read(unsigned char* buffer, int size);
  int Write(vornMemoryFile& content);
  int getOsHandle() const { return fd; }
  off_t Size();
  long ModifyTime();

 private:
  int fd;
};
