// The IDI channel of one adapter: open (device node, else the adapter's /proc entry), send, receive, close.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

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
  if (adapter > 100 && lockChannel(fd) != 0) {
    int error = errno;
    vorn_device_close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

int vorn_os_close_adapter(vorn_idi_handle handle) {
  if (handle < 0) return -1;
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
