#include "tty_bridge.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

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
// A program that looked the entry up just before it moved to a new pseudo-terminal opens the old
// one a moment later: a pseudo-terminal the entry left stays this long before it is closed.
constexpr auto left_behind_for = std::chrono::seconds(1);

// The kernel's termios and modem-line values are Linux's, as this host's are, so termios passes
// field by field.
static_assert(CLOCAL == 0x0800 && HUPCL == 0x0400 && CBAUD == 0x100F && B9600 == 0x000D && VMIN == 6);
constexpr unsigned int kernel_tiocmget = 0x5415;
constexpr unsigned int kernel_carrier = 0x040;

termios host_termios(const TtyTermios& k) {
  termios t{};
  tty_termios_into(k, t);
  cfsetospeed(&t, k.cflag & CBAUD);
  return t;
}

// A pseudo-terminal: the bridge holds its master side, programs open its terminal side.
struct Terminal {
  int master = -1;
  std::string path;  // of the terminal side
  // The termios the terminal side and the driver last had in common.
  TtyTermios agreed;
  // When the entry moved away from it.
  std::chrono::steady_clock::time_point left;
};

struct Line {
  std::filesystem::path entry;
  // The pseudo-terminal the entry leads to, and the ones it led to before, kept a while for
  // programs that open them late.
  Terminal terminal;
  std::vector<Terminal> left_behind;
  // Made while a session is up, so that the entry moves to it in a few steps when the session
  // ends.
  Terminal spare;
  std::unique_ptr<TtyFile> file;
  // What the terminal wrote that the driver has not taken: input[input_begin, input_end).
  char input[held_limit];
  size_t input_begin = 0, input_end = 0;
  // What the driver wrote that the terminal has not taken: output from output_at.
  std::string output;
  size_t output_at = 0;

  size_t held_input() const { return input_end - input_begin; }
  bool output_waits() const { return output_at < output.size(); }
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

  void catch_up() override {
    unsigned long wanted = tty_device_changes();
    wake();
    std::unique_lock lock(synced_mutex_);
    synced_changed_.wait(lock, [&] { return synced_ && device_changes_ >= wanted; });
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

  // Ends the device's session: the device is closed and nothing held for it is kept.
  static void end_session(Line& line) {
    if (line.file)
      line.file->close();
    line.file.reset();
    line.input_begin = line.input_end = 0;
    line.output.clear();
    line.output_at = 0;
  }

  // Closing the master side hangs up a program still on the terminal side.
  static void close_terminal(Terminal& terminal) {
    if (terminal.master >= 0)
      close(terminal.master);
    terminal.master = -1;
  }

  static void drop(Line& line) {
    std::error_code ignored;
    std::filesystem::remove(line.entry, ignored);
    end_session(line);
    close_terminal(line.terminal);
    close_terminal(line.spare);
    for (Terminal& old : line.left_behind)
      close_terminal(old);
    line.left_behind.clear();
  }

  // A new pseudo-terminal holding the termios the device's next open gives the driver: a
  // terminal program that opens it finds the port's own settings, and nothing of an earlier
  // terminal's session.
  static bool make_terminal(const std::string& name, Terminal& terminal) {
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0)
      return false;
    const char* slave = ptsname(terminal.master);
    if (!slave)
      return false;
    terminal.path = slave;
    // A master whose terminal side was never opened does not report a hang-up; one open and close
    // makes it report one until a terminal program opens the entry, so no port is opened before.
    int side = open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (side < 0)
      return false;
    close(side);
    termios t = host_termios(tty_device_termios(name).value_or(TtyTermios{}));
    if (tcsetattr(terminal.master, TCSANOW, &t) != 0 || tcgetattr(terminal.master, &t) != 0)
      return false;
    terminal.agreed = tty_termios_of(t);
    return true;
  }

