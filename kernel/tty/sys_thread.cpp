/* The driver thread: every 20 ms tick, every deferred procedure and the tty write drain run on
 * it, under the global lock. The kernel timer only counts ticks and wakes the thread. */
#include <string.h>

#include <linux24/bitops.h>
#include <linux24/interrupt.h>
#include <linux24/sched.h>
#include <linux24/semaphore.h>
#include <linux24/timer.h>

#include "sys.h"
#include "tty_dev.h"
#include "tty_module.h"
#include "vorn_dbg.h"

static vorn_q_header vorns_dpc_q;
static vorn_q_header vorns_t_q;
static semaphore vorns_dpc_sem;
static semaphore vorns_dpc_end;
// Holds just the wake bit, not a count.
static volatile unsigned long vorns_dpc_count;
static volatile unsigned long dpc_protector;
static int vorns_dpc_pid = -1;
/* Set by the starter before the thread runs, so that a stop that comes first is not missed;
 * the thread counts its own starts to refuse a second one. */
static volatile int vorns_dpc_thread_running;
static int vorns_dpc_thread_entries;
static timer_list vorn_timer_id;
static volatile int vorns_timer_running;
// In jiffies: 20 ms when HZ is 100.
static const int vorn_to = 2;
static volatile unsigned long vorn_timer_ticks;
// Holds the time of the last pass plus vorn_to, the moment until which vorn_tty_start_dpc may hold
// back a wake.
static unsigned long last_dpc_time;
int dpc_init_complete;

#define WAKE_BIT 1

// The bit merges wakes: while one is outstanding, further calls leave the semaphore alone, so it
// does not pile up passes.
static void wake_thread(void) {
  if (!test_and_set_bit(WAKE_BIT, &vorns_dpc_count))
    up(&vorns_dpc_sem);
}

static void vorn_timer_function(unsigned long) {
  unsigned long flags;
  local_irq_save(flags);
  vorn_timer_ticks = vorn_timer_ticks + 1;
  local_irq_restore(flags);
  wake_thread();
  mod_timer(&vorn_timer_id, jiffies + vorn_to);
  vorns_timer_running = 1;
}

static void vorn_process_timer_ticks(void) {
  // Reading and zeroing happen with interrupts off, so a tick cannot slip in between and be lost.
  // The count may be above 1 after a late pass, or 0 when something other than the tick woke the
  // thread.
  unsigned long flags;
  local_irq_save(flags);
  vorn_u32 ticks = (vorn_u32)vorn_timer_ticks;
  vorn_timer_ticks = 0;
  local_irq_restore(flags);

  unsigned long saved = quarn_splimp();
  vorn_q_header expired;
  vorn_q_init(&expired);
  vorn_q_link* link = vorn_q_get_head(&vorns_t_q);
  while (link) {
    // The successor is fetched first because moving the timer to the other list rewrites its link.
    vorn_q_link* next = vorn_q_get_next(link);
    sys_timer* t = VORN_Q_RECORD(link, sys_timer, link);
    if (t->remaining > ticks) {
      t->remaining -= ticks;
    } else {
      vorn_q_remove(&vorns_t_q, link);
      vorn_q_add_tail(&expired, link);
      t->queue = &expired;
    }
    link = next;
  }
  // Each timer is fully detached before its function runs, so the function may schedule it again;
  // it then joins vorns_t_q and not this list. The functions run with interrupts off and must not
  // sleep.
  while ((link = vorn_q_get_head(&expired))) {
    vorn_q_remove(&expired, link);
    sys_timer* t = VORN_Q_RECORD(link, sys_timer, link);
    t->queue = nullptr;
    t->remaining = 0;
    t->pending = 0;
    t->function(t->context);
  }
  quarn_splx(saved);
}

static void vorn_process_queued_dpc(void) {
  unsigned long saved = quarn_splimp();
  /* Only what was scheduled before this pass runs in it; what these schedule runs in the next. */
  vorn_q_header local;
  vorn_q_init(&local);
  vorn_q_link* link;
  while ((link = vorn_q_get_head(&vorns_dpc_q))) {
    vorn_q_remove(&vorns_dpc_q, link);
    vorn_q_add_tail(&local, link);
    VORN_Q_RECORD(link, sys_dpc, link)->queue = &local;
  }
  while ((link = vorn_q_get_head(&local))) {
    vorn_q_remove(&local, link);
    sys_dpc* d = VORN_Q_RECORD(link, sys_dpc, link);
    d->queue = nullptr;
    // Cleared before the call, so that the function can schedule its own procedure again for the
    // next pass.
    d->pending = 0;
    d->function(d->context);
  }
  quarn_splx(saved);
}

static int vorn_tty_dpc_proc(void*) {
  if (vorns_dpc_thread_entries++) {
    DBG_ERR(("%s: thread already running", "Vorntty"));
    return 0;
  }
  DBG_TRC(("%s: thread started with pid %d", "Vorntty", current->pid));
  daemonize();
  current->policy = SCHED_RR;
  current->rt_priority = 32;
  strcpy(current->comm, "kttyvsxxd");
  for (;;) {
    down_interruptible(&vorns_dpc_sem);
    // The stop is checked ahead of any work, so procedures still queued at shutdown do not run.
    if (!vorns_dpc_thread_running) {
      vorns_dpc_pid = -1;
      up(&vorns_dpc_end);
      return 0;
    }
    if (signal_pending(current)) {
      unsigned long flags;
      local_irq_save(flags);
      flush_signals(current);
      local_irq_restore(flags);
      continue;
    }
    // The bit is cleared before the work, so a wake that arrives during the pass brings another
    // one.
    clear_bit(WAKE_BIT, &vorns_dpc_count);
    if (dpc_init_complete == 1) {
      // Timers go first, so a procedure that a timer function schedules still runs in this pass.
      vorn_process_timer_ticks();
      vorn_process_queued_dpc();
      vorn_tty_process_write_dpc();
    } else {
      // Ticks from before initialization are thrown away; otherwise the first real pass would
      // charge them all to the timers.
      vorn_timer_ticks = 0;
    }
    last_dpc_time = jiffies + vorn_to;
  }
}

