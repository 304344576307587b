#include "host_log.h"

#include <algorithm>
#include <cstdio>

namespace vsim {

HostLog::HostLog(std::string path, size_t file_bytes) : path_(std::move(path)), file_bytes_(file_bytes) {}

HostLog::~HostLog() {
  if (file_)
    std::fclose(file_);
}

bool HostLog::open() {
  if (path_.empty())
    return true;
  file_ = std::fopen(path_.c_str(), "a");
  if (!file_)
    return false;
  long size = std::fseek(file_, 0, SEEK_END) == 0 ? std::ftell(file_) : 0;
  written_ = size > 0 ? static_cast<size_t>(size) : 0;
  return true;
}

void HostLog::rotate() {
  std::fclose(file_);
  std::rename(path_.c_str(), (path_ + ".1").c_str());
  // Were the rename refused, the file starts anew all the same: the bound holds.
  file_ = std::fopen(path_.c_str(), "w");
  written_ = 0;
}

void HostLog::line(bool console, const std::string& text) {
  if (console)
    std::fprintf(stderr, "%s\n", text.c_str());
  std::lock_guard lock(mutex_);
  if (!file_)
    return;
  // A line longer than the whole file keeps its start.
  size_t length = std::min(text.size(), file_bytes_ - 1);
  if (written_ + length + 1 > file_bytes_)
    rotate();
  if (!file_)
    return;
  std::fwrite(text.data(), 1, length, file_);
  std::fputc('\n', file_);
  std::fflush(file_);
  written_ += length + 1;
}

}  // namespace vsim
