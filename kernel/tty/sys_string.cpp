/*
 * Wraps the C library's byte and string calls and adds comparisons that ignore case for ASCII
 * letters only. The results are narrowed: mem_cmp and the case-blind forms tell only equal from
 * different, while str_cmp gives -1, 0 or 1.
 */
#include <string.h>

#include "sys.h"

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

void* mem_cpy(void* dst, const void* src, unsigned long n) { return memcpy(dst, src, n); }
int mem_cmp(const void* a, const void* b, unsigned long n) { return memcmp(a, b, n) ? 1 : 0; }
void* mem_set(void* p, int c, unsigned long n) { return memset(p, c, n); }
void* mem_zero(void* p, unsigned long n) { return memset(p, 0, n); }

int mem_i_cmp(const void* a, const void* b, unsigned long n) {
  const unsigned char* x = static_cast<const unsigned char*>(a);
  const unsigned char* y = static_cast<const unsigned char*>(b);
  for (unsigned long i = 0; i < n; i++)
    if (lower(x[i]) != lower(y[i]))
      return 1;
  return 0;
}

int str_len(const char* s) { return (int)strlen(s); }
char* str_chr(const char* s, int c) { return const_cast<char*>(strchr(s, c)); }
char* str_cpy(char* dst, const char* src) { return strcpy(dst, src); }

int str_cmp(const char* a, const char* b) {
  int r = strcmp(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

int str_i_cmp(const char* a, const char* b) {
  // Equal lengths are required first, so mem_i_cmp stays inside both strings.
  int n = str_len(a);
  return n != str_len(b) ? 1 : mem_i_cmp(a, b, n);
}

int str_n_cmp(const char* a, const char* b, int n) {
  for (int i = 0; i < n; i++) {
    if (a[i] != b[i])
      return (unsigned char)a[i] - (unsigned char)b[i];
    // Both strings end here, so nothing behind the terminator is compared.
    if (!a[i])
      break;
  }
  return 0;
}

int str_2_int(const char* s) {
  if (!*s)
    return -1;
  int value = 0;
  for (; *s; s++) {
    if (*s < '0' || *s > '9')
      return -1;
    // The largest value let through gives at most 214748363 * 10 + 9 = 2147483639, which fits.
    if (value > 214748363)
      return -1;  /* does not fit an int */
    value = value * 10 + (*s - '0');
  }
  return value;
}
