/*
 * Walks a message from its header onwards and turns each information element into text. The
 * caption decoder reports the header's length; after that, the top bit of an element's first octet
 * separates variable-length elements, which have a length octet, from single-octet ones. The
 * element is then offered to a fixed list of decoders until one takes it. The cursor in
 * DecodeMessage alone decides where the next element starts, so a decoder's own reading cannot
 * shift the walk.
 */
#include "dchan/message_decoder.h"

#include <algorithm>
#include <array>
#include <limits>

#include "dchan/bounded_cursor.h"
#include "dchan/ie_bearer_capability.h"
#include "dchan/ie_caption.h"
#include "dchan/ie_cause.h"
#include "dchan/ie_channel_identification.h"
#include "dchan/ie_high_layer_compatibility.h"
#include "dchan/ie_low_layer_compatibility.h"
#include "dchan/ie_party_number.h"
#include "dchan/ie_progress_indicator.h"
#include "dchan/ie_subaddress.h"
#include "dchan/ie_text.h"
#include "dchan/ie_unknown.h"
#include "dchan/ie_user_user.h"

const _TInf_Value_tag IF_VL_Information_Element_Identifier[13] = {
    {0x04, "Bearer capability"},
    {0x7D, "High layer compatibility"},
    {0x7C, "Low layer compatibility"},
    {0x70, "Called party number"},
    {0x6C, "Calling party number"},
    {0x71, "Called party subaddress "},
    {0x6D, "Calling party subaddress"},
    {0x18, "Channel identification"},
    {0x08, "Cause"},
    {0x1E, "Progress indicator"},
    {0x28, "Display"},
    {0x7E, "User-user"},
    {0x2C, "Keypad facility"},
};

namespace {

constexpr char kUnexpectedEnd[] = "\t\t\tUnexpected end of the message\n";
constexpr unsigned short kSingleOctetBit = 0x80;

/* The decoder's own templates for the octets it prints itself. */
struct ElementHeaderLines {
  CInform_Line identifier;
  CInform_Line length;
  CInform_Line single_octet;

  ElementHeaderLines() {
    identifier.Add_Inf_Field("Information Element Identifier", 7, 0, IF_VL_Information_Element_Identifier);
    identifier.Add_Inf_Field("Information Element Format", 1, 7, IF_Information_Element_Format);
    length.Add_Inf_Field("Information Element Length", 8, 0, FORMAT_DECIMAL);
    // These two fields only supply a name and a value for the caption; the line itself is never
    // printed, so they carry no names.
    single_octet.Add_Inf_Field("", 3, 4, IF_SL_Information_Element_Identifier);
    single_octet.Add_Inf_Field("", 7, 0, IF_SL_Information_Element_Identifier);
  }
};

/* One decoder of every class, in the order elements are offered to them. Building the templates
 * of every class is most of a message's decoding cost: a message takes a copy of ones built once. */
struct ElementDecoders {
  ElementDecoders() = default;
  // The two pointer arrays are left out so that their default initialisers point at this object's
  // decoders; an implicit copy would keep pointers into the source object. A decoder missing from
  // this list would be built afresh instead of copied.
  ElementDecoders(const ElementDecoders& built)
      : keypad(built.keypad), bearer(built.bearer), user_user(built.user_user), display(built.display),
        channel(built.channel), progress(built.progress), calling_subaddress(built.calling_subaddress),
        called_subaddress(built.called_subaddress), calling_number(built.calling_number),
        called_number(built.called_number), high_layer(built.high_layer), low_layer(built.low_layer),
        cause(built.cause), vl_unknown(built.vl_unknown), shift(built.shift), congestion(built.congestion),
        more_data(built.more_data), sending_complete(built.sending_complete), repeat(built.repeat),
        sl_unknown(built.sl_unknown) {}
  ElementDecoders& operator=(const ElementDecoders&) = delete;

  CIE_Keypad_Facility keypad;
  CIE_Bearer_Capability bearer;
  CIE_User_user user_user;
  CIE_Display display;
  CIE_Channel_Identification channel;
  CIE_Progress_Indicator progress;
  CIE_Calling_Party_Sub_Address calling_subaddress;
  CIE_Called_Party_Sub_Address called_subaddress;
  CIE_Calling_Party_Number calling_number;
  CIE_Called_Party_Number called_number;
  CIE_High_Layer_Compatibility high_layer;
  CIE_Low_Layer_Compatibility low_layer;
  CIE_Cause cause;
  CIE_VL_Unknown vl_unknown;
  CIE_Shift shift;
  CIE_Congestion_Level congestion;
  CIE_More_Data more_data;
  CIE_Sending_Complete sending_complete;
  CIE_Repeat_Indicator repeat;
  CIE_SL_Unknown sl_unknown;

