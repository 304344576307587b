// Decoding throughput of the D-channel decoder on a large generated trace: the trace viewer's
// per-line tests (known message, colour) and the D-channel page's full decode into rows.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dchan/trace_line_decoder.h"
#include "trace_generator.h"

namespace {

constexpr std::size_t kLines = 200000;
constexpr int kRows = 512;
constexpr unsigned kLabelSize = 128;
constexpr unsigned kTextSize = 65536;
// Used only to turn the measured rate into a time per page; the loops run over the whole trace.
constexpr int kViewerPageLines = 200;

double Seconds(std::chrono::steady_clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

}  // namespace

int main() {
  const std::vector<std::string> trace = GenerateTrace(kLines, 20240611u);

  // The viewer asks two questions of every line it shows.
  long known = 0;
  // Indexed by the colour returned: 1 is reported as clearing, 2 as connect and 3 as set-up.
  // Colour 0 is counted but not printed.
  long colours[4] = {};
  auto start = std::chrono::steady_clock::now();
  for (const std::string& line : trace) {
    // Unknown lines skip the colour test, yet they count in the rate, which divides the whole
    // trace by the time.
    if (vorn_dss1_known_message(line.c_str()) == 0) continue;
    ++known;
    const int colour = vorn_mt_get_message_color(line.c_str());
    if (colour >= 0 && colour < 4) ++colours[colour];
  }
  const double viewer_seconds = Seconds(std::chrono::steady_clock::now() - start);

  // The D-channel page decodes one line into rows.
  std::vector<char> text(kTextSize);
  // The buffers are allocated once, before the clock starts, and reused for every line, so their
  // allocation is not measured.
  std::vector<_vorn_dchan_msg_parse_entry> rows(kRows);
  char label[kLabelSize];
  long decoded = 0;
  long row_count = 0;
  start = std::chrono::steady_clock::now();
  for (const std::string& original : trace) {
    // The decoder takes a writable pointer, so it works on a copy and the trace stays unchanged.
    // The copying is part of the measured time.
    std::string line = original;
    char* message = nullptr;
    int direction = 0;
    int colour = 0;
    if (translate_message(line.data(), &message, &direction, &colour, label, kLabelSize, text.data(), kTextSize,
                          rows.data(), kRows) != 0)
      continue;
    ++decoded;
    for (const auto& row : rows) {
      // A null octet marks the end of the rows filled for this line; without one, all 512 are
      // counted.
      if (row.octet == nullptr) break;
      ++row_count;
    }
    // Comes after the counting and before the next line reuses the same rows.
    free_ie(rows.data());
  }
  const double page_seconds = Seconds(std::chrono::steady_clock::now() - start);

  const double viewer_rate = static_cast<double>(trace.size()) / viewer_seconds;
  const double page_rate = static_cast<double>(trace.size()) / page_seconds;
  std::printf("trace: %zu lines, %ld known D-channel messages (set-up %ld, connect %ld, clearing %ld), %ld decoded "
              "into %ld rows\n",
              trace.size(), known, colours[3], colours[2], colours[1], decoded, row_count);
  // Time per page is 1000 * 200 / rate: at 1000000 lines a second, 0.2 ms.
  std::printf("viewer tests (known message + colour): %.0f lines/s, %.3f ms per %d-line page\n", viewer_rate,
              1000.0 * kViewerPageLines / viewer_rate, kViewerPageLines);
  // The microseconds are an average over all trace lines, including those that were not decoded.
  std::printf("page decode (translate_message + free_ie): %.0f lines/s, %.1f us per line\n", page_rate,
              1e6 / page_rate);
  return 0;
}
