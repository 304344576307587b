/*
 * Keeps the fields of one octet together and writes them as tab-separated text lines. Load stores
 * an octet and refreshes every field's value, after which TranslateLine prints them; a field
 * changed between the two calls is printed as changed. The field accessors raise a decoder fault
 * for a missing field instead of reading outside the vector.
 */
#include "dchan/inform_line.h"

#include "dchan/decoder_fault.h"

const char* const IF_notes[1] = {"Octet 3a is omitted. Recommendation Q.931 is assumed"};

void CInform_Line::Add_Inf_Field(const char* name, unsigned short bits, unsigned short position,
                                 const _TInf_Value_tag* table, unsigned short count,
                                 unsigned short format) {
  fields.emplace_back(name, bits, position, table, count, format);
  fields.back().Extract(value);
}

void CInform_Line::Add_Inf_Field(const char* name, unsigned short bits, unsigned short position,
                                 ValueTable table, unsigned short format) {
  Add_Inf_Field(name, bits, position, table.data(), static_cast<unsigned short>(table.size()), format);
}

// Without a table, the format alone decides what the value column shows.
void CInform_Line::Add_Inf_Field(const char* name, unsigned short bits, unsigned short position,
                                 unsigned short format) {
  Add_Inf_Field(name, bits, position, nullptr, 0, format);
}

void CInform_Line::ResetFieldsValues() {
  for (CInform_Field& field : fields) field.Extract(value);
}

void CInform_Line::Load(unsigned short octet) {
  value = octet;
  ResetFieldsValues();
}

CInform_Field& CInform_Line::Field(std::size_t index) {
  if (index >= fields.size()) ThrowDecoderFault(__LINE__, DecoderFault::IndexOverflow);
  return fields[index];
}

const CInform_Field& CInform_Line::Field(std::size_t index) const {
  if (index >= fields.size()) ThrowDecoderFault(__LINE__, DecoderFault::IndexOverflow);
  return fields[index];
}

CInform_Field& CInform_Line::LastField() {
  if (fields.empty()) ThrowDecoderFault(__LINE__, DecoderFault::BadIndex);
  return fields.back();
}

const CInform_Field& CInform_Line::LastField() const {
  if (fields.empty()) ThrowDecoderFault(__LINE__, DecoderFault::BadIndex);
  return fields.back();
}

namespace {

// Writes at least two digits and at most four: 0x5 gives 05, 0x1A2 gives 1A2.
void WriteHex(std::ostream& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[4];
  int length = 0;
  if (value > 0xFF) {
    if (value > 0xFFF) text[length++] = kDigits[(value >> 12) & 0xF];
    text[length++] = kDigits[(value >> 8) & 0xF];
  }
  text[length++] = kDigits[(value >> 4) & 0xF];
  text[length++] = kDigits[value & 0xF];
  out.write(text, length);
}

void WriteOctetNumber(std::ostream& out, int number) {
  if (number >= 0 && number < 10) out << ' ';
  out << number;
}

// An empty or one-character label is padded, so 4 lines up with 3a; testing label[0] first avoids
// reading past the end of an empty label.
void WriteOctetLabel(std::ostream& out, const char* label) {
  if (label[0] == '\0' || label[1] == '\0') out << ' ';
  out << label;
}

}  // namespace

void TranslateLine(int octet_number, const CInform_Line& line, std::ostream& out) {
  // A template that adds its low bits first is printed with the highest bits first: 0x04 as an
  // identifier octet starts with its format bit, 0-------, then -0000100.
  for (auto field = line.fields.rbegin(); field != line.fields.rend(); ++field) {
    WriteOctetNumber(out, octet_number);
    out << '\t';
    WriteHex(out, line.value);
    out << '\t' << *field << '\n';
  }
}

void WriteNoteToLine(const char* octet_label, IF_note_index_t note, std::ostream& out) {
  // Keeps any other index from reading past the one-entry IF_notes.
  if (note != IF_NOTE_OCTET_3A_OMITTED) return;
  WriteOctetLabel(out, octet_label != nullptr ? octet_label : "");
  out << "\txx\t--------\t" << IF_notes[note] << '\n';
}
