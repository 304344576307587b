/*
 * Checks the WAV file from both ends: the file that reading a trace leaves behind, and the writer
 * class used by itself. The first group reads a trace through the fixture and then compares the
 * file's bytes, or what sox decodes from them, with the words put in. The writer tests open, fill
 * and close a file directly to cover format tags and the removal of unfinished files. The last
 * test covers the choice of the output path.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "g711.h"
#include "tap_fixture.h"

namespace {

// Reads a little-endian value. The bytes go through uint8_t so that a char above 0x7F is not
// sign-extended, and the top byte is widened before the shift so that it cannot run into an int's
// sign bit.
uint32_t u32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 | static_cast<uint8_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
uint16_t u16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

class WaveFile : public TapTest, public testing::Test {
 protected:
  // The whole file as bytes; it has content only after Read has run in the same test.
  std::string wav() { return dir.read("vorntrace.wav"); }
};

TEST_F(WaveFile, WithoutSamplesIsTheHeaderAlone) {
  // The silent sample the analyser makes for an event without samples stays out of the file, so
  // the data length is 0. The RIFF length is 46 - 8 = 38.
  Read(event_line("TRACE 1"));
  std::string b = wav();
  ASSERT_EQ(b.size(), 46u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(u32(b, 4), 38u);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(b.substr(38, 4), "data");
  EXPECT_EQ(u32(b, 42), 0u);
}

TEST_F(WaveFile, HoldsTheSamplePairsBehindAnALawHeader) {
  std::vector<unsigned short> words;
  // 1000 words make 2000 data bytes, more than the writer's 512-byte buffer, so several flushes
  // must join without a gap. The file is 46 + 2000 bytes long, and its RIFF length is 2046 - 8 =
  // 2038.
  for (int i = 0; i < 1000; i++) words.push_back(static_cast<unsigned short>(i * 7919));
  Read(event_line("TRACE 1") + sample_lines(words));
  std::string b = wav();
  ASSERT_EQ(b.size(), 2046u);
  EXPECT_EQ(u32(b, 4), 2038u);
  EXPECT_EQ(u32(b, 16), 18u);     // format length
  EXPECT_EQ(u16(b, 20), 6);       // A-law
  EXPECT_EQ(u16(b, 22), 2);       // channels
  EXPECT_EQ(u32(b, 24), 8000u);   // samples per second
  EXPECT_EQ(u32(b, 28), 16000u);  // bytes per second
  EXPECT_EQ(u16(b, 32), 2);       // block alignment
  EXPECT_EQ(u16(b, 34), 8);       // bits per sample
  EXPECT_EQ(u16(b, 36), 0);
  EXPECT_EQ(b.substr(38, 4), "data");
  EXPECT_EQ(u32(b, 42), 2000u);
  for (int i = 0; i < 1000; i++) {
    ASSERT_EQ(static_cast<uint8_t>(b[46 + 2 * i]), words[i] & 0xFF) << i;
    ASSERT_EQ(static_cast<uint8_t>(b[47 + 2 * i]), words[i] >> 8) << i;
  }
}

// The WAV file decoded by sox to 16-bit samples, interleaved transmit, receive.
std::vector<int16_t> sox_decode(const std::string& path) {
  // Error output joins the stream, so a message from sox or the shell upsets the sample count the
  // caller checks.
  std::string command = "sox '" + path + "' -t raw -e signed-integer -b 16 -L - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<int16_t> samples;
  if (pipe == nullptr) return samples;
  unsigned char pair[2];
  while (fread(pair, 1, 2, pipe) == 2) samples.push_back(static_cast<int16_t>(pair[0] | pair[1] << 8));
  pclose(pipe);
  return samples;
}

class WaveDecode : public WaveFile, public testing::WithParamInterface<int> {};

TEST_P(WaveDecode, SoxDecodesTheSamplesTheAnalyserRead) {
  int use_ulaw = GetParam();
  std::vector<unsigned short> words;
  // Steps of 97 give 676 words that vary both bytes, so the two channels carry different values
  // and a swap would show.
  for (int i = 0; i < 65536; i += 97) words.push_back(static_cast<unsigned short>(i));
  AnalysisParameters p;
  p.use_ulaw = use_ulaw;
  auto a = Read(sample_lines(words), p);
  std::vector<int16_t> decoded = sox_decode(wav_path());
  ASSERT_EQ(decoded.size(), 2 * words.size()) << "sox could not read the file";
  // G.711 A-law expands to 13 bits and mu-law to 14, while sox fills 16. The missing 3 or 2 bits
  // are a factor of 8 or 4.
  int scale = use_ulaw ? 4 : 8;
  for (size_t i = 0; i < words.size(); i++) {
    ASSERT_EQ(decoded[2 * i], g711_linear(a->TransmitSamples()[i], use_ulaw) * scale) << i;
    ASSERT_EQ(decoded[2 * i + 1], g711_linear(a->ReceiveSamples()[i], use_ulaw) * scale) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Laws, WaveDecode, testing::Values(0, 1));

TEST_F(WaveFile, MuLawIsFormatSeven) {
  AnalysisParameters p;
  p.use_ulaw = 1;
  Read(sample_line({0xFFFF}), p);
  EXPECT_EQ(u16(wav(), 20), 7);
}

TEST_F(WaveFile, AnUncreatableFileDoesNotStopTheReading) {
  // The folder "missing" does not exist, so the file cannot be created. The samples must still be
  // read, and the folder must not appear as a side effect.
  setenv("VORN_WAV_FILE", dir.file("missing/vorntrace.wav").c_str(), 1);
  auto a = Read(sample_line({1, 2, 3}));
  EXPECT_EQ(a->SampleCount(), 3);
  struct stat st;
  EXPECT_NE(stat(dir.file("missing").c_str(), &st), 0);
}

TEST(WaveWriter, HeaderLengthFollowsTheFormatTag) {
  TempDir dir;
  struct Case {
    uint16_t tag;
    size_t header;
  } cases[] = {{1, 44}, {6, 46}, {7, 46}, {17, 48}};
  for (const Case& c : cases) {
    std::string path = dir.file("w.wav");
    vornWaveWriter writer;
    tagWaveParameters parameters{c.tag, 1, 8000, 16};
    ASSERT_EQ(writer.OpenOutput(path.c_str(), &parameters), 1);
    // 600 bytes fill the 512-byte buffer once; CloseOutput has to write the remaining 88.
    for (int i = 0; i < 300; i++) writer.OutputWord(static_cast<unsigned short>(i));
    writer.CloseOutput();
    std::string b = dir.read("w.wav");
    ASSERT_EQ(b.size(), c.header + 600) << c.tag;
    // The format length grows with the header: 44 gives 16, 46 gives 18 and 48 gives 20.
    EXPECT_EQ(u32(b, 16), c.header - 28) << c.tag;
    EXPECT_EQ(u32(b, 28), 16000u) << "16 bits double the byte rate";
    EXPECT_EQ(u16(b, 32), 2);
    EXPECT_EQ(b.substr(c.header - 8, 4), "data") << c.tag;
    EXPECT_EQ(u32(b, c.header - 4), 600u) << c.tag;
    EXPECT_EQ(u16(b, c.header + 2 * 299), 299) << c.tag;
  }
  vornWaveWriter refused;
  // Tag 2 has no header length, so OpenOutput refuses it before creating a file.
  tagWaveParameters unknown{2, 1, 8000, 4};
  EXPECT_EQ(refused.OpenOutput(dir.file("x.wav").c_str(), &unknown), 0);
}

TEST(WaveWriter, AnUnfinishedFileIsRemoved) {
  TempDir dir;
  std::string path = dir.file("w.wav");
  {
    vornWaveWriter writer;
    tagWaveParameters parameters{6, 2, 8000, 8};
    ASSERT_EQ(writer.OpenOutput(path.c_str(), &parameters), 1);
    writer.OutputWord(1);
  }
  // The inner block has ended, so the destructor has run without CloseOutput and must have deleted
  // the file.
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
}

}  // namespace

namespace {

TEST(WaveSetting, DefaultsToTheSystemLogFolder) {
  unsetenv("VORN_WAV_FILE");
  EXPECT_STREQ(vorn_wav_file(), "/var/log/vorntrace.wav");
  setenv("VORN_WAV_FILE", "", 1);
  EXPECT_STREQ(vorn_wav_file(), "/var/log/vorntrace.wav");
  setenv("VORN_WAV_FILE", "/tmp/x.wav", 1);
  EXPECT_STREQ(vorn_wav_file(), "/tmp/x.wav");
  // The environment belongs to the whole process; a value left here would reach tests that run
  // later.
  unsetenv("VORN_WAV_FILE");
}

}  // namespace
