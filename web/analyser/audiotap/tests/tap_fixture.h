// Trace files for the analyser tests: sample and event lines in the card trace tool's layout.
#pragma once
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audiotap_analyser.h"
#include "temp_dir.h"

// "(0007) - [*,3] SAMPLE[] 7F80 00D5" with one word per sample pair (receive code high, transmit low).
std::string sample_line(const std::vector<unsigned short>& words);
// "(0001) - X <text>".
std::string event_line(const std::string& text);
// A-law or mu-law code of a linear value (13-bit or 14-bit units).
unsigned char encode(int value, int use_ulaw);
// Sample words of a transmit sine tone with receive silence.
std::vector<unsigned short> tone_words(int count, double frequency, int amplitude, int use_ulaw);
// Sample lines of 16 words each.
std::string sample_lines(const std::vector<unsigned short>& words);

struct AnalysisParameters {
  int use_ulaw = 0;
  long rangex = 800000;
  long rangey = 10000;
  long offset = 0;
  long spot = 0;
  int fftsize = 64;
};

// A scratch folder holding the trace and the WAV file (VORN_WAV_FILE points into it).
class TapTest {
 public:
  TapTest();
  ~TapTest();
  std::string trace_path() const { return dir.file("trace.txt"); }
  std::string wav_path() const { return dir.file("vorntrace.wav"); }
  // Writes content as the trace and reads it with the analyser.
  std::unique_ptr<vornAudioTapAnalyser> Read(const std::string& content, const AnalysisParameters& p = {});

  TempDir dir;
};

// The event texts of the bookmarks in order ("" for eye records).
std::vector<std::string> event_texts(const vornAudioTapAnalyser& analyser);
std::vector<long> bookmark_samples(const vornAudioTapAnalyser& analyser);
