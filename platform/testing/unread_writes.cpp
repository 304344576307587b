/*
 * Sends one message repeatedly without blocking and counts those accepted, polling for room when
 * the socket is full.
 */
#include "unread_writes.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace vsim {

Written write_without_reading(int fd, const void* message, size_t size, long most) {
  Written written;
  while (written.taken < most) {
    if (send(fd, message, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) {
      written.taken++;
    } else if (errno == EAGAIN) {
      pollfd room = {fd, POLLOUT, 0};
      // A hang-up also ends the poll, and the next send reports it.
      written.stalled = poll(&room, 1, 5000) != 1;
      if (written.stalled)
        break;
    } else {
      written.closed = true;
      break;
    }
  }
  return written;
}

}  // namespace vsim
