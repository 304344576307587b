// The tty layer: registered tty drivers, their devices and the ttys of open devices, one raw
// line discipline, hang-ups in a context of their own. Everything that touches a device runs
// as a kernel context, so the one processor serialises it with the drivers.
#include "tty_sim.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include <linux24/tty.h>

#include "../sim.h"
#include "cpu.h"

namespace vsim {
namespace {

constexpr size_t input_capacity = 4096;
// Throttling starts when more than 3968 of the 4096 bytes are filled.
constexpr size_t throttle_below = 128;  // room left when the driver is throttled

// tty is set while the device has an open file and null otherwise. files points into the State of
// the open TtyFiles and does not own them.
struct Device {
  tty_driver* driver = nullptr;
  int minor = 0;
  termios saved{};  // the device's termios, kept from open to open as the tty layer does
  tty_struct* tty = nullptr;
  std::vector<file*> files;
  std::string input;
  bool throttled = false;
};

// Names in registration and minor order; the map holds the devices.
std::vector<std::string> order;
// A std::map keeps its elements in place as others come and go; open_ttys holds pointers to them
// and each tty's termios starts out pointing at its device's saved.
std::map<std::string, Device> devices;
std::atomic<unsigned long> device_changes{0};
std::mutex hook_mutex;
std::function<void()> activity_hook;

void tell() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex);
    // The hook is copied under the lock and called without it, so a hook may itself call
    // on_tty_activity() without deadlock.
    hook = activity_hook;
  }
  if (hook)
    hook();
}

// Runs fn as a kernel context and, called from outside the kernel, waits for what it caused; a
// caller that is a kernel context already (the bridge serving every line at once) settles itself.
template <typename Fn>
void kernel_call(const char* name, Fn fn) {
  // Asked before run(), which makes the caller a kernel context for the time of fn.
  bool outside = !current_task();
  run(name, fn);
  if (outside)
    settle();
}

// The device of each open tty: the line discipline is called with the tty alone, for every
// piece of input.
std::unordered_map<const tty_struct*, Device*> open_ttys;

Device* device_of(const tty_struct* tty) {
  auto it = open_ttys.find(tty);
  return it == open_ttys.end() ? nullptr : it->second;
}

// The map entry goes before the tty is deleted, since its address is the key and a new tty could
// be given the same one.
void forget_tty(Device& d) {
  open_ttys.erase(d.tty);
  delete d.tty;
  d.tty = nullptr;
}

void ldisc_flush(tty_struct* tty) {
  if (Device* d = device_of(tty))
    d->input.clear();
}

int ldisc_room(tty_struct* tty) {
  Device* d = device_of(tty);
  return d ? static_cast<int>(input_capacity - d->input.size()) : 0;
}

void ldisc_receive(tty_struct* tty, const unsigned char* cp, char*, int count) {
  Device* d = device_of(tty);
  if (!d || count <= 0)
    return;
  // Input never grows past its capacity, so the subtraction cannot wrap. With 4000 bytes waiting
  // and 200 arriving, 96 are kept and the rest are dropped.
  size_t take = std::min<size_t>(count, input_capacity - d->input.size());
  d->input.append(reinterpret_cast<const char*>(cp), take);
  // The flag makes this a single call to the driver until read() empties the input and clears it.
  // It is set first, so input arriving from within throttle() does not throttle again.
  if (!d->throttled && input_capacity - d->input.size() < throttle_below && tty->driver.throttle) {
    d->throttled = true;
    tty->driver.throttle(tty);
  }
  tell();
}

void ldisc_write_wakeup(tty_struct*) {}

int hangup_context(void* argument) {
  auto* tty = static_cast<tty_struct*>(argument);
  // The tty may have been deleted since the hang-up was asked for, so the pointer serves only as a
  // key until the lookup has found it.
  Device* d = device_of(tty);
  if (!d)
    return 0;  // closed before the hang-up came round
  // Files open now are marked one by one, so write() on them fails with -EIO; a file opened later
  // starts unmarked.
  for (file* f : d->files)
    f->hung_up = 1;
  d->input.clear();
  if (tty->driver.hangup)
    tty->driver.hangup(tty);
  tell();
  return 0;
}

}  // namespace

