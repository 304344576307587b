// The D-channel page on arbitrary bytes as the trace line of its query: decoded text never leaves
// its strings, and no byte can close the page's script.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "namespace.h"
#include "page_text.h"
#include "trace_values.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

namespace {

std::string folder() {
  static std::string path = [] {
    char pattern[] = "/tmp/vorn-dss1-fuzz.XXXXXX";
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
  if (strpbrk(block.c_str(), "<>@") != nullptr) abort();
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end > start && block[end - 1] != ';') abort();
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  decodeLine(data, size);
  return 0;
}
