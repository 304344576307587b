// A Unix SOCK_SEQPACKET socket under the device folder, served by a thread of its own: one
// message per write and per read, a handler per connection event. Answers go out without waiting:
// what a program does not read waits in its connection's bounded outbox (message_queue.h).
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "message_queue.h"

namespace vsim {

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

  // An answer to the program on fd, from a handler. A program that does not read its answers
  // has its connection closed once they pass the outbox's bound.
  void send(int fd, Bytes message);
  // From a handler: serves fd, a socket the host made (its end of a pair a program was handed), as
  // one more connection, closed like the others; on_accept does not run for it.
  void adopt(int fd);

 private:
  struct Connection {
    MessageQueue outbox;
    bool closing = false;
  };
  void loop();
  void receive_from(int fd);
  void end(int fd);
  std::string path_;
  Handlers handlers_;
  int listen_fd_;
  int wake_fd_;
  std::atomic<bool> running_{true};
  std::map<int, Connection> connections_;
  Bytes buffer_;
  std::thread thread_;
};

}  // namespace vsim
