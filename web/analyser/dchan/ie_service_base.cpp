/*
 * Holds what the bearer and low layer capability elements share: the layouts for transfer and
 * layer octets, and the rules for choosing among them. While a derived class builds its list, the
 * positions of the layer lines and of both forms of octet 5b are recorded. During the walk
 * AfterLoad remembers the layer 1 protocol, and ChooseLine uses it with those positions to skip
 * absent octets. TranslateService ties this together and checks the length at the end.
 */
#include "dchan/ie_service_base.h"

#include "dchan/service_tables.h"

// Octets 4, 4a and 4b form one group, so only the last of them closes it.
void CIE_Service_Base::AddTransferLines() {
  CInform_Line& octet4 = AddLine();
  octet4.Add_Inf_Field("Information Transfer Rate", 5, 0, IF_Information_Transfer_Rate);
  octet4.Add_Inf_Field("Transfer Mode", 2, 5, IF_Transfer_Mode);
  AddExtensionBit(octet4);
  EndsGroup(false);

  CInform_Line& octet4a = AddLine();
  octet4a.Add_Inf_Field("Establishment", 2, 0, IF_Establishment);
  octet4a.Add_Inf_Field("Configuration", 2, 2, IF_Configuration);
  octet4a.Add_Inf_Field("Structure", 3, 4, IF_Structure);
  AddExtensionBit(octet4a);
  EndsGroup(false);

  CInform_Line& octet4b = AddLine();
  octet4b.Add_Inf_Field("Information Transfer Rate", 5, 0, IF_Information_Transfer_Rate);
  octet4b.Add_Inf_Field("Symmetry", 2, 5, IF_Symmetry);
  AddExtensionBit(octet4b);
  EndsGroup(true);
}

void CIE_Service_Base::AddLayer1Lines() {
  // The size before AddLine is the index the new line will get, so it must be stored first.
  layer_lines[1] = Inf_Stack.size();
  CInform_Line& octet5 = AddLine();
  octet5.Add_Inf_Field("User Information Layer 1 Protocol", 5, 0, IF_User_Information_Layer_1_Protocol);
  octet5.Add_Inf_Field("Layer Identificator", 2, 5, IF_Layer_Identificator);
  AddExtensionBit(octet5);
  EndsGroup(false);

  CInform_Line& octet5a = AddLine();
  octet5a.Add_Inf_Field("User Rate", 5, 0, IF_User_Rate);
  octet5a.Add_Inf_Field("Negotiation", 1, 5, IF_Negotiation);
  octet5a.Add_Inf_Field("Synchronous/asynchronous", 1, 6, IF_Synchronous_Asynchronous);
  AddExtensionBit(octet5a);
  EndsGroup(false);

  v110_line = Inf_Stack.size();
  CInform_Line& octet5b = AddLine();
  octet5b.Add_Inf_Field("Spare", 1, 0, IF_Spare);
  octet5b.Add_Inf_Field("Flow Control On Reception (Rx)", 1, 1, IF_Flow_Control_On_Reception_Rx);
  octet5b.Add_Inf_Field("Flow Control On Transmission (Tx)", 1, 2, IF_Flow_Control_On_Transmission_Tx);
  octet5b.Add_Inf_Field("Network Independent Clock (NIC) on Reception (Rx)", 1, 3, IF_NIC_On_Reception_Rx);
  octet5b.Add_Inf_Field("Network Independent Clock (NIC) on Transmission (Tx)", 1, 4, IF_NIC_On_Transmission_Tx);
  octet5b.Add_Inf_Field("Intermediate rate", 2, 5, IF_Intermediate_Rate);
  AddExtensionBit(octet5b);
  // The group stays open, since the derived class adds the V.120 form and octets 5c and 5d after
  // this.
  EndsGroup(false);
}

// Meant for layers 2 and 3: any value but 2 gets the layer 3 name. Callers pass ends_group as
// false when an optional octet continues the layer.
void CIE_Service_Base::AddLayerProtocolLine(unsigned short layer, ValueTable protocols, bool ends_group) {
  layer_lines[layer] = Inf_Stack.size();
  CInform_Line& line = AddLine();
  line.Add_Inf_Field(layer == 2 ? "User Information Layer 2 Protocol" : "User Information Layer 3 Protocol", 5, 0,
                     protocols);
  line.Add_Inf_Field("Layer Identificator", 2, 5, IF_Layer_Identificator);
  AddExtensionBit(line);
  EndsGroup(ends_group);
}

std::size_t CIE_Service_Base::LayerChoice(std::size_t line, unsigned short octet) const {
  // Octets 5, 6 and 7 are each optional and name their layer in bits 6-7: an absent layer's
  // octet must not take the next layer's.
  const bool starts_layer = line == layer_lines[1] || line == layer_lines[2] || line == layer_lines[3];
  // Bits 5 and 6, counted from 0, hold the layer: 0xC2 >> 5 is 6, and 6 & 3 is 2. Where layer 1
  // was expected, this octet moves the walk to the layer 2 line.
  const unsigned short layer = (octet >> 5) & 3;
  // Moves forward only; a layer number of 0, or one whose line is not further on, leaves the
  // choice as it was.
  if (starts_layer && layer != 0 && layer_lines[layer] > line) return layer_lines[layer];
  return line;
}

std::size_t CIE_Service_Base::ChooseLine(std::size_t line, unsigned short octet) {
  // Runs first, so that an octet for a later layer is moved on before the octet 5b rules are
  // applied.
  line = LayerChoice(line, octet);
  // Octet 5b has one layout per rate adaption; any other layer 1 protocol has no octet 5b.
  if (line != v110_line && line != v120_line) return line;
  // If the bearer list has the V.110 form at 6 and the V.120 form at 7, V.110 uses 6 and then goes
  // from 7 to 8, octet 5c. V.120 goes from 6 to 7 instead.
  if (layer1_protocol == kRateAdaptionV110) return line == v110_line ? v110_line : v120_line + 1;
  if (layer1_protocol == kRateAdaptionV120) return v120_line;
  return kStopWalk;
}

void CIE_Service_Base::AfterLoad(std::size_t line, CInform_Line& work) {
  // Octet 5 comes before octet 5b, so the protocol is known by the time ChooseLine has to pick a
  // form.
  if (line == layer_lines[1]) layer1_protocol = work.Field(0).Value();
}

int CIE_Service_Base::TranslateService(unsigned short identifier, std::ostream& out, int length_limit,
                                       const char* length_error) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  // Cleared so that the protocol of an element decoded earlier cannot choose the octet 5b form for
  // this one.
  layer1_protocol = 0;
  OctetCursor octets = Contents();
  if (WalkGroups(octets, out) != ELEMENT_PRINTED) return ELEMENT_PRINTED_WITH_ERROR;
  // The limit applies to the contents alone, while the callers' texts give it with two header
  // octets added.
  if (Length > length_limit) return WriteError(out, length_error);
  return ELEMENT_PRINTED;
}
