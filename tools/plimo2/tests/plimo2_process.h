// Runs plimo2 as a real process against an exchange served in the test process.
#pragma once
#include <signal.h>
#include <sys/types.h>

#include <chrono>

#include <string>
#include <vector>

namespace plimo2_test {

struct run_result {
  int status = -1;  // exit status, -1 when killed or timed out
  std::string out;
  std::string err;
  double cpu_seconds = 0;   // processor time, user and system
  double wall_seconds = 0;  // from start to exit
};

std::string plimo2_binary();
std::string make_temp_dir(const char* tag);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);

// Runs plimo2 in cwd with CAPI20_DEVICE set, input as its standard input, until it exits; with a
// file-size limit in bytes (RLIMIT_FSIZE) when one is given.
run_result run_plimo2(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                      const std::string& input = "", int timeout_seconds = 120, long file_size_limit = -1);

// The same run while the test does something beside it (such as signalling it).
class client_process {
 public:
  client_process(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                 const std::string& input = "", long file_size_limit = -1);
  ~client_process();
  void signal(int signal_number) const { kill(pid_, signal_number); }
  // Waits for the exit (killing it after the timeout) and collects what it printed.
  run_result finish(int timeout_seconds = 120);

 private:
  pid_t pid_ = -1;
  std::string cwd_;
  std::chrono::steady_clock::time_point start_;
};

// A plimo2 server whose standard input the test holds; ready once it waits for requests. With a
// file-size limit as run_plimo2 has one.
class server_process {
 public:
  server_process(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                 long file_size_limit = -1);
  ~server_process();
  bool ready() const { return ready_; }
  void signal(int signal_number) const { kill(pid_, signal_number); }
  // Types "q" and Enter and collects what the server printed.
  run_result stop();

 private:
  void read_until(const std::string& marker, int timeout_ms);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string err_path_;
  std::string output_;
  bool ready_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace plimo2_test
