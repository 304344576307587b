// The trace pages on arbitrary bytes: a trace file shown by the viewer, and a line given to the
// D-channel page. Trace text must never come out as markup, decoded text never leave its strings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_memory_file.h"
#include "namespace.h"
#include "page_text.h"
#include "trace_values.h"
#include "trace_viewer.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

namespace {

std::string folder() {
  static std::string path = [] {
    char pattern[] = "/tmp/vorn-trace-fuzz.XXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    return std::string(pattern);
  }();
  return path;
}

const vornNamespace& pageNamespace() {
  static std::unique_ptr<vornNamespace> ns = [] {
    std::string page = folder() + "/t.html";
    FILE* out = fopen(page.c_str(), "w");
    if (out == nullptr) abort();
    fclose(out);
    return std::make_unique<vornNamespace>(page.c_str(), "/k", 0, "/k.cgi", page.c_str(), page.c_str());
  }();
  return *ns;
}

// Takes out the anchors the viewer writes; what remains of a page line must hold no '<'.
void checkViewerPage(const std::string& text) {
  std::string rest;
  size_t position = 0;
  while (position < text.size()) {
    size_t anchor = text.find("<A HREF=\"", position);
    if (anchor == std::string::npos) anchor = text.size();
    rest += text.substr(position, anchor - position);
    if (anchor == text.size()) break;
    size_t address = text.find('"', anchor + 9);
    if (address == std::string::npos || text.compare(address, 14, "\"><FONT COLOR=") != 0) abort();
    if (text.find_first_of(" <>\"", anchor + 9) != address) abort();  // the address holds no such byte
    size_t shown = text.find('>', address + 14);
    size_t close = text.find("</FONT></A>", shown);
    if (shown == std::string::npos || close == std::string::npos) abort();
    rest += text.substr(shown + 1, close - shown - 1);
    position = close + 11;
  }
  if (rest.find('<') != std::string::npos || rest.find('@') != std::string::npos) abort();
}

// One page per input: the first, the middle or the last by the input's length: every page is reached
// without a byte of its own, and each input costs one page's decoding.
void showTrace(const uint8_t* data, size_t size) {
  static vornFuzzMemoryFile trace;
  const char* path = trace.Hold(data, size);
  unsigned int offsets[] = {0, static_cast<unsigned int>(size / 2), vornTraceLastPage};
  vornMemoryFile page;
  page += "@data@";
  show_file_lines(path, page, "data", 200, offsets[size % 3]);
  checkViewerPage(page.GetData());
}

void decodeLine(const uint8_t* data, size_t size) {
  std::string query = "/dss1?dss1=" + vorn_percent_encode(reinterpret_cast<const char*>(data), size);
  vornValueDSS1 value("", "dss1");
  value.ParseValue(pageNamespace(), query.c_str());
  vornMemoryFile page;
  page += "@dss1@";
  try {
    value.PathValue(pageNamespace(), page, 10);
  } catch (vornException&) {
    return;  // not a decodable line
  }
  // Every line of the block is a whole statement, and no byte can close the script.
  std::string block = page.GetData();
  if (block.find_first_of("<>@") != std::string::npos) abort();
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end > start && block[end - 1] != ';') abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  showTrace(data, size);
  decodeLine(data, size);
  return 0;
}
