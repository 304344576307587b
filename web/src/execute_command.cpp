#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "value.h"
#include "vorn_exception.h"
#include "vorn_log.h"

int vornValue::ExecuteCommand(const char* command, const char* argument, const char* redirection) {
  std::string line = std::string(command) + " " + argument + redirection;
  vorn_report_log_string("Execute:<%s>", line.c_str());
  int status = system(line.c_str());
  if (status < 0) VORN_THROW("src/value", vornExcFileNotFound, errno, command);
  if (WIFSIGNALED(status)) VORN_THROW("src/value", vornExcFileNotFound, 0, command);
  int exitStatus = WEXITSTATUS(status);
  if (exitStatus > 1) VORN_THROW("src/value", vornExcFileNotFound, exitStatus, "");
  return exitStatus;
}
