/* High layer compatibility (0x7D). */
#pragma once

#include "dchan/ie_base.h"

/* Has no optional layouts to choose between, so it overrides no walk hooks. */
class CIE_High_Layer_Compatibility : public CIE_Base {
 public:
  CIE_High_Layer_Compatibility();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
