/*
 * Maps a Q.931 cause number to an English text and to a return code, both taken from one table
 * through one search. Both lookups keep only the low seven bits, so a cause byte with its top bit
 * set finds the same row. They differ when there is no row: the text is then the number itself,
 * while the code is 0.
 */
#include <cstdio>

#include "call_control.h"

namespace {

// Several causes may share an rcode: 1, 3, 22 and 28 all give 15.
struct cause_row {
  uint8_t cause;
  const char* text;
  uint8_t rcode;
};

// Rows are found by value and not by position, so gaps and any order are fine, but of two rows
// with the same cause only the first would count.
const cause_row cause_rows[] = {
    {1, "Unallocated (unassigned) number", 15},
    {2, "No route to specified transit network", 16},
    {3, "No route to destination", 15},
    {6, "Channel unacceptable", 17},
    {7, "Call awarded and being deliverd in an established channel", 17},
    {16, "Normal call clearing", 0},
    {17, "User busy", 12},
    {18, "No user responding", 13},
    {19, "No answer from user (user alerted)", 13},
    {21, "Call rejected", 14},
    {22, "Number changed", 15},
    {26, "Non-selected user clearing", 0},
    {27, "Destination out of order", 18},
    {28, "Invalid number format", 15},
    {29, "Facility rejected", 16},
    {30, "Response to STATUS ENQUIRY", 16},
    {31, "Normal, unspecified", 0},
    {34, "No circuit/channel available", 17},
    {38, "Network out of order", 19},
    {41, "Temporary failure", 19},
    {42, "Switching equipment congestion", 19},
    {43, "Access information discarded", 0},
    {44, "Requested circuit/channel not available", 17},
    {47, "Resources unavailable, unspecified", 19},
    {49, "Quality of service unavailable", 19},
    {50, "Requested facility not subscribed", 19},
    {57, "Bearer capability not authorized", 19},
    {58, "Bearer capabliity not presently available", 19},
    {63, "Service or option not available, unspecified", 19},
    {65, "Bearer capability not implemented", 19},
    {66, "Channel type not implemented", 19},
    {69, "Requested facility not implemented", 19},
    {70, "Only restricted digital information bearer capability is available", 19},
    {79, "Service or option not implemented, unspecified", 19},
    {81, "Invalid call reference value", 19},
    {82, "Identified channel does not exist", 17},
    {83, "A suspended call exists, but this call identity does not", 0},
    {84, "Call identity in use", 0},
    {85, "No call suspended", 0},
    {86, "Call having the requested call identity has been cleared", 0},
    {88, "Incompatible destination", 20},
    {91, "Invalid transit network selection", 0},
    {95, "Invalid message, unspecified", 19},
    {96, "Mandatory information element is missing", 21},
    {97, "Message type non-existent or not implemented", 21},
    {98, "Message not compatible with call state or not implemented", 21},
    {99, "Information element non-existent or not implemented", 21},
    {100, "Invalid information element contents", 21},
    {101, "Message not compatible with call state", 21},
    {102, "Recovery on timer expiry", 21},
    {111, "Protocol error, unspecified", 21},
    {127, "Internetworking, unspecified", 19},
};

// Expects a cause already cut to seven bits: 0x90 would match no row, although 0x10 does.
const cause_row* find_row(unsigned cause) {
  for (const cause_row& row : cause_rows) {
    if (row.cause == cause) return &row;
  }
  return nullptr;
}

}  // namespace

// Causes without a text of their own show their number.
const char* cau_q931(unsigned cause) {
  // One slot for each value the mask can leave, with room for three digits and the NUL. A slot
  // only ever receives its own number, so a returned text stays valid and unchanged by later
  // calls.
  static char numbers[128][4];
  // For example 0x90 becomes 0x10, which is 16, the row for normal call clearing.
  cause &= 0x7F;
  if (const cause_row* row = find_row(cause)) return row->text;
  std::snprintf(numbers[cause], sizeof numbers[cause], "%u", cause);
  return numbers[cause];
}

// A result of 0 does not single out normal clearing: causes 43 and 83 to 86 give it too, as does a
// number without a row, such as 4.
uint16_t cau_rcode(unsigned cause) {
  const cause_row* row = find_row(cause & 0x7F);
  return row ? row->rcode : 0;
}
