/* One octet template: the bit fields of an octet, loaded with an octet value and printed as one
 * decoded line per field. */
#pragma once

#include <ostream>
#include <vector>

#include "dchan/inform_field.h"

class CInform_Line {
 public:
  CInform_Line() = default;

  /* Appends a field; its value is cut out of the line's current octet at once. */
  void Add_Inf_Field(const char* name, unsigned short bits, unsigned short position,
                     const _TInf_Value_tag* table, unsigned short count, unsigned short format);
  void Add_Inf_Field(const char* name, unsigned short bits, unsigned short position, ValueTable table,
                     unsigned short format = FORMAT_NAME_ONLY);
  void Add_Inf_Field(const char* name, unsigned short bits, unsigned short position,
                     unsigned short format = FORMAT_NAME_ONLY);

  /* Re-extracts every field's value from the line's current octet. */
  void ResetFieldsValues();

  /* Sets the octet and re-extracts the fields: how every octet is loaded before printing. */
  void Load(unsigned short octet);

  unsigned short value = 0;
  std::vector<CInform_Field> fields;

  CInform_Field& Field(std::size_t index);
  const CInform_Field& Field(std::size_t index) const;
  CInform_Field& LastField();
  const CInform_Field& LastField() const;
};

/* One decoded line per field of the line, from the last added field to the first. */
void TranslateLine(int octet_number, const CInform_Line& line, std::ostream& out);

enum IF_note_index_t { IF_NOTE_OCTET_3A_OMITTED = 0 };

extern const char* const IF_notes[1];

/* A note line ("3a", "xx", "--------", text); indexes without a note write nothing. */
void WriteNoteToLine(const char* octet_label, IF_note_index_t note, std::ostream& out);
