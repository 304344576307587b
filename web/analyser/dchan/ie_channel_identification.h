/* Channel identification (0x18). */
#pragma once

#include "dchan/ie_base.h"

/* Const objects have internal linkage unless an extern declaration comes first, so the defining
   source file must include this header. */
extern const _TInf_Value_tag IF_CI_Information_Channel_Selection_Basic_Interface[4];
extern const _TInf_Value_tag IF_CI_Information_Channel_Selection_Other_Interfaces[4];
extern const _TInf_Value_tag IF_CI_D_Channel_Indicator[2];
extern const _TInf_Value_tag IF_CI_Preferred_Exclusive[2];
extern const _TInf_Value_tag IF_CI_Interface_Type[2];
extern const _TInf_Value_tag IF_CI_Interface_Identifier_Present[2];
extern const _TInf_Value_tag IF_CI_Channel_Type_Map_Element_Type[4];
extern const _TInf_Value_tag IF_CI_Number_map[2];

/* Overrides the walk's hooks because the octets present depend on values read earlier in the
   element. */
class CIE_Channel_Identification : public CIE_Base {
 public:
  CIE_Channel_Identification();
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;

 protected:
  std::size_t ChooseLine(std::size_t line, unsigned short octet) override;
  void AfterLoad(std::size_t line, CInform_Line& work) override;
  std::size_t NextLine(std::size_t line, bool group_ended) const override;

 private:
  /* Taken from octet 3; 0 makes ChooseLine pass over octet 3.1. */
  unsigned short interface_identifier_present = 0;
  /* Taken from octet 3.2; 0 selects the channel number layout, 1 the slot map. */
  unsigned short slot_map = 0;
};
