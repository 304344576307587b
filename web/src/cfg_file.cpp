// Reading and rewriting single keys of the configuration file.
#include "cfg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "text_copy.h"
#include "value.h"
#include "vorn_exception.h"
#include "vorn_log.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"
#include "vorn_settings.h"

static const char* const unit = "src/value";
// Both markers are looked up by plain substring search. vorn_cfg_set adds a new key directly
// before the end marker.
static const char* const blockStart = "# SHELL_CFG_START";
static const char* const blockEnd = "# SHELL_CFG_END";

const char* const vornCfgForbiddenWords =
    "a double quote, a backslash, a dollar sign, a backquote or a line break";

// strpbrk gives null when none of these characters occurs, so an empty value is allowed. A double
// quote inside a value would make vornReadCfgString stop too early, and a line break would split
// the setting.
bool vorn_cfg_value_allowed(const char* value) { return strpbrk(value, "\"\\$`\r\n") == nullptr; }

std::string vorn_cfg_file_path() { return vorn_install_dir() + "/vorns_cfg.rc"; }

// key with its first "[N]" replaced by adapter, followed by "=".
static std::string searchedText(const char* key, int adapter) {
  vornPtr text(vorn_copy_text(key, unit));
  CloneEntry(text, "[N]", adapter);
  // The "=" keeps a key from matching a longer one that begins with it: "RATE=" does not match
  // "RATEX=".
  return std::string(static_cast<char*>(text)) + "=";
}

// Where searched begins a line (the start of the content or behind a LF), or npos.
static size_t findSetting(const std::string& content, const std::string& searched) {
  // A hit in the middle of a line is passed over and the search goes on one character further.
  // With "RATE=" in "XRATE=1", LF, "RATE=2", the hit at 1 follows an X and is skipped; the one at
  // 8 follows the LF and is returned.
  for (size_t at = content.find(searched); at != std::string::npos; at = content.find(searched, at + 1))
    if (at == 0 || content[at - 1] == '\n') return at;
  return std::string::npos;
}

void vornReadCfgString(const char* key, int adapter, vornPtr& out) {
  std::string searched = searchedText(key, adapter);
  std::string path = vorn_cfg_file_path();
  vornMemoryFile file(path.c_str());
  std::string content(file.GetData(), file.Length());
  size_t at = findSetting(content, searched);
  if (at == std::string::npos) VORN_THROW(unit, vornExcHtmlKeyNotFound, 0, searched.c_str());
  size_t start = at + searched.size();
  if (start < content.size() && content[start] == '"') start++;
  // For KEY="ab" the search text has 4 characters, so start moves from 4 to 5, end is 7 and the
  // value is the 2 characters between. KEY="" gives start == end and so an empty text.
  size_t end = content.find('"', start);
  if (end == std::string::npos) end = content.find('\n', start);
  if (end == std::string::npos) end = content.size();
  char* value = vorn_copy_text(content.data() + start, end - start, unit);
  // The new text is complete before the old one is freed, so a missing key or an unreadable file
  // leaves out as it was.
  delete[] out.Release();
  out.Set(value);
}

std::string vorn_cfg_set(const std::string& content, const std::string& searched, const char* value) {
  std::string copy = content;
  if (copy.find(blockStart) == std::string::npos) {
    copy += blockStart;
    copy += "\n";
    copy += blockEnd;
    copy += "\n";
  } else if (copy.find(blockEnd) == std::string::npos) {
    copy += blockEnd;
    copy += "\n";
  }
  std::string setting = searched + "\"" + value + "\"";
  size_t at = findSetting(copy, searched);
  if (at == std::string::npos) {
    // A key not yet present becomes the last line of the block; the marker code above has made
    // sure that blockEnd can be found.
    copy.insert(copy.find(blockEnd), setting + "\n");
    return copy;
  }
  // Finds the end of the old value. KEY="" ends behind its second quote, KEY="ab" behind the
  // closing quote, and KEY=ab before the LF. Whatever follows on the line, such as a remark behind
  // the closing quote, stays.
  size_t end = at + searched.size();
  if (end < copy.size() && copy[end] == '"') end++;
  if (end < copy.size() && copy[end] == '"') {
    end++;
  } else {
    while (end < copy.size() && copy[end] != '\n') {
      if (copy[end++] == '"') break;
    }
  }
  copy.replace(at, end - at, setting);
  return copy;
}

