// Vorntty with every B channel of two primary-rate cards in data calls at line rate: 30 ports
// dial out on card 1 to 30 ports that answer on card 2 (X.75), and each of the 60 ports writes as
// fast as its call takes while reading what the other side sends, first a counting pattern (one
// CR in every 256 bytes), then random bytes. Measured for each: the rate of every channel each
// way against the line rate, and the host's processor time (Vorntty, the simulated kernel, cards,
// line and tty bridge: the whole vornsim process) beside the wall time, per channel-second and as
// the share of one core that 30 channels take (goal 5 %); with perf installed also the part of
// the host's time spent in Vorntty's own code (sampled after the measured seconds). The bench's
// own terminal work is not counted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"


namespace {

namespace fs = std::filesystem;
using vsim::spawn;
using clock_type = std::chrono::steady_clock;

constexpr int calls = 30;
constexpr int channels = 2 * calls;  // both ends of every call are Vorntty ports
constexpr double line_rate = 8000;  // bytes a second each way per B channel
constexpr double goal = 0.05;       // of one core for the 30 channels of one card
constexpr int measured_seconds = 20;
constexpr int sampled_seconds = 5;

// User and system time of a process in seconds, from /proc.
double cpu_seconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> field; i++) {
    if (i == 14)
      utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// The bytes a port sends, and so the bytes its peer expects: a counting pattern 0, 1, 2, ...
// (mod 256) or random bytes, seeded by the sending port.
struct Stream {
  bool random = false;
  uint32_t state = 1;
  unsigned char next() {
    if (!random)
      return static_cast<unsigned char>(state++);
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<unsigned char>(state >> 24);
  }
};

Stream stream(bool random, int sender) {
  Stream s;
  s.random = random;
  s.state = random ? 2463534242u + 977u * static_cast<uint32_t>(sender) : 0;
  return s;
}

struct Port {
  int fd = -1;
  std::string in;        // answers while setting up
  Stream out, expected;  // what it sends, and what its peer sends
  std::string unsent;    // made but not yet taken by the pseudo-terminal
  // The rate it receives at: the bytes of its reads after the first one of the measured seconds,
  // over the time from that read to the last (the line carries whole frames of up to 2048 bytes,
  // so counting bytes in a window would be off by up to a frame).
  clock_type::time_point first_read, last_read;
  unsigned long long after_first = 0;
  bool read_once = false;
  unsigned long long wrong = 0;               // since its stream started
  unsigned long long sent_in_all = 0, received_in_all = 0;
};

int peer_of(int i) { return i < calls ? i + calls : i - calls; }

// Opens a port as a terminal program does: raw, CLOCAL as the port has it.
bool open_port(const fs::path& entry, Port& port) {
  port.fd = ::open(entry.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (port.fd < 0)
    return false;
  termios t{};
  tcgetattr(port.fd, &t);
  cfmakeraw(&t);
  return tcsetattr(port.fd, TCSANOW, &t) == 0;
}

void say(Port& port, const std::string& text) {
  if (::write(port.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    std::fprintf(stderr, "a command was not written whole\n");
}

// Reads every port until each holds `wanted` or the bound passes.
bool await_all(std::vector<Port*> ports, const std::string& wanted, std::chrono::seconds bound) {
  auto until = clock_type::now() + bound;
  for (;;) {
    bool all = true;
    for (Port* p : ports) {
      char buffer[512];
      ssize_t n;
      while ((n = ::read(p->fd, buffer, sizeof(buffer))) > 0)
        p->in.append(buffer, n);
      all &= p->in.find(wanted) != std::string::npos;
    }
    if (all)
      return true;
    if (clock_type::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Every port writes its stream as fast as its call takes it and checks the stream it receives,
// for `seconds`.
void carry(std::vector<Port>& ports, double seconds) {
  auto until = clock_type::now() + std::chrono::duration<double>(seconds);
  std::vector<pollfd> fds(ports.size());
  unsigned char block[4096];
  while (clock_type::now() < until) {
    for (size_t i = 0; i < ports.size(); i++)
      fds[i] = {ports[i].fd, POLLIN | POLLOUT, 0};
    if (poll(fds.data(), fds.size(), 50) <= 0)
      continue;
    for (size_t i = 0; i < ports.size(); i++) {
      Port& p = ports[i];
      if (fds[i].revents & POLLOUT) {
        while (p.unsent.size() < sizeof(block))
          p.unsent += static_cast<char>(p.out.next());
        ssize_t n = ::write(p.fd, p.unsent.data(), p.unsent.size());
        if (n > 0) {
          p.sent_in_all += n;
          p.unsent.erase(0, n);
        }
      }
      if (fds[i].revents & POLLIN) {
        ssize_t n;
        while ((n = ::read(p.fd, block, sizeof(block))) > 0) {
          for (ssize_t k = 0; k < n; k++)
            p.wrong += block[k] != p.expected.next();
          p.received_in_all += n;
          auto now = clock_type::now();
          if (!p.read_once) {
            p.read_once = true;
            p.first_read = now;
          } else {
            p.after_first += n;
            p.last_read = now;
          }
        }
      }
    }
  }
}

// Every port reads, without writing, until it has all its peer sent (the ports' queues hold
// seconds of data), within a bound.
bool drain(std::vector<Port>& ports) {
  auto until = clock_type::now() + std::chrono::seconds(60);
  char block[4096];
  for (;;) {
    bool all = true;
    for (size_t i = 0; i < ports.size(); i++) {
      Port& p = ports[i];
      ssize_t n;
      while ((n = ::read(p.fd, block, sizeof(block))) > 0) {
        for (ssize_t k = 0; k < n; k++)
          p.wrong += static_cast<unsigned char>(block[k]) != p.expected.next();
        p.received_in_all += n;
      }
      all &= p.received_in_all >= ports[peer_of(static_cast<int>(i))].sent_in_all;
    }
    if (all)
      return true;
    if (clock_type::now() > until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

struct Figures {
  double wall = 0, cpu = 0, rate = 0, slowest = 0;
  unsigned long long wrong = 0;
};

// The streams of one kind both ways on every call: a few seconds to fill every queue, then the
// measured seconds.
Figures measure(std::vector<Port>& ports, pid_t host, bool random) {
  for (int i = 0; i < channels; i++) {
    ports[i].out = stream(random, i);
    ports[i].expected = stream(random, peer_of(i));
    ports[i].wrong = 0;
  }
  carry(ports, 3);
  for (Port& p : ports) {
    p.after_first = 0;
    p.read_once = false;
  }
  auto start = clock_type::now();
  double cpu_start = cpu_seconds(host);
  carry(ports, measured_seconds);
  Figures f;
  f.wall = std::chrono::duration<double>(clock_type::now() - start).count();
  f.cpu = cpu_seconds(host) - cpu_start;
  double all = 0;
  f.slowest = 1e9;
  for (Port& p : ports) {
    double seconds = std::chrono::duration<double>(p.last_read - p.first_read).count();
    double rate = p.after_first && seconds > 0 ? p.after_first / seconds : 0;
    all += rate;
    f.slowest = std::min(f.slowest, rate);
    f.wrong += p.wrong;
  }
  f.rate = all / channels;
  return f;
}

void print(const char* what, const Figures& f) {
  double per_channel = f.cpu / (channels * f.wall);
  std::printf("  %s: %.0f bytes/s per channel each way (line rate %.0f: %.3f; slowest channel %.3f), %llu bytes "
              "wrong or out of sequence\n",
              what, f.rate, line_rate, f.rate / line_rate, f.slowest / line_rate, f.wrong);
  std::printf("    host (Vorntty and the stand-in) CPU %.2f s in %.1f s wall (%.2f %% of one core for the %d calls); "
              "%.3f ms per channel-second, so 30 channels take %.2f %% of one core (goal %.0f %%: %.2f of it)\n",
              f.cpu, f.wall, 100 * f.cpu / f.wall, calls, 1000 * per_channel, 100 * 30 * per_channel, 100 * goal,
              30 * per_channel / goal);
}

// With perf installed: the share of the host's samples in the driver's own code.
std::string driver_share(const fs::path& data) {
  std::string command = "perf report -i " + data.string() + " --sort dso --stdio 2>/dev/null";
  FILE* report = popen(command.c_str(), "r");
  if (!report)
    return "";
  char line[512];
  std::string share;
  while (fgets(line, sizeof(line), report)) {
    std::string text(line);
    if (text.find("Vorntty.so") != std::string::npos) {
      std::istringstream words(text);
      words >> share;
    }
  }
  pclose(report);
  return share;
}

}  // namespace

int main() {
  const char* build_dir = std::getenv("VORN_BUILD_DIR");
  std::string build = build_dir ? build_dir : "build";
  fs::path dir = fs::temp_directory_path() / ("tty_bench_" + std::to_string(getpid()));
  fs::create_directories(dir / "dev");
  std::ofstream(dir / "bench.cards")
      << "card name=PRI-1 type=0x06 channels=30 logical=1 serial=200001 card_type=24 number=5551000-5551029\n"
         "card name=PRI-2 type=0x06 channels=30 logical=2 serial=200002 card_type=24 number=5552000-5552029\n";

  int out[2];
  if (pipe(out) != 0)
    return 1;
  FILE* err = std::fopen((dir / "host.err").c_str(), "w");
  pid_t host = spawn({build + "/bin/vornsim", "--dev", (dir / "dev").string(), "--cards", (dir / "bench.cards").string(),
                      "--insmod", build + "/modules/Vorntty.so"},
                     out[1], fileno(err));
  close(out[1]);
  std::string host_out;
  auto until = clock_type::now() + std::chrono::seconds(30);
  while (host_out.find("ready\n") == std::string::npos && clock_type::now() < until) {
    char buffer[512];
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = ::read(out[0], buffer, sizeof(buffer));
      if (n <= 0)
        break;
      host_out.append(buffer, n);
    }
  }
  int failures = 0;
  std::vector<Port> ports(channels);
  if (host < 0 || host_out.find("ready\n") == std::string::npos) {
    std::fprintf(stderr, "vornsim did not come up\n");
    failures++;
  } else {
    while (!fs::exists(dir / "dev" / ("Vorntty0" + std::to_string(channels))) && clock_type::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (int i = 0; i < channels; i++)
      failures += !open_port(dir / "dev" / ("Vorntty0" + std::to_string(i + 1)), ports[i]);
    // Ports 31..60 answer 5552000..5552029 on card 2 by themselves; ports 1..30 dial them on card 1.
    std::vector<Port*> callers, answerers, all;
    for (int i = 0; i < calls; i++) {
      callers.push_back(&ports[i]);
      answerers.push_back(&ports[calls + i]);
    }
    for (Port& p : ports)
      all.push_back(&p);
    for (Port* p : all)
      say(*p, "ATZ1\r");  // X.75 (Z ends its line)
    failures += !await_all(all, "OK\r\n", std::chrono::seconds(10));
    for (int i = 0; i < calls; i++) {
      say(*answerers[i], "ATE0S0=1+iQ=I2;+iA" + std::to_string(5552000 + i) + "\r");
      say(*callers[i], "ATE0+iQ=O1\r");
    }
    for (Port& p : ports)
      p.in.clear();
    failures += !await_all(all, "OK\r\n", std::chrono::seconds(10));
    for (Port& p : ports)
      p.in.clear();
    for (int i = 0; i < calls; i++)
      say(*callers[i], "ATD" + std::to_string(5552000 + i) + "\r");
    if (!await_all(all, "CONNECT", std::chrono::seconds(20))) {
      std::fprintf(stderr, "not every call came up\n");
      failures++;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (Port& p : ports) {
      char buffer[512];
      while (::read(p.fd, buffer, sizeof(buffer)) > 0) {
      }
    }

    // The calls up and idle: what the host costs without data.
    auto idle_start = clock_type::now();
    double idle_cpu_start = cpu_seconds(host);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double idle_wall = std::chrono::duration<double>(clock_type::now() - idle_start).count();
    double idle_cpu = cpu_seconds(host) - idle_cpu_start;

    Figures pattern = measure(ports, host, false);
    // The pattern's bytes still on their way, before the random streams start.
    for (Port& p : ports)
      p.unsent.clear();
    if (!drain(ports)) {
      std::fprintf(stderr, "the counting pattern did not arrive whole\n");
      failures++;
    }
    pattern.wrong = 0;
    for (Port& p : ports)
      pattern.wrong += p.wrong;
    Figures random = measure(ports, host, true);
    // With perf installed, a few more seconds with perf sampling the host: sampling costs the
    // host time of its own.
    pid_t perf = -1;
    fs::path perf_data = dir / "perf.data";
    if (std::system("command -v perf >/dev/null 2>&1") == 0) {
      perf = spawn({"perf", "record", "-q", "-F", "999", "-p", std::to_string(host), "-o", perf_data.string()}, -1,
                   ::open("/dev/null", O_WRONLY));
      carry(ports, sampled_seconds);
      kill(perf, SIGINT);
      waitpid(perf, nullptr, 0);
    }

    std::printf("Vorntty: %d ports in %d X.75 calls between two primary-rate cards, every channel sending and "
                "receiving at once, %d s a stream\n",
                channels, calls, measured_seconds);
    print("counting pattern (a CR in every 256 bytes)", pattern);
    print("random bytes", random);
    std::printf("  the same calls idle: CPU %.2f s in %.1f s wall, %.2f %% of one core for the %d channels\n",
                idle_cpu, idle_wall, 100 * idle_cpu / idle_wall, channels);
    std::string share = perf > 0 ? driver_share(perf_data) : "";
    if (!share.empty())
      std::printf("  of the host's samples (perf, random bytes), in Vorntty's own code: %s; the rest is the stand-in "
                  "(simulated kernel, cards, line, tty bridge), the C library and the kernel\n",
                  share.c_str());
    else
      std::printf("  (perf is not installed: no split of the host's time by code)\n");
    for (const Figures& f : {pattern, random})
      failures += f.wrong != 0 || f.slowest < 0.9 * line_rate;
  }
  for (Port& p : ports)
    if (p.fd >= 0)
      ::close(p.fd);
  if (host > 0) {
    kill(host, SIGTERM);
    int status = 0;
    waitpid(host, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "vornsim did not stop cleanly\n");
      failures++;
    }
  }
  close(out[0]);
  std::fclose(err);
  if (!failures)
    fs::remove_all(dir);
  else
    std::fprintf(stderr, "kept %s\n", dir.c_str());
  return failures ? 1 : 0;
}
