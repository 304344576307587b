// The host program run by a test: started with its words, left up while the test works with it,
// stopped with SIGTERM.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vsim {

struct HostRun {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;  // what a console shows: warnings and errors
  std::string log;  // the log file named with --log-file, if any, read after the host's end
};

// The text of the host's log file FILE: its rotated part (FILE.1) first, "" for what is missing.
std::string host_log_text(const std::string& file);

// Runs `program` with `args`, reads both its outputs as they come, calls `while_up` once the line
// "ready" arrives (not at all if the host ends before), then sends SIGTERM and waits for its end;
// a host still running 30 s later is killed (exit_code -1, said in err). Then reads the log file
// that args name.
HostRun run_host(const std::string& program, const std::vector<std::string>& args,
                 const std::function<void()>& while_up = nullptr);

// The records of the host's call log (its lines but the comments), once it holds `count` of them
// or 20 seconds passed: a record is written as the call ends, beside what the programs see.
std::vector<std::string> call_log_records(const std::string& path, size_t count);

}  // namespace vsim
