/*
 * Finds, starts and waits for child processes, and reads back what they left in files. The path
 * overload of spawn opens the file and hands its descriptor to the other overload for both output
 * and errors. The pid that comes back goes to wait_for once, which polls, kills on timeout and
 * collects the exit status.
 */
#include "testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vsim {

bool installed(const std::string& program) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/sbin/", "/usr/local/bin/"})
    if (access((dir + program).c_str(), X_OK) == 0)
      return true;
  return false;
}

pid_t spawn(std::vector<std::string> words, int out_fd, int err_fd) {
  // argv points into words, a private copy that must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (auto& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0)
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

pid_t spawn(std::vector<std::string> words, const std::filesystem::path& output) {
  // Close-on-exec drops this descriptor in the child, while the dup2 copies at 1 and 2 stay open.
  int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return -1;
  pid_t pid = spawn(std::move(words), fd, fd);
  close(fd);
  return pid;
}

int wait_for(pid_t pid, std::chrono::seconds bound) {
  auto until = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      // Collects the killed child, which would otherwise stay a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace vsim
