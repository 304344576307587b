/*
 * Declares the kernel's two pairs of allocation and release calls, with allocation flag values.
 */
#pragma once

#include <stddef.h>

#pragma GCC visibility push(default)
extern "C" {
void* vmalloc(unsigned long size);
void vfree(void* address);
void* kmalloc(size_t size, int flags);
void kfree(const void* address);
}
#pragma GCC visibility pop

#define GFP_KERNEL 0
#define GFP_ATOMIC 1
