/*
 * Formats signalling messages as text lines and appends them to the trace file while one is open.
 * The open file handle is what marks a trace as running: start sets it, stop clears it, and
 * message does nothing without it.
 */
#include "card_trace.h"

#include <ctime>

namespace vsim {

std::string trace_line(int card, bool from_card, const std::vector<uint8_t>& q931, uint64_t msec) {
  // Whole days drop out: 90061001 ms leaves 3661001, printed as 01:01:01.001.
  uint64_t day_msec = msec % (24ull * 3600 * 1000);
  unsigned seconds = static_cast<unsigned>(day_msec / 1000);
  char head[64];
  std::snprintf(head, sizeof head, "%02u:%02u:%02u.%03u A%d %s(%03zu)", seconds / 3600, seconds / 60 % 60,
                seconds % 60, static_cast<unsigned>(day_msec % 1000), card, from_card ? "SIG-X" : "SIG-R",
                q931.size());
  std::string line = head;
  for (uint8_t octet : q931) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", octet);
    line += hex;
  }
  return line + "\n";
}

bool CardTrace::start(const std::set<int>& cards, std::string* why) {
  std::FILE* file = std::fopen(path_.c_str(), "w");
  if (!file) {
    *why = path_ + ": cannot be written";
    return false;
  }
  // The old trace is closed only after the new file has opened, so a failed open leaves file_ and
  // cards_ untouched.
  stop();
  file_ = file;
  cards_ = cards;
  std::string traced;
  for (int card : cards_)
    traced += " " + std::to_string(card);
  std::fprintf(file_, "vornsim card trace\nAdapters traced:%s\n --- START TRACE DATA ---\n",
               traced.empty() ? " all" : traced.c_str());
  std::fflush(file_);
  return true;
}

void CardTrace::stop() {
  if (file_)
    std::fclose(file_);
  // Clearing the handle lets stop run again, as the destructor does, without a second close.
  file_ = nullptr;
}

void CardTrace::message(int card, bool from_card, const std::vector<uint8_t>& q931, uint64_t msec) {
  if (!file_ || (!cards_.empty() && !cards_.count(card)))
    return;
  // Replaces the line time by milliseconds since local midnight: 13:00:05 and 250 ms become
  // 46805250. If the conversion fails, the line time is kept.
  if (time_base_) {
    int64_t unix_msec = *time_base_ + static_cast<int64_t>(msec);
    std::time_t seconds = static_cast<std::time_t>(unix_msec / 1000);
    std::tm local{};
    if (localtime_r(&seconds, &local))
      msec = static_cast<uint64_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000ll + unix_msec % 1000);
  }
  std::fputs(trace_line(card, from_card, q931, msec).c_str(), file_);
  // Flushed per line, so a reader can follow the file while the trace runs.
  std::fflush(file_);
}

}  // namespace vsim
