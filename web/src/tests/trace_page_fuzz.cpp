// The trace viewer on arbitrary bytes as a trace file: trace text must never come out as markup.
// (The D-channel page, which decodes one line, has a target of its own: dss1_page_fuzz.cpp.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_memory_file.h"
#include "trace_viewer.h"
#include "vorn_memory_file.h"

namespace {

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

// Pages of 20 lines, not the viewer's 200: the same walks forward and back, fewer lines to decode.
constexpr int kPageLines = 20;

// One page per input: the first, the middle or the last by the input's length: every page is reached
// without a byte of its own, and each input costs one page's decoding.
void showTrace(const uint8_t* data, size_t size) {
  static vornFuzzMemoryFile trace;
  const char* path = trace.Hold(data, size);
  unsigned int offsets[] = {0, static_cast<unsigned int>(size / 2), vornTraceLastPage};
  vornMemoryFile page;
  page += "@data@";
  show_file_lines(path, page, "data", kPageLines, offsets[size % 3]);
  checkViewerPage(page.GetData());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  showTrace(data, size);
  return 0;
}
