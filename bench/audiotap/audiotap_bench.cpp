// Analysis time of a long audio tap against the length of audio it covers: the page runs one analysis
// per request, so this ratio says how long a trace the administrator can wait for.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "audiotap_analyser.h"
#include "g711.h"

namespace {

constexpr int samples_per_second = 8000;

unsigned char alaw(double value) {
  int v = static_cast<int>(std::lround(value));
  unsigned char code = CompressAlawTable[std::min(std::abs(v), 4095)];
  return v < 0 ? code & 0x7F : code;
}

// A modem-like trace: sample lines of 16 pairs (a tone each way) with kernel, eye and trace lines between.
void write_trace(const std::string& path, int seconds) {
  FILE* out = fopen(path.c_str(), "w");
  if (out == nullptr) {
    perror(path.c_str());
    exit(1);
  }
  long total = static_cast<long>(seconds) * samples_per_second;
  unsigned seed = 1;
  for (long k = 0; k < total; k += 16) {
    fprintf(out, "(0007) - [*,3] SAMPLE[]");
    for (int i = 0; i < 16; i++) {
      double t = static_cast<double>(k + i) / samples_per_second;
      unsigned char tx = alaw(2000 * std::sin(2 * M_PI * 1000 * t));
      unsigned char rx = alaw(900 * std::sin(2 * M_PI * 1800 * t));
      fprintf(out, " %02X%02X", rx, tx);
    }
    fputc('\n', out);
    if (k % 160 == 0) fprintf(out, "(0001) - X KERNEL %lX 12 3456\n", k & 0xFFFF);
    if (k % 320 == 0) {
      fprintf(out, "(0001) - X EYE");
      for (int i = 0; i < 23; i++) {
        seed = seed * 1103515245 + 12345;
        fprintf(out, " %X", (seed >> 8) & 0xFFFF);
      }
      fputc('\n', out);
    }
    if (k % 8000 == 0) fprintf(out, "(0001) - X TRACE %lX\n(0001) - X DCD on (x) 6 0018 28800\n", k & 0xFF);
  }
  fclose(out);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  char folder[] = "/tmp/vorn-audiotap-bench.XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  std::string dir = folder;
  setenv("VORN_WAV_FILE", (dir + "/vorntrace.wav").c_str(), 1);
  std::string trace = dir + "/trace.txt";

  const int audio_seconds = 300;
  write_trace(trace, audio_seconds);
  long trace_bytes = static_cast<long>(std::filesystem::file_size(trace));
  printf("trace: %d s of audio (%d sample pairs), %.1f MB of text\n", audio_seconds,
         audio_seconds * samples_per_second, trace_bytes / 1e6);

  // The page's defaults (rangex 800000, rangey 10000, fftsize 64) and the largest transform.
  struct Run {
    const char* what;
    long rangex;
    int fftsize;
  } runs[] = {{"page defaults", 800000, 64}, {"rangex 800, fftsize 1024", 800, 1024}};
  const int repeats = 5;
  for (const Run& run : runs) {
    double best = 1e30;
    for (int r = 0; r < repeats; r++) {
      auto start = std::chrono::steady_clock::now();
      if (analyse(trace.c_str(), (dir + "/").c_str(), 0, run.rangex, 10000, audio_seconds * samples_per_second / 2,
                  0, run.fftsize) != 0) {
        fprintf(stderr, "analysis failed\n");
        return 1;
      }
      best = std::min(best, seconds_since(start));
    }
    printf("analyse (%s): %.3f s for %d s of audio: ratio %.5f (%.0fx faster than real time), %.1f MB/s of trace\n",
           run.what, best, audio_seconds, best / audio_seconds, audio_seconds / best, trace_bytes / best / 1e6);
  }

  // Reading alone (samples, events, WAV file), without the pictures.
  double best = 1e30;
  for (int r = 0; r < repeats; r++) {
    auto start = std::chrono::steady_clock::now();
    vornAudioTapAnalyser analyser(trace.c_str(), 0, 800000, 10000, 0, 0, 64);
    analyser.ReadLogFile();
    best = std::min(best, seconds_since(start));
  }
  printf("reading alone: %.3f s, ratio %.5f\n", best, best / audio_seconds);
  std::filesystem::remove_all(dir);
  return 0;
}
