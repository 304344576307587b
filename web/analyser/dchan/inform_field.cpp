/*
 * Cuts a bit field out of an octet and prints it as a bit pattern, a name and a value text. The
 * constructor fixes which bits the field covers, and Extract refreshes the value that the output
 * operator later shows. A value table takes precedence over the format.
 */
#include "dchan/inform_field.h"

#include <algorithm>
#include <cstring>

#include "dchan/decoder_fault.h"

namespace {

constexpr unsigned kCellBits = 16;
constexpr int kOctetBits = 8;
constexpr char kUnknown[] = "Unknown";

}  // namespace

// The width is tested before the position, because kCellBits - bits is unsigned and would wrap for
// a width above 16.
CInform_Field::CInform_Field(const char* name_text, unsigned short width, unsigned short lowest_bit,
                             const _TInf_Value_tag* rows, unsigned short row_count,
                             unsigned short how)
    : bits(width),
      position(lowest_bit),
      table(rows),
      count(rows != nullptr ? row_count : 0),
      format(how) {
  // A field must lie inside the 16-bit cell, or the extraction shifts would be undefined.
  if (bits == 0 || bits > kCellBits || position > kCellBits - bits)
    ThrowDecoderFault(__LINE__, DecoderFault::BadArguments);
  SetName(name_text);
}

void CInform_Field::SetName(const char* text) {
  const std::size_t length = text != nullptr ? std::min(std::strlen(text), kNameCapacity - 1) : 0;
  if (length > 0) std::memmove(name, text, length);
  name[length] = '\0';
}

void CInform_Field::Extract(unsigned short octet) {
  // The left shift and the mask drop the bits above the field, the right shift those below: three
  // bits at position 4 of 0x95 give 0x2A00, then 1.
  const unsigned shifted = (static_cast<unsigned>(octet) << (kCellBits - position - bits)) & 0xFFFFu;
  value = static_cast<unsigned short>(shifted >> (kCellBits - bits));
}

void CInform_Field::SetTable(ValueTable rows) {
  table = rows.data();
  count = static_cast<unsigned short>(rows.size());
}

void CInform_Field::GetReadValue(std::ostream& out) const {
  if (table == nullptr) return;
  const char* text = FindValueText(table, count, value);
  out << (text != nullptr ? text : kUnknown);
}

std::ostream& operator<<(std::ostream& out, const CInform_Field& field) {
  char pattern[kCellBits * 2 + 1];
  int at = 0;
  // Dashes pad the pattern to eight columns: three bits at position 4 with value 1 show as
  // -001----. A field reaching past bit 7 gets no leading dashes.
  for (int lead = kOctetBits - field.position - field.bits; lead > 0; --lead) pattern[at++] = '-';
  for (int bit = field.bits - 1; bit >= 0; --bit) pattern[at++] = ((field.value >> bit) & 1) ? '1' : '0';
  for (int trail = 0; trail < field.position; ++trail) pattern[at++] = '-';
  out.write(pattern, at);
  out << '\t' << field.name;

  if (field.table != nullptr) {
    out << '\t';
    field.GetReadValue(out);
    return out;
  }
  switch (field.format) {
    case FORMAT_DECIMAL:
      out << '\t' << static_cast<unsigned>(field.value);
      break;
    case FORMAT_CHARACTER: {
      const char low = static_cast<char>(field.value & 0xFF);
      out << '\t';
      // Other codes leave the column empty; octets from 0x80 fail the test whether char is signed
      // or not.
      if (low >= 0x20 && low <= 0x7E) out << '\'' << low << '\'';
      break;
    }
    case FORMAT_UNKNOWN:
      out << '\t' << kUnknown;
      break;
    default:
      break;
  }
  return out;
}