std::vector<std::string> tty_devices() {
  std::vector<std::string> names;
  // Copied as a kernel context, so that no driver registers or leaves halfway through.
  run("tty", [&] { names = order; });
  return names;
}

unsigned long tty_device_changes() { return device_changes; }

std::optional<TtyTermios> tty_device_termios(const std::string& name) {
  std::optional<TtyTermios> kept;
  kernel_call("tty", [&] {
    // An open tty answers with the termios it points to, a closed device with those kept for its
    // next open.
    if (auto it = devices.find(name); it != devices.end())
      kept = tty_termios_of(it->second.tty ? *it->second.tty->termios : it->second.saved);
  });
  return kept;
}

void on_tty_activity(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex);
  activity_hook = std::move(hook);
}

// The device's file list and the driver are given the address of f, so the State stays on the heap
// and only its owner changes when open() hands it to the TtyFile.
struct TtyFile::State {
  std::string name;
  file f{};
  bool open = true;
};

TtyFile::TtyFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Closing twice does no harm: the first close clears open, and with_tty() then does nothing.
TtyFile::~TtyFile() { close(); }

std::unique_ptr<TtyFile> TtyFile::open(const std::string& name, int* error) {
  auto state = std::make_unique<State>();
  state->name = name;
  int result = -ENODEV;
  kernel_call("tty_open", [&] {
    auto it = devices.find(name);
    if (it == devices.end())
      return;
    Device& d = it->second;
    // The first open builds the tty and starts with empty input; later opens share it and raise
    // its count.
    if (!d.tty) {
      d.tty = new tty_struct{};
      open_ttys[d.tty] = &d;
      d.tty->magic = 0x5401;
      // The tty gets its own copy of the driver's table, so calls go through the copy from here
      // on.
      d.tty->driver = *d.driver;
      d.tty->ldisc = {ldisc_flush, ldisc_room, ldisc_receive, ldisc_write_wakeup};
      d.tty->termios = &d.saved;
      d.tty->device = MKDEV(d.driver->major, d.minor);
      init_waitqueue_head(&d.tty->write_wait);
      init_waitqueue_head(&d.tty->read_wait);
      d.input.clear();
      d.throttled = false;
    }
    tty_struct* tty = d.tty;
    // Counted and listed before the driver's open runs, so the driver sees a count that includes
    // this file: 1 for the first.
    tty->count++;
    d.files.push_back(&state->f);
    result = tty->driver.open ? tty->driver.open(tty, &state->f) : 0;
    if (result) {
      // A refused open takes back the file and its count, and the tty too if nobody else has it
      // open.
      std::erase(d.files, &state->f);
      if (--tty->count == 0)
        forget_tty(d);
    }
  });
  if (error)
    *error = result;
  if (result)
    return nullptr;
  return std::unique_ptr<TtyFile>(new TtyFile(std::move(state)));
}

// Runs fn with the device's tty while this file is open on it.
template <typename Fn>
static void with_tty(const std::string& name, bool open, Fn fn) {
  if (!open)
    return;
  kernel_call("tty_call", [&] {
    // Looked up by name each time, because the driver may have been unregistered since the open;
    // fn is then skipped and the caller keeps the result it started with.
    auto it = devices.find(name);
    if (it != devices.end() && it->second.tty)
      fn(it->second, it->second.tty);
  });
}

int TtyFile::write(const char* data, size_t length) {
  // Stays the answer when the file is closed, hung up or its device is gone.
  int result = -EIO;
  with_tty(state_->name, state_->open, [&](Device&, tty_struct* tty) {
    if (state_->f.hung_up)
      return;
    result = tty->driver.write(tty, 1, reinterpret_cast<const unsigned char*>(data), static_cast<int>(length));
  });
  return result;
}

std::string TtyFile::read() {
  std::string taken;
  with_tty(state_->name, state_->open, [&](Device& d, tty_struct* tty) {
    // Swapping takes the whole input and leaves it empty in one step, so the driver can be
    // released at once.
    taken.swap(d.input);
    if (d.throttled) {
      d.throttled = false;
      if (tty->driver.unthrottle)
        tty->driver.unthrottle(tty);
    }
  });
  return taken;
}

size_t TtyFile::readable() const {
  size_t n = 0;
  with_tty(state_->name, state_->open, [&](Device& d, tty_struct*) { n = d.input.size(); });
  return n;
}

