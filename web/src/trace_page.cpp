// One page of a trace file, with the links of its D-channel and audio lines.
#include <sys/types.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "dchan/trace_line_decoder.h"
#include "page_text.h"
#include "trace_viewer.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const char* messageColour(int colour) {
  switch (colour) {
    case 1: return "#ff0000";
    case 2: return "#00ff00";
    case 3: return "#ffff00";
    default: return "#000000";
  }
}

static std::string anchor(const std::string& address, const char* colour, const std::string& text) {
  return "<A HREF=\"" + address + "\"><FONT COLOR=" + colour + ">" + text + "</FONT></A>";
}

// A line of printable text as the page shows it: a decodable D-channel message leads to its decoded
// view, an audio line to the analysis; both links carry the offset of the page.
static std::string lineEntry(const char* text, size_t length, unsigned int pageOffset) {
  std::string line(text, length);
  std::string shown = vorn_trace_html(text, length);
  std::string offset = std::to_string(pageOffset);
  int colour = vorn_dss1_known_message_color(line.c_str());
  if (colour >= 0)
    return anchor("dss1?dss1=" + vorn_percent_encode(text, length) + "&offset=" + offset, messageColour(colour), shown);
  if (line.find(" Audio") != std::string::npos) return anchor("analysis?offset=" + offset, "#C0C0C0", shown);
  return shown;
}

// Offsets are 32-bit: a larger file is seen as ending there.
static unsigned int fileSize(vornFile& file) {
  off_t size = file.Size();
  return size > static_cast<off_t>(UINT_MAX - 1) ? UINT_MAX - 1 : static_cast<unsigned int>(size);
}

// A page's buffer: a whole window, or the whole file when it is smaller (most are).
static int pageBufferLength(unsigned int size) {
  return static_cast<int>(size < static_cast<unsigned int>(vornTraceWindow) ? size : vornTraceWindow) + 2;
}

// The page from an open file of size bytes, read into buffer (pageBufferLength).
static vornFilePage readPage(vornFile& file, vornPtr& buffer, unsigned int size, unsigned int base, int lines,
                             unsigned int offset) {
  if (offset == vornTraceLastPage || offset > size) offset = get_prev_offset(file, buffer, base, size, lines);
  if (offset < base) offset = base;

  file.MoveTo(offset);
  unsigned int count = static_cast<unsigned int>(file.Read(buffer, buffer.Length() - 2));
  char* data = buffer;
  to_printable(data, count);
  // Ends a last line without newline; this newline belongs to no line of the file.
  data[count] = '\n';

  vornFilePage page;
  page.offset = offset;
  page.next = offset;
  unsigned int position = 0;
  for (int shown = 0; shown < lines && position < count; shown++) {
    const char* start = data + position;
    unsigned int length =
        static_cast<unsigned int>(static_cast<const char*>(memchr(start, '\n', count + 1 - position)) - start);
    page.lines.emplace_back(start, length);
    bool fileNewline = position + length < count;
    page.next += length + (fileNewline ? 1 : 0);
    position += length + 1;
  }
  page.atEnd = page.next >= size;
  // A whole page back, however many lines this one holds.
  page.prev = get_prev_offset(file, buffer, base, offset, lines);
  return page;
}

vornFilePage read_file_lines(const char* path, unsigned int base, int lines, unsigned int offset) {
  vornFile file(path);
  unsigned int size = fileSize(file);
  vornPtr buffer(pageBufferLength(size));
  return readPage(file, buffer, size, base, lines, offset);
}

unsigned int show_file_lines(const char* path, vornMemoryFile& page, const char* key, int lines, unsigned int offset) {
  // One opening and one buffer for the header, the page and the page before it.
  vornFile file(path);
  unsigned int size = fileSize(file);
  vornPtr buffer(pageBufferLength(size));
  unsigned int base = get_trace_file_base_offset(file, buffer);
  vornFilePage lines_read = readPage(file, buffer, size, base, lines, offset);
  std::string entries;
  for (const std::string& line : lines_read.lines) {
    if (!line.empty()) entries += lineEntry(line.data(), line.size(), lines_read.offset);
    entries += "\n";
  }
  page.Replace(("@" + std::string(key) + "@").c_str(), entries.c_str());
  page.Replace("@prev@", std::to_string(lines_read.prev).c_str());
  page.Replace("@next@", lines_read.atEnd ? "-1" : std::to_string(lines_read.next).c_str());
  return lines_read.next;
}
