/*
 * Decodes the element that says why a call was cleared or a message refused, and turns its codes
 * into text. Translate runs its own loop over four layouts instead of the grouped walk: it skips
 * the optional octet 3a when octet 3 says so, and stays on the last layout for whatever octets
 * remain. The length is judged after the loop, so an overlong element is still printed in full
 * before the error.
 */
#include "dchan/ie_cause.h"

const _TInf_Value_tag IF_Cause_Recommendation[3] = {{0, "Q.931"}, {3, "X.21"}, {4, "X.25"}};
const _TInf_Value_tag IF_Cause_Class[8] = {
    {0, "Normal event"},
    {1, "Normal event"},
    {2, "Resource unavailable"},
    {3, "Service or option not available"},
    {4, "Service or option not implemented"},
    {5, "Invalid message"},
    {6, "Protocol error"},
    {7, "Interworking"},
};
// Keyed by all seven value bits, class included: 0x2F has class 2 in its upper three bits, which
// IF_Cause_Class names "Resource unavailable".
const _TInf_Value_tag IF_Cause_Value[52] = {
    {1, "Unallocated (unassigned) number"},
    {2, "No route to specified transit network"},
    {3, "No route to destination"},
    {6, "Channel unacceptable"},
    {7, "Call awarded and being delivered in an established channel"},
    {0x10, "Normal call clearing"},
    {0x11, "User busy"},
    {0x12, "No user responding"},
    {0x13, "No answer from user (user alerted)"},
    {0x15, "Call rejected"},
    {0x16, "Number changed"},
    {0x1A, "Non-selected user clearing"},
    {0x1B, "Destination out of order"},
    {0x1C, "Invalid number format"},
    {0x1D, "Facility rejected"},
    {0x1E, "Response to STATUS ENQUIRY"},
    {0x1F, "Normal, unspecified"},
    {0x22, "No circuit/channel available"},
    {0x26, "Network out of order"},
    {0x29, "Temporary failure"},
    {0x2A, "Switching equipment congestion"},
    {0x2B, "Access information discarded"},
    {0x2C, "Requested circuit/channel not available"},
    {0x2F, "Resources unavailable, unspecified"},
    {0x31, "Quality of service unavailable"},
    {0x32, "Requested facility not subscribed"},
    {0x39, "Bearer capability not authorized"},
    {0x3A, "Bearer capability not presently available"},
    {0x3F, "Service or option not available, unspecified"},
    {0x41, "Bearer capability not implemented"},
    {0x42, "Channel type not implemented"},
    {0x45, "Requested facility not implemented"},
    {0x46, "Only restricted digital information bearer capability is available"},
    {0x4F, "Service or option not implemented, unspecified"},
    {0x51, "Invalid call reference value"},
    {0x52, "Identified channel does not exist"},
    {0x53, "A suspended call exists, but this call identity does not"},
    {0x54, "Call identity in use"},
    {0x55, "No call suspended"},
    {0x56, "Call having the requested call identity has been cleared"},
    {0x58, "Incompatible"},
    {0x5B, "Invalid transit network selection"},
    {0x5F, "Invalid message, unspecified"},
    {0x60, "Mandatory information element is missing"},
    {0x61, "Message type non-existent or not implemented"},
    {0x62, "Message not compatible with call state or message type non-existent or not implemented"},
    {0x63, "Information element non-existent or not implemented"},
    {0x64, "Invalid information element contents"},
    {0x65, "Message not compatible with call state"},
    {0x66, "Recovery on timer expiry"},
    {0x6F, "Protocol error, unspecified"},
    {0x7F, "Interworking, unspecified"},
};

namespace {

// Indexes into Inf_Stack, in the order in which Construct_Inf_Stack adds the lines.
enum CauseLine : std::size_t { LOCATION = 0, RECOMMENDATION, CAUSE_VALUE, DIAGNOSTICS };

}  // namespace

CIE_Cause::CIE_Cause() : CIE_Base(0x08) { Construct_Inf_Stack(); }

void CIE_Cause::Construct_Inf_Stack() {
  CInform_Line& octet3 = AddLine();
  octet3.Add_Inf_Field("Location", 4, 0, IF_Location);
  octet3.Add_Inf_Field("Spare", 1, 4, IF_Spare);
  octet3.Add_Inf_Field("Coding Standart", 2, 5, IF_Coding_Standart);
  // The extension bit has to be the last field added, as Translate reads it through LastField.
  AddExtensionBit(octet3);

  CInform_Line& octet3a = AddLine();
  octet3a.Add_Inf_Field("Recommendation", 7, 0, IF_Cause_Recommendation);
  AddExtensionBit(octet3a);

  CInform_Line& octet4 = AddLine();
  octet4.Add_Inf_Field("Cause Value", 7, 0, IF_Cause_Value);
  // Overlaps the upper three bits of the value field on purpose, so one octet is printed both
  // ways: 0x91 gives value 0x11, "User busy", and class 1, "Normal event".
  octet4.Add_Inf_Field("Cause Class", 3, 4, IF_Cause_Class);
  AddExtensionBit(octet4);

  AddLine().Add_Inf_Field("Diagnostic(s)", 8, 0);
}

int CIE_Cause::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  if (!IsMine(identifier)) return ELEMENT_NOT_MINE;
  OctetCursor octets = Contents();
  std::size_t line = LOCATION;
  // Empty contents skip the loop altogether, and the element still counts as printed.
  while (!octets.AtEnd()) {
    // The index is taken before Next, which moves the cursor on to the following octet.
    const std::size_t index = octets.Index();
    // A copy is loaded, so the stored layout keeps no octet from one pass to the next.
    CInform_Line work = Inf_Stack[line];
    work.Load(octets.Next());
    TranslateLine(OctetNumber(index), work, out);
    // An extension bit of 1 ends octet 3 at once: 0x80 is followed by the cause value, while 0x00
    // is followed by octet 3a. Setting RECOMMENDATION here lets the increment below land on
    // CAUSE_VALUE.
    if (line == LOCATION && work.LastField().Value() == 1) {
      WriteNoteToLine("3a", IF_NOTE_OCTET_3A_OMITTED, out);
      line = RECOMMENDATION;
    }
    // Holding at DIAGNOSTICS lets that layout serve any number of octets and keeps the index
    // inside Inf_Stack.
    if (line != DIAGNOSTICS) ++line;
  }
  // Length leaves out the identifier and length octets, which the text counts: 30 + 2 = 32.
  if (Length > 30) return WriteError(out, "Error, Cause length must be <= 32 bytes");
  return ELEMENT_PRINTED;
}
