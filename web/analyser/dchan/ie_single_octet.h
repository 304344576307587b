/* The single-octet elements: shift, congestion level, more data, sending complete and repeat
 * indicator. */
#pragma once

#include "dchan/ie_base.h"

extern const _TInf_Value_tag IF_Codeset_Identification[4];
extern const _TInf_Value_tag IF_Locking[2];
extern const _TInf_Value_tag IF_SL_Information_Element_Identifier[5];
extern const _TInf_Value_tag IF_Information_Element_Format[2];
extern const _TInf_Value_tag IF_Congestion_Level[2];

/* Prints the octet at Position with the class's one line when the identifier is the class's. */
class CIE_Single_Octet : public CIE_Base {
 public:
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;

 protected:
  explicit CIE_Single_Octet(unsigned short identifier) : CIE_Base(identifier) {}
  int PrintSingleOctet(std::ostream& out);
  /* The identifier and format fields of an element named by bits 1-7. */
  void AddNamedByAllBits(CInform_Line& line);
};

class CIE_Shift : public CIE_Single_Octet {
 public:
  CIE_Shift();
  void Construct_Inf_Stack() override;
};

class CIE_Congestion_Level : public CIE_Single_Octet {
 public:
  CIE_Congestion_Level();
  void Construct_Inf_Stack() override;
};

class CIE_More_Data : public CIE_Single_Octet {
 public:
  CIE_More_Data();
  void Construct_Inf_Stack() override;
};

class CIE_Sending_Complete : public CIE_Single_Octet {
 public:
  CIE_Sending_Complete();
  void Construct_Inf_Stack() override;
};

class CIE_Repeat_Indicator : public CIE_Single_Octet {
 public:
  CIE_Repeat_Indicator();
  void Construct_Inf_Stack() override;
};
