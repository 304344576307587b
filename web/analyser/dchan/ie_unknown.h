/* The catch-all decoders, offered each element that no other class took. */
#pragma once

#include "dchan/ie_single_octet.h"

/* Takes any single-octet element that no other class took. */
class CIE_SL_Unknown : public CIE_Single_Octet {
 public:
  CIE_SL_Unknown();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};

/* Takes any variable-length element that no other class took. */
class CIE_VL_Unknown : public CIE_Base {
 public:
  CIE_VL_Unknown();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;
};
