// The installation's trace control script for the simulated cards, as the trace control page
// runs it: "vorntrace_ctl running", "notrunning", "start [ADAPTER ...]" and "stop" each exit 0
// when the answer is yes (or the action succeeded) and 1 when not. It speaks to the host's
// "trace.ctl" in the device folder named by VORN_DEV_DIR (default /dev); a host that does not
// run has no trace running.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int kAnswerTimeoutMs = 10000;

// The host's answer to one command; none when the host cannot be reached or stays silent.
std::optional<std::string> ask(const std::string& command) {
  const char* dev = std::getenv("VORN_DEV_DIR");
  std::string path = std::string(dev && *dev ? dev : "/dev") + "/trace.ctl";
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path)
    return std::nullopt;
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  std::optional<std::string> answer;
  pollfd ready = {fd, POLLIN, 0};
  char buffer[512];
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size()) &&
      poll(&ready, 1, kAnswerTimeoutMs) == 1) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n >= 0)
      answer.emplace(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

int usage() {
  std::fprintf(stderr, "usage: vorntrace_ctl running | notrunning | start [ADAPTER ...] | stop\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return usage();
  std::string verb = argv[1];
  if ((verb == "running" || verb == "notrunning" || verb == "stop") && argc != 2)
    return usage();
  if (verb == "running" || verb == "notrunning") {
    std::optional<std::string> state = ask("state");
    bool running = state && *state == "running";
    return running == (verb == "running") ? 0 : 1;
  }
  std::string command;
  if (verb == "stop") {
    command = "stop";
  } else if (verb == "start") {
    command = "start";
    for (int i = 2; i < argc; i++)
      command += std::string(" ") + argv[i];
  } else {
    return usage();
  }
  std::optional<std::string> answer = ask(command);
  if (answer && *answer == "ok")
    return 0;
  std::fprintf(stderr, "vorntrace_ctl: %s\n", answer ? answer->c_str() : "the host does not answer");
  return 1;
}
