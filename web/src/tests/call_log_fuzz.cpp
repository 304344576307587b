// The call log on arbitrary bytes, read record by record: every record either converts into script
// entries whose texts stay inside their strings, or is left out; counting it adds at most one call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "call_log.h"
#include "call_log_reader.h"
#include "call_statistics.h"
#include "fuzz_memory_file.h"

namespace {

// Every line of a script entry is a property with its text in one double-quoted string, or a bracket line.
void checkScript(const std::string& script) {
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string::npos) abort();
    std::string line = script.substr(start, end - start);
    start = end + 1;
    if (line == "info[i] = new Object();" || line == "i++;") continue;
    size_t open = line.find(" = \"");
    if (line.compare(0, 8, "info[i].") != 0 || open == std::string::npos) abort();
    size_t c = open + 4;
    for (; c < line.size() && line[c] != '"'; c++) {
      unsigned char byte = static_cast<unsigned char>(line[c]);
      if (byte == '<' || byte == '>' || byte == '@' || byte < 0x20) abort();
      if (byte == '\\') c++;
    }
    if (c + 2 != line.size() || line.compare(c, 2, "\";") != 0) abort();
  }
}

uint64_t calls(const _vorn_log_statistics& s) { return uint64_t{s.directions[0]} + s.directions[1] + s.skipped; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static auto statistics = std::make_unique<_vorn_log_statistics>();
  memset(statistics.get(), 0, sizeof *statistics);
  static vornFuzzMemoryFile log;
  vornCallLogReader reader(log.Hold(data, size));
  while (char* record = reader.Next()) {
    std::string line = record;
    std::string script;
    const char* cursor = line.c_str();
    if (extract_call_log_info(&cursor, script) == 1) checkScript(script);
    uint64_t before = calls(*statistics);
    update_record_statistics(record, statistics.get());
    if (calls(*statistics) > before + 1) abort();
  }
  return 0;
}
