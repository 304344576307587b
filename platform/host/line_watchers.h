// What the host keeps of the line for its users: the cards' live state, counters and logs, the
// card trace with its control "trace.ctl", and the call log.
#pragma once

#include <optional>
#include <set>
#include <string>

#include "device_service.h"

namespace vsim {

struct LineWatchSettings {
  std::string trace_file;                       // where the card trace goes
  std::optional<std::set<int>> traced_at_start;  // cards traced from the start; empty: every card
  std::string call_log;                          // the call log; empty: none is written
};

// Watches the line of the folder's core until it is destroyed.
std::unique_ptr<DeviceService> start_line_watchers(const DeviceFolder& folder, const LineWatchSettings& settings);

}  // namespace vsim
