// Replacing every occurrence the plain way, for comparison with the page engine's replacements.
#pragma once
#include <string>

// text with every occurrence of pattern, found from the start and then behind the previous one,
// replaced by with.
std::string every_occurrence_replaced(const std::string& text, const std::string& pattern, const std::string& with);
