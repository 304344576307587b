/* User-user (0x7E). */
#pragma once

#include "dchan/ie_base.h"

class CIE_User_user : public CIE_Base {
 public:
  /* Builds both octet templates, so the object can translate straight after construction. */
  CIE_User_user();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
