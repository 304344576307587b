#include "tty_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>

#include "kernel/sim.h"
#include "kernel/src/tty_sim.h"

namespace vsim {
namespace {

// A driver write takes at most what the kernel's tty layer hands over at once.
constexpr size_t piece_limit = 2048;
// What the bridge holds each way; past it the writer waits, as on a line with flow control.
constexpr size_t held_limit = 4096;
// Rounds over the lines are at least this far apart: each round enters the kernel, and a busy
// driver tells of activity far more often than a terminal needs serving.
constexpr auto round_gap = std::chrono::milliseconds(20);
// Every this often a round looks at every line: a pseudo-terminal tells no one of a terminal that
// opens a line, of one that leaves a line whose input is not being read, or of new termios.
constexpr auto sweep_gap = std::chrono::milliseconds(100);

// The kernel's c_cflag bits the bridge maps (Linux values, as the kernel headers give them).
constexpr unsigned int kernel_cbaud = 0x100F;
constexpr unsigned int kernel_b9600 = 0x000D;
constexpr unsigned int kernel_clocal = 0x0800;

struct Line {
  int master = -1;
  std::filesystem::path entry;
  std::unique_ptr<TtyFile> file;
  std::deque<std::string> to_driver;  // pieces not yet taken by the driver
  size_t to_driver_bytes = 0;
  std::string to_terminal;            // output the terminal has not yet taken
  bool hang_up = false;               // the terminal asked for B0
  bool clocal = false;
};

class TtyBridge : public DeviceService {
 public:
  explicit TtyBridge(const DeviceFolder& folder) : dir_(folder.path) {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0)
      wake_[0] = wake_[1] = -1;
    on_tty_activity([this] { wake(); });
    thread_ = std::thread([this] { run(); });
  }

  ~TtyBridge() override {
    stop_ = true;
    wake();
    thread_.join();
    on_tty_activity(nullptr);
    for (auto& [name, line] : lines_)
      drop(line);
    close(wake_[0]);
    close(wake_[1]);
  }

 private:
  // Only a bridge waiting in poll needs the pipe; one busy serving sees the flag before it waits.
  void wake() {
    woken_ = true;
    char c = 1;
    if (waiting_ && wake_[1] >= 0 && write(wake_[1], &c, 1) < 0) {
      // already awake
    }
  }

  void drop(Line& line) {
    if (line.file)
      line.file->close();
    line.file.reset();
    std::error_code ignored;
    std::filesystem::remove(line.entry, ignored);
    if (line.master >= 0)
      close(line.master);
    line.master = -1;
  }

  bool create(const std::string& name, Line& line) {
    line.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (line.master < 0 || grantpt(line.master) != 0 || unlockpt(line.master) != 0)
      return false;
    const char* slave = ptsname(line.master);
    if (!slave)
      return false;
    // A master whose terminal side was never opened does not report a hang-up; one open and close
    // makes it report one until a terminal program opens the entry, so no port is opened before.
    int terminal = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0)
      return false;
    close(terminal);
    line.entry = std::filesystem::path(dir_) / name;
    std::error_code ignored;
    std::filesystem::remove(line.entry, ignored);
    std::filesystem::create_symlink(slave, line.entry, ignored);
    return !ignored;
  }

  // Follows the registered devices: new ones get a pseudo-terminal, gone ones lose theirs.
  void sync_devices() {
    unsigned long changes = tty_device_changes();
    if (synced_ && changes == device_changes_)
      return;
    synced_ = true;
    device_changes_ = changes;
    std::vector<std::string> names = tty_devices();
    for (auto it = lines_.begin(); it != lines_.end();) {
      if (std::find(names.begin(), names.end(), it->first) == names.end()) {
        drop(it->second);
        it = lines_.erase(it);
      } else {
        ++it;
      }
    }
    for (const std::string& name : names) {
      if (lines_.count(name))
        continue;
      Line& line = lines_[name];
      if (!create(name, line))
        drop(line);
    }
  }

