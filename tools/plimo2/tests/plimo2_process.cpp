/*
 * Starts plimo2 as a child process with chosen arguments, directory, device and standard streams,
 * and collects its exit status, output and times. Both process classes go through spawn(), which
 * picks posix_spawn or, for a file-size limit, fork and exec, and through wait_exit(), which reaps
 * the child. A client gets files as its streams and is read after it has ended; a server gets
 * pipes, so that the test can wait for its ready line and type to it. After the child is reaped
 * pid_ becomes -1, which keeps the destructors from waiting a second time.
 */
#include "plimo2_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace plimo2_test {

namespace {

// Copies the environment without any inherited CAPI20_DEVICE and adds the wanted one, so the child
// sees just one value. The returned pointers point into storage, which must outlive them. They are
// taken only after the last push_back, because a growing vector moves its strings.
std::vector<char*> environment(const std::string& device, std::vector<std::string>* storage) {
  storage->clear();
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("CAPI20_DEVICE=", 0) != 0) storage->push_back(*e);
  }
  storage->push_back("CAPI20_DEVICE=" + device);
  std::vector<char*> env;
  for (auto& s : *storage) env.push_back(s.data());
  env.push_back(nullptr);
  return env;
}

// Starts plimo2 with a file-size limit, which posix_spawn cannot set: only async-signal-safe
// calls between fork and exec. SIGXFSZ starts at its default, as from a shell, so that only
// plimo2 itself can keep the limit from ending it.
pid_t spawn_limited(char* const argv[], char* const env[], const std::string& cwd, int in_fd, int out_fd, int err_fd,
                    rlim_t file_size_limit) {
  rlimit limit{file_size_limit, file_size_limit};
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  pid_t pid = fork();
  // The parent returns here with the child's id, or with -1 when fork failed; only the child goes
  // on.
  if (pid != 0) return pid;
  // dup2 clears close-on-exec on the new descriptor, so 0, 1 and 2 survive the exec while the
  // descriptors they came from, opened with O_CLOEXEC, do not.
  if (dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 || chdir(cwd.c_str()) != 0 ||
      setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &default_action, nullptr) != 0) {
    // _exit leaves without flushing the stdio buffers copied from the test process, which would
    // otherwise print twice. 127 is the status a shell gives for a command it cannot run.
    _exit(127);
  }
  execve(argv[0], argv, env);
  _exit(127);
}

pid_t spawn(const std::vector<std::string>& args, const std::string& cwd, const std::string& device, int in_fd,
            int out_fd, int err_fd, long file_size_limit) {
  std::vector<std::string> argv_storage = {plimo2_binary()};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_storage;
  std::vector<char*> env = environment(device, &env_storage);
  // Any value from 0 up is a limit, 0 included; a negative one means none and takes the
  // posix_spawn way below.
  if (file_size_limit >= 0) return spawn_limited(argv.data(), env.data(), cwd, in_fd, out_fd, err_fd, rlim_t(file_size_limit));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  // posix_spawn returns an error number rather than setting errno, and leaves pid unspecified on
  // failure, so pid is set back to -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Waits for the child to end within the timeout; kills it when it does not. Gives the exit status
// and the processor time (user and system) the child used.
int wait_exit(pid_t pid, int timeout_seconds, double* cpu_seconds) {
  // A pidfd becomes readable when its process ends, which gives a wait with a timeout without a
  // SIGCHLD handler. If the descriptor cannot be had, the wait below has no time limit.
  int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    if (poll(&p, 1, timeout_seconds * 1000) == 0) kill(pid, SIGKILL);
    close(pidfd);
  }
  int status = 0;
  rusage usage{};
  // Reaps the child whether it ended by itself or was killed above. The usage is that of this one
  // child, not the sum over all children that getrusage would give.
  wait4(pid, &status, 0, &usage);
  *cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  // An end by a signal, the SIGKILL of the timeout included, is reported as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string plimo2_binary() {
  const char* build = std::getenv("VORN_BUILD_DIR");
  return std::string(build ? build : ".") + "/bin/plimo2";
}

