/*
 * Describes the element as a named protocol discriminator octet followed by user information
 * octets, and leaves the walk to the base class.
 */
#include "dchan/ie_user_user.h"

CIE_User_user::CIE_User_user() : CIE_Base(0x7E) { Construct_Inf_Stack(); }

void CIE_User_user::Construct_Inf_Stack() {
  AddLine().Add_Inf_Field("Protocol discriminator", 8, 0, IF_Protocol_Discriminator);
  AddLine().Add_Inf_Field("User Information", 8, 0);
}

int CIE_User_user::Translate(unsigned short identifier, std::ostream& out, unsigned short /*size*/) {
  return TranslateHeadThenRepeat(identifier, out);
}