// Only a missing file counts as empty; a file that exists but cannot be read is never replaced.
static std::string currentContent(const std::string& path) {
  try {
    vornMemoryFile file(path.c_str());
    return std::string(file.GetData(), file.Length());
  } catch (vornException& failure) {
    // The type alone does not prove that the file is absent: replaceFile, for one, throws it with
    // whatever errno mkstemp left. Hence the second test for ENOENT.
    if (failure.GetType() == vornExcFileNotFound && failure.GetError() == ENOENT) return "";
    throw;
  }
}

// The file a chain of symbolic links ends at (path itself when it is no link), so that a rewrite
// replaces that file and the links stay.
static std::string linkTarget(const std::string& path) {
  std::string current = path;
  // The limit ends a loop, such as two links naming each other, with ELOOP.
  for (int depth = 0; depth < 40; depth++) {
    char target[PATH_MAX];
    ssize_t length = readlink(current.c_str(), target, sizeof(target) - 1);
    // readlink also fails for a name that does not exist, so the path of a file still to be
    // created comes back unchanged.
    if (length < 0) return current;
    target[length] = 0;
    size_t folder = current.rfind('/');
    // A relative target counts from the folder of its link: /a/x.rc pointing to b/y.rc gives
    // /a/b/y.rc.
    current = target[0] == '/' || folder == std::string::npos ? target : current.substr(0, folder + 1) + target;
  }
  VORN_THROW("src/platform", vornExcBadArguments, ELOOP, path.c_str());
}

// Writes content to a new file beside path and renames it over path; the old file keeps its mode.
static void replaceFile(const std::string& path, const std::string& content) {
  struct stat old;
  bool existed = stat(path.c_str(), &old) == 0;
  // Being in the same folder keeps both names on one file system, which rename needs. mkstemp
  // writes the final name into fresh itself.
  std::string fresh = path + ".XXXXXX";
  int fd = mkstemp(fresh.data());
  if (fd < 0) {
    int error = errno;
    vorn_report_log_string("can't create/open for r/w file <%s>", fresh.c_str());
    VORN_THROW("src/platform", vornExcFileNotFound, error, path.c_str());
  }
  // mkstemp creates the file with mode 0600, so the mode must be set explicitly; the mask drops
  // the file type bits.
  mode_t mode = existed ? (old.st_mode & 07777) : 0740;
  bool written = fchmod(fd, mode) == 0;
  if (written && existed && (old.st_uid != geteuid() || old.st_gid != getegid()))
    written = fchown(fd, old.st_uid, old.st_gid) == 0;
  // write may take fewer bytes than offered; the loop goes on behind those already written.
  for (size_t done = 0; written && done < content.size();) {
    ssize_t count = write(fd, content.data() + done, content.size() - done);
    if (count <= 0) written = false;
    else done += static_cast<size_t>(count);
  }
  // The data is forced to disk before the rename, so path names either the old content or the
  // whole new one.
  if (written) written = fsync(fd) == 0;
  // Saved here because close and unlink may change errno.
  int error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (written && rename(fresh.c_str(), path.c_str()) != 0) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(fresh.c_str());
    VORN_THROW("src/platform", vornExcBadArguments, error, path.c_str());
  }
}

void vornWriteCfgString(const char* key, int adapter, const char* value) {
  // These two keys are accepted but store nothing, whatever the value.
  if (strcmp(key, "dummy") == 0 || strcmp(key, "none") == 0) return;
  // Checked before the file is touched; vorn_cfg_set puts the value between quotes without
  // escaping it.
  if (!vorn_cfg_value_allowed(value)) VORN_THROW(unit, vornExcBadArguments, 0, key);
  std::string path = vorn_cfg_file_path();
  replaceFile(linkTarget(path), vorn_cfg_set(currentContent(path), searchedText(key, adapter), value));
}

void vornWriteCfgUint(const char* key, int adapter, unsigned int value) {
  char text[16];
  // An int takes at most 11 characters, as in -2147483648, so 16 bytes hold it with its
  // terminator.
  snprintf(text, sizeof(text), "%d", static_cast<int>(value));
  vornWriteCfgString(key, adapter, text);
}
