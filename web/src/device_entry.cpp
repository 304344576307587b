/*
 * Lets callers use one set of calls for a channel that is either a device node or a Unix-domain
 * socket. The path's file type decides at opening, and afterwards a descriptor's presence in
 * socketEntries selects the socket handling. Descriptors from here must go back through
 * vorn_device_close, or a stale entry would make a reused number look like a socket.
 */
#include "device_entry.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "vorn_idi.h"

namespace {

struct SocketEntry {
  std::string path;
  int lock = -1;
  int connection = -1;  // a handed-over descriptor lives only while its connection stays open
};

// The channels opened as sockets in this process, by descriptor.
std::map<int, SocketEntry>& socketEntries() {
  static std::map<int, SocketEntry> entries;
  return entries;
}

bool isSocket(const char* path) {
  struct stat status;
  return stat(path, &status) == 0 && S_ISSOCK(status.st_mode);
}

int connectSocket(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The strict bound leaves room for the terminating null that strcpy adds.
  if (strlen(path) >= sizeof(address.sun_path)) return -1;
  strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return -1;
  }
  socketEntries()[fd].path = path;
  return fd;
}

bool waitReadable(int fd) {
  pollfd wanted = {fd, POLLIN, 0};
  return poll(&wanted, 1, vorn_idi_answer_seconds() * 1000) == 1;
}

}  // namespace

int vorn_device_open(const char* path, int flags) {
  if (isSocket(path)) return connectSocket(path);
  return open(path, flags);
}

int vorn_device_bind_idi(int fd, int adapter) {
  if (write(fd, &adapter, sizeof(adapter)) != sizeof(adapter)) return -1;
  if (socketEntries().count(fd) == 0) return 0;
  int32_t status = -1;
  // A socket peer confirms the adapter number with a 32-bit status, awaited for at most the answer
  // time; a device node reports through write alone.
  if (!waitReadable(fd) || recv(fd, &status, sizeof(status), 0) != sizeof(status)) return -1;
  if (status == 0) return 0;
  errno = ENODEV;  // no adapter answers to that number
  return -1;
}

// A plain device is returned as it is. A socket peer sends one byte with the real descriptor
// attached as SCM_RIGHTS. On success the caller closes just the returned descriptor, which takes
// fd with it; on failure fd is already closed.
int vorn_device_take_didd(int fd) {
  if (socketEntries().count(fd) == 0) return fd;
  char byte;
  iovec io = {&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof(control);
  int handed = -1;
  if (waitReadable(fd) && recvmsg(fd, &message, MSG_CMSG_CLOEXEC) == 1) {
    cmsghdr* rights = CMSG_FIRSTHDR(&message);
    if (rights != nullptr && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS &&
        rights->cmsg_len == CMSG_LEN(sizeof(int)))
      memcpy(&handed, CMSG_DATA(rights), sizeof(int));
  }
  if (handed < 0) {
    vorn_device_close(fd);
    return -1;
  }
  socketEntries()[handed].connection = fd;
  return handed;
}

ssize_t vorn_device_read_record(int fd, void* buffer, size_t room) {
  if (socketEntries().count(fd) != 0) {
    // Peeking with MSG_TRUNC yields the record's full length without consuming it, so an oversized
    // record stays queued instead of being cut by read.
    ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC);
    if (size < 0) return -1;
    if (static_cast<size_t>(size) > room) {
      errno = EMSGSIZE;
      return -1;
    }
  }
  return read(fd, buffer, room);
}

int vorn_device_lock_descriptor(int fd) {
  auto found = socketEntries().find(fd);
  if (found == socketEntries().end()) return fd;
  SocketEntry& entry = found->second;
  if (entry.lock < 0) entry.lock = open((entry.path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  return entry.lock;
}

void vorn_device_close(int fd) {
  auto found = socketEntries().find(fd);
  if (found != socketEntries().end()) {
    if (found->second.lock >= 0) close(found->second.lock);
    // Copied out first, because the erase destroys the entry.
    int connection = found->second.connection;
    socketEntries().erase(found);
    if (connection >= 0) vorn_device_close(connection);
  }
  close(fd);
}
