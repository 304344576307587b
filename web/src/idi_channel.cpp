// The IDI channel of one adapter: open (device node, else the adapter's /proc entry), send, receive, close.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>

#include "device_entry.h"
#include "vorn_idi.h"
#include "vorn_ioctl.h"
#include "vorn_log.h"
#include "vorn_settings.h"

int vorn_idi_uses_ioctl = 0;

// The management servers of adapters above 100 take one client at a time: processes queue on the
// channel's lock, each waiting at most the lock time; the alarm breaks a longer wait.
static int lockChannel(int fd) {
  struct sigaction quiet = {}, previous = {};
  quiet.sa_handler = sig_handler;
  sigemptyset(&quiet.sa_mask);
  quiet.sa_flags = SA_NODEFER;
  sigaction(SIGALRM, &quiet, &previous);
  alarm(static_cast<unsigned int>(vorn_idi_lock_seconds()));
  int locked = flock(vorn_device_lock_descriptor(fd), LOCK_EX);
  int error = errno;
  alarm(0);
  sigaction(SIGALRM, &previous, nullptr);
  errno = locked != 0 && error == EINTR ? EBUSY : error;  // another process held it all the time
  return locked;
}

// The channel locks this process holds, by the locked file. A page that opens a second channel while
// its own is open (a modem call's details) shares the lock instead of waiting for itself; a
// duplicate of the locked descriptor keeps the lock until the last channel sharing it is closed.
namespace {
using LockedFile = std::pair<dev_t, ino_t>;
struct HeldLock {
  int descriptor;
  int channels;
};
std::map<LockedFile, HeldLock>& heldLocks() {
  static std::map<LockedFile, HeldLock> held;
  return held;
}
std::map<int, LockedFile>& channelLocks() {
  static std::map<int, LockedFile> locks;
  return locks;
}
}  // namespace

static int takeChannelLock(int fd) {
  int descriptor = vorn_device_lock_descriptor(fd);
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) return -1;
  LockedFile file(status.st_dev, status.st_ino);
  auto held = heldLocks().find(file);
  if (held != heldLocks().end()) {
    held->second.channels++;
  } else {
    if (lockChannel(fd) != 0) return -1;
    int kept = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (kept < 0) return -1;  // closing fd releases the lock
    heldLocks()[file] = {kept, 1};
  }
  channelLocks()[fd] = file;
  return 0;
}

static void releaseChannelLock(int fd) {
  auto channel = channelLocks().find(fd);
  if (channel == channelLocks().end()) return;
  auto held = heldLocks().find(channel->second);
  channelLocks().erase(channel);
  if (held == heldLocks().end() || --held->second.channels > 0) return;
  close(held->second.descriptor);
  heldLocks().erase(held);
}

vorn_idi_handle vorn_os_open_adapter(int adapter) {
  std::string device = vorn_dev_dir() + "/VornsIDI";
  int fd = vorn_device_open(device.c_str(), O_RDWR | O_NONBLOCK);
  if (fd >= 0) {
    vorn_idi_uses_ioctl = 0;
    if (vorn_device_bind_idi(fd, adapter) != 0) {
      vorn_device_close(fd);
      return -1;
    }
  } else {
    std::string entry = vorn_proc_dir() + "/net/isdn/quarn/adapter" + std::to_string(adapter) + "/idi";
    fd = open(entry.c_str(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return -1;
    vorn_idi_uses_ioctl = 1;
  }
  if (adapter > 100 && takeChannelLock(fd) != 0) {
    int error = errno;
    vorn_device_close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int vorn_os_close_adapter(vorn_idi_handle handle) {
  if (handle < 0) return -1;
  releaseChannelLock(static_cast<int>(handle));
  vorn_device_close(static_cast<int>(handle));
  return 0;
}

int vorn_os_put_req(vorn_idi_handle handle, const void* message, int length) {
  int fd = static_cast<int>(handle);
  if (length < 0) return -1;
  if (vorn_idi_uses_ioctl) {
    vorn_ioctl_argument argument = {length, const_cast<void*>(message)};
    return ioctl(fd, vornIoctlIdiRequest, &argument);
  }
  return static_cast<int>(write(fd, message, static_cast<size_t>(length)));
}

int vorn_os_get_message(vorn_idi_handle handle, void* buffer, int size) {
  int fd = static_cast<int>(handle);
  if (size < 0) return -1;
  if (vorn_idi_uses_ioctl) {
    vorn_ioctl_argument argument = {size, buffer};
    return ioctl(fd, vornIoctlIdiMessage, &argument);
  }
  return static_cast<int>(read(fd, buffer, static_cast<size_t>(size)));
}

int vorn_os_convert_idi_handle_to_waitable_object(vorn_idi_handle handle) { return static_cast<int>(handle); }
