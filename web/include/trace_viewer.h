// Pages of a card trace file: 200 lines a page, D-channel lines linked to their decoded view and
// audio lines to the audio-tap analysis.
#pragma once
#include <string>
#include <vector>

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
// The same in an open file, read in windows of the buffer's length less one.
unsigned int get_trace_file_base_offset(vornFile& file, vornPtr& buffer);

// The start of the line the given number of lines before offset, looking back at most one window;
// 0 when offset is at or before base. buffer holds at least that window: vornTraceWindow bytes, or
// offset bytes when offset is smaller.
unsigned int get_prev_offset(vornFile& file, vornPtr& buffer, unsigned int base, unsigned int offset, int lines);

// The query value of a page offset: -1, any other negative number and numbers beyond 32 bits ask
// for the last page; text without digits is 0.
unsigned int vorn_trace_query_offset(const char* text);

// A page of a text file: its lines (printable, without their newlines), where it starts, where the
// page after it starts and whether that is the end of the file, and where the page before it starts.
struct vornFilePage {
  unsigned int offset = 0;
  unsigned int next = 0;
  bool atEnd = false;
  unsigned int prev = 0;
  std::vector<std::string> lines;
};
// At most lines lines of the file from offset (vornTraceLastPage: the last page; before base raised
// to base; past the end of the file the last page), read within one window; a missing file throws
// "File Not Found".
vornFilePage read_file_lines(const char* path, unsigned int base, int lines, unsigned int offset);

// Fills "@key@" with at most lines lines of the file from offset (vornTraceLastPage: the last page;
// before the header raised to its end; past the end of the file the last page), "@prev@" with the
// page before it and "@next@" with the page after it, or -1 at the end of the file. Returns the
// offset after the lines shown.
unsigned int show_file_lines(const char* path, vornMemoryFile& page, const char* key, int lines, unsigned int offset);
