/* Operating-system layer of the virtual adapter module: memory, sleeping, the adapter lock and
 * the worker threads. */
#pragma once

#include <linux24/semaphore.h>

#include "vorn_types.h"

void* vorn_os_malloc(void* ignored, unsigned long length);
void vorn_os_free(void* ignored, void* pointer);
void vorn_os_sleep(vorn_u32 ms);

/* The adapter lock: bottom halves off on the one processor; the record is only a place holder
 * so that a multi-processor build can put a real spin lock here. */
struct vorn_os_spin_lock {
  vorn_u32 reserved;
};
typedef vorn_u32 vorn_os_lock_state;

void vorn_os_enter_spin_lock(vorn_os_spin_lock* lock, vorn_os_lock_state* state, const char* site);
void vorn_os_leave_spin_lock(vorn_os_spin_lock* lock, vorn_os_lock_state* state, const char* site);

struct vorn_os_soft_isr;
typedef void (*vorn_os_soft_isr_fn)(vorn_os_soft_isr* record, void* context);

struct vorn_os_thread_control {
  semaphore wake;
  semaphore exit;
  int thread_id; /* -1 while there is no thread */
  int running;  /* instances of the thread body; a second one ends at once */
  int stopping; /* set by the remover, so that a thread that has not yet run ends too */
  vorn_os_soft_isr* record;
};

/* A worker thread embedded in its owner. */
struct vorn_os_soft_isr {
  vorn_os_thread_control* control;
  vorn_os_soft_isr_fn callback;
  void* context;
  char name[16];
};

int vorn_os_initialize_soft_isr(vorn_os_soft_isr* record, vorn_os_soft_isr_fn callback, void* context);
int vorn_os_schedule_soft_isr(vorn_os_soft_isr* record);
void vorn_os_remove_soft_isr(vorn_os_soft_isr* record);

/* Kernel log lines go out under this module name. */
#define VORN_KOVA_MODULE_NAME "vorn_kova"