  // vl_unknown takes any identifier, so an entry after it would never be reached. A size larger
  // than the number of entries would leave null pointers at the end.
  std::array<CIE_Base*, 14> variable_length{&keypad,     &bearer,   &user_user,         &display,
                                            &channel,    &progress, &calling_subaddress, &called_subaddress,
                                            &calling_number, &called_number, &high_layer, &low_layer,
                                            &cause,      &vl_unknown};
  // sl_unknown closes this list for the same reason.
  std::array<CIE_Base*, 6> single_octet{&shift, &congestion, &more_data, &sending_complete, &repeat, &sl_unknown};
};

template <std::size_t N>
void OfferElement(const std::array<CIE_Base*, N>& decoders, const MessageOctets& octets, int position,
                  int length, unsigned short identifier, std::ostream& out) {
  for (CIE_Base* decoder : decoders) {
    // The decoder gets the whole message along with the element's position and length, and must
    // have them before Translate reads the element.
    decoder->Offer(octets.data(), static_cast<int>(octets.size()), position, length);
    if (decoder->Translate(identifier, out, 0) != ELEMENT_NOT_MINE) return;
  }
}

}  // namespace

void DecodeMessage(const MessageOctets& octets, std::ostream& out, std::size_t text_limit) {
  if (octets.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return;
  const int count = static_cast<int>(octets.size());
  ElementHeaderLines lines;
  // Built on the first call, with initialisation that C++ makes thread-safe, and afterwards only
  // copied from.
  static const ElementDecoders built;
  // Offer ties a decoder to one message and element, so each call works on its own copy.
  ElementDecoders decoders(built);

  CIE_Caption caption(NewCaption());
  caption.Offer(octets.data(), count, 0, 0);
  // The header needs at most five octets; the size argument only bounds its reading.
  const auto header_bound = static_cast<unsigned short>(std::min<std::size_t>(octets.size(), 0xFFFF));
  // The result is the number of header octets to skip; zero ends the decoding with whatever the
  // caption decoder wrote.
  const int header = caption.Translate(0, out, header_bound);
  if (header == 0) return;

  OctetCursor message(octets.data(), octets.size());
  message.Skip(static_cast<std::size_t>(header));
  // The limit counts from here, so header text is not included. An element under way is finished,
  // so the output can exceed the limit.
  const std::streampos start = out.tellp();
  while (!message.AtEnd() && static_cast<std::size_t>(out.tellp() - start) < text_limit) {
    out << "\t\t\tInformation Element\t ";
    const int position = static_cast<int>(message.Index());
    const unsigned short octet = message.Next();
    if ((octet & kSingleOctetBit) == 0) {
      lines.identifier.Load(octet);
      const unsigned short identifier = lines.identifier.Field(0).Value();
      lines.identifier.Field(0).GetReadValue(out);
      out << '\n';
      TranslateLine(1, lines.identifier, out);
      if (message.AtEnd()) {
        out << kUnexpectedEnd;
        return;
      }
      lines.length.Load(message.Next());
      TranslateLine(2, lines.length, out);
      const std::size_t claimed = lines.length.Field(0).Value();
      // If 10 octets are claimed and 6 remain, the decoder gets length 6, its lines are printed,
      // and the end-of-message text follows.
      const bool overlong = claimed > message.Remaining();
      const auto length = static_cast<int>(std::min(claimed, message.Remaining()));
      OfferElement(decoders.variable_length, octets, position, length, identifier, out);
      if (overlong) {
        out << kUnexpectedEnd;
        return;
      }
      // Skips the claimed length whatever the decoder printed, which keeps the walk on element
      // boundaries.
      message.Skip(claimed);
    } else {
      lines.single_octet.Load(octet);
      const CInform_Field& kind = lines.single_octet.Field(0);
      // 0x95 has 1 in bits 4 to 6 and is named and offered as 1, its low bits being data; 0xA1 has
      // 2 there, so all seven low bits, 0x21, are used.
      const bool named_by_kind = kind.Value() == 1 || kind.Value() == 3;
      const CInform_Field& name = named_by_kind ? kind : lines.single_octet.Field(1);
      name.GetReadValue(out);
      out << '\n';
      OfferElement(decoders.single_octet, octets, position, 0, name.Value(), out);
    }
  }
}
