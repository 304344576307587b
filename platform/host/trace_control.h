// The card trace's control "trace.ctl" under the device folder: a SOCK_SEQPACKET socket taking
// one text command a message and answering one text:
//   "state"                  -> "running" or "stopped"
//   "start [ADAPTER ...]"    -> "ok", or "error <why>": starts a new trace file for the adapters
//                               named (every card when none is)
//   "stop"                   -> "ok"
// Anything else is answered "error unknown command". The installation's trace control script
// (vorntrace_ctl) speaks it.
#pragma once

#include <set>
#include <string>

#include "device_service.h"

namespace vsim {

class CardTrace;

// The answer to one command line; runs in a kernel context, as the line's events do.
std::string trace_command(CardTrace& trace, const std::string& line);

std::unique_ptr<DeviceService> start_trace_control(const DeviceFolder& folder, CardTrace& trace);

}  // namespace vsim
