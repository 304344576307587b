// Feeds arbitrary traces through the reader, the WAV writer, the levels and spectra and the three
// pictures (drawn, not written). The first two bytes choose the spot, the third the ranges and sizes,
// the fourth whether the pictures are drawn (drawing is slow: it runs for a part of the inputs only).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "audiotap_analyser.h"
#include "vorn_exception.h"

static std::string trace_path;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vorn-audiotap-fuzz.XXXXXX";
  if (mkdtemp(folder) == nullptr) abort();
  trace_path = std::string(folder) + "/trace.txt";
  setenv("VORN_WAV_FILE", (std::string(folder) + "/vorntrace.wav").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  long spot = data[0] | data[1] << 8;
  int choice = data[2];
  bool paint = data[3] & 1;
  FILE* file = fopen(trace_path.c_str(), "wb");
  if (file == nullptr) abort();
  fwrite(data + 4, 1, size - 4, file);
  fclose(file);

  static const long ranges[] = {1, 64, 446, 800, 800000};
  static const int sizes[] = {64, 128, 256, 512, 1024};
  int fftsize = sizes[choice % 5];
  try {
    vornAudioTapAnalyser analyser(trace_path.c_str(), choice >> 7, ranges[(choice >> 3) % 5],
                                  (choice & 4) ? 10 : 10000, 0, spot, fftsize);
    analyser.ReadLogFile();
    analyser.CalculateLevels(fftsize);
    analyser.CalculateFFT(fftsize);
    if (!paint) return 0;
    if (analyser.EyeFlag()) analyser.PaintEye();
    analyser.PaintSpectrum();
    analyser.PaintSignal();
  } catch (const vornException&) {
  }
  return 0;
}
