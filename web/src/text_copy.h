// Owned copies of texts, freed with delete[]; a failed allocation throws "No Memory".
#pragma once
#include <cstddef>

char* vorn_copy_text(const char* text, const char* unit);
char* vorn_copy_text(const char* text, size_t length, const char* unit);
