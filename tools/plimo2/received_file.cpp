#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dos.h"
#include "transfer.h"

namespace {

constexpr char temp_prefix[] = ".plimo2-";

// The temporary file of the transfer under way, removed when SIGINT or SIGTERM ends the process.
char signal_temp[PATH_BUFFER];
volatile sig_atomic_t signal_temp_armed = 0;

void remove_temp_and_end(int signal_number) {
  if (signal_temp_armed) unlink(signal_temp);
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void arm_signal_cleanup(const char* temp_path) {
  static bool installed = false;
  if (!installed) {
    struct sigaction action {};
    action.sa_handler = remove_temp_and_end;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A file-size limit then fails the write, as a full disk does, instead of ending the process
    // with the temporary file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    installed = true;
  }
  signal_temp_armed = 0;
  std::strcpy(signal_temp, temp_path);
  signal_temp_armed = 1;
}

// Disarmed only once the file is gone, so that a signal in between still removes it.
void remove_temp(const char* temp_path) {
  unlink(temp_path);
  signal_temp_armed = 0;
}

// Copies the received data into the file it replaces, which so keeps its mode, owner and links.
bool copy_into(const char* temp_path, const char* unix_path) {
  int from = open(temp_path, O_RDONLY | O_CLOEXEC);
  int to = from < 0 ? -1 : open(unix_path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  bool copied = from >= 0 && to >= 0;
  char chunk[TRANSFER_BUFFER];
  for (ssize_t n; copied && (n = read(from, chunk, sizeof chunk)) != 0;) {
    copied = n > 0 && write(to, chunk, size_t(n)) == n;
  }
  if (from >= 0) close(from);
  if (to >= 0 && close(to) != 0) copied = false;
  return copied;
}

}  // namespace

void clean_stale_received(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, temp_prefix, sizeof temp_prefix - 1) != 0) continue;
    char* end;
    long pid = std::strtol(e->d_name + sizeof temp_prefix - 1, &end, 10);
    // Only files of a process that has ended: the name carries its id.
    if (*end != '-' || pid <= 0 || pid == getpid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;
    unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

FILE* open_received(const char* unix_path, char* temp_path) {
  struct stat st;
  bool replaces = stat(unix_path, &st) == 0;
  if (replaces && !S_ISREG(st.st_mode)) return nullptr;
  if (replaces) {
    // A file that cannot be written is not replaced, as opening it for writing would fail.
    int fd = open(unix_path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    close(fd);
  }
  char dir[PATH_BUFFER], name[PATH_BUFFER];
  if (std::strlen(unix_path) >= PATH_BUFFER - 32) return nullptr;
  split_name(unix_path, dir, name);
  if (!name[0]) return nullptr;
  clean_stale_received(dir);
  int length = std::snprintf(temp_path, PATH_BUFFER, "%s/%s%ld-XXXXXX", dir, temp_prefix, long(getpid()));
  if (length >= PATH_BUFFER) return nullptr;
  // A signal held back until the file is known to the cleanup cannot leave it behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGTERM);
  sigprocmask(SIG_BLOCK, &ending, &before);
  int fd = mkstemp(temp_path);
  if (fd >= 0) arm_signal_cleanup(temp_path);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) return nullptr;
  // A new file gets the permissions a newly created file would have.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "w+");
  if (!file) {
    close(fd);
    remove_temp(temp_path);
  }
  return file;
}

bool commit_received(const char* temp_path, const char* unix_path, uint32_t file_td) {
  struct stat st;
  bool done;
  if (stat(unix_path, &st) == 0) {
    done = copy_into(temp_path, unix_path);
    remove_temp(temp_path);
  } else {
    done = rename(temp_path, unix_path) == 0;
    if (done) signal_temp_armed = 0;
    else remove_temp(temp_path);
  }
  if (done && file_td != 0) set_file_td(unix_path, file_td);
  return done;
}

void discard_received(const char* temp_path) { remove_temp(temp_path); }
