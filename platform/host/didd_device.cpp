#include "didd_device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "message_server.h"

namespace vsim {
namespace {

const vorn_u32 kNextRecord = 2;

// The least send buffer the kernel allows, so that a program's writes soon wait for us.
void keep_send_buffer_least(int fd) {
  int least = 0;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &least, sizeof(least));
}

// Request words a handed-over end holds unread before the program's next write waits.
int words_held_unread() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
    throw std::runtime_error(std::string("VornsDIDD: ") + std::strerror(errno));
  keep_send_buffer_least(pair[1]);
  int held = 0;
  while (::send(pair[1], &kNextRecord, sizeof(kNextRecord), MSG_DONTWAIT | MSG_NOSIGNAL) == sizeof(kNextRecord))
    held++;
  close(pair[0]);
  close(pair[1]);
  return held;
}

void send_descriptor(int fd, int handed) {
  char byte = 0;
  iovec io = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  cmsghdr* rights = CMSG_FIRSTHDR(&message);
  rights->cmsg_level = SOL_SOCKET;
  rights->cmsg_type = SCM_RIGHTS;
  rights->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(rights), &handed, sizeof(int));
  sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

// A program asks for the next record and polls for it at once, without waiting, so the record
// must already be there. Its end holds at most words_held_unread() request words unread, a write
// beyond that waiting; so once a write of it returns, we have read all its words but the last that
// many and answered all but one more. Sending that many plus one records ahead of the answers
// keeps the record it polls for in place. It reads a record before it asks again, so no more than
// ahead_ + 1 records wait on its end.
class DiddDevice : public DeviceService {
 public:
  explicit DiddDevice(const DeviceFolder& folder)
      : core_(folder.core),
        ahead_(words_held_unread() + 1),
        server_(folder.path + "/VornsDIDD", {.on_accept = [this](int fd) { hand_over(fd); },
                                             .on_message = [this](int fd, const Bytes& m) { return answer(fd, m); },
                                             .on_close = [this](int fd) { left_.erase(fd); }}) {}

 private:
  void hand_over(int fd) {
    std::vector<std::string> records;
    run("didd", [&] { records = core_.directory().config_records(); });
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
      return;
    keep_send_buffer_least(pair[1]);
    // The first records are on their way before the program can ask. Should the hand-over fail,
    // its end closes here and ours ends like that of any program gone.
    server_.adopt(pair[0]);
    std::deque<std::string>& left = left_[pair[0]];
    left.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
    for (int i = 0; i < ahead_; i++)
      send_next(pair[0], left);
    send_descriptor(fd, pair[1]);
    close(pair[1]);
  }

  bool answer(int fd, const Bytes& message) {
    auto found = left_.find(fd);
    if (found != left_.end() && message.size() == sizeof(kNextRecord) &&
        std::memcmp(message.data(), &kNextRecord, sizeof(kNextRecord)) == 0)
      send_next(fd, found->second);
    return true;
  }

  void send_next(int fd, std::deque<std::string>& left) {
    if (left.empty())
      return;
    server_.send(fd, Bytes(left.front().begin(), left.front().end()));
    left.pop_front();
  }

  CoreDriver& core_;
  const int ahead_;                              // records sent ahead of the requests answered
  std::map<int, std::deque<std::string>> left_;  // our end of a pair -> the records not yet sent
  MessageServer server_;                         // last: stopped first, while left_ still exists
};

}  // namespace

std::unique_ptr<DeviceService> start_didd_device(const DeviceFolder& folder) {
  return std::make_unique<DiddDevice>(folder);
}

}  // namespace vsim
