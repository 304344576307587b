// Feeds arbitrary traces through the reader, the WAV writer, the levels and spectra and the three
// pictures (drawn, not written). The first two bytes choose the spot, the third the ranges and sizes,
// the fourth is free. Drawing is slow: an input draws the pictures when the sum of its bytes is a
// multiple of 64, one in 64 inputs whatever byte a mutation changed (a seed sets its
// fourth byte to draw). The trace and the WAV file are files in memory.
#include <cstdint>
#include <cstdlib>

#include "audiotap_analyser.h"
#include "fuzz_memory_file.h"
#include "vorn_exception.h"

static vornFuzzMemoryFile* trace;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  trace = new vornFuzzMemoryFile;
  static vornFuzzMemoryFile wav;
  setenv("VORN_WAV_FILE", wav.Path(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  long spot = data[0] | data[1] << 8;
  int choice = data[2];
  unsigned sum = 0;
  for (size_t i = 0; i < size; i++) sum += data[i];
  bool paint = sum % 64 == 0;
  const char* path = trace->Hold(data + 4, size - 4);

  static const long ranges[] = {1, 64, 446, 800, 800000};
  static const int sizes[] = {64, 128, 256, 512, 1024};
  int fftsize = sizes[choice % 5];
  try {
    vornAudioTapAnalyser analyser(path, choice >> 7, ranges[(choice >> 3) % 5], (choice & 4) ? 10 : 10000, 0, spot,
                                  fftsize);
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
