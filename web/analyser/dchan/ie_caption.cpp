/*
 * Decodes the header at the start of a message and prints it under the name of the message.
 * Translate steps through up to five one-octet layouts, and the length read from the second octet
 * decides which call reference layouts are used. Text is gathered in two streams, so that the
 * name, found in the last header octet, can go out ahead of the other lines.
 */
#include "dchan/ie_caption.h"

#include <algorithm>
#include <sstream>
#include <string>

const _TInf_Value_tag IF_Length_Of_Call_Reference[3] = {{0, "0 Bytes"}, {1, "1 Byte"}, {2, "2 Bytes"}};
const _TInf_Value_tag IF_Call_Reference_Flag[2] = {
    {0, "Message is sent FROM origination side"},
    {1, "Message is sent TO origination side"},
};
const _TInf_Value_tag IF_Message_Types_Full_Names[10] = {
    {0x05, "SETUP"},      {0x0D, "SETUP ACKNOWLEDGE"}, {0x07, "CONNECT"},  {0x0F, "CONNECT ACKNOWLEDGE"},
    {0x45, "DISCONNECT"}, {0x4D, "RELEASE"},           {0x5A, "RELEASE COMPLETE"},
    {0x01, "ALERTING"},   {0x02, "CALL PROCEEDING"},   {0x03, "PROGRESS"},
};

namespace {

// The values index Inf_Stack, so they must keep the order in which Construct_Inf_Stack adds its
// lines.
enum CaptionLine : int {
  PROTOCOL_DISCRIMINATOR = 0,
  CALL_REFERENCE_LENGTH,
  CALL_REFERENCE_FIRST,
  CALL_REFERENCE_SECOND,
  MESSAGE_TYPE,
  CAPTION_LINES,
};

}  // namespace

CIE_Caption::CIE_Caption() : CIE_Base(0) { Construct_Inf_Stack(); }

// Returning by value matters, because Translate can alter the layouts of the object it runs on.
CIE_Caption NewCaption() {
  static const CIE_Caption built;
  return built;
}

void CIE_Caption::Construct_Inf_Stack() {
  AddLine().Add_Inf_Field("Protocol Discriminator", 8, 0, IF_Protocol_Discriminator);
  CInform_Line& length = AddLine();
  length.Add_Inf_Field("Length of Call Reference", 4, 0, IF_Length_Of_Call_Reference);
  length.Add_Inf_Field("Spare", 4, 4);
  CInform_Line& first = AddLine();
  first.Add_Inf_Field("Call Reference Value (bits 1-7)", 7, 0);
  first.Add_Inf_Field("Call Reference Flag", 1, 7, IF_Call_Reference_Flag);
  AddLine().Add_Inf_Field("Call Reference Value (bits 8-15)", 8, 0);
  CInform_Line& type = AddLine();
  type.Add_Inf_Field("Message Type", 7, 0, IF_Message_Types_Full_Names);
  type.Add_Inf_Field("Reserved", 1, 7);
}

int CIE_Caption::Translate(unsigned short /*identifier*/, std::ostream& out, unsigned short size) {
  // The view is cut at size and Count before Position is applied, so size is measured from the
  // start of the message.
  OctetCursor octets = Message().Window(0, std::min<std::size_t>(size, static_cast<std::size_t>(Count)));
  octets = octets.Window(static_cast<std::size_t>(std::max(Position, 0)), size);
  std::ostringstream caption;
  std::ostringstream lines;
  int line = PROTOCOL_DISCRIMINATOR;
  int count = 0;
  // Stays -1 until the length octet is read. The final check then expects 2 octets when at most 1
  // was counted, so a header that ends this early fails.
  int reference_length = -1;
  unsigned reference = 0;

  while (line < CAPTION_LINES && !octets.AtEnd()) {
    if (line == CALL_REFERENCE_FIRST) {
      if (reference_length == 0) {
        // There is no reference, so the current octet is decoded as the message type in this same
        // pass.
        line = MESSAGE_TYPE;
      } else if (reference_length == 1) {
        // This edits the stored layout, not a working copy, so the new name and format stay in
        // this object for later calls.
        CInform_Field& value = Inf_Stack[CALL_REFERENCE_FIRST].Field(0);
        value.SetName("Call Reference Value");
        value.SetFormat(FORMAT_DECIMAL);
      } else if (reference_length != 2) {
        out << "\t\t\t" << caption.str() << '\n' << lines.str() << "\t\t\tWrong Length of Call Reference ";
        return 0;
      }
    }

    CInform_Line work = Inf_Stack[static_cast<std::size_t>(line)];
    const std::size_t index = octets.Index();
    work.Load(octets.Next());
    if (line == MESSAGE_TYPE) work.Field(0).GetReadValue(caption);
    TranslateLine(OctetNumber(index), work, lines);

    if (line == CALL_REFERENCE_LENGTH) {
      reference_length = work.Field(0).Value();
    } else if (line == CALL_REFERENCE_FIRST && reference_length == 2) {
      // The flag in the top bit is left out of the number: octets 0x81 0x02 give 1 * 256 + 2 =
      // 258.
      reference = work.Field(0).Value() * 256u;
    } else if (line == CALL_REFERENCE_SECOND && reference_length == 2) {
      reference += work.value;
      lines << "\t\t\tCall Reference Value " << reference << '\n';
    } else if (line == CALL_REFERENCE_FIRST && reference_length == 1) {
      // The increment below then moves on to MESSAGE_TYPE, passing over the second reference
      // octet.
      line = CALL_REFERENCE_SECOND;
    }
    ++count;
    ++line;
  }

  out << "\t\t\t" << caption.str() << '\n' << lines.str();
  // Three fixed octets plus the reference make 3, 4 or 5 octets for lengths 0, 1 and 2.
  if (count == reference_length + 3) return count;
  out << "\n\t\t\tUnexpected end of the message";
  return 0;
}
