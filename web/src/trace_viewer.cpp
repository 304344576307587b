// Offsets in a trace file: where the trace data begins and where the previous page starts.
#include "trace_viewer.h"

#include <climits>
#include <cstring>

#include "query_number.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_ptr.h"

static const char* const headerEnd = " START TRACE DATA";
// Header windows overlap by this much, so that a marker cut by one window's end is in the next.
static const int windowOverlap = 64;

void to_printable(char* text, unsigned int length) {
  for (unsigned int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c != '\n' && (c < 0x20 || c > 0x7E)) text[i] = '.';
  }
}

unsigned int get_trace_file_base_offset(const char* path) {
  vornFile file(path);
  vornPtr window(vornTraceWindow + 1);
  return get_trace_file_base_offset(file, window);
}

unsigned int get_trace_file_base_offset(vornFile& file, vornPtr& window) {
  char* text = window;
  const int room = window.Length() - 1;
  unsigned int start = 0;
  for (;;) {
    int count;
    try {
      file.MoveTo(start);
      count = file.Read(window, room);
    } catch (vornException&) {
      return 0;
    }
    text[count] = 0;
    to_printable(text, static_cast<unsigned int>(count));
    // Printable text holds no NUL, so the string search sees the whole window.
    if (const char* marker = strstr(text, headerEnd)) {
      const char* newline = strchr(marker, '\n');
      if (newline != nullptr && newline + 1 < text + count)
        return start + static_cast<unsigned int>(newline + 1 - text);
    }
    if (count <= windowOverlap) return 0;
    unsigned int advance = static_cast<unsigned int>(count - windowOverlap);
    if (start > UINT_MAX - advance) return 0;  // offsets are 32-bit
    start += advance;
  }
}

unsigned int get_prev_offset(vornFile& file, vornPtr& buffer, unsigned int base, unsigned int offset, int lines) {
  if (offset <= base) return 0;
  unsigned int start = offset > static_cast<unsigned int>(vornTraceWindow) ? offset - vornTraceWindow : 0;
  int wanted = static_cast<int>(offset - start);
  if (buffer.Length() != 0 && buffer.Length() < wanted) VORN_THROW("src/value", vornExcArrayIndexOverflow, 0, "");
  file.MoveTo(start);
  int count = file.Read(buffer, wanted);
  if (count <= 0) return 0;
  char* text = buffer;
  to_printable(text, static_cast<unsigned int>(count));
  // Walk back from the last byte read: count the newlines of the lines wanted, then go on to the
  // start of the line reached. The window's first byte may be that start, and a line without its
  // newline (the file's last one) counts as a line.
  unsigned int position = static_cast<unsigned int>(count);
  if (lines > 0 && text[position - 1] != '\n') lines--;
  for (; position > 0 && lines > 0; position--)
    if (text[position - 1] == '\n') lines--;
  while (position > 0 && text[position - 1] != '\n') position--;
  return start + position;
}

unsigned int vorn_trace_query_offset(const char* text) {
  long long value = vorn_query_number(text);
  if (value < 0 || value > static_cast<long long>(UINT_MAX)) return vornTraceLastPage;
  return static_cast<unsigned int>(value);
}
