// Received files: a signal that ends plimo2 the moment its temporary file exists still removes it.
// A program of its own, as it stands in for the C library's mkstemp.
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "plimo2_process.h"
#include "transfer.h"

namespace {

int signal_after_create = 0;  // the signal the next mkstemp raises once its file exists

std::string temporary_files(const std::string& dir) {
  std::string found;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    if (std::strncmp(e->d_name, ".plimo2-", 8) == 0) found += std::string(e->d_name) + " ";
  }
  if (d) closedir(d);
  return found;
}

}  // namespace

// The signal comes between the creation of the file and the return to open_received, where a
// loaded machine may stop the process for a while and the user's Ctrl-C lands.
extern "C" int mkstemp(char* name) {
  using libc_mkstemp = int (*)(char*);
  static const auto real = reinterpret_cast<libc_mkstemp>(dlsym(RTLD_NEXT, "mkstemp"));
  int fd = real(name);
  if (fd >= 0 && signal_after_create != 0) raise(signal_after_create);
  return fd;
}

TEST(received_file, signal_right_after_the_temporary_file_is_made_removes_it) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    std::string dir = plimo2_test::make_temp_dir("plimo2_received");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      signal_after_create = signal_number;
      char temp[PATH_BUFFER];
      open_received((dir + "/got.bin").c_str(), temp);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << strsignal(signal_number) << " " << status;
    EXPECT_EQ(temporary_files(dir), "") << strsignal(signal_number);
    std::string left = temporary_files(dir);
    for (size_t at = 0, end; (end = left.find(' ', at)) != std::string::npos; at = end + 1) {
      unlink((dir + "/" + left.substr(at, end - at)).c_str());
    }
    rmdir(dir.c_str());
  }
}
