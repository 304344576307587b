/*
 * Continues each search behind the previous match, so inserted text is not searched again; pattern
 * must not be empty.
 */
#include "every_occurrence.h"

std::string every_occurrence_replaced(const std::string& text, const std::string& pattern, const std::string& with) {
  std::string out;
  size_t rest = 0;
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, rest)) {
    out.append(text, rest, at - rest).append(with);
    rest = at + pattern.size();
  }
  return out.append(text, rest, std::string::npos);
}
