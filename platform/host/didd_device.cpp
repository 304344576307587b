#include "didd_device.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "card/core.h"
#include "kernel/sim.h"
#include "message_server.h"

namespace vsim {
namespace {

class DiddDevice : public DeviceService {
 public:
  explicit DiddDevice(const DeviceFolder& folder)
      : core_(folder.core),
        server_(folder.path + "/VornsDIDD", {.on_accept = [this](int fd) { hand_over(fd); },
                                             .on_message = [](int, const Bytes&) { return true; },
                                             .on_close = [this](int fd) { forget(fd); }}) {}
 private:
  void hand_over(int fd) {
    std::vector<std::string> records;
    run("didd", [&] { records = core_.directory().config_records(); });
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
      return;
    for (const std::string& record : records)
      send(pair[0], record.data(), record.size(), MSG_NOSIGNAL);
    // The program's requests land on our end unread; the pair stays open while it is connected.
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
    std::memcpy(CMSG_DATA(rights), &pair[1], sizeof(int));
    sendmsg(fd, &message, MSG_NOSIGNAL);
    close(pair[1]);
    kept_[fd] = pair[0];
  }

  void forget(int fd) {
    auto it = kept_.find(fd);
    if (it != kept_.end()) {
      close(it->second);
      kept_.erase(it);
    }
  }

  CoreDriver& core_;
  std::map<int, int> kept_;  // connection -> our end of its pair
  MessageServer server_;      // last: stopped first, while kept_ still exists
};

}  // namespace

std::unique_ptr<DeviceService> start_didd_device(const DeviceFolder& folder) {
  return std::make_unique<DiddDevice>(folder);
}

}  // namespace vsim
