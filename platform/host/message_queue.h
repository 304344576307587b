// Messages kept for one program (its outbox: what it has not read yet) or from it (requests that
// wait their turn). One thread serves every program of a device service, so a program that does
// not read must hold neither that thread (sends never wait) nor the host's memory: a queue is
// bounded, and a program whose queue would pass the bound has its connection closed.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "vorn_types.h"

namespace vsim {

using Bytes = std::vector<vorn_u8>;

class MessageQueue {
 public:
  // Bytes a queue may hold; each message is charged its size and kKeepingCost.
  static constexpr size_t kLimit = 256 * 1024;
  static constexpr size_t kKeepingCost = 64;

  // Keeps a message behind the others; false (and nothing kept) when it would pass the bound.
  bool keep(Bytes message);
  // The first message, taken off the queue (which must not be empty).
  Bytes take();
  // Sends what is kept, in order, as far as the socket takes it without waiting. False when the
  // program is gone (a send failed otherwise than for want of room): the rest is then dropped.
  bool flush(int fd);
  // Sends at once when nothing is kept and the socket takes it, else keeps it; false when the
  // connection is to be closed (the program is gone, or the bound would be passed).
  bool send(int fd, Bytes message);
  bool empty() const { return kept_.empty(); }
  size_t charged() const { return charged_; }
  void clear();

 private:
  std::deque<Bytes> kept_;
  size_t charged_ = 0;
};

}  // namespace vsim
