// Writes sample pairs as a RIFF WAVE file through a 512-byte buffer; the header is filled in at the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct tagWaveParameters {
  uint16_t format_tag;  // 1 PCM, 6 A-law, 7 mu-law, 17 IMA ADPCM
  uint16_t channels;
  uint32_t samples_per_second;
  uint16_t bits_per_sample;
};

class vornWaveWriter {
 public:
  vornWaveWriter() = default;
  // A file left unfinished (reading failed before CloseOutput) holds no valid header: it is removed.
  ~vornWaveWriter();
  vornWaveWriter(const vornWaveWriter&) = delete;
  vornWaveWriter& operator=(const vornWaveWriter&) = delete;

  // 1 when the file was created (truncated), 0 if not; the data then starts behind the header's room.
  int OpenOutput(const char* path, const tagWaveParameters* parameters);
  // One word, low byte first.
  void OutputWord(unsigned short word);
  void OutputFlush();
  // Writes the header over the room left for it and closes the file.
  void CloseOutput();
  bool IsOpen() const { return output != nullptr; }

  static constexpr int buffer_size = 512;

 private:
  void Put(const void* bytes, int count);
  void PutU16(uint32_t value);
  void PutU32(uint32_t value);

  std::FILE* output = nullptr;
  std::string path;
  int header_length = 0;
  tagWaveParameters parameters{};
  unsigned char buffer[buffer_size];
  int position = 0;
};
