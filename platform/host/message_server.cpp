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
  if (path.size() >= sizeof(address.sun_path))
    throw std::runtime_error(path + ": path too long for a socket");
  std::strcpy(address.sun_path, path.c_str());
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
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
      wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  thread_ = std::thread([this] { loop(); });
}

MessageServer::~MessageServer() {
  running_ = false;
  uint64_t one = 1;
  (void)!write(wake_fd_, &one, sizeof(one));
  thread_.join();
  for (int fd : connections_) {
    if (handlers_.on_close)
      handlers_.on_close(fd);
    close(fd);
  }
  close(listen_fd_);
  close(wake_fd_);
  unlink(path_.c_str());
}

void MessageServer::loop() {
  Bytes buffer(256 * 1024);
  while (running_) {
    std::vector<pollfd> fds = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    for (int fd : connections_)
      fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0)
      continue;
    if (fds[0].revents & POLLIN) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        connections_.push_back(fd);
        if (handlers_.on_accept)
          handlers_.on_accept(fd);
      }
    }
    for (size_t i = 2; i < fds.size(); i++) {
      if (!fds[i].revents)
        continue;
      int fd = fds[i].fd;
      ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0 && errno == EAGAIN)
        continue;
      bool keep = n > 0 && handlers_.on_message(fd, Bytes(buffer.begin(), buffer.begin() + n));
      if (!keep) {
        if (handlers_.on_close)
          handlers_.on_close(fd);
        close(fd);
        std::erase(connections_, fd);
      }
    }
  }
}

}  // namespace vsim
