// Runs code that ends the process (replies, send_error) in a child and collects what it wrote.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
  std::string out;                // standard output
  int status;                     // exit status, or -1 when it did not exit normally
  std::vector<std::string> log;   // lines sent to syslog
};

// The child runs body with standard input from input, then exits with 0 unless body exits first.
ChildResult run_child(const std::function<void()>& body, const std::string& input = "");
// The same with standard input a loopback TCP connection whose client sent input and ended its side.
ChildResult run_child_on_socket(const std::function<void()>& body, const std::string& input);
