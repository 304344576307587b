/*
 * Writes a WAV file in one pass although its header needs the final length. OpenOutput seeks past
 * the header's room, OutputWord collects data in the buffer, and CloseOutput returns to the start
 * and sends the header through the same buffer. Only a successful OpenOutput may be followed by
 * the other calls. Until CloseOutput clears the handle, the destructor treats the file as
 * unfinished.
 */
#include "wave_writer.h"

#include <cstring>

// Total header size by format tag; 0 marks a tag that OpenOutput refuses.
static int header_length_of(uint16_t format_tag) {
  switch (format_tag) {
    case 1: return 44;
    case 6:
    case 7: return 46;
    case 17: return 48;
    default: return 0;
  }
}

vornWaveWriter::~vornWaveWriter() {
  if (output == nullptr) return;
  std::fclose(output);
  std::remove(path.c_str());
}

int vornWaveWriter::OpenOutput(const char* path, const tagWaveParameters* parameters) {
  int length = header_length_of(parameters->format_tag);
  if (length == 0) return 0;
  output = std::fopen(path, "wb");
  if (output == nullptr) return 0;
  this->path = path;
  this->parameters = *parameters;
  header_length = length;
  std::fseek(output, header_length, SEEK_SET);
  position = 0;
  return 1;
}

void vornWaveWriter::OutputFlush() {
  if (position > 0) std::fwrite(buffer, 1, position, output);
  position = 0;
}

void vornWaveWriter::Put(const void* bytes, int count) {
  const unsigned char* from = static_cast<const unsigned char*>(bytes);
  for (int i = 0; i < count; i++) {
    if (position == buffer_size) OutputFlush();
    buffer[position++] = from[i];
  }
}

void vornWaveWriter::PutU16(uint32_t value) {
  unsigned char bytes[2] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8)};
  Put(bytes, 2);
}

void vornWaveWriter::PutU32(uint32_t value) {
  PutU16(value & 0xFFFF);
  PutU16(value >> 16);
}

void vornWaveWriter::OutputWord(unsigned short word) {
  PutU16(word);
  if (position == buffer_size) OutputFlush();
}

void vornWaveWriter::CloseOutput() {
  OutputFlush();
  // Taken after the flush, the position equals the file size. Without data it is still
  // header_length, so the data length becomes 0.
  uint32_t length = static_cast<uint32_t>(std::ftell(output));
  std::fseek(output, 0, SEEK_SET);
  bool wide = parameters.bits_per_sample > 8;
  Put("RIFF", 4);
  PutU32(length - 8);
  Put("WAVEfmt ", 8);
  // The 28 bytes outside the format body are 20 before it and 8 for the data chunk's head: 46 - 28
  // = 18.
  PutU32(header_length - 28);
  PutU16(parameters.format_tag);
  PutU16(parameters.channels);
  PutU32(parameters.samples_per_second);
  PutU32(parameters.samples_per_second * parameters.channels * (wide ? 2 : 1));
  PutU16(parameters.channels * (wide ? 2 : 1));
  PutU16(parameters.bits_per_sample);
  static const unsigned char no_extra[4] = {};
  // Adds 0, 2 or 4 zero bytes for headers of 44, 46 or 48.
  Put(no_extra, header_length - 44);
  Put("data", 4);
  PutU32(length - header_length);
  OutputFlush();
  std::fclose(output);
  output = nullptr;
}
