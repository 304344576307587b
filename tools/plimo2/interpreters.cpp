/*
 * Reads command lines from the keyboard or from a text file and passes each one to
 * run_command_line on the connection already open. Both interpreters echo what they take and reset
 * the terminal when their loop ends. The interactive one also calls wait_for between keys and ends
 * when that reports a failure, while batch goes on to the end of its text whatever a command
 * returns.
 */
#include <cstdio>
#include <cstring>

#include "call_control.h"
#include "dos.h"
#include "interpreters.h"
#include "plimo2.h"

int online(const char* base, const char*) {
  tty_cbreak();
  std::printf("\n\r.");
  std::fflush(stdout);
  char line[LINE_MAX_CHARS + 1] = {};
  int cursor = 0, stored = 0;
  bool ending = false;
  while (!ending) {
    if (wait_for(0, 0) != 0) ending = true;
    if (!dos_kbhit()) continue;
    int key = dos_getch();
    // A zero announces a second code. Adding 256 keeps it apart from plain characters: 75 becomes
    // 331, which is handled like backspace below.
    if (key == 0) {
      int extended = dos_getch();
      key = extended < 0 ? -1 : extended + 256;
    }
    if (key < 0) {
      ending = true;  // the keyboard is gone
    } else if (key >= 32 && key <= 126) {
      if (cursor < LINE_MAX_CHARS) {
        line[cursor++] = char(key);
        if (cursor > stored) stored = cursor;
        std::printf("%c", key);
        std::fflush(stdout);
      }
    } else if (key == 8 || key == 127 || key == 331) {
      if (cursor > 0) {
        // The character stays in line and stored is unchanged, so key 333 can bring it back.
        --cursor;
        std::printf("\b \b");
        std::fflush(stdout);
      }
    } else if (key == 333) {
      if (cursor < LINE_MAX_CHARS && cursor < stored) {
        std::printf("%c", line[cursor++]);
        std::fflush(stdout);
      }
    } else if (key == 27) {
      // Drops whatever is already waiting, so that the rest of an escape sequence is not taken as
      // typed text.
      while (dos_kbhit() && dos_getch() >= 0) {
      }
    } else if (key == 10 || key == 13) {
      // The line ends at the cursor; characters stepped back over are not run.
      line[cursor] = '\0';
      std::printf("\n");
      if (run_command_line(line, base, true)) ending = true;
      if (!ending) {
        std::printf(".");
        std::fflush(stdout);
      }
      std::memset(line, 0, sizeof line);
      cursor = stored = 0;
    }
  }
  tty_reset();
  return 0;
}

int batch(const char* base, const char* file_name) {
  FILE* file = std::fopen(file_name, "r");
  if (!file) {
    std::printf("Error: could not open '%s'\n", file_name);
    // A run whose command file cannot be read is no success: its result code is batch's 2.
    returncode = 2;
    return 2;
  }
  static char text[BATCH_MAX_BYTES + 1];
  size_t length = std::fread(text, 1, BATCH_MAX_BYTES, file);
  std::fclose(file);
  text[length] = '\0';
  // A NUL inside the file ends the text there.
  length = std::strlen(text);
  tty_cbreak();
  std::printf("\n\r.");
  char line[LINE_MAX_CHARS + 1] = {};
  int cursor = 0;
  for (size_t i = 0;; ++i) {
    char c = i < length ? text[i] : '\0';
    if (i < length && c != '\n') {
      // Carriage returns and other control characters are dropped, as is anything beyond
      // LINE_MAX_CHARS.
      if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) <= 127 && cursor < LINE_MAX_CHARS) {
        line[cursor++] = c;
        std::printf("%c", c);
      }
      continue;
    }
    line[cursor] = '\0';
    std::printf("\n");
    std::fflush(stdout);
    run_command_line(line, base, false);
    // Tested after the run, so a last line without a newline is still executed.
    if (i >= length) break;
    std::printf(".");
    cursor = 0;
  }
  tty_reset();
  return 0;
}
