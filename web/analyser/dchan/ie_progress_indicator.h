/* Progress indicator (0x1E). */
#pragma once

#include "dchan/ie_base.h"

extern const _TInf_Value_tag IF_Progress_Indicator_Progress_Description[5];

/* Fixed layout of two lines, printed by a plain loop in Translate. */
class CIE_Progress_Indicator : public CIE_Base {
 public:
  CIE_Progress_Indicator();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
