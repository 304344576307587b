// The call log: one call a line, its fields separated by ','; lines beginning with '#' are comments.
// The installation's call logger writes it and rotates it to the same path followed by ".1", ".2", ...
#pragma once
#include <string>

class vornMemoryFile;

// Takes the field at the cursor (up to the next ',' on its line) into field; returns its length,
// 0 for an empty field (field unchanged), -1 when no ',' follows on the line (cursor unchanged).
// With last set, the end of the line also ends the field.
int extract_field(const char** cursor, std::string& field, int last);

// Appends the script entry of the record at the cursor and moves the cursor to the next line:
// 1 when the record converted, 0 when the line is empty, a comment, the end of the text or a
// record with a required field missing (nothing appended, cursor unchanged).
int extract_call_log_info(const char** cursor, std::string& script);
