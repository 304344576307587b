/*
 * Scans rows in order; the cast lets a negative stored value match its code, -1 matching 0xFFFF.
 */
#include "dchan/value_table.h"

const char* FindValueText(const _TInf_Value_tag* table, std::size_t count, unsigned short value) {
  if (table == nullptr) return nullptr;
  for (std::size_t row = 0; row < count; ++row)
    if (static_cast<unsigned short>(table[row].value) == value) return table[row].text;
  return nullptr;
}
