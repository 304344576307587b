/*
 * Prints text elements one octet at a time, each through the same one-field character template.
 */
#include "dchan/ie_text.h"

namespace {

constexpr int kMaximumCharacters = 32;

}  // namespace

CIE_Text::CIE_Text(unsigned short identifier, const char* name, const char* error)
    : CIE_Base(identifier), field_name(name), length_error(error) {
  // The template takes its field name from the member, which must be set before this call.
  Construct_Inf_Stack();
}

void CIE_Text::Construct_Inf_Stack() { AddLine().Add_Inf_Field(field_name, 8, 0, FORMAT_CHARACTER); }

int CIE_Text::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  for (int printed = 0; printed < kMaximumCharacters && !octets.AtEnd(); ++printed) {
    const std::size_t index = octets.Index();
    PrintOctet(Inf_Stack[0], index, octets.Next(), out);
  }
  // With Length 40, the first 32 characters are printed and the error follows; the 34 in its text
  // also counts the identifier and length octets.
  if (Length > kMaximumCharacters) return WriteError(out, length_error);
  return ELEMENT_PRINTED;
}

CIE_Display::CIE_Display()
    : CIE_Text(0x28, "Display Information", "Error, Display length must be <= 34 bytes") {}

CIE_Keypad_Facility::CIE_Keypad_Facility()
    : CIE_Text(0x2C, "Keypad Information", "Error, Keypad Facility length must be <= 34 bytes") {}
