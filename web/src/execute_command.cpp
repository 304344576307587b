#include <sys/wait.h>

#include <cerrno>
#include <string>

#include "shell_run.h"
#include "value.h"
#include "vorn_exception.h"
#include "vorn_log.h"

static const char* const unit = "src/value";
// The shell's own exit statuses for a command it found but could not execute, and one it did not find.
static const int notExecutable = 126;
static const int notFound = 127;

int vornValue::ExecuteCommand(const char* command, const char* argument, const char* redirection) {
  std::string line = std::string(command) + " " + argument + redirection;
  vorn_report_log_string("Execute:<%s>", line.c_str());
  int status = vorn_run_shell(line.c_str());
  if (status < 0) VORN_THROW(unit, vornExcFileNotFound, errno, command);
  if (WIFSIGNALED(status)) VORN_THROW(unit, vornExcFileNotFound, 0, command);
  int exitStatus = WEXITSTATUS(status);
  if (exitStatus <= 1) return exitStatus;
  // An exit status is no system error number: the text says what it means.
  if (exitStatus == notExecutable || exitStatus == notFound)
    VORN_THROW(unit, vornExcFileNotFound, 0, (std::string("the command could not be run: ") + command).c_str());
  VORN_THROW(unit, vornExcFileNotFound, 0,
             ("the command ended with exit status " + std::to_string(exitStatus) + ": " + command).c_str());
}
