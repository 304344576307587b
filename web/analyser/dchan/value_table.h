/* Value-to-text rows of the D-channel view: every code of a field maps to its text through a
 * constant table of these rows. */
#pragma once

#include <cstddef>
#include <span>

struct _TInf_Value_tag {
  short value;
  const char* text;
};

using ValueTable = std::span<const _TInf_Value_tag>;

/* The text of the first row equal to value (compared as 16-bit patterns), or null. */
const char* FindValueText(const _TInf_Value_tag* table, std::size_t count, unsigned short value);