  static bool terminal_attached(const Line& line) {
    pollfd p{line.master, POLLIN, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
  }

  // Takes what the terminal wrote, as far as the bridge holds it; false once no terminal has the
  // entry open. A master reads EIO then, so a line with room needs no poll to tell; a full one is
  // asked on sweeps.
  bool take_terminal_input(Line& line, bool sweep) {
    if (line.to_driver_bytes >= held_limit)
      return !sweep || terminal_attached(line);
    char buffer[1024];
    ssize_t n = 0;
    while (line.to_driver_bytes < held_limit &&
           (n = read(line.master, buffer, std::min(sizeof(buffer), held_limit - line.to_driver_bytes))) > 0) {
      line.to_driver_bytes += n;
      for (ssize_t i = 0; i < n; i++) {
        if (line.to_driver.empty() || line.to_driver.back().size() >= piece_limit ||
            line.to_driver.back().back() == '\r')
          line.to_driver.emplace_back();
        line.to_driver.back() += buffer[i];
      }
    }
    if (n < 0)
      return errno != EIO;
    return n > 0 || terminal_attached(line);
  }

  void forget_terminal(Line& line) {
    if (line.file)
      line.file->close();
    line.file.reset();
    line.to_driver.clear();
    line.to_driver_bytes = 0;
    line.to_terminal.clear();
  }

  // The terminal's termios as far as the driver can be told: B0 and CLOCAL.
  void follow_termios(Line& line) {
    termios t{};
    if (tcgetattr(line.master, &t) != 0)
      return;
    bool hang_up = cfgetospeed(&t) == B0;
    bool clocal = (t.c_cflag & CLOCAL) != 0;
    if (hang_up == line.hang_up && clocal == line.clocal)
      return;
    line.hang_up = hang_up;
    line.clocal = clocal;
    unsigned int cflag = line.file->cflag() & ~(kernel_cbaud | kernel_clocal);
    if (!hang_up)
      cflag |= kernel_b9600;
    if (clocal)
      cflag |= kernel_clocal;
    line.file->set_cflag(cflag);
  }

  // The terminal's input and termios to the driver, and the driver's writes. Input still held
  // when the terminal closes is dropped; input after the driver hung up goes to the next open.
  // A line without an open device is looked at on sweeps only.
  void feed_driver(Line& line, bool sweep) {
    if (line.file && line.file->hung_up())
      forget_terminal(line);
    if (!line.file && !sweep)
      return;
    if (!take_terminal_input(line, sweep)) {
      forget_terminal(line);
      return;
    }
    if (!line.file) {
      line.file = TtyFile::open(line.entry.filename().string());
      if (!line.file)
        return;
      line.hang_up = false;
      line.clocal = (line.file->cflag() & kernel_clocal) != 0;
      follow_termios(line);
    } else if (sweep) {
      follow_termios(line);
    }
    while (!line.to_driver.empty()) {
      std::string& piece = line.to_driver.front();
      int taken = line.file->write(piece);
      if (taken == 0)
        break;  // the driver's queue is full: later
      size_t used = taken > 0 && static_cast<size_t>(taken) < piece.size() ? taken : piece.size();
      line.to_driver_bytes -= used;
      if (used < piece.size())
        piece.erase(0, used);
      else
        line.to_driver.pop_front();
    }
  }

  // What the driver wrote, to the terminal; what the terminal has not taken holds the driver
  // back (its line discipline throttles it).
  void take_driver_output(Line& line) {
    if (line.file && line.to_terminal.empty())
      line.to_terminal = line.file->read();
  }

  void feed_terminal(Line& line) {
    while (!line.to_terminal.empty()) {
      ssize_t n = write(line.master, line.to_terminal.data(), line.to_terminal.size());
      if (n <= 0)
        break;
      line.to_terminal.erase(0, n);
    }
  }

  // Every line's device operations run in one kernel context, not one each: entering the kernel
  // from this thread hands the processor over. Its output is read in a second one, once the
  // driver has handled what the first gave it.
  void run() {
    while (!stop_) {
      std::this_thread::sleep_until(last_round_ + round_gap);
      last_round_ = std::chrono::steady_clock::now();
      bool sweep = last_round_ >= next_sweep_;
      if (sweep)
        next_sweep_ = last_round_ + sweep_gap;
      sync_devices();
      vsim::run("tty_bridge", [this, sweep] {
        for (auto& [name, line] : lines_)
          if (line.master >= 0)
            feed_driver(line, sweep);
      });
      vsim::settle();
      vsim::run("tty_bridge", [this] {
        for (auto& [name, line] : lines_)
          take_driver_output(line);
      });
      vsim::settle();
      bool busy = false;
      for (auto& [name, line] : lines_) {
        if (line.master < 0)
          continue;
        feed_terminal(line);
        busy |= !line.to_driver.empty() || !line.to_terminal.empty();
      }
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      for (auto& [name, line] : lines_) {
        short events = (line.to_driver_bytes < held_limit ? POLLIN : 0) | (line.to_terminal.empty() ? 0 : POLLOUT);
        if (line.file && events)
          fds.push_back({line.master, events, 0});
      }
      // Terminals that come and go are noticed on the next sweep.
      auto until = busy ? last_round_ + round_gap : next_sweep_;
      int timeout = static_cast<int>(std::max<long>(
          0, std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count()));
      waiting_ = true;
      if (!woken_.exchange(false))
        poll(fds.data(), fds.size(), timeout);
      waiting_ = false;
      woken_ = false;
      char drain[64];
      while (read(wake_[0], drain, sizeof(drain)) > 0) {
      }
    }
  }

  std::string dir_;
  int wake_[2] = {-1, -1};
  std::chrono::steady_clock::time_point last_round_;
  std::chrono::steady_clock::time_point next_sweep_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> waiting_ = false;  // in poll: a wake goes through the pipe
  std::atomic<bool> woken_ = false;    // activity since the bridge last waited
  bool synced_ = false;
  unsigned long device_changes_ = 0;
  std::map<std::string, Line> lines_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceService> start_tty_bridge(const DeviceFolder& folder) {
  return std::make_unique<TtyBridge>(folder);
}

}  // namespace vsim
