/*
 * Serves a CAPI exchange on two Unix sockets, one for applications and one for control commands. A
 * single thread polls both listeners, an eventfd and the connections, hands application frames to
 * the switch and control text to the command interpreter, and sends what they queue. The switch
 * never writes to a socket itself: its callback appends to a connection's queue, which the loop
 * flushes. One lock guards the switch and the connections and is released around poll, so other
 * threads can change settings. stop() must join the thread before it closes descriptors.
 */
#include <vorn/capi_exchange.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <vorn/capi_socket.h>

#include "capi_message.h"
#include "capi_switch.h"
#include "exchange_command.h"

namespace vorn_capi {

namespace {

// Due times in the switch are on this clock, so a change of the wall clock does not move them.
double monotonic_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int bind_seqpacket(const std::string& path, std::string* error) {
  sockaddr_un addr{};
  // The path needs room for its closing zero as well, so one that exactly fills sun_path is
  // refused.
  if (path.size() >= sizeof addr.sun_path) {
    *error = "socket path too long: " + path;
    return -1;
  }
  struct stat st;
  // A socket left by an earlier run would make bind fail. lstat spares other kinds of file,
  // symbolic links included; bind then reports the error.
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    *error = path + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

struct capi_exchange::impl {
  struct connection {
    bool control = false;
    std::deque<std::vector<uint8_t>> out;
  };

  // An application whose queue holds this many frames is not read until it takes some, so that
  // even one that writes without ever reading cannot make its queue grow without bound.
  static constexpr size_t read_pause = 2 * capi_switch::queue_limit;

  explicit impl(std::string dir)
      : device_dir(std::move(dir)),
        core([this](int app, std::vector<uint8_t> frame) { queue(app, std::move(frame)); },
             [this](int app) { return queued(app); }) {}

  size_t queued(int fd) const {
    auto it = connections.find(fd);
    return it == connections.end() ? 0 : it->second.out.size();
  }
  static bool readable(const connection& c) { return c.out.size() < read_pause; }

  // Runs with the lock held, as the switch is only entered that way. A frame for a connection
  // already erased is dropped.
  void queue(int fd, std::vector<uint8_t> frame) {
    auto it = connections.find(fd);
    if (it != connections.end()) it->second.out.push_back(std::move(frame));
  }
  // Makes poll return from another thread. The eventfd is non-blocking, so this does not wait
  // either.
  void wake() {
    uint64_t one = 1;
    if (wake_fd >= 0 && write(wake_fd, &one, sizeof one) < 0) {
      // The loop is awake already when the counter is full.
    }
  }
  void run();
  void accept_from(int listener, bool control);
  bool read_from(int fd, connection& c, double now);
  bool flush(int fd, connection& c);
  void drop(int fd, double now);

  std::string device_dir;
  std::mutex lock;
  capi_switch core;
  int device_fd = -1, control_fd = -1, wake_fd = -1;
  bool stopping = false;
  std::thread thread;
  std::map<int, connection> connections;
};

void capi_exchange::impl::accept_from(int listener, bool control) {
  // The listener is non-blocking, so the loop ends once no connection is waiting.
  for (;;) {
    int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    connections[fd].control = control;
    if (!control) core.open_app(fd);
  }
}

// Reads what the connection has; false when the peer has gone.
bool capi_exchange::impl::read_from(int fd, connection& c, double now) {
  static thread_local uint8_t frame[vorn_capi_socket::max_frame];
  // At most 64 frames are taken per turn, so a busy connection cannot starve the others.
  // readable() is tested again each time because a frame may queue answers.
  for (int frames = 0; frames < 64 && readable(c); ++frames) {
    iovec iov{frame, sizeof frame};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    ssize_t n = recvmsg(fd, &msg, MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (n == 0) return false;
    if (c.control) {
      std::string reply = capi_exchange_command(core, std::string(reinterpret_cast<char*>(frame), size_t(n)));
      c.out.emplace_back(reply.begin(), reply.end());
    } else if (msg.msg_flags & MSG_TRUNC) {
      // The frame did not fit the buffer, so the switch never sees it and the sender gets an error
      // status instead.
      c.out.push_back(write_status_frame(-EMSGSIZE));
    } else {
      core.frame(fd, frame, size_t(n), now);
    }
  }
  return true;
}

bool capi_exchange::impl::flush(int fd, connection& c) {
  while (!c.out.empty()) {
    const auto& frame = c.out.front();
    ssize_t n = send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // A full socket buffer is not a failure: the frame stays at the head and POLLOUT brings the
    // loop back to it.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.out.pop_front();
  }
  return true;
}

void capi_exchange::impl::drop(int fd, double now) {
  bool control = connections[fd].control;
  // Erased before close_app so that nothing more is queued for this descriptor, and closed last so
  // that its number cannot be reused while the switch still knows it.
  connections.erase(fd);
  if (!control) core.close_app(fd, now);
  close(fd);
}

void capi_exchange::impl::run() {
  std::vector<pollfd> fds;
  for (;;) {
    int timeout = -1;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) return;
      // Slots 0 to 2 are fixed and tested by index below; connections start at slot 3.
      fds.assign({{wake_fd, POLLIN, 0}, {device_fd, POLLIN, 0}, {control_fd, POLLIN, 0}});
      for (auto& [fd, c] : connections) {
        // POLLOUT is asked for only while frames wait, since an idle socket is nearly always
        // writable and poll would return at once.
        fds.push_back({fd, short((readable(c) ? POLLIN : 0) | (c.out.empty() ? 0 : POLLOUT)), 0});
      }
      double due = core.next_due();
      // Rounded up: a piece due in 0.4 ms gives 1 ms, where 0 would spin until it is due. A time
      // already past gives 0, and no due time leaves -1, which waits without limit.
      if (std::isfinite(due)) timeout = int(std::max(0.0, std::ceil((due - monotonic_seconds()) * 1000)));
    }
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return;
    double now = monotonic_seconds();
    if (fds[0].revents & POLLIN) {
      // Reading resets the eventfd's counter; otherwise it would stay readable and poll would not
      // sleep.
      uint64_t count;
      if (read(wake_fd, &count, sizeof count) < 0) {
        // Nothing to drain.
      }
    }
    if (fds[1].revents & POLLIN) accept_from(device_fd, false);
    if (fds[2].revents & POLLIN) accept_from(control_fd, true);
    for (size_t i = 3; i < fds.size(); ++i) {
      auto it = connections.find(fds[i].fd);
      if (it == connections.end() || !fds[i].revents) continue;
      if (!read_from(fds[i].fd, it->second, now)) drop(fds[i].fd, now);
    }
    // Runs before the flush, so that data falling due now leaves in the same turn.
    core.run_due(monotonic_seconds());
    // Collected first, because drop() erases from the map this loop walks.
    std::vector<int> gone;
    for (auto& [fd, c] : connections) {
      if (!flush(fd, c)) gone.push_back(fd);
    }
    for (int fd : gone) {
      if (connections.count(fd)) drop(fd, now);
    }
  }
}

capi_exchange::capi_exchange(std::string device_dir) : d(std::make_unique<impl>(std::move(device_dir))) {}

capi_exchange::~capi_exchange() { stop(); }

std::string capi_exchange::device_path() const { return d->device_dir + "/capi20"; }
std::string capi_exchange::control_path() const { return d->device_dir + "/capi20.ctl"; }

// Returns true at once when the thread already runs. After a partial failure stop() closes what
// was opened.
bool capi_exchange::start(std::string* error) {
  std::string ignored;
  if (!error) error = &ignored;
  if (d->thread.joinable()) return true;
  d->device_fd = bind_seqpacket(device_path(), error);
  if (d->device_fd < 0) return false;
  d->control_fd = bind_seqpacket(control_path(), error);
  d->wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (d->control_fd < 0 || d->wake_fd < 0) {
    if (d->wake_fd < 0) *error = std::string("eventfd: ") + std::strerror(errno);
    stop();
    return false;
  }
  d->stopping = false;
  d->thread = std::thread([this] { d->run(); });
  return true;
}

void capi_exchange::stop() {
  {
    // The flag is set under the lock and the loop tests it on both sides of poll, so the join
    // below ends. After it no other thread touches the connections.
    std::lock_guard<std::mutex> guard(d->lock);
    d->stopping = true;
  }
  d->wake();
  if (d->thread.joinable()) d->thread.join();
  double now = monotonic_seconds();
  while (!d->connections.empty()) d->drop(d->connections.begin()->first, now);
  for (int* fd : {&d->device_fd, &d->control_fd, &d->wake_fd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  unlink(device_path().c_str());
  unlink(control_path().c_str());
}

void capi_exchange::set_profile(const capi_profile& profile) {
  std::lock_guard<std::mutex> guard(d->lock);
  d->core.set_profile(profile);
}

void capi_exchange::set_line_rate(uint32_t bytes_per_second) {
  std::lock_guard<std::mutex> guard(d->lock);
  d->core.set_line_rate(bytes_per_second);
  // Ends a poll whose timeout was worked out before the change.
  d->wake();
}

void capi_exchange::refuse_next_call(uint8_t cause) {
  // No wake is needed: the cause is looked at when the next CONNECT_REQ arrives, and that wakes
  // the loop itself.
  std::lock_guard<std::mutex> guard(d->lock);
  d->core.refuse_next_call(cause);
}

void capi_exchange::clear_call_after(uint32_t bytes, uint8_t cause) {
  std::lock_guard<std::mutex> guard(d->lock);
  d->core.clear_call_after(bytes, cause);
}

void capi_exchange::refuse_data_writes(uint32_t count) {
  std::lock_guard<std::mutex> guard(d->lock);
  d->core.refuse_data_writes(count);
}

std::string capi_exchange::command(const std::string& line) {
  std::lock_guard<std::mutex> guard(d->lock);
  std::string reply = capi_exchange_command(d->core, line);
  // Frames the command made the switch queue are sent only by the loop, which may be asleep.
  d->wake();
  return reply;
}

}  // namespace vorn_capi
