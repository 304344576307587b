/*
 * Lays out a subaddress element as two octet templates, one for octet 3 and one for the
 * information octets, and leaves the walk over the contents to the base class. AfterLoad changes
 * how the odd/even bit is named once the type of subaddress is known.
 */
#include "dchan/ie_subaddress.h"

const _TInf_Value_tag IF_Odd_Even_Indicator[2] = {{0, "Even number or address signals"},
                                                  {1, "Odd number or address signals"}};
const _TInf_Value_tag IF_NOT_Odd_Even_Indicator[2] = {
    {0, "Has no significance, when the type of subaddress is NSAP"},
    {1, "Has no significance, when the type of subaddress is NSAP"},
};
const _TInf_Value_tag IF_Type_Of_Subaddress[2] = {{0, "NSAP (X.213/ISO 8348 AD2)"}, {2, "User specified"}};

namespace {

// The indexes follow the order of the Add_Inf_Field calls for octet 3, so both must change
// together.
enum SubaddressField : std::size_t { SPARE = 0, ODD_EVEN, TYPE_OF_SUBADDRESS };
constexpr unsigned short kNsap = 0;

}  // namespace

CIE_Sub_Address::CIE_Sub_Address(unsigned short identifier) : CIE_Base(identifier) { Construct_Inf_Stack(); }

void CIE_Sub_Address::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Spare", 3, 0);
  octet3.Add_Inf_Field("Odd/even Indicator", 1, 3, IF_Odd_Even_Indicator);
  octet3.Add_Inf_Field("Type Of Subaddress", 3, 4, IF_Type_Of_Subaddress);
  AddExtensionBit(octet3);
  AddLine().Add_Inf_Field("Subaddress Information", 8, 0);
}

// Octet 0x88 has type 0 and gets the no-significance text; 0xA8 has type 2 and keeps the odd one.
void CIE_Sub_Address::AfterLoad(std::size_t line, CInform_Line& work) {
  // The odd/even indicator means nothing for an NSAP address.
  if (line == 0 && work.Field(TYPE_OF_SUBADDRESS).Value() == kNsap)
    work.Field(ODD_EVEN).SetTable(IF_NOT_Odd_Even_Indicator);
}

int CIE_Sub_Address::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  return TranslateHeadThenRepeat(identifier, out);
}
