/* Low layer compatibility (0x7C). */
#pragma once

#include "dchan/ie_service_base.h"

/* Extends the shared service layouts with octets 3a, 6a and 7a. */
class CIE_Low_Layer_Compatibility : public CIE_Service_Base {
 public:
  CIE_Low_Layer_Compatibility();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
