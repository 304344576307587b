// The stand-in kernel as tests and the host see it: one processor, one kernel context at a
// time, first come first served, on a clock that is virtual in tests and real in the host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "log_ring.h"

namespace vsim {

// Runs fn as a kernel context (a system call, a module load, an interrupt) and returns when it
// is done; a caller that already is a kernel context just calls it.
void run(const char* name, const std::function<void()>& fn);

// Runs fn as a kernel thread of its own (a module load or unload that may sleep) and returns when
// it is done. On the virtual clock, time advances tick by tick for as long as fn sleeps.
void call(const char* name, const std::function<void()>& fn);

// Waits until no kernel context runs or waits to run: everything the last events caused is done.
// Called from a kernel context, it lets every other context run until none waits to run (a test
// driven from inside the kernel hands over without a thread switch).
void settle();

// Virtual time: advances jiffies one tick at a time, firing due timers and settling after each
// (also from a kernel context, whose timers then run in it).
void advance(unsigned long ticks);
// Advances by milliseconds at 100 ticks a second.
void advance_ms(unsigned long ms);

// Real time (the host): a thread ticks jiffies every 10 ms until stop_real_clock().
void start_real_clock();
void stop_real_clock();

unsigned long now();

// The kernel log, one entry per printk line, kept in a ring of kKernelLogBytes (the oldest go).
constexpr size_t kKernelLogBytes = 256 << 10;
struct LogLine {
  int level;  // the <n> prefix, or -1 without one
  std::string text;
};
// The kept lines, oldest first; when older lines went, a first line (level 4) says how many.
std::vector<LogLine> kernel_log();
size_t kernel_log_kept_bytes();
void clear_kernel_log();
// When set, gets every printk line as "kernel: text"; those up to KERN_WARNING (and those
// without a level, which have that one) are for a console.
void send_kernel_log(LogSink sink);

// Fault injection: the nth vmalloc/kmalloc from now on (1 = the next) returns NULL; 0 disarms.
void fail_allocation(int nth);
// Whether the failure armed by fail_allocation is still to come (the allocations so far were fewer).
bool allocation_failure_armed();
// Blocks handed out by vmalloc/kmalloc and not yet freed.
size_t allocations_in_use();

}  // namespace vsim
