/* Cause (0x08). */
#pragma once

#include "dchan/ie_base.h"

extern const _TInf_Value_tag IF_Cause_Recommendation[3];
extern const _TInf_Value_tag IF_Cause_Class[8];
extern const _TInf_Value_tag IF_Cause_Value[52];

/* Uses a loop of its own in Translate, so none of the base class's group hooks are overridden. */
class CIE_Cause : public CIE_Base {
 public:
  CIE_Cause();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
