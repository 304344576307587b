// The maintenance driver (directory type 0xFF): takes debug registrations through its entry
// point and keeps the lines the modules print, with their levels, in a ring of kRingBytes (the
// oldest go); a sink gets every line as it comes.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kernel/log_ring.h"
#include "vorn_dbg.h"

namespace vsim {

class MaintDriver {
 public:
  // How the driver answers a registration.
  enum class Answer {
    Current,  // installs its print, log, event and end callbacks
    Older,    // fills the handle in the older layout: no print callback
  };
  // Room for all that a test prints between two of its reads; in the host, the newest lines.
  static constexpr size_t kRingBytes = 1 << 20;
  struct Line {
    std::string module;
    int level;  // a vorn_dbg_level; 0 for a plain line printed through the entry point
    std::string text;
  };

  explicit MaintDriver(Answer answer = Answer::Current);
  ~MaintDriver();

  // The driver's entry point, published as its descriptor's request function.
  static void entry(const char* first, ...);

  // The kept lines, oldest first; when older lines went, a first line (level 0, no module)
  // says how many.
  std::vector<Line> lines() const;
  std::vector<std::string> texts() const;  // just the text of every line
  bool contains(const std::string& text) const;
  void clear();
  // Registrations ended through the end callback, by module name.
  std::vector<std::string> deregistered() const;
  size_t kept_bytes() const;
  // When set, gets every line as "MODULE: text"; fatal and error lines are for a console.
  void send_to(LogSink sink);

 private:
  static int print(vorn_u16 id, int level, const char* format, va_list ap);
  static int old_print(vorn_u16 id, const char* format, va_list ap);
  static void event(vorn_u16 id, unsigned long event, va_list ap);
  static void end(vorn_dbg_handle* handle);
  void add(vorn_u16 id, int level, const std::string& text);

  Answer answer_;
  mutable std::mutex mutex_;
  LogSink sink_;
  LogRing ring_{kRingBytes};
  std::vector<std::string> modules_;  // registered module names by id - 1
  std::vector<std::string> deregistered_;
};

}  // namespace vsim
