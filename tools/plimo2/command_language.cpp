/*
 * Interprets one line of the online command language and calls the matching client operation. The
 * line is split at spaces, and the number of words together with the "#:" prefix decides which
 * form it has. Remote operands are joined to the base directory before they are passed on. Lines
 * that fit no form are ignored silently, and results of the operations are not returned: the
 * return value only says whether to quit.
 */
#include <cstdio>
#include <cstring>

#include "interpreters.h"
#include "plimo2.h"
#include "transfer.h"

namespace {

const char* const help_text =
    "\nOnline-Commands:\n  copy own_file #:remote_file\n  copy #:remote_file own_file\n  dir #:mask\n"
    "  md #:directory\n  rd #:directory\n  del #:mask\n  help\n  off / quit\n\n";

bool is_remote(const char* word) { return word[0] == '#' && word[1] == ':'; }

// The remote path of an operand "#:rest" below the base directory; false (and said so) when
// it would not fit a request block.
bool remote_path(const char* base, const char* operand, char* out) {
  const char* rest = operand + 2;
  size_t base_length = std::strlen(base);
  // A backslash is added only if neither side brings one: base C:\DIR with #:A.TXT gives
  // C:\DIR\A.TXT, while an empty base leaves A.TXT alone.
  bool separator = base_length > 0 && base[base_length - 1] != '\\' && rest[0] != '\\';
  if (base_length + (separator ? 1 : 0) + std::strlen(rest) > REMOTE_PATH_MAX) {
    refuse_long_path();
    return false;
  }
  std::snprintf(out, PATH_BUFFER, "%s%s%s", base, separator ? "\\" : "", rest);
  return true;
}

// The list must end with a null pointer; the comparison is case-sensitive.
bool is_one_of(const char* word, const char* const* names) {
  for (; *names; ++names) {
    if (std::strcmp(word, *names) == 0) return true;
  }
  return false;
}

}  // namespace

// The line may hold at most LINE_MAX_CHARS characters, because a single word can take up all of
// it.
bool run_command_line(const char* line, const char* base, bool interactive) {
  char words[3][LINE_MAX_CHARS + 1] = {};
  int count = 0;
  for (const char* p = line; *p;) {
    while (*p == ' ') ++p;
    if (!*p) break;
    size_t n = std::strcspn(p, " ");
    // Words past the third are counted but not stored, so a line with four words matches none of
    // the forms below.
    if (count < 3) {
      std::memcpy(words[count], p, n);
      words[count][n] = '\0';
    }
    ++count;
    p += n;
  }
  if (count == 0) return false;
  static const char* const help_words[] = {"?", "help", "h", nullptr};
  static const char* const quit_words[] = {"quit", "q", "end", "off", nullptr};
  if (interactive && is_one_of(words[0], help_words)) {
    std::printf("%s", help_text);
    return false;
  }
  if (interactive && is_one_of(words[0], quit_words)) return true;

  char remote[PATH_BUFFER];
  if (count == 2 && is_remote(words[1])) {
    static const char* const del_words[] = {"del", "erase", nullptr};
    static const char* const md_words[] = {"md", "mkdir", nullptr};
    static const char* const rd_words[] = {"rd", "rmdir", nullptr};
    bool known = std::strcmp(words[0], "dir") == 0 || is_one_of(words[0], del_words) || is_one_of(words[0], md_words) ||
                 is_one_of(words[0], rd_words);
    if (!known || !remote_path(base, words[1], remote)) return false;
    if (std::strcmp(words[0], "dir") == 0) dir(words[1], remote);
    else if (is_one_of(words[0], del_words)) del(remote, nullptr);
    else if (is_one_of(words[0], md_words)) md(remote, nullptr);
    else rd(remote, nullptr);
  } else if (count == 3 && (std::strcmp(words[0], "copy") == 0 || std::strcmp(words[0], "cp") == 0)) {
    if (is_remote(words[1])) {
      // Passing true makes receive read a file to its last block even after a write error, so that
      // the connection can serve the next command.
      if (remote_path(base, words[1], remote)) receive(remote, words[2], true);
    } else if (is_remote(words[2])) {
      if (remote_path(base, words[2], remote)) transmit(remote, words[1]);
    }
  }
  return false;
}
