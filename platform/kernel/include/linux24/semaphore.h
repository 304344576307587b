/* Counting semaphores. */
#pragma once

struct semaphore {
  int count;
  int reserved; /* sleepers are kept by the kernel */
};

#pragma GCC visibility push(default)
extern "C" {
void sema_init(struct semaphore* sem, int value);
void down(struct semaphore* sem);
int down_interruptible(struct semaphore* sem); /* 0, or -EINTR when a signal is pending */
int down_trylock(struct semaphore* sem);       /* 0 when taken */
void up(struct semaphore* sem);
}
#pragma GCC visibility pop
