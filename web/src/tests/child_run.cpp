#include "child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "syslog_capture.h"
#include "temp_dir.h"

static std::string logFile;

static void dumpLog() {
  std::ofstream out(logFile);
  for (const std::string& line : captured_log_lines()) out << line << '\x1e';
}

ChildResult run_child(const std::function<void()>& body, const std::string& input) {
  TempDir dir;
  dir.write("in", input);
  std::string outPath = dir.file("out");
  logFile = dir.file("log");
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    captured_log_lines().clear();
    atexit(dumpLog);
    if (!freopen(dir.file("in").c_str(), "r", stdin) || !freopen(outPath.c_str(), "w", stdout)) _exit(99);
    body();
    exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ChildResult result;
  result.out = dir.read("out");
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::stringstream log(dir.read("log"));
  std::string line;
  while (std::getline(log, line, '\x1e')) result.log.push_back(line);
  return result;
}
