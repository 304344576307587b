/*
 * One thread polls the listening socket, a wake descriptor and the connections, and runs the
 * accept and message handlers itself, so connections_ needs no lock. A handler's answer is written
 * at once or queued for a later round. Failures and refusals only set closing; the end of the
 * round closes and erases those connections, so none vanishes while the round still uses it.
 */
#include "message_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vsim {

int listen_seqpacket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating null needs a byte too: of Linux's 108, 107 are left for the path.
  if (path.size() >= sizeof(address.sun_path))
    throw std::runtime_error(path + ": path too long for a socket");
  std::strcpy(address.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  // bind fails on a path that already exists, such as a socket file left by an earlier run.
  unlink(path.c_str());
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
    std::string why = std::strerror(errno);
    if (fd >= 0)
      close(fd);
    throw std::runtime_error(path + ": " + why);
  }
  return fd;
}

MessageServer::MessageServer(const std::string& path, Handlers handlers)
    : path_(path), handlers_(std::move(handlers)), listen_fd_(listen_seqpacket(path)),
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), buffer_(256 * 1024) {
  thread_ = std::thread([this] { loop(); });
}

MessageServer::~MessageServer() {
  // Cleared before the wake, so that the loop, blocked in poll without a timeout, sees it.
  // Connections are ended after the join, when the loop no longer uses them.
  running_ = false;
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof(one));
  thread_.join();
  while (!connections_.empty())
    end(connections_.begin()->first);
  close(listen_fd_);
  close(wake_fd_);
  unlink(path_.c_str());
}

void MessageServer::send(int fd, Bytes message) {
  auto found = connections_.find(fd);
  if (found == connections_.end() || found->second.closing)
    return;
  if (!found->second.outbox.send(fd, std::move(message)))
    found->second.closing = true;
}

void MessageServer::adopt(int fd) {
  connections_[fd];
}

void MessageServer::loop() {
  while (running_) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // POLLOUT is asked for only while output waits: an idle socket is usually writable, and poll
    // would return at once every round.
    for (const auto& [fd, connection] : connections_)
      fds.push_back({fd, static_cast<short>(POLLIN | (connection.outbox.empty() ? 0 : POLLOUT)), 0});
    if (poll(fds.data(), fds.size(), -1) < 0)
      continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        connections_[fd];
        if (handlers_.on_accept)
          handlers_.on_accept(fd);
      }
    }
    for (size_t i = 2; i < fds.size(); i++) {
      int fd = fds[i].fd;
      Connection& connection = connections_.at(fd);
      if ((fds[i].revents & POLLOUT) && !connection.outbox.flush(fd))
        connection.closing = true;
      if (!connection.closing && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        receive_from(fd);
    }
    for (auto it = connections_.begin(); it != connections_.end();) {
      int fd = it->first;
      // Stepped on first, because end erases the entry and invalidates its iterator.
      ++it;
      if (connections_.at(fd).closing)
        end(fd);
    }
  }
}

void MessageServer::receive_from(int fd) {
  ssize_t n = recv(fd, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
  if (n < 0 && errno == EAGAIN)
    return;
  // A read of 0 (the program closed its end) or an error skips the handler and closes the
  // connection.
  bool keep = n > 0 && handlers_.on_message(fd, Bytes(buffer_.begin(), buffer_.begin() + n));
  if (!keep)
    connections_.at(fd).closing = true;
}

void MessageServer::end(int fd) {
  if (handlers_.on_close)
    handlers_.on_close(fd);
  close(fd);
  connections_.erase(fd);
}

}  // namespace vsim
