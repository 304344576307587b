// Audio-tap analysis of a card trace: samples and events read from a byte offset to the end,
// a two-channel G.711 WAV file, levels and spectra, and the eye, spectrum and signal pictures.
#pragma once
#include <cstdio>
#include <memory>
#include <vector>

#include "tap_input.h"
#include "vorn_audiotap.h"
#include "vorn_chart.h"
#include "vorn_ptr.h"
#include "wave_writer.h"

enum tagStateEventType {
  event_download = 0,
  event_trace = 1,
  event_training = 2,
  event_line_change = 3,
  event_kernel = 4,
  event_eye = 5,
};

struct tagStateEvent {
  int type;
  // Display text for types 0 to 4; for type 5 the bytes hold 23 unsigned 16-bit eye points.
  char text[48];
};

constexpr int eye_points_per_event = 23;

// The place of an event in the sample stream: the index of the next sample when its line was read.
struct tagBookmark {
  long sample;
  tagStateEvent* event;
};

// What the spectrum and level computation leaves for the pictures.
struct tagTapResults {
  int bins = 0;
  long transmit_f1 = 0, receive_f1 = 0, transmit_f2 = 0, receive_f2 = 0;
  double transmit_level = 0, receive_level = 0;
};

class vornAudioTapAnalyser {
 public:
  // Opens the trace at offset; fftsize must be 64, 128, 256, 512 or 1024, rangex and rangey positive.
  vornAudioTapAnalyser(const char* path, int use_ulaw, long rangex, long rangey, long offset, long spot,
                       int fftsize);
  ~vornAudioTapAnalyser();
  vornAudioTapAnalyser(const vornAudioTapAnalyser&) = delete;
  vornAudioTapAnalyser& operator=(const vornAudioTapAnalyser&) = delete;

  // Reads the trace to its end, writing the WAV file on the way.
  void ReadLogFile();
  // Spreads runs of events of one type that share a sample index evenly up to the next such event.
  void EquilibrateDistance(int type);

  void CalculateLevels(int n);
  void CalculateFFT(int n);

  // Draws and writes prefix + "eye.jpg" (only with eye lines), "fft.jpg" and "signal.jpg".
  void DoPaint(const char* prefix);
  // The pictures before writing; the spectrum picture computes the spectra first.
  vornImage PaintEye();
  vornImage PaintSpectrum();
  vornImage PaintSignal();
  void DrawFFT(gdImagePtr image, int x, int y, int w, int h, const short* values, const char* label);

  int SampleCount() const { return sample_count; }
  const unsigned char* TransmitSamples() const { return transmit; }
  const unsigned char* ReceiveSamples() const { return receive; }
  const tagBookmark* Bookmarks() const { return bookmarks.data(); }
  int BookmarkCount() const { return static_cast<int>(bookmarks.size()); }
  int EyeFlag() const { return eye_flag; }
  const short* TransmitSpectrum() const { return transmit_spectrum; }
  const short* ReceiveSpectrum() const { return receive_spectrum; }
  const tagTapResults& Results() const { return results; }
  // The texts of the last event of each type 0 to 4 at or left of the spot, as the signal picture shows them.
  const char* StatusLine() const { return status_line; }

  // Arrays double when full; these bound them, so that a trace cannot ask for unbounded memory.
  static constexpr int max_samples = 1 << 28;
  static constexpr int max_events = 1 << 24;

 private:
  void ReadLine();
  void ReadSamples();
  void ReadEvent(const char* keyword);
  void ReadLineChange(const char* keyword);
  void NextToken(char* token);
  tagStateEvent* AddEvent(int type, const char* text);
  tagStateEvent* MallocStateEvent();
  void FreeStateEvents();
  void AddSample(unsigned short word);
  void GrowSamples(int capacity);
  void GiveEventsOwnSamples();
  void Spectrum(const unsigned char* samples, short* spectrum, long* f1, long* f2);
  double Level(const unsigned char* samples, int n) const;
  vornImage NewPicture(const char* title);
  int Linear(long index, const unsigned char* samples) const;

  std::unique_ptr<vornPtr> transmit_samples;
  std::unique_ptr<vornPtr> receive_samples;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> trace;
  unsigned char* transmit = nullptr;
  unsigned char* receive = nullptr;
  std::unique_ptr<vornTapInput> input;
  int sample_capacity = 0;
  int sample_count = 0;
  long spot;
  std::vector<tagBookmark> bookmarks;
  std::vector<tagStateEvent> events;
  int eye_flag = 0;
  int use_ulaw;
  vornPtr transmit_spectrum_buffer{2048};
  vornPtr receive_spectrum_buffer{2048};
  short* transmit_spectrum;
  short* receive_spectrum;
  tagTapResults results;
  long rangex;
  long rangey;
  int fftsize;
  vornWaveWriter wave;
  char status_line[5 * 48 + 1] = "";
};
