/*
 * Decodes the element that names the channel a call is to use. Its layout depends on its own
 * contents: octet 3 tells whether an interface identifier follows, and octet 3.2 tells whether the
 * channel is given as a slot map or as a number. AfterLoad stores these two answers as the octets
 * are read, and ChooseLine uses them to pick the layout for a later octet. Translate clears both
 * before it starts the walk.
 */
#include "dchan/ie_channel_identification.h"

const _TInf_Value_tag IF_CI_Information_Channel_Selection_Basic_Interface[4] = {
    {0, "No channel"}, {1, "B1 channel"}, {2, "B2 channel"}, {3, "Any channel"}};
const _TInf_Value_tag IF_CI_Information_Channel_Selection_Other_Interfaces[4] = {
    {0, "No channel"}, {1, "As indicated in following octets"}, {2, "Reserved"}, {3, "Any channel"}};
const _TInf_Value_tag IF_CI_D_Channel_Indicator[2] = {{0, "The channel identified is not the D-channel"},
                                                      {1, "the channel identified is the D-channel"}};
const _TInf_Value_tag IF_CI_Preferred_Exclusive[2] = {
    {0, "Indicated channel is preferred"}, {1, "Enxclusive: only the indicated channel is acceptable"}};
const _TInf_Value_tag IF_CI_Interface_Type[2] = {{0, "Basic interface"}, {1, "Other interface"}};
const _TInf_Value_tag IF_CI_Interface_Identifier_Present[2] = {
    {0, "Interface implicitly identified"}, {1, "Interface explicitly identified in one or more octets"}};
const _TInf_Value_tag IF_CI_Channel_Type_Map_Element_Type[4] = {
    {3, "B-channel units"}, {6, "H0-channel units"}, {8, "H11-channel units"}, {9, "H12-channel units"}};
const _TInf_Value_tag IF_CI_Number_map[2] = {
    {0, "Channel is indicated by the number in the following octet"},
    {1, "Channel is indicated by the slot map in the following octet(s)."}};

namespace {

// Indexes into Inf_Stack, in the order of construction. The last two are alternatives for the same
// octet, and ChooseLine decides between them.
enum ChannelLine : std::size_t {
  OCTET_3 = 0,
  INTERFACE_IDENTIFIER,  // octet 3.1
  CHANNEL_TYPE,          // octet 3.2
  SLOT_MAP,              // octet 3.3 as a slot map
  CHANNEL_NUMBER,        // octet 3.3 as a channel number
};

// Field positions in the order they are added to octet 3, not bit numbers: INTERFACE_TYPE is field
// 4 but sits in bit 5, because the first field is two bits wide. A field inserted before them
// shifts these values.
enum Octet3Field : std::size_t { CHANNEL_SELECTION = 0, INTERFACE_TYPE = 4, IDENTIFIER_PRESENT = 5 };
constexpr std::size_t kNumberMapField = 1;
constexpr unsigned short kOtherInterface = 1;

}  // namespace

CIE_Channel_Identification::CIE_Channel_Identification() : CIE_Base(0x18) { Construct_Inf_Stack(); }

void CIE_Channel_Identification::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Information Channel Selection", 2, 0, IF_CI_Information_Channel_Selection_Basic_Interface);
  octet3.Add_Inf_Field("D-channel Indicator", 1, 2, IF_CI_D_Channel_Indicator);
  octet3.Add_Inf_Field("Preferred/exclusive", 1, 3, IF_CI_Preferred_Exclusive);
  octet3.Add_Inf_Field("Spare", 1, 4);
  octet3.Add_Inf_Field("Interface Type", 1, 5, IF_CI_Interface_Type);
  octet3.Add_Inf_Field("Interface Idientifier Present", 1, 6, IF_CI_Interface_Identifier_Present);
  AddExtensionBit(octet3);
  EndsGroup(true);

  CInform_Line& interface = AddLine();
  interface.Add_Inf_Field("Interface Identifier", 7, 0);
  AddExtensionBit(interface);
  EndsGroup(false);

  CInform_Line& type = AddLine();
  type.Add_Inf_Field("Channel Type/Map Element Type", 4, 0, IF_CI_Channel_Type_Map_Element_Type);
  type.Add_Inf_Field("Number/Map", 1, 4, IF_CI_Number_map);
  type.Add_Inf_Field("Coding Standard", 2, 5, IF_Coding_Standart);
  AddExtensionBit(type);
  EndsGroup(true);

  // All eight bits belong to the map, so this layout has no extension bit, unlike the channel
  // number below.
  AddLine().Add_Inf_Field("Slot Map", 8, 0);

  CInform_Line& number = AddLine();
  number.Add_Inf_Field("Channel Number", 7, 0);
  AddExtensionBit(number);
  EndsGroup(true);
}

std::size_t CIE_Channel_Identification::ChooseLine(std::size_t line, unsigned short /*octet*/) {
  // Without an explicit identifier, the octet after octet 3 is already octet 3.2.
  if (line == INTERFACE_IDENTIFIER && interface_identifier_present == 0) return CHANNEL_TYPE;
  // A Number/Map bit of 0 means a channel number: after an octet 3.2 of 0x83 the next octet, say
  // 0x81, is read as channel 1.
  if (line == SLOT_MAP && slot_map == 0) return CHANNEL_NUMBER;
  return line;
}

void CIE_Channel_Identification::AfterLoad(std::size_t line, CInform_Line& work) {
  if (line == OCTET_3) {
    // The same two selection bits mean different things per interface type. Octet 0xA9 has
    // selection 1 and interface type 1, so it reads "As indicated in following octets" where a
    // basic interface would give "B1 channel".
    if (work.Field(INTERFACE_TYPE).Value() == kOtherInterface)
      work.Field(CHANNEL_SELECTION).SetTable(IF_CI_Information_Channel_Selection_Other_Interfaces);
    interface_identifier_present = work.Field(IDENTIFIER_PRESENT).Value();
  } else if (line == CHANNEL_TYPE) {
    // Has to be stored before the following octet is reached, as ChooseLine needs it there.
    slot_map = work.Field(kNumberMapField).Value();
  }
}

std::size_t CIE_Channel_Identification::NextLine(std::size_t line, bool group_ended) const {
  // The interface identifier runs over octets 3.1 until one has its extension bit set; octet 3.2
  // follows it.
  if (line == INTERFACE_IDENTIFIER) return group_ended ? CHANNEL_TYPE : INTERFACE_IDENTIFIER;
  return CIE_Base::NextLine(line, group_ended);
}

int CIE_Channel_Identification::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  // Both flags live in the object, so values left by an earlier element would otherwise steer this
  // walk whenever the contents end before setting them anew.
  interface_identifier_present = 0;
  slot_map = 0;
  OctetCursor octets = Contents();
  // No length limit is applied here; the result of the walk is returned as it is.
  return WalkGroups(octets, out);
}
