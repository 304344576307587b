/*
 * Decodes an element of up to three octets that describes the high layer of a call. The
 * constructor lays out octets 3, 4 and 4a, and Translate passes the contents to the base class
 * walk, then checks the length.
 */
#include "dchan/ie_high_layer_compatibility.h"

#include "dchan/service_tables.h"

CIE_High_Layer_Compatibility::CIE_High_Layer_Compatibility() : CIE_Base(0x7D) { Construct_Inf_Stack(); }

void CIE_High_Layer_Compatibility::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Presentation Method Of Protocol Profile", 2, 0, IF_HLC_Presentation_Method_Of_Protocol_Profile);
  octet3.Add_Inf_Field("Interpretation", 3, 2, IF_HLC_Interpretation);
  octet3.Add_Inf_Field("Coding Standard", 2, 5, IF_Coding_Standart);
  AddExtensionBit(octet3);
  EndsGroup(true);

  CInform_Line& octet4 = AddLine();
  octet4.Add_Inf_Field("High Layer Characteristics Identification", 7, 0);
  AddExtensionBit(octet4);
  // Octet 4 can be continued by octet 4a, so the group is closed on that later line.
  EndsGroup(false);

  CInform_Line& octet4a = AddLine();
  octet4a.Add_Inf_Field("Extended High Layer Characteristics Identification", 7, 0,
                        IF_HLC_Extended_High_Layer_Characteristics_Identification);
  AddExtensionBit(octet4a);
  EndsGroup(true);
}

int CIE_High_Layer_Compatibility::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  // Any other result of the walk is reported as an error, and the length check is skipped.
  if (WalkGroups(octets, out) != ELEMENT_PRINTED) return ELEMENT_PRINTED_WITH_ERROR;
  // Three layouts allow three octets; the text adds the identifier and length octets to reach 5.
  if (Length > 3) return WriteError(out, "Error, High layer compatibility length must be <= 5 bytes");
  return ELEMENT_PRINTED;
}
