/*
 * Decodes the two elements that carry telephone numbers, the called and the calling party's. Both
 * begin with the same octet for numbering plan and number type, built by one helper, and end with
 * a layout for a single digit character. The calling number can have an extra octet between them,
 * so it goes through the grouped walk, while the called number uses TranslateHeadThenRepeat.
 */
#include "dchan/ie_party_number.h"

const _TInf_Value_tag IF_Numbering_Plan_Identification[7] = {
    {0, "Unknown"},
    {1, "ISDN/Telephony numbering plan (CCITT Rec. E.164/E.163)"},
    {3, "Data numbering plan (CCITT Rec. X.121)"},
    {4, "Telex numbering plan (CCITT Rec. F.69)"},
    {8, "National standard numbering plan"},
    {9, "Private numbering plan"},
    {0x0F, "Reserved for extension"},
};
const _TInf_Value_tag IF_Type_Of_Number[7] = {
    {0, "Unknown"},         {1, "International number"}, {2, "National number"},
    {3, "Network specific number"}, {4, "Subscriber number"}, {6, "Abbreviated number"},
    {7, "Reserved for extension"},
};
const _TInf_Value_tag IF_Calling_PN_Screening_Indicator[4] = {
    {0, "User-provided, not screened"},
    {1, "User-provided, verified and passed"},
    {2, "User-provided, verified and failed"},
    {3, "Network provided"},
};
const _TInf_Value_tag IF_Calling_PN_Presentation_Indicator[4] = {
    {0, "Presentation allowed"},
    {1, "Presentation restricted"},
    {2, "Number not available due to interworking"},
    {3, "Reserved"},
};

namespace {

// Adds the extension bit but leaves grouping to the caller, since only the calling number has an
// octet 3a. Octet 0x21 reads as plan 1, type 2 "National number", with extension bit 0.
void AddNumberTypeLine(CInform_Line& octet3) {
  octet3.Add_Inf_Field("Numbering Plan Identification", 4, 0, IF_Numbering_Plan_Identification);
  octet3.Add_Inf_Field("Type Of Number", 3, 4, IF_Type_Of_Number);
  AddExtensionBit(octet3);
}

}  // namespace

CIE_Called_Party_Number::CIE_Called_Party_Number() : CIE_Base(0x70) { Construct_Inf_Stack(); }

void CIE_Called_Party_Number::Construct_Inf_Stack() {
  AddNumberTypeLine(AddLine());
  // One layout stands for one digit; FORMAT_CHARACTER is used because digits arrive as character
  // codes.
  AddLine().Add_Inf_Field("Number digits", 8, 0, FORMAT_CHARACTER);
}

int CIE_Called_Party_Number::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  return TranslateHeadThenRepeat(identifier, out);
}

CIE_Calling_Party_Number::CIE_Calling_Party_Number() : CIE_Base(0x6C) { Construct_Inf_Stack(); }

void CIE_Calling_Party_Number::Construct_Inf_Stack() {
  AddNumberTypeLine(AddLine());
  // An extension bit of 0 in octet 3 means that octet 3a follows; with 1 the digits start at once.
  EndsGroup(false);

  CInform_Line& octet3a = AddLine();
  // An octet of 0x83 gives screening 3, "Network provided", and presentation 0, "Presentation
  // allowed".
  octet3a.Add_Inf_Field("Screening Indicator", 2, 0, IF_Calling_PN_Screening_Indicator);
  octet3a.Add_Inf_Field("Spare", 3, 2);
  octet3a.Add_Inf_Field("Presentation Indicator", 2, 5, IF_Calling_PN_Presentation_Indicator);
  AddExtensionBit(octet3a);
  EndsGroup(true);

  AddLine().Add_Inf_Field("Number Digits", 8, 0, FORMAT_CHARACTER);
}

int CIE_Calling_Party_Number::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  // A failed walk returns here, so the length error is written only after a walk that succeeded.
  if (WalkGroups(octets, out) != ELEMENT_PRINTED) return ELEMENT_PRINTED_WITH_ERROR;
  // With octets 3 and 3a present, 22 octets leave room for 20 digits. The text counts the
  // identifier and length octets too.
  if (Length > 22) return WriteError(out, "Error, Calling Party Number length must be <= 24 bytes");
  return ELEMENT_PRINTED;
}
