/* Called party subaddress (0x71) and calling party subaddress (0x6D): one layout. */
#pragma once

#include "dchan/ie_base.h"

extern const _TInf_Value_tag IF_Odd_Even_Indicator[2];
extern const _TInf_Value_tag IF_NOT_Odd_Even_Indicator[2];
extern const _TInf_Value_tag IF_Type_Of_Subaddress[2];

/* The base constructor builds both templates, so a derived class supplies nothing but its
   identifier. */
class CIE_Sub_Address : public CIE_Base {
 public:
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;

 protected:
  explicit CIE_Sub_Address(unsigned short identifier);
  /* Needs the fields of work to hold their values already, since the type of subaddress decides
     which table the odd/even field gets. */
  void AfterLoad(std::size_t line, CInform_Line& work) override;
};

class CIE_Called_Party_Sub_Address : public CIE_Sub_Address {
 public:
  CIE_Called_Party_Sub_Address() : CIE_Sub_Address(0x71) {}
};

class CIE_Calling_Party_Sub_Address : public CIE_Sub_Address {
 public:
  CIE_Calling_Party_Sub_Address() : CIE_Sub_Address(0x6D) {}
};
