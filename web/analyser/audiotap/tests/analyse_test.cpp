/*
 * Runs analyse on traces written to the fixture's directory and checks what it leaves there: the
 * return code, the pictures and the WAV file. Run writes the trace, fills in the parameters a case
 * does not care about and passes the directory as prefix. The last case uses the analyser directly
 * and compares its levels with those the sox program reports, so sox must be installed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "tap_fixture.h"

namespace {

bool is_jpeg_of_size(const std::string& path, int width, int height) {
  FILE* in = fopen(path.c_str(), "rb");
  if (in == nullptr) return false;
  // gd returns null for a file that it cannot decode as JPEG, so existence alone does not pass.
  gdImagePtr image = gdImageCreateFromJpeg(in);
  fclose(in);
  if (image == nullptr) return false;
  bool ok = gdImageSX(image) == width && gdImageSY(image) == height;
  gdImageDestroy(image);
  return ok;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

long size_of(const std::string& path) {
  struct stat st;
  // -1 tells a missing file from an empty one.
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class Analyse : public TapTest, public testing::Test {
 protected:
  std::string prefix() { return dir.path() + "/"; }
  int Run(const std::string& trace, long spot, int fftsize = 64, long offset = 0, long rangex = 800000) {
    dir.write("trace.txt", trace);
    return analyse(trace_path().c_str(), prefix().c_str(), 0, rangex, 10000, spot, offset, fftsize);
  }
};

TEST_F(Analyse, ToneTraceGivesThreePicturesAndTheWaveFile) {
  std::string trace = event_line("Download 600") + event_line("EYE 1 2 3") +
                      sample_lines(tone_words(4000, 1000, 2000, 0)) + event_line("EYE 4 5 6") + event_line("CTS off");
  ASSERT_EQ(Run(trace, 2000, 256, 0, 800), 0);
  for (const char* name : {"eye.jpg", "fft.jpg", "signal.jpg"})
    EXPECT_TRUE(is_jpeg_of_size(dir.file(name), 512, 480)) << name;
  // Each sample adds one byte per direction to the 46 bytes of a file without samples, 8046 in
  // all.
  EXPECT_EQ(size_of(wav_path()), 46 + 2 * 4000);
}

TEST_F(Analyse, WithoutEyeLinesTheEyePictureIsLeftAlone) {
  // Text that is no JPEG, so that any rewrite of the file would show.
  dir.write("eye.jpg", "earlier picture");
  ASSERT_EQ(Run(sample_lines(tone_words(100, 1000, 2000, 0)), 50), 0);
  EXPECT_EQ(dir.read("eye.jpg"), "earlier picture");
  EXPECT_TRUE(is_jpeg_of_size(dir.file("fft.jpg"), 512, 480));
  EXPECT_TRUE(is_jpeg_of_size(dir.file("signal.jpg"), 512, 480));
}

TEST_F(Analyse, EmptyDataStillDrawsThePictures) {
  // The offset of 1048576 lies far beyond the 100 samples, so none is kept and the WAV file is the
  // bare header.
  ASSERT_EQ(Run(sample_lines(tone_words(100, 1000, 2000, 0)), 0, 64, 1 << 20), 0);
  EXPECT_TRUE(is_jpeg_of_size(dir.file("signal.jpg"), 512, 480));
  EXPECT_EQ(size_of(wav_path()), 46);
}

TEST_F(Analyse, AnUncreatableWaveFileLeavesThePicturesDrawn) {
  // The directory does not exist, so the WAV file cannot be opened; the variable must be set
  // before Run starts the analysis.
  setenv("VORN_WAV_FILE", dir.file("missing/vorntrace.wav").c_str(), 1);
  ASSERT_EQ(Run(sample_lines(tone_words(100, 1000, 2000, 0)), 50), 0);
  EXPECT_TRUE(is_jpeg_of_size(dir.file("fft.jpg"), 512, 480));
}

TEST_F(Analyse, FailuresAreReportedAsMinusOne) {
  EXPECT_EQ(analyse(dir.file("none.txt").c_str(), prefix().c_str(), 0, 800000, 10000, 0, 0, 64), -1);
  dir.write("trace.txt", sample_line({1}));
  // A rangex of 0 is refused here, and an fftsize of 100 in the next call.
  EXPECT_EQ(analyse(trace_path().c_str(), prefix().c_str(), 0, 0, 10000, 0, 0, 64), -1);
  EXPECT_EQ(analyse(trace_path().c_str(), prefix().c_str(), 0, 800000, 10000, 0, 0, 100), -1);
  // A picture that cannot be written ends the painting.
  EXPECT_EQ(analyse(trace_path().c_str(), (prefix() + "missing/").c_str(), 0, 800000, 10000, 0, 0, 64), -1);
  EXPECT_FALSE(exists(dir.file("missing")));
}

TEST_F(Analyse, GarbageTracesAreReadWithoutHarm) {
  std::string garbage;
  unsigned seed = 1;
  for (int i = 0; i < 20000; i++) {
    seed = seed * 1103515245 + 12345;
    // Bytes 1 to 255: a NUL would end the input and hide everything after it. The fixed seed makes
    // each run read the same bytes.
    garbage += static_cast<char>(1 + (seed >> 16) % 255);
  }
  // The EYE line without points still sets eye_flag, hence the eye.jpg expected below. The 5000
  // digits span several 512-byte blocks and are refused as a word after the first four.
  std::string trace = garbage + "\n" + event_line("KERNEL " + garbage.substr(0, 300)) + event_line("EYE") +
                      "(0007) - [*,3] SAMPLE[] " + std::string(5000, 'F') + "\n" + sample_line({1, 2});
  ASSERT_EQ(Run(trace, 0), 0);
  EXPECT_TRUE(is_jpeg_of_size(dir.file("eye.jpg"), 512, 480));
}

// sox's view of the WAV file: the RMS level of each channel in dB of 16-bit full scale.
std::vector<double> sox_rms_levels(const std::string& path) {
  // sox prints its statistics on the error stream, hence 2>&1.
  std::string command = "sox '" + path + "' -n stats 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<double> levels;
  if (pipe == nullptr) return levels;
  char line[256];
  while (fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    if (text.rfind("RMS lev dB", 0) != 0) continue;
    // The row label is 10 characters long; the overall value and one value per channel follow it.
    std::istringstream fields(text.substr(10));
    double value;
    while (fields >> value) levels.push_back(value);
  }
  pclose(pipe);
  return levels;
}

TEST_F(Analyse, LevelsAgreeWithSoxOnTheWaveFile) {
  // A window of exactly the whole trace: the level is the file's RMS, 6.02 dB above sox's 16-bit scale
  // (A-law values in 13-bit units, scaled by 2^-22).
  AnalysisParameters p;
  p.spot = 512;
  p.fftsize = 1024;
  auto a = Read(sample_lines(tone_words(1024, 1000, 2500, 0)), p);
  a->CalculateLevels(1024);
  std::vector<double> sox = sox_rms_levels(wav_path());
  ASSERT_EQ(sox.size(), 3u) << "overall, transmit, receive";
  // Full scale 32768 is 4096 in 13-bit units, and 4096 squared times 2^-22 is 4, or 6.02 dB.
  EXPECT_NEAR(a->Results().transmit_level, sox[1] + 10 * std::log10(4.0), 0.01);
  EXPECT_NEAR(a->Results().receive_level, sox[2] + 10 * std::log10(4.0), 0.01);
}

}  // namespace