  // The entry changes in one step: a terminal program never finds it missing.
  bool lead_entry_to(const Line& line, const Terminal& terminal) {
    std::filesystem::path made = std::filesystem::path(dir_) / ("." + line.entry.filename().string() + ".new");
    std::error_code error;
    std::filesystem::remove(made, error);
    std::filesystem::create_symlink(terminal.path, made, error);
    if (!error)
      std::filesystem::rename(made, line.entry, error);
    return !error;
  }

  bool create(const std::string& name, Line& line) {
    line.entry = std::filesystem::path(dir_) / name;
    return make_terminal(name, line.terminal) && lead_entry_to(line, line.terminal);
  }

  // What the bridge wrote that no program read stays queued on the terminal side for the next
  // program that opens it; a program that opens a terminal left behind gets none of it.
  static void forget_output(const Terminal& terminal) {
    int side = open(terminal.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (side < 0)
      return;
    tcflush(side, TCIFLUSH);
    close(side);
  }

  // The terminal's session on the line is over (it left, or the driver hung the device up). The
  // entry moves first, in as few steps as it can, to the spare pseudo-terminal with the termios
  // the terminal had last: what a program that opens the old one meanwhile changes goes unseen by
  // a program that opens the entry next. Then the driver keeps those termios and the device is
  // closed. A hang-up closes the old pseudo-terminal at once, which hangs up a terminal still
  // there; otherwise it is left behind, as a program may have opened it since the last close.
  void renew(const std::string& name, Line& line, bool hung_up) {
    Terminal next = std::exchange(line.spare, Terminal{});
    termios last = terminal_termios(line.terminal);
    bool moved = (next.master >= 0 || make_terminal(name, next)) && tcsetattr(next.master, TCSANOW, &last) == 0 &&
                 lead_entry_to(line, next);
    follow_termios(line);
    end_session(line);
    if (!moved) {
      close_terminal(next);
      drop(line);
      return;
    }
    next.agreed = tty_termios_of(terminal_termios(next));
    Terminal old = std::exchange(line.terminal, next);
    if (hung_up) {
      close_terminal(old);
      return;
    }
    forget_output(old);
    old.left = std::chrono::steady_clock::now();
    line.left_behind.push_back(old);
  }

  // Whether a program opened the pseudo-terminal since the session on it ended: it is still
  // there, or it left input or new termios.
  static bool used(const Terminal& terminal) {
    pollfd p{terminal.master, POLLIN, 0};
    return poll(&p, 1, 0) >= 0 && (!(p.revents & POLLHUP) || (p.revents & POLLIN) ||
                                   !(tty_termios_of(terminal_termios(terminal)) == terminal.agreed));
  }

  // A program that opened a pseudo-terminal left behind, the entry leading elsewhere, gets the
  // line: the entry leads back to it, and the one it led to is left behind in turn.
  bool take_back_used_terminal(Line& line) {
    for (Terminal& old : line.left_behind) {
      if (!used(old) || !lead_entry_to(line, old))
        continue;
      std::swap(line.terminal, old);
      old.left = std::chrono::steady_clock::now();
      return true;
    }
    return false;
  }

  // Pseudo-terminals left behind go once no program can still be on its way to them.
  static void close_left_behind(Line& line) {
    auto now = std::chrono::steady_clock::now();
    std::erase_if(line.left_behind, [&](Terminal& old) {
      if (now - old.left < left_behind_for || used(old))
        return false;
      close_terminal(old);
      return true;
    });
  }

  // Follows the registered devices: new ones get a pseudo-terminal, gone ones lose theirs.
  void sync_devices() {
    unsigned long changes = tty_device_changes();
    if (synced_ && changes == device_changes_)
      return;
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
    std::lock_guard lock(synced_mutex_);
    synced_ = true;
    device_changes_ = changes;
    synced_changed_.notify_all();
  }

  static bool terminal_attached(const Line& line) {
    pollfd p{line.terminal.master, POLLIN, 0};
    return poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
  }

  // Takes what the terminal wrote, as far as the bridge holds it, in one read; false once no
  // terminal has the entry open. A master reads EIO then, so a line with room needs no poll to
  // tell; a full one is asked on sweeps.
  bool take_terminal_input(Line& line, bool sweep) {
    if (line.held_input() >= held_limit)
      return !sweep || terminal_attached(line);
    if (line.input_begin) {
      memmove(line.input, line.input + line.input_begin, line.held_input());
      line.input_end -= line.input_begin;
      line.input_begin = 0;
    }
    ssize_t n = read(line.terminal.master, line.input + line.input_end, held_limit - line.input_end);
    if (n > 0) {
      line.input_end += n;
      moved_ = true;
    }
    if (n < 0)
      return errno != EIO;
    return n > 0 || terminal_attached(line);
  }

  static termios terminal_termios(const Terminal& terminal) {
    termios t{};
    tcgetattr(terminal.master, &t);
    return t;
  }

  // The terminal's termios changes, as the driver is told them.
  void follow_termios(Line& line) {
    TtyTermios now = tty_termios_of(terminal_termios(line.terminal));
    if (now == line.terminal.agreed)
      return;
    line.terminal.agreed = now;
    line.file->set_termios(now);
  }

  // The device has just been opened: the driver's termios go to the terminal side unless the
  // terminal changed its own since the entry was made; then the driver follows the terminal.
  void adopt_driver_termios(Line& line) {
    TtyTermios driver = line.file->termios();
    Terminal& terminal = line.terminal;
    if (tty_termios_of(terminal_termios(terminal)) == terminal.agreed && !(driver == terminal.agreed)) {
      termios t = host_termios(driver);
      tcsetattr(terminal.master, TCSANOW, &t);
      terminal.agreed = tty_termios_of(terminal_termios(terminal));
    }
    follow_termios(line);
  }

  bool carrier(Line& line) {
    unsigned int lines = 0;
    return line.file->ioctl(kernel_tiocmget, reinterpret_cast<unsigned long>(&lines)) == 0 &&
           (lines & kernel_carrier);
  }

  // The terminal's input to the driver, one driver write per piece: while the carrier is off
  // (commands) a piece ends after a CR, so that each line is taken alone; online it is call
  // data, taken in pieces of up to 2048 bytes whatever they hold.
  void pass_input(Line& line) {
    if (!line.held_input())
      return;
    bool online = carrier(line);
    while (line.held_input()) {
      const char* data = line.input + line.input_begin;
      size_t n = std::min(piece_limit, line.held_input());
      if (!online)
        if (const void* cr = memchr(data, '\r', n))
          n = static_cast<const char*>(cr) - data + 1;
      int taken = line.file->write(data, n);
      if (taken == 0)
        break;  // the driver's queue is full: later
      line.input_begin += taken > 0 && static_cast<size_t>(taken) < n ? taken : n;
    }
    if (!line.held_input())
      line.input_begin = line.input_end = 0;
  }

  // The terminal's input and termios to the driver, and the driver's writes. A line without an
  // open device is looked at on sweeps only.
  void feed_driver(const std::string& name, Line& line, bool sweep) {
    if (line.file && line.file->hung_up()) {
      renew(name, line, true);
      return;
    }
    if (!line.file && !sweep)
      return;
    if (!take_terminal_input(line, sweep)) {
      if (line.file) {
        renew(name, line, false);
        return;
      }
      if (!take_back_used_terminal(line) || !take_terminal_input(line, sweep))
        return;
    }
    if (!line.file) {
      line.file = TtyFile::open(name);
      if (!line.file)
        return;
      adopt_driver_termios(line);
      if (line.spare.master < 0 && !make_terminal(name, line.spare))
        close_terminal(line.spare);
    } else if (sweep) {
      follow_termios(line);
    }
    pass_input(line);
  }

  // What the driver wrote, to the terminal; what the terminal has not taken holds the driver
  // back (its line discipline throttles it).
  void take_driver_output(Line& line) {
    if (line.file && !line.output_waits()) {
      line.output = line.file->read();
      line.output_at = 0;
      moved_ |= !line.output.empty();
    }
  }

  void feed_terminal(Line& line) {
    while (line.output_waits()) {
      ssize_t n = write(line.terminal.master, line.output.data() + line.output_at, line.output.size() - line.output_at);
      if (n <= 0)
        break;
      line.output_at += n;
    }
  }

  // Every line's device operations of a round run in one kernel context, not one each: entering
  // the kernel from this thread hands the processor over. The context first takes what each
  // driver wrote since the last round, then gives each driver the terminal's input; what the
  // driver makes of that (echo, answers) goes to the terminal in the next round. While bytes move
  // the rounds follow each other without a wait in poll; an idle bridge waits for a terminal or a
  // driver to have something.
  void run() {
    while (!stop_) {
      wait_round_gap();
      last_round_ = std::chrono::steady_clock::now();
      bool sweep = last_round_ >= next_sweep_;
      if (sweep)
        next_sweep_ = last_round_ + sweep_gap;
      sync_devices();
      moved_ = false;
      vsim::run("tty_bridge", [this, sweep] {
        for (auto& [name, line] : lines_) {
          if (line.terminal.master < 0)
            continue;
          take_driver_output(line);
          feed_driver(name, line, sweep);
        }
      });
      for (auto& [name, line] : lines_) {
        if (line.terminal.master >= 0)
          feed_terminal(line);
        if (sweep)
          close_left_behind(line);
      }
      if (!moved_)
        wait_for_activity();
    }
  }

  // The gap between rounds, cut short when a terminal leaves a line whose device is open (its
  // master reports a hang-up): the entry moves at once, before a script's next program opens it.
  // A line whose input the bridge holds full is left to the sweep.
  void wait_round_gap() {
    std::vector<pollfd> fds;
    for (auto& [name, line] : lines_)
      if (line.file && line.held_input() < held_limit)
        fds.push_back({line.terminal.master, 0, 0});
    long left = std::chrono::nanoseconds(last_round_ + round_gap - std::chrono::steady_clock::now()).count();
    if (left <= 0)
      return;
    timespec timeout{left / 1000000000, left % 1000000000};
    ppoll(fds.data(), fds.size(), &timeout, nullptr);
  }

  // Until a terminal writes, takes what waits for it or leaves, a driver tells of activity, or the
  // next sweep is due. A terminal that leaves a line with an open device is seen at once (its
  // master reports a hang-up); terminals that arrive are noticed on the sweep.
  void wait_for_activity() {
    std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
    for (auto& [name, line] : lines_) {
      short events = (line.held_input() < held_limit ? POLLIN : 0) | (line.output_waits() ? POLLOUT : 0);
      if (line.file)
        fds.push_back({line.terminal.master, events, 0});
    }
    int timeout = static_cast<int>(std::max<long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(next_sweep_ - std::chrono::steady_clock::now()).count()));
    waiting_ = true;
    if (!woken_.exchange(false))
      poll(fds.data(), fds.size(), timeout);
    waiting_ = false;
    woken_ = false;
    char drain[64];
    while (read(wake_[0], drain, sizeof(drain)) > 0) {
    }
  }

  std::string dir_;
  int wake_[2] = {-1, -1};
  std::chrono::steady_clock::time_point last_round_;
  std::chrono::steady_clock::time_point next_sweep_;
  std::atomic<bool> stop_ = false;
  std::atomic<bool> waiting_ = false;  // in poll: a wake goes through the pipe
  std::atomic<bool> woken_ = false;    // activity since the bridge last waited
  bool moved_ = false;                 // bytes moved in this round
  // What the entries show: the count of registrations they follow, once synced.
  std::mutex synced_mutex_;
  std::condition_variable synced_changed_;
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
