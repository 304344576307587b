/* Interrupt and bottom-half control of the one processor. Both nest. */
#pragma once

#pragma GCC visibility push(default)
extern "C" {
void local_bh_disable(void);
void local_bh_enable(void);
unsigned long vorn_local_irq_save(void);
void vorn_local_irq_restore(unsigned long flags);
}
#pragma GCC visibility pop

#define local_irq_save(flags) ((flags) = vorn_local_irq_save())
#define local_irq_restore(flags) vorn_local_irq_restore(flags)
