/* The message header: protocol discriminator, call reference and message type. */
#pragma once

#include "dchan/ie_base.h"

extern const _TInf_Value_tag IF_Length_Of_Call_Reference[3];
extern const _TInf_Value_tag IF_Call_Reference_Flag[2];
extern const _TInf_Value_tag IF_Message_Types_Full_Names[10];

class CIE_Caption : public CIE_Base {
 public:
  CIE_Caption();
  void Construct_Inf_Stack() override;
  /* Prints the header of the message's first `size` octets from Position; returns the number of
   * header octets, or 0 when the header is cut short or its call reference length is wrong. */
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};

/* A fresh header decoder: a copy of one built once, since building it costs more than decoding. */
CIE_Caption NewCaption();
