// A message the card logged over several records, as collected, and its views.
#pragma once
#include <cstdint>

#include "xlog_writer.h"

enum : unsigned { vornXlogMessageSize = 1000 };

struct vorn_xlog_message {
  uint16_t first;   // W(0) of the sequence's last record
  uint16_t length;  // bytes collected, at most vornXlogMessageSize
  unsigned char data[vornXlogMessageSize];
};

// A signalling message: a header line with its bytes, then the Q.931 view.
void xlog_sig(XlogWriter& out, const vorn_xlog_message& message);
// A call-failure event; type is the sequence's type word (the call state in its high byte).
void call_failed_event(XlogWriter& out, const vorn_xlog_message& message, unsigned type);
// A SPID event: what happened to the SPID, and the SPID.
void spid_event(XlogWriter& out, const vorn_xlog_message& message, unsigned type);
// The protocol message from collected byte 4 on: header, then one line per element.
void display_q931_message(XlogWriter& out, const vorn_xlog_message& message);
// One variable-length element's contents; element points at its length octet, which the caller
// has checked to lie, with the contents it counts, inside the message.
void display_ie(XlogWriter& out, unsigned protocol, unsigned key, const unsigned char* element);
