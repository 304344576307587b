// A log kept as a kernel keeps its log buffer and a card its trace buffer: a fixed number of
// bytes holding the newest lines; a line that does not fit pushes the oldest out, and the lines
// pushed out are counted. Not locked: its owner locks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vsim {

// Where the host sends every log line as it comes, with whether a console shows it (fatal,
// error and warning lines).
using LogSink = std::function<void(bool console, const std::string& line)>;

class LogRing {
 public:
  struct Entry {
    int level;
    std::string tag;  // who printed it (a module's name), or ""
    std::string text;
  };

  explicit LogRing(size_t bytes);

  // A line whose record is larger than the whole ring keeps the start of its text.
  void add(int level, std::string_view tag, std::string_view text);
  std::vector<Entry> entries() const;  // oldest first
  void clear();  // the lines and the count of those dropped
  unsigned long dropped() const { return dropped_; }
  // What readers show first when lines went: "N older lines dropped".
  std::string dropped_note() const;
  size_t kept_bytes() const { return used_; }  // records, their headers included
  size_t size() const { return size_; }

 private:
  void put(size_t at, const void* from, size_t length);
  void get(size_t at, void* to, size_t length) const;
  void drop_oldest();

  size_t size_;
  std::unique_ptr<char[]> bytes_;
  size_t first_ = 0;  // where the oldest record starts
  size_t used_ = 0;
  unsigned long dropped_ = 0;
};

}  // namespace vsim
