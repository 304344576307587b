/*
 * Wraps one POSIX file descriptor that a constructor opens and the destructor closes. Failed
 * system calls in the constructors and methods become exceptions, so a fully built object starts
 * with an open descriptor. Read, Write and MoveTo share the descriptor's file position, while Size
 * and ModifyTime ask fstat and leave it alone.
 */
#include "vorn_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"

static const char* const unit = "src/platform";

vornFile::vornFile(const char* path) {
  fd = open(path, O_RDONLY);
  if (fd < 0) {
    // errno is saved first because the log call may change it.
    int error = errno;
    vorn_report_log_string("can't open file <%s>", path);
    VORN_THROW(unit, vornExcFileNotFound, error, path);
  }
}

vornFile::vornFile(const char* path, unsigned char flags) {
  mode_t mode = (flags & vornFileExecutable) ? 0740 : 0640;
  // The mode counts only when open creates the file: 0640 becomes 0600 here and 0740 becomes 0700.
  if (flags & vornFileNoGroup) mode &= ~S_IRGRP;
  int openFlags = O_RDWR | O_CREAT;
  if (flags & vornFileTruncate) openFlags |= O_TRUNC;
  fd = open(path, openFlags, mode);
  if (fd < 0) {
    int error = errno;
    vorn_report_log_string("can't create/open for r/w file <%s>", path);
    VORN_THROW(unit, vornExcFileNotFound, error, path);
  }
}

vornFile::~vornFile() { close(fd); }

unsigned int vornFile::MoveTo(unsigned int offset) {
  off_t position = lseek(fd, offset, SEEK_SET);
  if (position < 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return static_cast<unsigned int>(position);
}

int vornFile::CheckPermission() {
  struct stat status;
  if (fstat(fd, &status) != 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  // Root must own the file, and owner execute and all group and other rights are refused: 0600 &
  // 0177 is 0, but 0640 leaves 0040.
  if (status.st_uid != 0 || (status.st_mode & 0177) != 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return 0;
}

int vornFile::Read(unsigned char* buffer, int size) {
  ssize_t count = read(fd, buffer, size);
  if (count < 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return static_cast<int>(count);
}

int vornFile::Write(vornMemoryFile& content) {
  // A single write may take less than the content, so the caller has to compare the returned
  // count.
  ssize_t count = write(fd, content.GetData(), content.Length());
  if (count < 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return static_cast<int>(count);
}

off_t vornFile::Size() {
  struct stat status;
  if (fstat(fd, &status) != 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return status.st_size;
}

long vornFile::ModifyTime() {
  struct stat status;
  if (fstat(fd, &status) != 0) VORN_THROW(unit, vornExcBadArguments, errno, "");
  return status.st_mtime;
}
