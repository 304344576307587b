/*
 * Connects modules that print debug output to one driver object. A module registers through the
 * variadic entry point, which gives it an id and writes static callbacks into its handle. Those
 * callbacks find the object through the file-wide pointer and turn their arguments into text;
 * add() then names the module, passes the line to the sink and keeps it in the ring. Names, ring,
 * sink and ended registrations share one mutex, which the readers take too.
 */
#include "maint.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace vsim {
namespace {

MaintDriver* driver = nullptr;  // the one maintenance driver in the directory

// Text beyond 2047 characters is cut. Trailing line ends go, which also lets gloss() compare the
// end of the text.
std::string format_line(const char* format, va_list ap) {
  char buffer[2048];
  vsnprintf(buffer, sizeof(buffer), format, ap);
  std::string text = buffer;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

// The length is the first variadic argument, an unsigned long; the bytes 0x01 0xAB give "01 ab".
std::string hex_block(const void* block, va_list ap) {
  unsigned long length = va_arg(ap, unsigned long);
  std::string text;
  char hex[4];
  const auto* bytes = static_cast<const unsigned char*>(block);
  for (unsigned long i = 0; i < length; i++) {
    std::snprintf(hex, sizeof(hex), i ? " %02x" : "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

const char register_marker[4] = {0x00, (char)0xFF, 0x00, 0x00};

// What the older layout keeps where the current one has its end callback; never called.
void older_layout_word(vorn_dbg_handle*) {}

}  // namespace

// The driver constructed last receives what comes through the entry point.
MaintDriver::MaintDriver(Answer answer) : answer_(answer) { driver = this; }

MaintDriver::~MaintDriver() {
  // A driver that goes away must not unhook a later one that has taken its place.
  if (driver == this)
    driver = nullptr;
}

void MaintDriver::entry(const char* first, ...) {
  if (!driver)
    return;
  va_list ap;
  va_start(ap, first);
  if (std::memcmp(first, register_marker, sizeof(register_marker)) == 0) {
    auto* handle = va_arg(ap, vorn_dbg_handle*);
    std::lock_guard lock(driver->mutex_);
    driver->modules_.push_back(handle->name);
    // Ids start at 1, which leaves 0 for lines of no module: the second registration gets 2, and
    // add() finds its name at index 1.
    handle->id = static_cast<vorn_u16>(driver->modules_.size());
    if (driver->answer_ == Answer::Current) {
      handle->print_callback = print;
      handle->old_print_callback = old_print;
      handle->event_callback = event;
      handle->log_callback = print;
      handle->end_callback = end;
    } else {
      // The older layout: its own words where the current one has callbacks, the end
      // callback at the end of the tag.
      handle->old_driver_word1 = 1;
      handle->end_callback = older_layout_word;
      vorn_dbg_end_fn old_end = end;
      // Copied as bytes, since this place in the tag need not be aligned for a function pointer.
      std::memcpy(handle->tag + VORN_DBG_OLD_END_CALLBACK_OFFSET, &old_end, sizeof(old_end));
    }
  } else {
    driver->add(0, 0, format_line(first, ap));
  }
  va_end(ap);
}

int MaintDriver::print(vorn_u16 id, int level, const char* format, va_list ap) {
  if (!driver)
    return 0;
  // Reading a copy leaves the caller's argument list untouched. For a block, format points to the
  // raw bytes and is no format string.
  va_list copy;
  va_copy(copy, ap);
  std::string text = level == DBG_LEVEL_BLK ? hex_block(format, copy) : format_line(format, copy);
  va_end(copy);
  driver->add(id, level, text);
  return static_cast<int>(text.size());
}

int MaintDriver::old_print(vorn_u16 id, const char* format, va_list ap) { return print(id, 0, format, ap); }

void MaintDriver::event(vorn_u16 id, unsigned long event, va_list) {
  if (driver)
    driver->add(id, 0, "event " + std::to_string(event));
}

void MaintDriver::end(vorn_dbg_handle* handle) {
  if (!driver)
    return;
  std::lock_guard lock(driver->mutex_);
  // The name also stays in modules_, so the ids of other modules do not shift.
  driver->deregistered_.push_back(handle->name);
}

// A module reports a configuration value it asked for and did not get: on this host only values
// nobody configured, which the module replaces by its default, so the echo says so.
static const char* gloss(const std::string& text) {
  static const std::string asked = "failed to read ", missing = " configuration value";
  bool unset = text.find(asked) != std::string::npos && text.size() >= missing.size() &&
               text.compare(text.size() - missing.size(), missing.size(), missing) == 0;
  return unset ? " (not configured: the default is used)" : "";
}

void MaintDriver::add(vorn_u16 id, int level, const std::string& text) {
  std::lock_guard lock(mutex_);
  // An id outside 1..size gives an empty name, which the sink sees as "maint" and the ring keeps
  // empty.
  std::string module = id >= 1 && id <= modules_.size() ? modules_[id - 1] : "";
  // The sink runs with the mutex held, so it must not call back into this object. Only the sink
  // gets the gloss; the ring keeps the module's own words.
  if (sink_)
    sink_(level == DBG_LEVEL_FTL || level == DBG_LEVEL_ERR,
          (module.empty() ? "maint" : module) + ": " + text + gloss(text));
  ring_.add(level, module, text);
}

std::vector<MaintDriver::Line> MaintDriver::lines() const {
  std::lock_guard lock(mutex_);
  std::vector<Line> out;
  if (ring_.dropped())
    out.push_back({"", 0, ring_.dropped_note()});
  for (LogRing::Entry& entry : ring_.entries())
    out.push_back({std::move(entry.tag), entry.level, std::move(entry.text)});
  return out;
}

size_t MaintDriver::kept_bytes() const {
  std::lock_guard lock(mutex_);
  return ring_.kept_bytes();
}

void MaintDriver::send_to(LogSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::vector<std::string> MaintDriver::texts() const {
  std::vector<std::string> out;
  for (const Line& line : lines())
    out.push_back(line.text);
  return out;
}

bool MaintDriver::contains(const std::string& text) const {
  for (const Line& line : lines())
    if (line.text.find(text) != std::string::npos)
      return true;
  return false;
}

void MaintDriver::clear() {
  std::lock_guard lock(mutex_);
  // Only the ring is emptied: registered names stay, so ids handed out remain valid.
  ring_.clear();
}

std::vector<std::string> MaintDriver::deregistered() const {
  std::lock_guard lock(mutex_);
  return deregistered_;
}

}  // namespace vsim
