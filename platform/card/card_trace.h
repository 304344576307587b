// The card trace: while it runs, every D-channel message of a traced card becomes one line of
// the trace file, in the form the trace viewer and the D-channel page read:
//   "HH:MM:SS.mmm A<adapter> SIG-X(<count>) 08 01 02 05 ..."
// SIG-X for a message the card sent, SIG-R for one it received, the count and the bytes those of
// the Q.931 message; the time is the time of day of the line time given. A started trace begins a
// new file with a header that ends in the line " --- START TRACE DATA ---".
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vsim {

std::string trace_line(int card, bool from_card, const std::vector<uint8_t>& q931, uint64_t msec);

class CardTrace {
 public:
  explicit CardTrace(std::string path) : path_(std::move(path)) {}
  ~CardTrace() { stop(); }
  CardTrace(const CardTrace&) = delete;
  CardTrace& operator=(const CardTrace&) = delete;

  // Starts a new trace file; `cards` names the traced adapters, empty traces every card. False,
  // with the reason, when the file cannot be written (a running trace goes on then).
  bool start(const std::set<int>& cards, std::string* why);
  void stop();
  bool running() const { return file_ != nullptr; }
  const std::string& path() const { return path_; }

  // Lines show the local time of day of this Unix time (milliseconds) plus the line time; without
  // it, the line time itself.
  void set_time_base(int64_t unix_msec) { time_base_ = unix_msec; }

  // Writes the message's line when its card is traced.
  void message(int card, bool from_card, const std::vector<uint8_t>& q931, uint64_t msec);

 private:
  std::string path_;
  std::set<int> cards_;
  std::FILE* file_ = nullptr;
  std::optional<int64_t> time_base_;
};

}  // namespace vsim
