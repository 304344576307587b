/* Bearer capability (0x04). */
#pragma once

#include "dchan/ie_service_base.h"

/* Supplies the layouts and length limit of one element; the walk comes from CIE_Service_Base. */
class CIE_Bearer_Capability : public CIE_Service_Base {
 public:
  CIE_Bearer_Capability();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
