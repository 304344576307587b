/*
 * Masks bottom halves, then interrupts, on this CPU and undoes both in reverse.
 */
#include <linux24/interrupt.h>

#include "sys.h"

unsigned long quarn_splimp(void) {
  unsigned long saved;
  local_bh_disable();
  local_irq_save(saved);
  return saved;
}

void quarn_splx(unsigned long saved) {
  local_irq_restore(saved);
  local_bh_enable();
}
