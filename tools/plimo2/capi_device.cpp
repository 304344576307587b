/*
 * Gives the same open, ioctl, write, read and close calls to two kinds of device: a character
 * device, where they go straight to the system, and a Unix socket, where they travel as frames.
 * socket_fd tells the two apart, so one socket is known at a time. On the socket a write or an
 * ioctl sends its frame and then waits for the matching reply, and CAPI messages that come in
 * between are queued in arrived. A read empties that queue before it receives anything new, which
 * keeps the messages in order.
 */
#include "capi_device.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include <vorn/capi_socket.h>

namespace ws = vorn_capi_socket;

namespace {

int socket_fd = -1;  // the descriptor that is a socket, -1 for a character device
// Messages that arrived while a write or an ioctl waited for its answer.
std::deque<std::vector<uint8_t>> arrived;

// Receives one frame; a closed exchange ends the process, since no controller is left.
ssize_t receive_frame(int fd, uint8_t* frame, size_t size) {
  ssize_t n;
  do n = recv(fd, frame, size, 0);
  while (n < 0 && errno == EINTR);
  if (n == 0) {
    std::fprintf(stderr, "CAPI device closed\n");
    std::exit(9);
  }
  return n;
}

// Waits for the control frame that answers op; CAPI messages meanwhile are kept in order.
int await_reply(int fd, uint16_t op, uint8_t* record, size_t record_size) {
  static uint8_t frame[ws::max_frame];
  for (;;) {
    ssize_t n = receive_frame(fd, frame, sizeof frame);
    if (n < 0) return -1;
    if (!ws::is_control_frame(frame, n)) {
      arrived.emplace_back(frame, frame + n);
      continue;
    }
    // Control frames that answer another operation, or are too short to hold a result, are dropped
    // and the wait goes on.
    if (ws::get16(frame + 2) != (op | ws::op_reply) || n < long(ws::reply_header)) continue;
    int32_t result = int32_t(ws::get32(frame + 4));
    if (record) std::memcpy(record, frame + ws::reply_header, std::min(record_size, size_t(n) - ws::reply_header));
    // Negative results are errno values: -ENOMEM becomes errno ENOMEM and a return of -1, which
    // putmsg takes as a full queue.
    if (result < 0) {
      errno = -result;
      return -1;
    }
    return result;
  }
}

}  // namespace

const char* capi_device_path() {
  const char* path = std::getenv("CAPI20_DEVICE");
  // A variable set to an empty text counts as unset.
  return path && *path ? path : "/dev/capi20";
}

int capi_device_open(const char* path) {
  struct stat st;
  // A path that stat cannot examine goes to open as well, which then sets errno for the caller.
  if (stat(path, &st) != 0 || !S_ISSOCK(st.st_mode)) return open(path, O_RDWR | O_CLOEXEC);
  sockaddr_un addr{};
  // sun_path has to hold the closing NUL too, hence >= and not >.
  if (std::strlen(path) >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // close may change errno, and the caller reports why connect failed.
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  socket_fd = fd;
  // Messages left over from an earlier connection must not be delivered on this one.
  arrived.clear();
  return fd;
}

int capi_device_ioctl(int fd, unsigned long request, void* record) {
  if (fd != socket_fd) return ioctl(fd, request, record);
  uint16_t op;
  size_t size;
  if (request == ws::ioctl_register) op = ws::op_register, size = ws::register_record;
  else if (request == ws::ioctl_get_version) op = ws::op_get_version, size = ws::version_record;
  else if (request == ws::ioctl_get_profile) op = ws::op_get_profile, size = ws::profile_record;
  else {
    errno = ENOTTY;
    return -1;
  }
  uint8_t frame[ws::control_header + ws::profile_record] = {};
  ws::put16(frame + 2, op);
  std::memcpy(frame + ws::control_header, record, size);
  // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default ends the
  // process, instead of returning an error.
  if (send(fd, frame, ws::control_header + size, MSG_NOSIGNAL) < 0) return -1;
  // Register writes nothing back into its record.
  return await_reply(fd, op, op == ws::op_register ? nullptr : static_cast<uint8_t*>(record), size);
}

ssize_t capi_device_write(int fd, const void* data, size_t length) {
  if (fd != socket_fd) return write(fd, data, length);
  if (send(fd, data, length, MSG_NOSIGNAL) < 0) return -1;
  // A successful send does not yet mean the message was accepted; the status reply decides, and a
  // full queue is reported there.
  return await_reply(fd, ws::op_write_status, nullptr, 0) < 0 ? -1 : ssize_t(length);
}

ssize_t capi_device_read(int fd, void* data, size_t length) {
  if (fd != socket_fd) return read(fd, data, length);
  for (;;) {
    if (!arrived.empty()) {
      std::vector<uint8_t> frame = std::move(arrived.front());
      arrived.pop_front();
      // A frame longer than the caller's buffer loses its tail, just as recv would cut it on this
      // kind of socket.
      size_t n = std::min(length, frame.size());
      std::memcpy(data, frame.data(), n);
      return ssize_t(n);
    }
    ssize_t n = receive_frame(fd, static_cast<uint8_t*>(data), length);
    if (n < 0 || !ws::is_control_frame(static_cast<uint8_t*>(data), n)) return n;
  }
}

// Needed beside a poll of the descriptor, which does not show messages that await_reply has
// already taken off the socket.
bool capi_device_pending(int fd) { return fd == socket_fd && !arrived.empty(); }

void capi_device_close(int fd) {
  if (fd == socket_fd) {
    socket_fd = -1;
    arrived.clear();
  }
  close(fd);
}
