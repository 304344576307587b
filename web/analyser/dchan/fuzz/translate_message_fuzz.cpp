// Feeds arbitrary trace lines through every entry the trace viewer and the D-channel page use.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dchan/trace_line_decoder.h"

namespace {

constexpr int kRows = 512;
constexpr unsigned kLabelSize = 128;
constexpr unsigned kTextSize = 65536;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  line = line.c_str();  // a trace line ends at its first NUL

  vorn_dss1_known_message(line.c_str());
  vorn_mt_get_message_color(line.c_str());

  // A small text buffer exercises the cut at a whole line.
  char small_text[97];
  vorn_mt_translate_message(line.c_str(), small_text, sizeof(small_text));

  std::vector<char> text(kTextSize);
  char label[kLabelSize];
  std::vector<_vorn_dchan_msg_parse_entry> rows(kRows);
  char* message = nullptr;
  int direction = 0;
  int colour = 0;
  const int result = translate_message(line.data(), &message, &direction, &colour, label, kLabelSize, text.data(),
                                       kTextSize, rows.data(), kRows);
  if (result == 0) {
    for (const _vorn_dchan_msg_parse_entry& row : rows) {
      if (row.octet == nullptr) break;
      // Touch every string so that the sanitizer checks each is a whole, terminated buffer.
      for (const char* text_of_row : {row.octet, row.hex, row.bits, row.note})
        if (std::strlen(text_of_row) == 0) __builtin_trap();
    }
    free_ie(rows.data());
  } else if (rows[0].octet != nullptr) {
    __builtin_trap();
  }
  return 0;
}
