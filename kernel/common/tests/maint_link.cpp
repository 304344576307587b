// Points the debug channel's entry at a maintenance driver, as a module does when it finds one.
// Kept in its own file: the entry's name is also a C library function that test code sees.
#include "maint_link.h"

#include "vorn_dbg_entry.h"

void link_maint_driver(void (*entry)(const char* first, ...)) { dprintf = entry ? entry : no_printf; }
