/*
 * Walks the octets of one information element and prints each through a template line. Offer sets
 * the element's place in the message, Contents turns that into a bounded cursor, and WalkGroups or
 * TranslateHeadThenRepeat picks a line for each octet. Templates are copied before loading, so
 * they serve again for the next message. The presets vector runs parallel to Inf_Stack and tells
 * which lines end an octet group.
 */
#include "dchan/ie_base.h"

const _TInf_Value_tag IF_ExtBit[2] = {{1, "Not continued"}, {0, "Continued"}};
const _TInf_Value_tag IF_Coding_Standart[4] = {
    {0, "CCITT standardized coding"},
    {1, "Reserved for other international standards"},
    {2, "National standard"},
    {3, "Standard defined for the network present on the network side of the interface"},
};
const _TInf_Value_tag IF_Spare[1] = {{0, "Spare"}};
const _TInf_Value_tag IF_Protocol_Discriminator[1] = {{0x08, "Q.931 user-network call control messages"}};
// The values are not the indices: the entry at index 6 holds 7, and the last one holds 0x0A.
const _TInf_Value_tag IF_Location[8] = {
    {0, "User"},
    {1, "Private network serving the local user"},
    {2, "Public network serving the local user"},
    {3, "Transit network"},
    {4, "Public network serving the remote user"},
    {5, "Private network serving the remote user"},
    {7, "International network"},
    {0x0A, "Network beyond interworking point"},
};

void AddExtensionBit(CInform_Line& line) { line.Add_Inf_Field("Extension Bit", 1, 7, IF_ExtBit); }

void CIE_Base::Offer(const unsigned short* data, int count, int position, int length) {
  Data = data;
  Count = data != nullptr && count > 0 ? count : 0;
  Position = position;
  Length = length;
}

OctetCursor CIE_Base::Message() const { return OctetCursor(Data, static_cast<std::size_t>(Count)); }

OctetCursor CIE_Base::Contents() const {
  if (Position < 0 || Length <= 0) return OctetCursor();
  // Skips the identifier and length octets. The first contents octet, at Position + 2, therefore
  // prints as octet 3.
  return Message().Window(static_cast<std::size_t>(Position) + 2, static_cast<std::size_t>(Length));
}

CInform_Line& CIE_Base::AddLine() {
  // Every line needs its preset entry at the same index. The returned reference lasts only until
  // the next AddLine, which may move the lines.
  presets.push_back(-1);
  return Inf_Stack.emplace_back();
}

void CIE_Base::EndsGroup(bool ends) {
  // The extension bit must already be the line's last field, because the preset is written into
  // that field.
  CInform_Line& line = Inf_Stack.back();
  line.LastField().SetValue(ends ? 1 : 0);
  presets.back() = ends ? 1 : 0;
}

bool CIE_Base::IsGroupLine(std::size_t line) const { return line < presets.size() && presets[line] >= 0; }

bool CIE_Base::Preset(std::size_t line) const { return IsGroupLine(line) && presets[line] == 1; }

void CIE_Base::PrintOctet(const CInform_Line& line, std::size_t index, unsigned short octet,
                          std::ostream& out) const {
  CInform_Line work = line;
  work.Load(octet);
  TranslateLine(OctetNumber(index), work, out);
}

std::size_t CIE_Base::NextLine(std::size_t line, bool group_ended) const {
  if (!group_ended || Preset(line)) return line + 1;
  // The group ended early: pass over its absent optional octets to the next group's first line.
  std::size_t next = line + 1;
  while (next < Inf_Stack.size() && !Preset(next)) ++next;
  return next + 1;
}

int CIE_Base::WalkGroups(OctetCursor& octets, std::ostream& out) {
  std::size_t line = 0;
  while (line < Inf_Stack.size() && !octets.AtEnd()) {
    line = ChooseLine(line, octets.Peek());
    // Has to come before the size check: kStopWalk is the largest size_t and would otherwise pass
    // for a normal end.
    if (line == kStopWalk) return ELEMENT_PRINTED_WITH_ERROR;
    if (line >= Inf_Stack.size()) break;

    if (!IsGroupLine(line)) {
      // A repeating line takes every remaining octet, without extension bits.
      while (!octets.AtEnd()) {
        const std::size_t index = octets.Index();
        PrintOctet(Inf_Stack[line], index, octets.Next(), out);
      }
      break;
    }

    CInform_Line work = Inf_Stack[line];
    const std::size_t index = octets.Index();
    work.Load(octets.Next());
    // Runs before the extension bit is read and the octet is printed, so a hook's changes to the
    // copy count for both.
    AfterLoad(line, work);
    const bool group_ended = work.LastField().Value() == 1;
    // A line with preset 1 closes its group, so a cleared extension bit there is an error and the
    // octet itself is not printed.
    if (Preset(line) && !group_ended) return WriteError(out, "Error, extension bit must be equal 1");
    TranslateLine(OctetNumber(index), work, out);
    line = NextLine(line, group_ended);
  }
  return ELEMENT_PRINTED;
}

int CIE_Base::TranslateHeadThenRepeat(unsigned short identifier, std::ostream& out) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  if (octets.AtEnd()) return ELEMENT_PRINTED;
  CInform_Line head = Inf_Stack.at(0);
  const std::size_t index = octets.Index();
  head.Load(octets.Next());
  AfterLoad(0, head);
  TranslateLine(OctetNumber(index), head, out);
  while (!octets.AtEnd()) {
    const std::size_t next = octets.Index();
    PrintOctet(Inf_Stack.at(1), next, octets.Next(), out);
  }
  return ELEMENT_PRINTED;
}

int CIE_Base::WriteError(std::ostream& out, const char* text) {
  out << "\t\t\t" << text << '\n';
  return ELEMENT_PRINTED_WITH_ERROR;
}
