/*
 * Builds memory, sleeping, the adapter lock and worker threads on Linux kernel primitives. A
 * worker is a kernel thread that sleeps on a semaphore and runs its owner's callback when woken.
 * Initialize, schedule and remove reach the thread through a heap-allocated control record, which
 * must outlive the thread's last access. Initialize must therefore come first, and remove waits
 * for the thread before it frees the record.
 */
#include "kova_os.h"

#include <string.h>

#include <linux24/interrupt.h>
#include <linux24/kernel.h>
#include <linux24/sched.h>
#include <linux24/vmalloc.h>

// vmalloc can sleep, so callers must be in process context; a length of 0 gives the same null as a
// failed allocation.
void* vorn_os_malloc(void*, unsigned long length) { return length ? vmalloc(length) : nullptr; }

void vorn_os_free(void*, void* pointer) {
  if (pointer)
    vfree(pointer);
}

void vorn_os_sleep(vorn_u32 ms) {
  // Without this state change schedule_timeout would return at once. The extra tick covers
  // division that rounds down: with HZ at 100, 1 ms becomes 0 + 1 ticks.
  set_current_state(TASK_UNINTERRUPTIBLE);
  schedule_timeout(ms * HZ / 1000 + 1);
}

// This holds off bottom halves but not hardware interrupts, so data shared with an interrupt
// handler needs more than this lock.
void vorn_os_enter_spin_lock(vorn_os_spin_lock*, vorn_os_lock_state*, const char*) { local_bh_disable(); }

void vorn_os_leave_spin_lock(vorn_os_spin_lock*, vorn_os_lock_state*, const char*) { local_bh_enable(); }

static int soft_isr_thread(void* argument) {
  vorn_os_thread_control* control = (vorn_os_thread_control*)argument;
  vorn_os_soft_isr* record = control->record;

  if (++control->running > 1) {
    printk(KERN_WARNING "%s: thread already running\n", VORN_KOVA_MODULE_NAME);
    return 0;
  }
  daemonize();
  current->policy = SCHED_RR;
  current->rt_priority = 99;
  current->nice = -20;
  snprintf(current->comm, sizeof(current->comm), "%s", record->name);

  for (;;) {
    down_interruptible(&control->wake);
    if (control->stopping)
      break;
    // A signal also ends the wait. Left pending, it would make later waits return at once, so it
    // is flushed.
    if (signal_pending(current)) {
      unsigned long flags;
      local_irq_save(flags);
      flush_signals(current);
      local_irq_restore(flags);
      continue;
    }
    record->callback(record, record->context);
  }
  up(&control->exit);
  control->thread_id = -1;
  return 0;
}

int vorn_os_initialize_soft_isr(vorn_os_soft_isr* record, vorn_os_soft_isr_fn callback, void* context) {
  vorn_os_thread_control* control =
      (vorn_os_thread_control*)vorn_os_malloc(nullptr, sizeof(vorn_os_thread_control));
  if (!control)
    return -1;
  memset(control, 0, sizeof(*control));
  sema_init(&control->wake, 0);
  sema_init(&control->exit, 0);
  control->record = record;
  record->name[sizeof(record->name) - 1] = 0;
  record->callback = callback;
  record->context = context;
  record->control = control;
  control->thread_id = kernel_thread(soft_isr_thread, control, CLONE_FS | CLONE_FILES | CLONE_SIGHAND);
  if (control->thread_id < 0) {
    record->control = nullptr;
    vorn_os_free(nullptr, control);
    return -1;
  }
  return 0;
}

int vorn_os_schedule_soft_isr(vorn_os_soft_isr* record) {
  if (record->control)
    up(&record->control->wake);
  return 1;
}

void vorn_os_remove_soft_isr(vorn_os_soft_isr* record) {
  vorn_os_thread_control* control = record->control;
  if (!control)
    return;
  if (control->thread_id != -1) {
    control->stopping = 1;
    up(&control->wake);
    down(&control->exit);
    // The thread writes thread_id after it raises exit, so exit alone does not permit the free;
    // that last write would land in freed memory.
    while (control->thread_id != -1)
      vorn_os_sleep(1);
  }
  vorn_os_free(nullptr, control);
  record->control = nullptr;
}
