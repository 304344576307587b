// Kernel timers on jiffies. tick() runs in a kernel context; the timer wheel is ordered by
// expiry and then by the order timers were added, so runs are repeatable.
#pragma once

#include <linux24/timer.h>

namespace vsim {

void clock_tick();  // jiffies + 1, then every due timer in order
bool clock_is_real();

}  // namespace vsim
