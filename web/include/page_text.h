// Outside text (trace lines, decoder output, query values) made safe for the place a page puts it.
#pragma once
#include <cstddef>
#include <string>

// For the inside of a double-quoted script string: backslash and double quote escaped, '<', '>',
// '@' (a placeholder must not form inside substituted text) and control characters as \xHH.
std::string vorn_script_string(const char* text);
// The same, appended to OUT: for pages built of many such strings.
void vorn_append_script_string(std::string& out, const char* text);
// For a link address: every byte other than a letter, digit, '-', '.', '_' or '~' as %HH.
std::string vorn_percent_encode(const char* text, size_t length);
// For page text: '<' as "&lt;", '&' as "&amp;", '@' as "&#64;".
std::string vorn_trace_html(const char* text, size_t length);
