/*
 * Keeps messages in arrival order under a byte charge that keep adds and take subtracts. A send
 * tries the socket only while nothing is kept, so no message overtakes an earlier one; flush
 * drains from the front.
 */
#include "message_queue.h"

#include <sys/socket.h>

#include <cerrno>

namespace vsim {
namespace {

// 1 sent, 0 no room now, -1 the program is gone.
int send_now(int fd, const Bytes& message) {
  ssize_t n = ::send(fd, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0)
    return 1;
  return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
}

}  // namespace

bool MessageQueue::keep(Bytes message) {
  size_t cost = message.size() + kKeepingCost;
  // A total of exactly kLimit still fits. The fixed cost bounds even empty messages: 262144 / 64 =
  // 4096 of them.
  if (charged_ + cost > kLimit)
    return false;
  charged_ += cost;
  kept_.push_back(std::move(message));
  return true;
}

Bytes MessageQueue::take() {
  Bytes message = std::move(kept_.front());
  kept_.pop_front();
  charged_ -= message.size() + kKeepingCost;
  return message;
}

bool MessageQueue::flush(int fd) {
  while (!kept_.empty()) {
    int sent = send_now(fd, kept_.front());
    if (sent == 0)
      return true;
    if (sent < 0) {
      clear();
      return false;
    }
    // Taken off only after its send succeeded, so a full socket leaves it first in line.
    take();
  }
  return true;
}

bool MessageQueue::send(int fd, Bytes message) {
  if (kept_.empty()) {
    int sent = send_now(fd, message);
    if (sent != 0)
      return sent > 0;
  }
  return keep(std::move(message));
}

void MessageQueue::clear() {
  kept_.clear();
  kept_.shrink_to_fit();
  charged_ = 0;
}

}  // namespace vsim
