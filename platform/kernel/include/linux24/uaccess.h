/* Copies between kernel and user space. User memory is the caller's own memory here; a null
 * user pointer stands for an address that cannot be reached. */
#pragma once

#include <string.h>

/* Both answer the number of bytes that could not be copied. */
static inline unsigned long copy_from_user(void* to, const void* from, unsigned long n) {
  if (!from)
    return n;
  memcpy(to, from, n);
  return 0;
}
static inline unsigned long copy_to_user(void* to, const void* from, unsigned long n) {
  if (!to)
    return n;
  memcpy(to, from, n);
  return 0;
}
/* 0, or -EFAULT (-14). */
#define get_user(x, ptr) ((ptr) ? ((x) = *(ptr), 0) : -14)
#define put_user(x, ptr) ((ptr) ? (*(ptr) = (x), 0) : -14)
