// Interrupt and bottom-half control. With one processor and no preemption nothing can run
// in between anyway; the counts catch a context that sleeps while holding them.
#include <linux24/interrupt.h>

#include "cpu.h"

extern "C" {

void local_bh_disable(void) { vsim::Cpu::instance().bh_count_++; }

void local_bh_enable(void) { vsim::Cpu::instance().bh_count_--; }

unsigned long vorn_local_irq_save(void) {
  auto& cpu = vsim::Cpu::instance();
  unsigned long was_off = cpu.irq_off_;
  cpu.irq_off_ = true;
  return was_off;
}

void vorn_local_irq_restore(unsigned long flags) { vsim::Cpu::instance().irq_off_ = flags != 0; }

}
