// Where the host's log lines go: every line of the kernel log and of the maintenance driver to
// the log file, when one is named; to standard error only what a console shows (fatal, error and
// warning lines). The file is bounded by rotation: a line that would take it past its size moves
// it to FILE.1 (an older FILE.1 goes) and starts it anew, so the two hold the newest lines.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace vsim {

class HostLog {
 public:
  static constexpr size_t kDefaultFileBytes = 1 << 20;

  // No file when path is "".
  HostLog(std::string path, size_t file_bytes);
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Opens the file to append to it; false when it cannot be written.
  bool open();
  void line(bool console, const std::string& text);

 private:
  void rotate();

  std::string path_;
  size_t file_bytes_;
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  size_t written_ = 0;  // bytes in the file
};

}  // namespace vsim
