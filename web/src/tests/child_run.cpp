/*
 * Runs a test body in a forked child and returns its standard output, exit status and captured log
 * lines. The child leaves output and log in files of a temporary directory, which the parent reads
 * after waitpid. Standard input is either a file or the accepted end of a loopback TCP connection.
 */
#include "child_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "syslog_capture.h"
#include "temp_dir.h"

static std::string logFile;

// Runs through atexit, so the log survives a body that calls exit itself; the \x1e terminator
// keeps an entry containing newlines whole.
static void dumpLog() {
  std::ofstream out(logFile);
  for (const std::string& line : captured_log_lines()) out << line << '\x1e';
}

// Runs body in a child whose standard input is inputFd (or the file "in" of dir when inputFd < 0).
static ChildResult runWithInput(const std::function<void()>& body, TempDir& dir, int inputFd) {
  std::string outPath = dir.file("out");
  logFile = dir.file("log");
  // Text still buffered at the fork would be printed by both processes.
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    captured_log_lines().clear();
    atexit(dumpLog);
    // dup2 returns the new descriptor, so 0 means success.
    if (inputFd >= 0 ? dup2(inputFd, 0) != 0 : !freopen(dir.file("in").c_str(), "r", stdin)) _exit(99);
    if (!freopen(outPath.c_str(), "w", stdout)) _exit(99);
    body();
    exit(0);
  }
  if (inputFd >= 0) close(inputFd);
  int status = 0;
  waitpid(child, &status, 0);
  ChildResult result;
  result.out = dir.read("out");
  // exit(3) in the body gives 3; death by a signal gives -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream log(dir.read("log"));
  std::string line;
  while (std::getline(log, line, '\x1e')) result.log.push_back(line);
  return result;
}

ChildResult run_child(const std::function<void()>& body, const std::string& input) {
  TempDir dir;
  dir.write("in", input);
  return runWithInput(body, dir, -1);
}

ChildResult run_child_on_socket(const std::function<void()>& body, const std::string& input) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  // Port 0 lets the kernel choose; getsockname fetches the chosen port for connect.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    abort();
  int client = socket(AF_INET, SOCK_STREAM, 0);
  if (client < 0 || connect(client, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) abort();
  int server = accept(listener, nullptr, nullptr);
  close(listener);
  // The request fits in the socket buffers of these tests; the reply goes to a file.
  if (server < 0 || write(client, input.data(), input.size()) != static_cast<ssize_t>(input.size())) abort();
  // Lets the body read end of file after the input.
  shutdown(client, SHUT_WR);
  TempDir dir;
  ChildResult result = runWithInput(body, dir, server);
  close(client);
  return result;
}
