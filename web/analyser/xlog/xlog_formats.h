// The formatter's parts, one per family of record codes; each writes through the output cursor.
#pragma once
#include <cstddef>
#include <cstdint>

#include "xlog.h"
#include "xlog_writer.h"

// Fixed fields of a record: W(k), L(k), H(k) as the record layout names them.
struct XlogFields {
  const unsigned char* bytes;
  static constexpr size_t size = sizeof(vorn_xlog_record);
  uint16_t W(size_t k) const { return vorn_word2le(bytes + k); }
  unsigned L(size_t k) const { return bytes[k]; }
  unsigned H(size_t k) const { return bytes[k + 1]; }
  uint32_t Long(size_t k) const { return W(k) | static_cast<uint32_t>(W(k + 2)) << 16; }
  // A count of bytes from offset at, cut to what the record holds.
  size_t Cut(size_t at, size_t count) const { return count < size - at ? count : size - at; }
  // The selector read as a signed 8-bit number, as it is printed.
  int Selector() const { return static_cast<signed char>(H(0)); }
};

void xlog_network(XlogWriter& out, const XlogFields& record);  // codes 14, 15, 0xC9, 0xCA
void xlog_xdi(XlogWriter& out, const XlogFields& record);      // codes 0xDC, 0xDD, 0xDE
void xlog_capi(XlogWriter& out, const XlogFields& record);     // codes 0x80-0x83
void xlog_eye(XlogWriter& out, const XlogFields& record);      // code 23
void xlog_audio(XlogWriter& out, const XlogFields& record);    // code 25
void xlog_registers(XlogWriter& out, const XlogFields& record);  // code 50
void xlog_sequence(XlogWriter& out, const XlogFields& record);   // codes 21, 22
void xlog_reset_registers();
void xlog_reset_sequence();