int TtyFile::ioctl(unsigned int code, unsigned long argument) {
  int result = -EIO;
  with_tty(state_->name, state_->open, [&](Device&, tty_struct* tty) {
    result = tty->driver.ioctl ? tty->driver.ioctl(tty, &state_->f, code, argument) : -ENOIOCTLCMD;
    // -ENOIOCTLCMD is the kernel's internal mark for an unknown command; callers are given
    // -EINVAL.
    if (result == -ENOIOCTLCMD)
      result = -EINVAL;
  });
  return result;
}

int TtyFile::write_room() {
  int room = 0;
  with_tty(state_->name, state_->open, [&](Device&, tty_struct* tty) {
    room = tty->driver.write_room ? tty->driver.write_room(tty) : 0;
  });
  return room;
}

TtyTermios TtyFile::termios() const {
  TtyTermios kept;
  with_tty(state_->name, state_->open, [&](Device&, tty_struct* tty) { kept = tty_termios_of(*tty->termios); });
  return kept;
}

void TtyFile::set_termios(const TtyTermios& termios) {
  with_tty(state_->name, state_->open, [&](Device&, tty_struct* tty) {
    ::termios old = *tty->termios;
    // The new settings are in place before the driver is called, which gets the old ones to
    // compare with.
    tty_termios_into(termios, *tty->termios);
    if (tty->driver.set_termios)
      tty->driver.set_termios(tty, &old);
  });
}

void TtyFile::set_cflag(unsigned int cflag) {
  TtyTermios t = termios();
  t.cflag = cflag;
  set_termios(t);
}

bool TtyFile::hung_up() const { return state_->f.hung_up != 0; }

void TtyFile::close() {
  with_tty(state_->name, state_->open, [&](Device& d, tty_struct* tty) {
    // The driver's close runs before the count drops, so it sees 1 on the last close and the tty
    // is still there to use.
    if (tty->driver.close)
      tty->driver.close(tty, &state_->f);
    std::erase(d.files, &state_->f);
    if (--tty->count == 0) {
      forget_tty(d);
      d.input.clear();
    }
  });
  state_->open = false;
}

}  // namespace vsim

using vsim::devices;
using vsim::order;

extern "C" {

int tty_register_driver(tty_driver* driver) {
  // All devices are checked for the major number before one is added, so a refused driver leaves
  // nothing behind.
  for (auto& [name, device] : devices)
    if (device.driver->major == driver->major)
      return -EBUSY;
  for (int i = 0; i < driver->num; i++) {
    int minor = driver->minor_start + i;
    // A driver named ttyX with minor_start 64 and num 2 yields ttyX64 and ttyX65.
    std::string name = std::string(driver->name) + std::to_string(minor);
    vsim::Device& d = devices[name];
    d.driver = driver;
    d.minor = minor;
    d.saved = driver->init_termios;
    order.push_back(name);
  }
  vsim::device_changes++;
  vsim::tell();
  return 0;
}

int tty_unregister_driver(tty_driver* driver) {
  for (auto it = devices.begin(); it != devices.end();) {
    if (it->second.driver == driver) {
      std::erase(order, it->first);
      // A tty still open loses its entry, so device_of() returns null for it and does not lead to
      // the erased Device. For a closed device the key is null and nothing matches.
      vsim::open_ttys.erase(it->second.tty);
      it = devices.erase(it);
    } else {
      ++it;
    }
  }
  vsim::device_changes++;
  vsim::tell();
  return 0;
}

// The hang-up runs in a kernel thread, so the caller does not have the driver's hangup called from
// inside its own call.
void tty_hangup(tty_struct* tty) { kernel_thread(vsim::hangup_context, tty, 0); }

int tty_hung_up_p(file* filp) { return filp && filp->hung_up; }

void tty_wait_until_sent(tty_struct* tty, long timeout) {
  unsigned long until = jiffies + timeout;
  // Looks again after every tick until the driver's buffer is empty or the time is up. The signed
  // difference stays right when jiffies wraps, and a driver without chars_in_buffer is not waited
  // for.
  while (tty->driver.chars_in_buffer && tty->driver.chars_in_buffer(tty) > 0 && (long)(until - jiffies) > 0)
    schedule_timeout(1);
}

int capable(int) { return 1; }

}
