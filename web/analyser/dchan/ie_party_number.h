/* Called party number (0x70) and calling party number (0x6C). */
#pragma once

#include "dchan/ie_base.h"

/* Array sizes are repeated in the definitions, so a new entry means changing both places. */
extern const _TInf_Value_tag IF_Numbering_Plan_Identification[7];
extern const _TInf_Value_tag IF_Type_Of_Number[7];
extern const _TInf_Value_tag IF_Calling_PN_Screening_Indicator[4];
extern const _TInf_Value_tag IF_Calling_PN_Presentation_Indicator[4];

/* Has no octet 3a, and its Translate sets no length limit. */
class CIE_Called_Party_Number : public CIE_Base {
 public:
  CIE_Called_Party_Number();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};

/* Differs from the called number by an optional octet for screening and presentation. */
class CIE_Calling_Party_Number : public CIE_Base {
 public:
  CIE_Calling_Party_Number();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
