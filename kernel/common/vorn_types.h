/* Fixed-width types of the kernel code. Kernel code sees no C library headers. */
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t vorn_u8;
typedef uint16_t vorn_u16;
typedef uint32_t vorn_u32;
typedef int32_t vorn_i32;

#define VORN_EXPORT __attribute__((visibility("default")))
