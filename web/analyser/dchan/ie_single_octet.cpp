/*
 * Describes and prints the information elements that consist of one octet. Each constructor fills
 * a single octet template from the value tables, and Translate checks the identifier before
 * PrintSingleOctet shows the octet at Position through that template. Shift and congestion level
 * carry their identifier in the three bits from bit 4 and data in the low four; the other three
 * elements use all seven low bits as identifier.
 */
#include "dchan/ie_single_octet.h"

const _TInf_Value_tag IF_Codeset_Identification[4] = {
    {0, "Not aplicable"},
    {5, "Codeset 5: information elements"},
    {6, "Codeset 6: information elements specific to a national network (either public or private)"},
    {7, "Codeset 7: user specific information elements"},
};
const _TInf_Value_tag IF_Locking[2] = {{0, "Locking shift"}, {1, "Non-locking shift"}};
// Rows 1 and 3 are values of the three-bit field at bit 4, the other rows of the seven-bit field
// at bit 0.
const _TInf_Value_tag IF_SL_Information_Element_Identifier[5] = {
    {1, "Shift"}, {3, "Congestion level"}, {0x20, "More data"}, {0x21, "Sending complete"}, {0x52, "Repeat indicator"}};
const _TInf_Value_tag IF_Information_Element_Format[2] = {{0, "Variable length"}, {1, "Single octet"}};
const _TInf_Value_tag IF_Congestion_Level[2] = {{0, "Receiver ready"}, {0x0F, "Receiver not ready"}};

namespace {

void AddFormatBit(CInform_Line& line) {
  line.Add_Inf_Field("Information Element Format", 1, 7, IF_Information_Element_Format);
}

}  // namespace

int CIE_Single_Octet::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  return PrintSingleOctet(out);
}

// A negative Position, or a window with no octet in it, prints nothing, yet the element still
// counts as printed.
int CIE_Single_Octet::PrintSingleOctet(std::ostream& out) {
  OctetCursor octets = Message();
  if (Position >= 0) octets = octets.Window(static_cast<std::size_t>(Position), 1);
  if (Position >= 0 && !octets.AtEnd()) {
    // Read before the call, since Next moves the cursor and C++ does not fix the order in which
    // arguments are evaluated.
    const std::size_t index = octets.Index();
    PrintOctet(Inf_Stack[0], index, octets.Next(), out);
  }
  return ELEMENT_PRINTED;
}

void CIE_Single_Octet::AddNamedByAllBits(CInform_Line& line) {
  line.Add_Inf_Field("Information Element", 7, 0, IF_SL_Information_Element_Identifier);
  AddFormatBit(line);
}

CIE_Shift::CIE_Shift() : CIE_Single_Octet(1) { Construct_Inf_Stack(); }

void CIE_Shift::Construct_Inf_Stack() {
  CInform_Line& line = AddLine();
  // 0x95 (1001 0101) gives codeset 5, locking 0, identifier 1 and format 1.
  line.Add_Inf_Field("New Codeset Identification", 3, 0, IF_Codeset_Identification);
  line.Add_Inf_Field("Locking", 1, 3, IF_Locking);
  line.Add_Inf_Field("Information Element", 3, 4, IF_SL_Information_Element_Identifier);
  AddFormatBit(line);
}

CIE_Congestion_Level::CIE_Congestion_Level() : CIE_Single_Octet(3) { Construct_Inf_Stack(); }

void CIE_Congestion_Level::Construct_Inf_Stack() {
  CInform_Line& line = AddLine();
  line.Add_Inf_Field("Congestion level", 4, 0, IF_Congestion_Level);
  line.Add_Inf_Field("Information Element", 3, 4, IF_SL_Information_Element_Identifier);
  AddFormatBit(line);
}

CIE_More_Data::CIE_More_Data() : CIE_Single_Octet(0x20) { Construct_Inf_Stack(); }
void CIE_More_Data::Construct_Inf_Stack() { AddNamedByAllBits(AddLine()); }

CIE_Sending_Complete::CIE_Sending_Complete() : CIE_Single_Octet(0x21) { Construct_Inf_Stack(); }
void CIE_Sending_Complete::Construct_Inf_Stack() { AddNamedByAllBits(AddLine()); }

CIE_Repeat_Indicator::CIE_Repeat_Indicator() : CIE_Single_Octet(0x52) { Construct_Inf_Stack(); }
void CIE_Repeat_Indicator::Construct_Inf_Stack() { AddNamedByAllBits(AddLine()); }
