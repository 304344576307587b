#include <string.h>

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

void vorn_os_sleep(vorn_u32 ms) {
  set_current_state(TASK_UNINTERRUPTIBLE);
  schedule_timeout(ms * HZ / 1000 + 1);
}
