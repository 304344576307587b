/*
 * Finds a value class by its exact, case-sensitive type name in a table ended by a null type.
 */
#include <cstring>

#include "value_table.h"

const vornValueClass* vornFindValueClass(const char* type) {
  for (const vornValueClass* row = vornValueClasses; row->type != nullptr; row++)
    if (strcmp(row->type, type) == 0) return row;
  return nullptr;
}