// mkdtemp replaces the six X in place and returns the same buffer, which is copied into the result
// before pattern goes away.
std::string make_temp_dir(const char* tag) {
  std::string pattern = std::string("/tmp/") + tag + "_XXXXXX";
  return mkdtemp(pattern.data());
}

// A file that cannot be opened gives an empty string, just as an empty file does. Tests that must
// tell them apart check for existence as well.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

run_result run_plimo2(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                      const std::string& input, int timeout_seconds, long file_size_limit) {
  // The temporary object starts the child, finish() waits for it, and the destructor then finds
  // nothing left to do.
  return client_process(args, cwd, device, input, file_size_limit).finish(timeout_seconds);
}

// Input and output are files, so the child cannot block on a full pipe while nobody reads, and its
// input ends by itself. The files have fixed names in cwd, so two clients running at once need
// different directories.
client_process::client_process(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                               const std::string& input, long file_size_limit)
    : cwd_(cwd), start_(std::chrono::steady_clock::now()) {
  std::string in_path = cwd + "/.stdin";
  write_file(in_path, input);
  int in = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
  int out = open((cwd + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int err = open((cwd + "/.stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = spawn(args, cwd, device, in, out, err, file_size_limit);
  close(in);
  close(out);
  close(err);
}

// Keeps a child from outliving a test that left early, for instance through a failed ASSERT.
client_process::~client_process() {
  if (pid_ > 0) finish(30);
}

// Meant to be called once: the output files are unlinked here, so a second call gives status -1
// and empty texts. A child that could not be started also keeps status -1.
run_result client_process::finish(int timeout_seconds) {
  run_result r;
  std::string out_path = cwd_ + "/.stdout", err_path = cwd_ + "/.stderr", in_path = cwd_ + "/.stdin";
  if (pid_ > 0) r.status = wait_exit(pid_, timeout_seconds, &r.cpu_seconds);
  pid_ = -1;
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  unlink(out_path.c_str());
  unlink(err_path.c_str());
  unlink(in_path.c_str());
  return r;
}

server_process::server_process(const std::vector<std::string>& args, const std::string& cwd, const std::string& device,
                               long file_size_limit) {
  ::signal(SIGPIPE, SIG_IGN);  // a server that ended early must not end the test with it
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  // Standard error goes to a file beside the served directory, not in it, so that it does not turn
  // up in listings. Tests read it there while the server still runs.
  err_path_ = cwd + "/../server.stderr";
  int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = spawn(args, cwd, device, in[0], out[1], err, file_size_limit);
  // The parent gives up the child's ends. While it held the writing end of the output pipe,
  // reading from out_ could not reach end of file when the server exits.
  close(in[0]);
  close(out[1]);
  close(err);
  in_ = in[1];
  out_ = out[0];
  // A server that ends early closes its output, so this returns at once with ready_ still false
  // instead of waiting the full 20 s.
  read_until("Enter 'q' to terminate server operation\n", 20000);
}

server_process::~server_process() {
  if (pid_ > 0) stop();
}

// Searches all output so far, so a marker that has already arrived is found without reading. The
// deadline covers the whole wait and does not start anew with each chunk. Timeout, end of file and
// error all return without touching ready_.
void server_process::read_until(const std::string& marker, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.find(marker) == std::string::npos) {
    int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{out_, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) <= 0) return;
    char chunk[4096];
    ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) return;
    output_.append(chunk, size_t(n));
  }
  ready_ = true;
}

// Asks the server to end, and uses SIGTERM when its input pipe no longer takes the text. Output is
// read up to the last message before the wait, so that the server cannot hang on a full pipe; what
// is left is read to end of file once it is gone.
run_result server_process::stop() {
  run_result r;
  if (pid_ <= 0) return r;
  if (write(in_, "q\n", 2) != 2) kill(pid_, SIGTERM);
  close(in_);
  read_until("Server terminated\n", 30000);
  r.status = wait_exit(pid_, 30, &r.cpu_seconds);
  r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  pid_ = -1;
  char chunk[4096];
  for (ssize_t n; (n = read(out_, chunk, sizeof chunk)) > 0;) output_.append(chunk, size_t(n));
  close(out_);
  r.out = output_;
  r.err = read_file(err_path_);
  unlink(err_path_.c_str());
  return r;
}

}  // namespace plimo2_test
