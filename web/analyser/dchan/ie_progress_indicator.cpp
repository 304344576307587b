/*
 * Decodes a two-octet element that reports events during call setup. The layouts do not depend on
 * the contents, so Translate pairs them with the octets in order, without the grouped walk or its
 * hooks.
 */
#include "dchan/ie_progress_indicator.h"

const _TInf_Value_tag IF_Progress_Indicator_Progress_Description[5] = {
    {1, "Call is not end-to-end ISDN: further progress information may be available in-band"},
    {2, "Destination address is non-ISDN"},
    {3, "Origination address is non-ISDN"},
    {4, "Call has returned to the ISDN"},
    {8, "In-band information or appropriate pattern now available"},
};

CIE_Progress_Indicator::CIE_Progress_Indicator() : CIE_Base(0x1E) { Construct_Inf_Stack(); }

void CIE_Progress_Indicator::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Location", 4, 0, IF_Location);
  octet3.Add_Inf_Field("Spare", 1, 4);
  octet3.Add_Inf_Field("Coding Standart", 2, 5, IF_Coding_Standart);
  AddExtensionBit(octet3);

  CInform_Line& octet4 = AddLine();
  octet4.Add_Inf_Field("Progress Description", 7, 0, IF_Progress_Indicator_Progress_Description);
  octet4.Add_Inf_Field("Not used", 1, 7);
}

int CIE_Progress_Indicator::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  // The loop ends with whichever runs out first, layouts or octets, so octets beyond the second
  // are not printed.
  for (const CInform_Line& line : Inf_Stack) {
    if (octets.AtEnd()) break;
    // Read in a statement of its own, because the order in which call arguments are evaluated is
    // not fixed and Next moves the cursor.
    const std::size_t index = octets.Index();
    PrintOctet(line, index, octets.Next(), out);
  }
  // The text counts the identifier and length octets as well: 2 + 2 = 4.
  if (Length > 2) return WriteError(out, "Error, Progress indicator length must be = 4 bytes");
  return ELEMENT_PRINTED;
}
