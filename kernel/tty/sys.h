/* The driver's operating-system layer: the one global lock, the driver thread with its deferred
 * procedures and one-shot timers on the 20 ms tick, memory, byte and string helpers and the
 * bounded formatter. */
#pragma once

#include <stdarg.h>

#include "vorn_q.h"
#include "vorn_types.h"

/* The global lock: interrupts and bottom halves off. Pairs nest. */
unsigned long quarn_splimp(void);
void quarn_splx(unsigned long saved);

typedef void (*sys_callback_fn)(void* context);

/* A pending timer or deferred procedure knows the list that holds it: the thread runs the due ones
 * from a list of its own, and a cancel from inside that run must unlink them from there. */
struct sys_dpc {
  vorn_q_link link;
  vorn_q_header* queue; /* the list holding it while pending */
  int pending;
  sys_callback_fn function;
  void* context;
};

struct sys_timer {
  vorn_q_link link;
  vorn_q_header* queue;
  int pending;
  sys_callback_fn function;
  void* context;
  vorn_u32 remaining; /* ticks */
};

/* Thread and tick. */
int vorn_start_main_dpc(void);
void vorn_shutdown_main_dpc(void);
void vorn_tty_start_dpc(void);
extern int dpc_init_complete;

void sysInitializeDpc(sys_dpc* dpc, sys_callback_fn function, void* context);
int sysScheduleDpc(sys_dpc* dpc);
int sysCancelDpc(sys_dpc* dpc);

void sysInitializeTimer(sys_timer* timer, sys_callback_fn function, void* context);
int sysScheduleTimer(sys_timer* timer, vorn_u32 ms);
int sysStartTimer(sys_timer* timer, vorn_u32 ms);
int sysCancelTimer(sys_timer* timer);
int sysTimerPending(const sys_timer* timer);

unsigned long sysTimerTicks(void);
unsigned long sysLastUpdatedTimerTick(void);
int sysGetSec(void);

/* Memory: kernel virtual memory; the sys forms are zeroed. */
void* vorn_mem_malloc(unsigned long length);
void vorn_mem_free(void* p);
void* sysHeapAlloc(unsigned long length);
void sysHeapFree(void* p);
void* sysPageAlloc(unsigned long* length, void** handle);
void sysPageFree(void* p);
/* Memory an adapter may still write to or call back through is never freed: it stays allocated
 * for good, and the kernel log says where and why. */
void sysHeapKeep(const void* p, unsigned long length, const char* why);

/* Bytes and strings. */
void* mem_cpy(void* dst, const void* src, unsigned long n);
int mem_cmp(const void* a, const void* b, unsigned long n);
void* mem_set(void* p, int c, unsigned long n);
void* mem_zero(void* p, unsigned long n);
int mem_i_cmp(const void* a, const void* b, unsigned long n);
int str_len(const char* s);
char* str_chr(const char* s, int c);
char* str_cpy(char* dst, const char* src);
int str_cmp(const char* a, const char* b);
int str_i_cmp(const char* a, const char* b);
int str_n_cmp(const char* a, const char* b, int n);
int str_2_int(const char* s);

/* Bounded formatting: at most size - 1 characters and a terminator; the characters written.
 * kprintf is its engine: it writes no terminator and sets *overflow when the output was cut. */
int vorn_snprintf(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int kprintf(int size, int* overflow, const char* format, char* buffer, va_list arguments);

/* Uninterruptible sleep of about ms milliseconds; process context only. */
void vorn_os_sleep(vorn_u32 ms);
