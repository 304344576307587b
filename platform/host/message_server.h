// A Unix SOCK_SEQPACKET socket under the device folder, served by a thread of its own: one
// message per write and per read, a handler per connection event.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "vorn_types.h"

namespace vsim {

using Bytes = std::vector<vorn_u8>;

// Binds `path` as a listening SOCK_SEQPACKET socket; throws std::runtime_error.
int listen_seqpacket(const std::string& path);

class MessageServer {
 public:
  // on_accept runs for each new connection; on_message for each message and returns false to
  // close the connection; on_close when a connection ends.
  struct Handlers {
    std::function<void(int fd)> on_accept;
    std::function<bool(int fd, const Bytes& message)> on_message;
    std::function<void(int fd)> on_close;
  };
  MessageServer(const std::string& path, Handlers handlers);
  ~MessageServer();

 private:
  void loop();
  std::string path_;
  Handlers handlers_;
  int listen_fd_;
  int wake_fd_;
  std::atomic<bool> running_{true};
  std::vector<int> connections_;
  std::thread thread_;
};

}  // namespace vsim
