/*
 * Decodes an information element that describes a bearer service, by laying out its octets and
 * leaving the walk over them to CIE_Service_Base. The constructor builds the list of octet
 * layouts, and Translate hands the base class this element's length limit and error text. The
 * layouts stand in the order in which the octets arrive, because the base class picks them by
 * their position in the list.
 */
#include "dchan/ie_bearer_capability.h"

#include "dchan/service_tables.h"

CIE_Bearer_Capability::CIE_Bearer_Capability() : CIE_Service_Base(0x04) { Construct_Inf_Stack(); }

void CIE_Bearer_Capability::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Information Transfer Capability", 5, 0, IF_Information_Transfer_Capability);
  octet3.Add_Inf_Field("Coding Standard", 2, 5, IF_Coding_Standart);
  AddExtensionBit(octet3);
  EndsGroup(true);

  AddTransferLines();
  AddLayer1Lines();

  // Second layout for octet 5b, beside the one AddLayer1Lines has just added. Octet 5c must come
  // directly after it, since ChooseLine reaches 5c as v120_line + 1.
  CInform_Line& v120 = AddLine();
  v120.Add_Inf_Field("Spare", 1, 0, IF_Spare);
  v120.Add_Inf_Field("In-band/Out-band negotiation", 1, 1, IF_In_Out_Band_Negotiation);
  v120.Add_Inf_Field("Assignor/assignee", 1, 2, IF_Assignor_Assignee);
  v120.Add_Inf_Field("Logical link identifier negotiation", 1, 3, IF_Logical_Link_Identifier_Negotiation);
  v120.Add_Inf_Field("Mode of operation", 1, 4, IF_Mode_Of_Operation);
  v120.Add_Inf_Field("Multiple frame establishment support in data link", 1, 5,
                     IF_Multiple_Frame_Establishment_Support_In_Data_Link);
  v120.Add_Inf_Field("Rate adaption header/no header", 1, 6, IF_Rate_Adaption_Header_No_Header);
  AddExtensionBit(v120);
  EndsGroup(false);
  MarkV120Line();

  CInform_Line& octet5c = AddLine();
  octet5c.Add_Inf_Field("Parity information", 3, 0, IF_Parity_Information);
  octet5c.Add_Inf_Field("Number of data bits excluding parity bit if present", 2, 3,
                        IF_Number_Of_Data_Bits_Excluding_Parity_Bit_If_Present);
  octet5c.Add_Inf_Field("Number of stop bits", 2, 5, IF_Number_Of_Stop_Bits);
  AddExtensionBit(octet5c);
  EndsGroup(false);

  CInform_Line& octet5d = AddLine();
  octet5d.Add_Inf_Field("Modem type", 6, 0, IF_Modem_Type);
  octet5d.Add_Inf_Field("Duplex mode", 1, 6, IF_Duplex_Mode);
  AddExtensionBit(octet5d);
  EndsGroup(true);

  AddLayerProtocolLine(2, IF_User_Information_Layer_2_Protocol, true);
  AddLayerProtocolLine(3, IF_User_Information_Layer_3_Protocol, true);
}

int CIE_Bearer_Capability::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  // Of the twelve layouts at most eleven can apply, as the two forms of octet 5b exclude each
  // other. The text says 13 because it also counts the identifier and length octets.
  return TranslateService(identifier, out, 11, "Error, Bearer capability length must be <= 13 bytes");
}
