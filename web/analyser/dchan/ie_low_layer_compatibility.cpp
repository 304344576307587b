/*
 * Decodes an element that describes the lower three layers of a connection, using the walk and
 * shared layouts of CIE_Service_Base. Its list differs from the bearer capability's in three
 * places: octet 3 can be continued by octet 3a, and the layer 2 and layer 3 octets can each be
 * continued by an optional information octet. Translate passes on only the length limit and the
 * error text.
 */
#include "dchan/ie_low_layer_compatibility.h"

#include "dchan/service_tables.h"

CIE_Low_Layer_Compatibility::CIE_Low_Layer_Compatibility() : CIE_Service_Base(0x7C) { Construct_Inf_Stack(); }

void CIE_Low_Layer_Compatibility::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Information Transfer Capability", 5, 0, IF_Information_Transfer_Capability);
  octet3.Add_Inf_Field("Coding Standard", 2, 5, IF_Coding_Standart);
  AddExtensionBit(octet3);
  // Octet 3a belongs to the same group, so the group is closed there and not here.
  EndsGroup(false);

  CInform_Line& octet3a = AddLine();
  octet3a.Add_Inf_Field("Spare", 6, 0, IF_Spare);
  octet3a.Add_Inf_Field("Negotiation Indicator", 1, 6, IF_LLC_Negotiation_Indicator);
  AddExtensionBit(octet3a);
  EndsGroup(true);

  AddTransferLines();
  AddLayer1Lines();

  // Must stand between the octet 5b layout from AddLayer1Lines and octet 5c, because ChooseLine
  // steps from this position to the next one to reach 5c.
  CInform_Line& v120 = AddLine();
  v120.Add_Inf_Field("Spare", 1, 0);
  v120.Add_Inf_Field("In-band/Out-band negotiation", 1, 1, IF_In_Out_Band_Negotiation);
  v120.Add_Inf_Field("Assignor/assignee", 1, 2, IF_Assignor_Assignee);
  v120.Add_Inf_Field("Logical Link Identifier Negotiation", 1, 3, IF_Logical_Link_Identifier_Negotiation);
  v120.Add_Inf_Field("Mode Of Operation", 1, 4, IF_Mode_Of_Operation);
  v120.Add_Inf_Field("Multiple Frame Establishment Support In Data Link", 1, 5,
                     IF_Multiple_Frame_Establishment_Support_In_Data_Link);
  v120.Add_Inf_Field("Rate Adaption Header/No Header", 1, 6, IF_Rate_Adaption_Header_No_Header);
  AddExtensionBit(v120);
  EndsGroup(false);
  MarkV120Line();

  CInform_Line& octet5c = AddLine();
  octet5c.Add_Inf_Field("Parity Information", 3, 0, IF_Parity_Information);
  octet5c.Add_Inf_Field("Number Of Data Bits Excluding Parity Bit If Present", 2, 3,
                        IF_Number_Of_Data_Bits_Excluding_Parity_Bit_If_Present);
  octet5c.Add_Inf_Field("Number Of Stop Bits", 2, 5, IF_Number_Of_Stop_Bits);
  AddExtensionBit(octet5c);
  EndsGroup(false);

  CInform_Line& octet5d = AddLine();
  octet5d.Add_Inf_Field("Modem type", 6, 0, IF_Modem_Type);
  octet5d.Add_Inf_Field("Duplex Mode", 1, 6, IF_Duplex_Mode);
  AddExtensionBit(octet5d);
  EndsGroup(true);

  // Passing false leaves the group open for octet 6a, which closes it; layer 3 does the same with
  // octet 7a.
  AddLayerProtocolLine(2, IF_User_Information_Layer_2_Protocol, false);
  CInform_Line& octet6a = AddLine();
  octet6a.Add_Inf_Field("Optional Layer 2 Protocol Information", 7, 0);
  AddExtensionBit(octet6a);
  EndsGroup(true);

  AddLayerProtocolLine(3, IF_User_Information_Layer_3_Protocol, false);
  CInform_Line& octet7a = AddLine();
  octet7a.Add_Inf_Field("Optional Layer 3 Protocol Information", 7, 0);
  AddExtensionBit(octet7a);
  EndsGroup(true);
}

int CIE_Low_Layer_Compatibility::Translate(unsigned short identifier, std::ostream& out,
                                           unsigned short /*size*/) {
  // Fifteen layouts, less one because a single form of octet 5b applies, give 14 octets. The
  // identifier and length octets make up the 16 in the text.
  return TranslateService(identifier, out, 14, "Error, Low layer compatibility length must be <= 16 bytes");
}
