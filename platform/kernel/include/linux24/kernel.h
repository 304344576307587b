/* Kernel basics: printk, bounded formatting and the time base. */
#pragma once

#include <stdarg.h>
#include <stddef.h>

#pragma GCC visibility push(default)
extern "C" {

#define KERN_EMERG "<0>"
#define KERN_ALERT "<1>"
#define KERN_CRIT "<2>"
#define KERN_ERR "<3>"
#define KERN_WARNING "<4>"
#define KERN_NOTICE "<5>"
#define KERN_INFO "<6>"
#define KERN_DEBUG "<7>"

int printk(const char* format, ...) __attribute__((format(printf, 1, 2)));

/* The C library's formatting serves as the kernel's (declared as the C library does). */
int sprintf(char* buffer, const char* format, ...) noexcept;
int snprintf(char* buffer, size_t size, const char* format, ...) noexcept;
int vsnprintf(char* buffer, size_t size, const char* format, va_list ap) noexcept;

#define HZ 100
extern volatile unsigned long jiffies;

}
#pragma GCC visibility pop
