// Management answers and configuration file content from outside: the element walk and the value
// texts never read past what was received, and a setting is always placed inside the content.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cfg_file.h"
#include "management.h"
#include "management_value.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > vornManMessageSize - 1) size = vornManMessageSize - 1;
  // As the client keeps an answer: exactly the bytes received, in a buffer of their own size.
  unsigned char* answer = new unsigned char[size + 1];
  memcpy(answer, data, size);
  const unsigned char* end = answer + size;
  char text[vornManValueTextSize];
  for (auto element = vorn_man_element_at(answer, end); element != nullptr; element = get_next_var(element, end)) {
    GetMIFVarValue(element, text);
    GetMIFVarTypeName(element);
    GetMIFVarIconClass(element);
  }
  if (size >= 2) {
    unsigned char value[256];
    unsigned short length;
    std::string form(reinterpret_cast<const char*>(data) + 2, size - 2);
    vorn_man_encode_value(data[0], data[1], form.c_str(), value, &length);
    std::string content(reinterpret_cast<const char*>(data), size);
    std::string changed = vorn_cfg_set(content, "KEY=", "4");
    if (changed.find("KEY=\"4\"") == std::string::npos) __builtin_trap();
  }
  delete[] answer;
  return 0;
}
