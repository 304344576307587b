// Numbers from form fields, read like atoi but without its overflow.
#pragma once
#include <climits>
#include <cstdlib>

// Blanks, a sign and the digits up to the first other character; 0 without digits; saturates.
inline long long vorn_query_number(const char* text) { return strtoll(text, nullptr, 10); }

inline int vorn_query_int(const char* text) {
  long long value = vorn_query_number(text);
  return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}
