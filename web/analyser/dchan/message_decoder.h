/* Decodes the octets of one Q.931 message into the annotated text of the D-channel view: the
 * header from the caption decoder, then per information element a caption line, its identifier
 * and length octets and the element decoder's lines. */
#pragma once

#include <cstddef>
#include <ostream>

#include "dchan/message_octets.h"
#include "dchan/value_table.h"

extern const _TInf_Value_tag IF_VL_Information_Element_Identifier[13];

/* Stops between elements once `text_limit` characters were written, since no reader takes more. */
void DecodeMessage(const MessageOctets& octets, std::ostream& out, std::size_t text_limit);
