// Runs one command line through the platform shell, as every command of the server is run.
#pragma once

// The shell reads /dev/null and writes to /dev/null unless the line sends its output elsewhere: the
// server's own standard input, output and error are the client's connection. Returns the wait
// status, or -1 (errno set) when the shell cannot be started.
int vorn_run_shell(const char* line);
