// The maintenance driver (directory type 0xFF): takes debug registrations through its entry
// point and keeps every line the modules print, with its level.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "vorn_dbg.h"

namespace vsim {

class MaintDriver {
 public:
  // How the driver answers a registration.
  enum class Answer {
    Current,  // installs its print, log, event and end callbacks
    Older,    // fills the handle in the older layout: no print callback
  };
  struct Line {
    std::string module;
    int level;  // a vorn_dbg_level; 0 for a plain line printed through the entry point
    std::string text;
  };

  explicit MaintDriver(Answer answer = Answer::Current);
  ~MaintDriver();

  // The driver's entry point, published as its descriptor's request function.
  static void entry(const char* first, ...);

  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;  // just the text of every line
  bool contains(const std::string& text) const;
  void clear();
  // Registrations ended through the end callback, by module name.
  std::vector<std::string> deregistered() const;
  // When set, every line is also written to standard error.
  void echo(bool on) { echo_ = on; }

 private:
  static int print(vorn_u16 id, int level, const char* format, va_list ap);
  static int old_print(vorn_u16 id, const char* format, va_list ap);
  static void event(vorn_u16 id, unsigned long event, va_list ap);
  static void end(vorn_dbg_handle* handle);
  void add(vorn_u16 id, int level, std::string text);

  Answer answer_;
  bool echo_ = false;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  std::vector<std::string> modules_;  // registered module names by id - 1
  std::vector<std::string> deregistered_;
};

}  // namespace vsim
