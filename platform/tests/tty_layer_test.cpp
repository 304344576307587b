// The stand-in's tty layer as its callers meet it: from outside the kernel a device operation
// waits for what it caused; in a kernel context (the bridge serving every line at once) it does
// not, and the caller settles once for all.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <linux24/semaphore.h>
#include <linux24/tty.h>

#include "kernel/sim.h"
#include "kernel/src/tty_sim.h"

namespace {

// A driver that echoes what is written from a kernel thread of its own, as a modem answers.
semaphore echo_due;
std::string echo_pending;
tty_struct* echo_tty = nullptr;
bool echo_stop = false;

int echo_thread(void*) {
  for (;;) {
    down(&echo_due);
    if (echo_stop)
      return 0;
    if (echo_tty && !echo_pending.empty())
      echo_tty->ldisc.receive_buf(echo_tty, reinterpret_cast<const unsigned char*>(echo_pending.data()), nullptr,
                                  static_cast<int>(echo_pending.size()));
    echo_pending.clear();
  }
}

tty_driver echo_driver() {
  tty_driver d{};
  d.magic = TTY_DRIVER_MAGIC;
  d.name = "echo";
  d.major = 240;
  d.minor_start = 1;
  d.num = 1;
  d.open = [](tty_struct* tty, file*) {
    echo_tty = tty;
    return 0;
  };
  d.close = [](tty_struct*, file*) { echo_tty = nullptr; };
  d.write = [](tty_struct*, int, const unsigned char* buf, int count) {
    echo_pending.append(reinterpret_cast<const char*>(buf), count);
    up(&echo_due);
    return count;
  };
  d.write_room = [](tty_struct*) { return 4096; };
  return d;
}

TEST(TtyLayer, OperationsInAKernelContextLeaveWhatTheyCauseToTheCaller) {
  static tty_driver driver = echo_driver();
  sema_init(&echo_due, 0);
  echo_stop = false;
  vsim::run("insmod", [] {
    tty_register_driver(&driver);
    kernel_thread(echo_thread, nullptr, 0);
  });
  vsim::settle();

  std::unique_ptr<vsim::TtyFile> port;
  std::string in_kernel;
  vsim::run("bridge", [&] {
    port = vsim::TtyFile::open("echo1");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->write("AT\r"), 3);
    in_kernel = port->read();
  });
  ASSERT_TRUE(port);
  EXPECT_EQ(in_kernel, "") << "the echo thread runs only once the caller's context is done";
  vsim::settle();
  EXPECT_EQ(port->read(), "AT\r");

  EXPECT_EQ(port->write("x"), 1);  // from outside: returns once the echo thread has run
  EXPECT_EQ(port->read(), "x");

  port->close();
  vsim::run("rmmod", [] {
    echo_stop = true;
    up(&echo_due);
    tty_unregister_driver(&driver);
  });
  vsim::settle();
}

}  // namespace
