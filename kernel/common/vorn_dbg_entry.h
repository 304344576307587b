/* The maintenance driver's entry point as the module sees it. Kept apart from vorn_dbg.h
 * because its name is also a C library function: only kernel code includes it. */
#pragma once

typedef void (*vorn_dprintf_fn)(const char* first, ...);

extern vorn_dprintf_fn dprintf;

void no_printf(const char* first, ...);
