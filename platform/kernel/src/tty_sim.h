// The tty devices of registered tty drivers, as the host's bridge and tests use them: open a
// device by name ("Vorntty01": driver name and minor), write to it through the driver, read
// what the driver handed to the line discipline, ioctl, change termios, close.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct termios;

namespace vsim {

// Names of the tty devices registered now, in registration and minor order.
std::vector<std::string> tty_devices();
// Counts registrations and unregistrations: while it stands still, tty_devices() does too.
unsigned long tty_device_changes();

// Called (in a kernel context, with nothing held) whenever a device is registered or
// unregistered, or an open tty has new input or was hung up. Set to null to stop.
void on_tty_activity(std::function<void()> hook);

class TtyFile {
 public:
  // Opens the device as a kernel context; null with the driver's error (or -ENODEV).
  static std::unique_ptr<TtyFile> open(const std::string& device, int* error = nullptr);
  ~TtyFile();  // closes it unless already closed
  TtyFile(const TtyFile&) = delete;
  TtyFile& operator=(const TtyFile&) = delete;

  // One call of the driver's write operation: the bytes it took, or its error.
  int write(const std::string& bytes);
  // Takes everything the line discipline holds.
  std::string read();
  // What the line discipline holds, without taking it.
  size_t readable() const;
  int ioctl(unsigned int code, unsigned long argument);
  int write_room();
  // The device's termios as the driver last left it, and a change of it.
  unsigned int cflag() const;
  void set_cflag(unsigned int cflag);
  bool hung_up() const;
  void close();

 private:
  struct State;
  explicit TtyFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vsim
