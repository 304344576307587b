/*
 * Shows part of a trace file: ParseValue takes the start offset from the query and stores it in
 * the object, and PathValue then shows lines from there, so parsing has to come first.
 */
#include "namespace.h"
#include "trace_values.h"
#include "trace_viewer.h"
#include "vorn_exception.h"
#include "vorn_ptr.h"

static const int linesPerPage = 200;

vornValueViewTrace::vornValueViewTrace(const char* cfg, const char* name, const char* path)
    : vornValueShowOnly(cfg, name, vornMethodHot, path) {}

int vornValueViewTrace::ParseValue(const vornNamespace&, const char* query) {
  char* field = ::ParseString(query, "offset");
  if (field == nullptr) VORN_THROW("src/value", vornExcHtmlKeyNotFound, 0, "offset");
  vornPtr owned(field);
  offset = vorn_trace_query_offset(field);
  return 0;
}

void vornValueViewTrace::PathValue(const vornNamespace&, vornMemoryFile& page, int) {
  show_file_lines(path, page, name, linesPerPage, offset);
}
