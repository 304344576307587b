/*
 * Builds trace text from sample words and events, and runs the analyser on it. Tests join the
 * lines from sample_lines and event_line into one string; TapTest::Read writes it to the scratch
 * folder, constructs an analyser with the given parameters and reads the file. The last two
 * functions flatten the resulting bookmarks into lists that are easy to compare.
 */
#include "tap_fixture.h"

#include <cmath>
#include <cstdio>

#include "g711.h"

std::string sample_line(const std::vector<unsigned short>& words) {
  std::string line = "(0007) - [*,3] SAMPLE[]";
  char word[8];
  for (unsigned short w : words) {
    snprintf(word, sizeof word, " %04X", w);
    line += word;
  }
  return line + "\n";
}

std::string event_line(const std::string& text) { return "(0001) - X " + text + "\n"; }

unsigned char encode(int value, int use_ulaw) {
  int magnitude = std::abs(value);
  // Magnitudes beyond the end of a table are clipped to its last entry, so a value that is too
  // large gets the loudest code.
  unsigned char code = use_ulaw ? CompressUlawTable[std::min(magnitude, 8159)]
                                : CompressAlawTable[std::min(magnitude, 4095)];
  // The tables give codes with bit 7 set, the positive sign; clearing it negates the value, so
  // A-law 1 is 0xD5 and -1 is 0x55.
  return value < 0 ? code & 0x7F : code;
}

std::vector<unsigned short> tone_words(int count, double frequency, int amplitude, int use_ulaw) {
  std::vector<unsigned short> words;
  unsigned char silence = use_ulaw ? 0xFF : 0xD5;
  for (int i = 0; i < count; i++) {
    // At 8000 samples per second a 1000 Hz tone repeats after 8 samples.
    int value = static_cast<int>(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / 8000)));
    words.push_back(static_cast<unsigned short>(silence << 8 | encode(value, use_ulaw)));
  }
  return words;
}

std::string sample_lines(const std::vector<unsigned short>& words) {
  std::string text;
  // The last line may be shorter, and without words the result is empty text.
  for (size_t i = 0; i < words.size(); i += 16)
    text += sample_line(std::vector<unsigned short>(words.begin() + i, words.begin() + std::min(words.size(), i + 16)));
  return text;
}

// dir is a member and so exists before this body runs, which lets wav_path() name its folder.
TapTest::TapTest() { setenv("VORN_WAV_FILE", wav_path().c_str(), 1); }

TapTest::~TapTest() { unsetenv("VORN_WAV_FILE"); }

std::unique_ptr<vornAudioTapAnalyser> TapTest::Read(const std::string& content, const AnalysisParameters& p) {
  // The trace has a fixed name, so another Read in the same test replaces the file.
  dir.write("trace.txt", content);
  auto analyser = std::make_unique<vornAudioTapAnalyser>(trace_path().c_str(), p.use_ulaw, p.rangex, p.rangey,
                                                         p.offset, p.spot, p.fftsize);
  analyser->ReadLogFile();
  return analyser;
}

std::vector<std::string> event_texts(const vornAudioTapAnalyser& analyser) {
  std::vector<std::string> texts;
  for (int i = 0; i < analyser.BookmarkCount(); i++) {
    const tagStateEvent* event = analyser.Bookmarks()[i].event;
    // The text of an eye record holds binary point words, not characters, so it must not be read
    // as a string.
    texts.push_back(event->type == event_eye ? "" : event->text);
  }
  return texts;
}

std::vector<long> bookmark_samples(const vornAudioTapAnalyser& analyser) {
  std::vector<long> samples;
  for (int i = 0; i < analyser.BookmarkCount(); i++) samples.push_back(analyser.Bookmarks()[i].sample);
  return samples;
}
