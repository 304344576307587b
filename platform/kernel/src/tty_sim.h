// The tty devices of registered tty drivers, as the host's bridge and tests use them: open a
// device by name ("Vorntty01": driver name and minor), write to it through the driver, read
// what the driver handed to the line discipline, ioctl, change termios, close.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsim {

// A device's termios as the kernel lays it out (Linux values): the four flag words, the line
// discipline and the 19 control characters.
struct TtyTermios {
  unsigned int iflag = 0, oflag = 0, cflag = 0, lflag = 0;
  unsigned char line = 0;
  unsigned char cc[19] = {};
  bool operator==(const TtyTermios&) const = default;
};

// A termios record of Linux's layout, the kernel's or this host's (whose values are the same),
// read into a TtyTermios and written from one.
template <typename Termios>
TtyTermios tty_termios_of(const Termios& t) {
  TtyTermios k;
  k.iflag = t.c_iflag;
  k.oflag = t.c_oflag;
  k.cflag = t.c_cflag;
  k.lflag = t.c_lflag;
  k.line = t.c_line;
  static_assert(sizeof(t.c_cc) >= sizeof(k.cc));
  std::memcpy(k.cc, t.c_cc, sizeof(k.cc));
  return k;
}

template <typename Termios>
void tty_termios_into(const TtyTermios& k, Termios& t) {
  t.c_iflag = k.iflag;
  t.c_oflag = k.oflag;
  t.c_cflag = k.cflag;
  t.c_lflag = k.lflag;
  t.c_line = k.line;
  std::memcpy(t.c_cc, k.cc, sizeof(k.cc));
}

// Names of the tty devices registered now, in registration and minor order.
std::vector<std::string> tty_devices();
// Counts registrations and unregistrations: while it stands still, tty_devices() does too.
unsigned long tty_device_changes();

// The termios the tty layer keeps for a device: the open tty's, or what the last close left
// (the driver's initial termios before the first open); none for an unknown device.
std::optional<TtyTermios> tty_device_termios(const std::string& device);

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
  int write(const char* data, size_t length);
  int write(const std::string& bytes) { return write(bytes.data(), bytes.size()); }
  // Takes everything the line discipline holds.
  std::string read();
  // What the line discipline holds, without taking it.
  size_t readable() const;
  int ioctl(unsigned int code, unsigned long argument);
  int write_room();
  // The device's termios as the driver last left it, and a change of it (told to the driver).
  TtyTermios termios() const;
  void set_termios(const TtyTermios& termios);
  unsigned int cflag() const { return termios().cflag; }
  void set_cflag(unsigned int cflag);
  bool hung_up() const;
  void close();

 private:
  struct State;
  explicit TtyFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace vsim
