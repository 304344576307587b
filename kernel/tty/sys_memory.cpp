/*
 * Serves the driver's memory from vmalloc, zeroed in the sys forms, and puts a process to sleep. A
 * length of 0 gives null, and freeing null does nothing.
 */
#include <string.h>

#include <linux24/kernel.h>
#include <linux24/sched.h>
#include <linux24/vmalloc.h>

#include "sys.h"

void* vorn_mem_malloc(unsigned long length) { return length ? vmalloc(length) : nullptr; }

void vorn_mem_free(void* p) {
  if (p)
    vfree(p);
}

void* sysHeapAlloc(unsigned long length) {
  void* p = vorn_mem_malloc(length);
  if (p)
    memset(p, 0, length);
  return p;
}

void sysHeapFree(void* p) { vorn_mem_free(p); }

void* sysPageAlloc(unsigned long* length, void** handle) {
  void* p = sysHeapAlloc(*length);
  *handle = p;
  return p;
}

void sysPageFree(void* p) { vorn_mem_free(p); }

void sysHeapKeep(const void* p, unsigned long length, const char* why) {
  printk(KERN_WARNING "VORN_TTY: keeping %lu bytes at %p: %s\n", length, p, why);
}

void vorn_os_sleep(vorn_u32 ms) {
  // Without this state schedule_timeout would return at once.
  set_current_state(TASK_UNINTERRUPTIBLE);
  // With HZ at 100, 25 ms gives 2 + 1 = 3 ticks.
  schedule_timeout(ms * HZ / 1000 + 1);
}
