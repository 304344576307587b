/*
 * Runs a host program from start to end and gathers its exit code, outputs and log. run_host
 * connects the child's output and errors to two pipes and reads them in one poll loop; that loop
 * also notices the ready line, runs the test's work, sends SIGTERM and enforces the deadline. The
 * process is reaped after the loop and the log is read last. call_log_records instead rereads a
 * file until enough records are there.
 */
#include "host_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

extern char** environ;

namespace vsim {
namespace {

constexpr int kStopSeconds = 30;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string host_log_text(const std::string& file) { return file_text(file + ".1") + file_text(file); }

HostRun run_host(const std::string& program, const std::vector<std::string>& args,
                 const std::function<void()>& while_up) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  HostRun run;
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0)
    return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid;
  // posix_spawn does not search PATH, so program has to be a path to the executable.
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must be closed, or the reads below would not reach end of file when
  // the child ends.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    return run;
  }

  // Both outputs are drained together, so a talkative host never blocks on a full pipe.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* text[2] = {&run.out, &run.err};
  bool stopped = false;
  std::chrono::steady_clock::time_point kill_at;
  int open_ends = 2;
  while (open_ends > 0) {
    // Before SIGTERM, poll waits without limit; afterwards it gets the time left, held at 0 or
    // above because a negative value would mean forever.
    int wait_ms = -1;
    if (stopped) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
      wait_ms = static_cast<int>(std::max<long>(0, left.count()));
    }
    int ready = poll(fds, 2, wait_ms);
    if (ready == 0) {
      // A host that does not stop would hold the test until its runner gives up.
      kill(pid, SIGKILL);
      run.err += "\n(killed: it had not stopped " + std::to_string(kStopSeconds) + " s after SIGTERM)\n";
      break;
    }
    if (ready < 0)
      continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !fds[i].revents)
        continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n <= 0) {
        close(fds[i].fd);
        // poll ignores a negative descriptor, so a finished pipe drops out while the other is
        // still read.
        fds[i].fd = -1;
        open_ends--;
        continue;
      }
      text[i]->append(buffer, n);
    }
    // Matches a whole line, so "not ready" does not count. The search covers all output so far,
    // which finds a line split across two reads.
    if (!stopped && (run.out.starts_with("ready\n") || run.out.find("\nready\n") != std::string::npos)) {
      stopped = true;
      if (while_up)
        while_up();
      kill(pid, SIGTERM);
      // The limit counts from here, after while_up has returned, so long work in the test does not
      // use it up.
      kill_at = std::chrono::steady_clock::now() + std::chrono::seconds(kStopSeconds);
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0)
      close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (auto named = std::find(args.begin(), args.end(), "--log-file"); named != args.end() && named + 1 != args.end())
    run.log = host_log_text(*(named + 1));
  return run;
}

std::vector<std::string> call_log_records(const std::string& path, size_t count) {
  std::vector<std::string> records;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    // Each pass reads the file from its start, so records would repeat if the list were not
    // emptied. More than count may come back, or fewer after the timeout.
    records.clear();
    std::ifstream log(path);
    for (std::string line; std::getline(log, line);)
      if (!line.empty() && line[0] != '#')
        records.push_back(line);
    if (records.size() >= count || std::chrono::steady_clock::now() > until)
      return records;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace vsim
