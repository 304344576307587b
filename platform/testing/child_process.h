// Programs a test or benchmark runs beside the host: started, bounded in time, their output read.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace vsim {

// Whether the program is in one of the system's program folders.
bool installed(const std::string& program);

// Starts `words` (looked up on PATH); its output and errors go to the descriptors given (-1
// keeps ours). The process id, or -1.
pid_t spawn(std::vector<std::string> words, int out_fd = -1, int err_fd = -1);
// The same with output and errors written to a new file.
pid_t spawn(std::vector<std::string> words, const std::filesystem::path& output);

// The exit code, or -1 when the process did not end within the bound (it is then killed) or
// did not exit normally.
int wait_for(pid_t pid, std::chrono::seconds bound);

// A whole file, empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

}  // namespace vsim
