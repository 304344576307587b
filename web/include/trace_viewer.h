// Pages of a card trace file: 200 lines a page, D-channel lines linked to their decoded view and
// audio lines to the audio-tap analysis.
#pragma once

class vornFile;
class vornMemoryFile;
class vornPtr;

// The page offset that asks for the last page (-1 in a query).
constexpr unsigned int vornTraceLastPage = 0xFFFFFFFF;
// The most a page, a previous-page search or a header window reads.
constexpr int vornTraceWindow = 131072;

// Every byte of the first length bytes other than a newline and printable ASCII becomes '.'.
void to_printable(char* text, unsigned int length);

// The first byte after the line holding " START TRACE DATA", or 0 without one; a missing file
// throws "File Not Found".
unsigned int get_trace_file_base_offset(const char* path);

// The start of the line the given number of lines before offset, looking back at most one window;
// 0 when offset is at or before base. buffer holds at least vornTraceWindow bytes.
unsigned int get_prev_offset(vornFile& file, vornPtr& buffer, unsigned int base, unsigned int offset, int lines);

// The query value of a page offset: -1, any other negative number and numbers beyond 32 bits ask
// for the last page; text without digits is 0.
unsigned int vorn_trace_query_offset(const char* text);

// Fills "@key@" with at most lines lines of the file from offset (vornTraceLastPage: the last page;
// before the header raised to its end; past the end of the file the last page), "@prev@" with the
// page before it and "@next@" with the page after it, or -1 at the end of the file. Returns the
// offset after the lines shown.
unsigned int show_file_lines(const char* path, vornMemoryFile& page, const char* key, int lines, unsigned int offset);
