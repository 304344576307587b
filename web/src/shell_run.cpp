#include "shell_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

// The child's standard input, output and error: /dev/null, set before the shell starts, so that no
// command of a list, however the line redirects its last one, reaches the connection.
static int silence(posix_spawn_file_actions_t* actions) {
  int failed = posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
  if (failed == 0) failed = posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
  if (failed == 0) failed = posix_spawn_file_actions_adddup2(actions, 1, 2);
  return failed;
}

int vorn_run_shell(const char* line) {
  posix_spawn_file_actions_t actions;
  int failed = posix_spawn_file_actions_init(&actions);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  char shell[] = "sh";
  char option[] = "-c";
  char* argv[] = {shell, option, const_cast<char*>(line), nullptr};
  pid_t child = -1;
  failed = silence(&actions);
  if (failed == 0) failed = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    errno = failed;
    return -1;
  }
  int status;
  while (waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return status;
}
