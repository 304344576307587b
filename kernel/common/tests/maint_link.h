#pragma once

// Null links the channel to nothing.
void link_maint_driver(void (*entry)(const char* first, ...));
