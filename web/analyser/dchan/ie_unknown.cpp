/*
 * Prints the octets of unrecognised elements as plain bit patterns. Neither Translate looks at the
 * identifier, so each takes whatever it is offered and must come last in its list of decoders.
 */
#include "dchan/ie_unknown.h"

CIE_SL_Unknown::CIE_SL_Unknown() : CIE_Single_Octet(0) { Construct_Inf_Stack(); }

void CIE_SL_Unknown::Construct_Inf_Stack() {
  AddLine().Add_Inf_Field("Information Element Content", 7, 0, FORMAT_UNKNOWN);
}

int CIE_SL_Unknown::Translate(unsigned short /*identifier*/, std::ostream& out, unsigned short /*size*/) {
  return PrintSingleOctet(out);
}

CIE_VL_Unknown::CIE_VL_Unknown() : CIE_Base(0) { Construct_Inf_Stack(); }

void CIE_VL_Unknown::Construct_Inf_Stack() {
  AddLine().Add_Inf_Field("Information Element Content", 8, 0, FORMAT_UNKNOWN);
}

// Empty contents print nothing and still count as taken.
int CIE_VL_Unknown::Translate(unsigned short /*identifier*/, std::ostream& out, unsigned short /*size*/) {
  OctetCursor octets = Contents();
  while (!octets.AtEnd()) {
    const std::size_t index = octets.Index();
    PrintOctet(Inf_Stack[0], index, octets.Next(), out);
  }
  return ELEMENT_PRINTED;
}
