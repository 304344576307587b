// Form field parsing on arbitrary request paths: the first line is the key, the rest the query.
#include <cstddef>
#include <cstdint>
#include <string>

#include "value.h"
#include "vorn_exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t split = input.find('\n');
  if (split == std::string::npos) return 0;
  std::string key = input.substr(0, split);
  std::string query = input.substr(split + 1);
  try {
    delete[] ParseString(query.c_str(), key.c_str());
  } catch (vornException&) {
  }
  return 0;
}
