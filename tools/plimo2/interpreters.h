// The two command interpreters that run several operations on one open connection.
#pragma once

constexpr int LINE_MAX_CHARS = 79;
constexpr int BATCH_MAX_BYTES = 5000;

int online(const char* base, const char*);
int batch(const char* base, const char* file_name);
// Runs one command line; true when it asks to leave online mode.
bool run_command_line(const char* line, const char* base, bool interactive);
