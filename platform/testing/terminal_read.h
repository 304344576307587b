// Reading what a port shows, as a terminal program waits for a modem's answer.
#pragma once

#include <chrono>
#include <string>

namespace vsim {

enum class TerminalRead { Shown, HungUp, TimedOut };

// Reads the terminal `fd` into `seen` until `seen` holds `wanted`, the port hangs up (end of file
// or an error) or `limit` passes.
TerminalRead read_until(int fd, const std::string& wanted, std::chrono::milliseconds limit, std::string& seen);

}  // namespace vsim
