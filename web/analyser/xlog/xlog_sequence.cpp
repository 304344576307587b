// Messages and events logged over several records (codes 21 and 22): the pieces are collected
// until the record that carries the message's type word.
#include <cstdint>
#include <cstring>

#include "xlog_formats.h"
#include "xlog_message.h"

namespace {

constexpr unsigned kMessage = 21;
constexpr unsigned kContinues = 0x100;  // the continuation flag in W(0)
constexpr size_t kPieceAt = 6;

vorn_xlog_message message;

void other(XlogWriter& out, const char* kind, unsigned type) {
  out.Printf("%s%04X -", kind, type);
  out.Hex(message.data, message.length);
}

void complete(XlogWriter& out, unsigned code, unsigned type) {
  unsigned kind = type & 0xFF;
  if (code == kMessage) {
    if (kind == 1)
      xlog_sig(out, message);
    else
      other(out, "MSG", type);
  } else if (kind == 1) {
    call_failed_event(out, message, type);
  } else if (kind == 2) {
    spid_event(out, message, type);
  } else {
    other(out, "EVENT", type);
  }
}

}  // namespace

void xlog_sequence(XlogWriter& out, const XlogFields& r) {
  unsigned selector = r.H(0);
  if (selector & 1) {
    if (r.W(0) != (message.first | kContinues)) {
      // Not a piece of the collected message: its data and the collection are dropped.
      out.Put("MORE");
      message.first = static_cast<uint16_t>(r.L(0));
      message.length = 0;
      return;
    }
  } else if (selector != 0) {
    message.length = 0;
  }
  // Pieces that claim more than the record holds, or a message above the accumulator's size, are cut.
  size_t piece = r.Cut(kPieceAt, r.W(4));
  size_t room = vornXlogMessageSize - message.length;
  if (piece > room) piece = room;
  memcpy(message.data + message.length, r.bytes + kPieceAt, piece);
  message.length = static_cast<uint16_t>(message.length + piece);
  message.first = r.W(0);
  if (r.W(2) == 0) {
    out.Put("MORE");
    return;
  }
  complete(out, r.L(0), r.W(2));
  message.length = 0;
}

void xlog_reset_sequence() { memset(&message, 0, sizeof(message)); }
