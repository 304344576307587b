/* Atomic bit operations on unsigned long words (one processor: plain operations suffice). */
#pragma once

/* Each helper works on the single word at addr, so nr must be below the width of unsigned long.
   The test_and_ forms read the old bit before storing and return it as 0 or 1. */
static inline void set_bit(int nr, volatile unsigned long* addr) { *addr = *addr | (1UL << nr); }
static inline void clear_bit(int nr, volatile unsigned long* addr) { *addr = *addr & ~(1UL << nr); }
static inline int test_bit(int nr, const volatile unsigned long* addr) { return (int)((*addr >> nr) & 1UL); }
static inline int test_and_set_bit(int nr, volatile unsigned long* addr) {
  int old = test_bit(nr, addr);
  set_bit(nr, addr);
  return old;
}
static inline int test_and_clear_bit(int nr, volatile unsigned long* addr) {
  int old = test_bit(nr, addr);
  clear_bit(nr, addr);
  return old;
}
