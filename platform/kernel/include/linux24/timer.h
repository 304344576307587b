/* Kernel timers on the jiffies time base. */
#pragma once

struct timer_list {
  void* entry; /* kept by the kernel while the timer is pending */
  unsigned long expires;
  unsigned long data;
  void (*function)(unsigned long data);
};

#pragma GCC visibility push(default)
extern "C" {
void init_timer(struct timer_list* timer);
void add_timer(struct timer_list* timer);
int mod_timer(struct timer_list* timer, unsigned long expires);
int del_timer(struct timer_list* timer);
int timer_pending(const struct timer_list* timer);
}
#pragma GCC visibility pop

#define del_timer_sync del_timer
