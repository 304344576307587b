/*
 * Shows one page of the call log as script objects. ParseValue takes the file offset from the
 * query and must run first; PathValue reads up to 50 lines from there, has each record converted
 * to script text and closes the list with an end entry. It also fills in the offsets that lead to
 * the previous and the next page. A missing log file gives an empty list and no error.
 */
#include <string>

#include "call_log.h"
#include "call_log_values.h"
#include "namespace.h"
#include "trace_viewer.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

static const int linesPerPage = 50;

vornValueCallLog::vornValueCallLog(const char* cfg, const char* name, const char* path)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {}

int vornValueCallLog::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, "offset");
  if (field == nullptr) {
    offset = 0;
    return 0;
  }
  vornPtr owned(field);
  offset = vorn_trace_query_offset(field);
  // Offsets 1 to 9 count as the start of the file: 9 becomes 0, while 10 stays.
  if (offset < 10) offset = 0;
  return 0;
}

// The page's script finds the end of the list by this entry with dir "none", so it must follow the
// last record and also stand alone in an empty list.
static const char* const endMark = "info[i]     = new Object();\ninfo[i].dir = \"none\";\n";

void vornValueCallLog::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  bool exists = true;
  try {
    // Opening the file is the test; the probe closes again at the end of the block.
    vornFile probe(path);
  } catch (vornException&) {
    exists = false;
  }
  if (!exists) {
    page.Replace("@prev@", "0");
    // -1 tells the page that nothing follows, since 0 is a valid offset.
    page.Replace("@next@", "-1");
    page.Replace("@no_file@", "1");
    page.Replace("@skipped@", "0");
    ReplacePlaceholder(page, (std::string("\n") + endMark).c_str());
    return;
  }
  vornFilePage lines = read_file_lines(path, 0, linesPerPage, offset);
  page.Replace("@no_file@", "0");
  // Comments and empty lines are passed over; a record that does not convert is left out and
  // counted, so that one bad line hides no call after it.
  std::string script = "\n";
  int skipped = 0;
  for (const std::string& line : lines.lines) {
    if (line.empty() || line[0] == '#') continue;
    const char* cursor = line.c_str();
    if (extract_call_log_info(&cursor, script) == 0) skipped++;
  }
  script += endMark;
  ReplacePlaceholder(page, script.c_str());
  page.Replace("@skipped@", std::to_string(skipped).c_str());
  page.Replace("@prev@", std::to_string(lines.prev).c_str());
  page.Replace("@next@", lines.atEnd ? "-1" : std::to_string(lines.next).c_str());
}
