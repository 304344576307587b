/* Tasks, kernel threads, sleeping and wait queues. */
#pragma once

#include "kernel.h"

#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2

#define SCHED_OTHER 0
#define SCHED_FIFO 1
#define SCHED_RR 2

/* The same values as the C library's, which the stand-in itself also sees. */
#ifndef CLONE_FS
#define CLONE_FS 0x00000200
#define CLONE_FILES 0x00000400
#define CLONE_SIGHAND 0x00000800
#endif

#ifndef EINTR
#define EPERM 1
#define EINTR 4
#define EIO 5
#define ENOMEM 12
#define EFAULT 14
#define EBUSY 16
#define ENODEV 19
#define EINVAL 22
#endif
#define ENOIOCTLCMD 515

#define MAX_SCHEDULE_TIMEOUT (~0UL >> 1)

struct task_struct {
  int pid;
  char comm[16];
  long state;
  unsigned long policy;
  unsigned long rt_priority;
  long nice;
};

struct wait_queue_head_t {
  int reserved; /* sleepers are kept by the kernel */
};
typedef struct wait_queue_head_t wait_queue_head_t;

#pragma GCC visibility push(default)
extern "C" {
struct task_struct* get_current(void);

/* Starts fn(arg) as a kernel thread; returns its pid or a negative error. */
int kernel_thread(int (*fn)(void* arg), void* arg, unsigned long flags);
/* Detaches the calling kernel thread from user space. */
void daemonize(void);
void set_current_state_to(long state);
signed long schedule_timeout(signed long timeout);
void schedule(void);
int signal_pending(struct task_struct* task);
void flush_signals(struct task_struct* task);

void init_waitqueue_head(wait_queue_head_t* queue);
void wake_up(wait_queue_head_t* queue);
void wake_up_interruptible(wait_queue_head_t* queue);
void interruptible_sleep_on(wait_queue_head_t* queue);
long interruptible_sleep_on_timeout(wait_queue_head_t* queue, long timeout);
void sleep_on(wait_queue_head_t* queue);
}
#pragma GCC visibility pop

#define current get_current()
#define set_current_state(s) set_current_state_to(s)

/* Sleeps on `queue` until `condition` holds; 0, or -EINTR on a signal. */
#define wait_event_interruptible(queue, condition)  \
  ({                                                \
    int vorn_wait_result = 0;                       \
    while (!(condition)) {                          \
      if (signal_pending(current)) {                \
        vorn_wait_result = -EINTR;                  \
        break;                                      \
      }                                             \
      interruptible_sleep_on(&(queue));             \
    }                                               \
    vorn_wait_result;                               \
  })