int vorn_start_main_dpc(void) {
  // Lists, semaphores and flags must be ready before kernel_thread, since the thread may run at
  // once.
  vorn_q_init(&vorns_dpc_q);
  vorn_q_init(&vorns_t_q);
  sema_init(&vorns_dpc_sem, 0);
  sema_init(&vorns_dpc_end, 0);
  vorns_dpc_count = 0;
  dpc_protector = 0;
  vorns_dpc_thread_entries = 0;
  vorns_dpc_thread_running = 1;
  vorn_timer_ticks = 0;
  int pid = kernel_thread(vorn_tty_dpc_proc, nullptr, CLONE_FS | CLONE_FILES | CLONE_SIGHAND);
  if (pid < 0) {
    vorns_dpc_thread_running = 0;
    return -1;
  }
  vorns_dpc_pid = pid;
  init_timer(&vorn_timer_id);
  vorn_timer_id.function = vorn_timer_function;
  vorn_timer_id.expires = jiffies + vorn_to;
  add_timer(&vorn_timer_id);
  vorns_timer_running = 1;
  return 0;
}

void vorn_shutdown_main_dpc(void) {
  if (vorns_dpc_pid < 0)
    return;
  // A timer function that runs after the flag is cleared arms the timer and sets the flag again,
  // and the loop then deletes it once more.
  do {
    vorns_timer_running = 0;
    del_timer(&vorn_timer_id);
  } while (vorns_timer_running);
  vorns_dpc_thread_running = 0;
  up(&vorns_dpc_sem);
  // Waits until the thread has left its loop; it has set the pid to -1 by then, so a second
  // shutdown returns at once.
  down(&vorns_dpc_end);
}

void vorn_tty_start_dpc(void) {
  // A call that interrupts another one here returns without doing anything.
  if (test_and_set_bit(WAKE_BIT, &dpc_protector))
    return;
  // From 120 channels on, a wake within vorn_to of the last pass is left to the tick. The signed
  // difference survives a wrap of jiffies: 5 - 7 gives -2, still too early.
  if (!(Channel_Count >= 120 && (long)(jiffies - last_dpc_time) < 0))
    wake_thread();
  clear_bit(WAKE_BIT, &dpc_protector);
}

// Not for a pending procedure: clearing it would wipe a link that its list still uses. The same
// holds for sysInitializeTimer.
void sysInitializeDpc(sys_dpc* dpc, sys_callback_fn function, void* context) {
  memset(dpc, 0, sizeof(*dpc));
  dpc->function = function;
  dpc->context = context;
}

int sysScheduleDpc(sys_dpc* dpc) {
  unsigned long saved = quarn_splimp();
  if (!dpc->pending) {
    dpc->pending = 1;
    dpc->queue = &vorns_dpc_q;
    vorn_q_add_tail(&vorns_dpc_q, &dpc->link);
    wake_thread();
  }
  quarn_splx(saved);
  return 1;
}

int sysCancelDpc(sys_dpc* dpc) {
  unsigned long saved = quarn_splimp();
  if (dpc->pending) {
    dpc->pending = 0;
    // The queue may be the running pass's local list, not vorns_dpc_q.
    vorn_q_remove(dpc->queue, &dpc->link);
    dpc->queue = nullptr;
  }
  quarn_splx(saved);
  return 1;
}

void sysInitializeTimer(sys_timer* timer, sys_callback_fn function, void* context) {
  memset(timer, 0, sizeof(*timer));
  timer->function = function;
  timer->context = context;
}

// A timer already pending keeps its old time; to restart it, cancel it first.
int sysScheduleTimer(sys_timer* timer, vorn_u32 ms) {
  unsigned long saved = quarn_splimp();
  if (!timer->pending) {
    timer->pending = 1;
    // 50 ms becomes 2 + 1 = 3 ticks. The extra tick keeps remaining above 0, so a pass with no
    // ticks counted cannot expire even a 0 ms timer.
    timer->remaining = ms / 20 + 1;
    timer->queue = &vorns_t_q;
    vorn_q_add_tail(&vorns_t_q, &timer->link);
  }
  quarn_splx(saved);
  return 1;
}

int sysStartTimer(sys_timer* timer, vorn_u32 ms) { return sysScheduleTimer(timer, ms); }

int sysCancelTimer(sys_timer* timer) {
  unsigned long saved = quarn_splimp();
  if (timer->pending) {
    vorn_q_remove(timer->queue, &timer->link);
    timer->queue = nullptr;
    timer->pending = 0;
    timer->remaining = 0;
  }
  quarn_splx(saved);
  return 1;
}

int sysTimerPending(const sys_timer* timer) { return timer->pending; }

unsigned long sysTimerTicks(void) { return jiffies; }
unsigned long sysLastUpdatedTimerTick(void) { return jiffies; }
// Gives the jiffies in one second, the unit of sysTimerTicks, not a time.
int sysGetSec(void) { return HZ; }
