/*
 * Moves paths under two fixed prefixes into the directories vorn_settings.h supplies, leaving
 * other paths unchanged, and quotes text as shell words.
 */
#include "install_paths.h"

#include <cstring>

#include "vorn_settings.h"

static const char* const installPrefix = "/usr/lib/quarn/vorns/";
static const char* const procPrefix = "/proc/";

static bool startsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

std::string vorn_installed_path(const char* path) {
  if (startsWith(path, installPrefix)) return vorn_install_dir() + "/" + (path + strlen(installPrefix));
  if (startsWith(path, procPrefix)) return vorn_proc_dir() + "/" + (path + strlen(procPrefix));
  return path;
}

std::string vorn_install_file_word(const char* name) { return vorn_shell_word(vorn_install_dir() + "/" + name); }

std::string vorn_shell_word(const std::string& text) {
  std::string word = "'";
  for (char c : text) {
    // A single quote cannot stand inside single quotes, so the word is closed, an escaped quote
    // added and the word reopened: it's becomes 'it'\''s'.
    if (c == '\'')
      word += "'\\''";
    else
      word.push_back(c);
  }
  return word + "'";
}

std::string vorn_shell_words(const char* text) {
  std::string line;
  while (*text != 0) {
    while (*text == ' ') text++;
    size_t length = strcspn(text, " ");
    // Reached after trailing blanks, which would otherwise add an empty quoted word.
    if (length == 0) break;
    line += " " + vorn_shell_word(std::string(text, length));
    text += length;
  }
  return line;
}
