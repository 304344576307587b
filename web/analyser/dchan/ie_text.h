/* Display (0x28) and keypad facility (0x2C): characters, at most 32 of them. */
#pragma once

#include "dchan/ie_base.h"

class CIE_Text : public CIE_Base {
 public:
  void Construct_Inf_Stack() override;
  int Translate(unsigned short identifier, std::ostream& out, unsigned short size) override;

 protected:
  CIE_Text(unsigned short identifier, const char* field_name, const char* length_error);

 private:
  const char* field_name;
  const char* length_error;
};

class CIE_Display : public CIE_Text {
 public:
  CIE_Display();
};

class CIE_Keypad_Facility : public CIE_Text {
 public:
  CIE_Keypad_Facility();
};
