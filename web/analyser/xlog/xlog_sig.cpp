// Completed signalling messages, call failures and SPID events, with a short Q.931 view: one line
// for the header, one per element. Every octet read lies inside the collected message.
#include <cstdio>

#include "sig_names.h"
#include "xlog_message.h"

namespace {

constexpr size_t kProtocolAt = 4;  // the protocol message follows the type word and two bytes
constexpr int kHeaderIndent = 21;
constexpr int kElementIndent = 28;
constexpr unsigned kQ931 = 0x08, k1TR6 = 0x41;

// c points at the element's length octet, so c[1] to c[c[0]] are its contents. A protocol other
// than the two known ones prints nothing.
void cause(XlogWriter& out, unsigned protocol, const unsigned char* c) {
  const XlogName* table = nullptr;
  unsigned value = 0;
  if (protocol == kQ931) {
    // The cause value follows the first octet (from the second on) that ends its group.
    for (unsigned i = 1; i < c[0]; i++)
      if (c[i] & 0x80) {
        table = cau_q931;
        value = c[i + 1] & 0x7F;
        break;
      }
  } else if (protocol == k1TR6) {
    table = cau_1tr6;
    value = c[0] > 0 ? c[1] & 0x7F : 0;
  }
  if (table == nullptr) return;
  const char* text = xlog_find_name(table, value);
  if (text != nullptr)
    out.Printf(" '%s'", text);
  else
    out.Printf(" '%u'", value);
}

// The octets are copied as they are, without escaping; a count of 0 leaves an empty pair of
// quotes.
void characters(XlogWriter& out, const unsigned char* from, size_t count) {
  out.Put(" '");
  out.Put(reinterpret_cast<const char*>(from), count);
  out.Put("'");
}

// q[0] is the protocol, q[1] the length r of the call reference, which starts at q[2], and q[2 +
// r] the message type. The caller must have checked that 3 + r octets are present.
void header(XlogWriter& out, const unsigned char* q, size_t r) {
  unsigned value = 0;
  if (r == 1) value = q[2] & 0x7F;
  if (r == 2) value = (q[2] & 0x7F) * 256 + q[3];
  // Puts the top bit, masked off above, back as a flag: 81 05 gives 0x0105 + 0x8000, shown as
  // CR8105. With r of 0, q[2] is already the message type and must not be read as a flag.
  if (r != 0 && (q[2] & 0x80)) value += 0x8000;
  const char* protocol = xlog_find_name(pd, q[0]);
  if (r == 1) {
    if (protocol != nullptr)
      out.Printf("%sCR%02x ", protocol, q[2]);
    else
      out.Printf("PD(%02xCR%02x)  ", q[0], q[2]);
  } else {
    if (protocol != nullptr)
      out.Printf("%sCR%04x ", protocol, value);
    else
      out.Printf("PD(%02xCR%04x)  ", q[0], value);
  }
  const char* type = xlog_find_name(mt, q[2 + r]);
  if (type != nullptr)
    out.Put(type);
  else
    out.Printf("MT%02x", q[2 + r]);
}

void elementName(XlogWriter& out, unsigned codeset, unsigned identifier) {
  // The key joins codeset and identifier, so element 03 of codeset 6 is looked up as 0x603, the
  // same form display_ie switches on.
  const char* name = xlog_find_name(ie, codeset * 256 + identifier);
  if (name != nullptr)
    out.Put(name);
  else
    out.Printf("%01x/%02x ", codeset, identifier);
}

}  // namespace

void display_ie(XlogWriter& out, unsigned protocol, unsigned key, const unsigned char* c) {
  switch (key) {
    case 0x008:
      out.Hex(c + 1, c[0], false);
      cause(out, protocol, c);
      return;
    case 0x00C: case 0x06C: case 0x06D: case 0x070: case 0x071: {
      // The leading octets, up to the first with its top bit set, are shown in hex and the rest as
      // characters: contents 81 31 32 33 print as 81 '123'.
      unsigned i = 1;
      while (i <= c[0] && !(c[i] & 0x80)) i++;
      // When no octet has the top bit set, i has run past the contents, so the count is held to
      // c[0]; everything is then hex and the quotes stay empty.
      unsigned octets = i <= c[0] ? i : c[0];
      out.Hex(c + 1, octets, false);
      characters(out, c + 1 + octets, c[0] - octets);
      return;
    }
    case 0x02C: case 0x603:
      characters(out, c + 1, c[0]);
      return;
    default:
      out.Hex(c + 1, c[0], false);
  }
}

void display_q931_message(XlogWriter& out, const vorn_xlog_message& message) {
  out.Blanks(kHeaderIndent);
  size_t n = message.length > kProtocolAt ? message.length - kProtocolAt : 0;
  const unsigned char* q = message.data + kProtocolAt;
  // q[1] is read only once two octets are known to be there; the check below then covers the
  // header with its call reference, and also an empty message.
  size_t r = n >= 2 ? q[1] : 0;
  if (n < 3 + r) {
    out.Put("IE length error");
    return;
  }
  header(out, q, r);
  // locked is the codeset in force until the next locking shift, active the one for the current
  // element. oneElement carries active over exactly one turn of the loop: after 9E the next
  // element is read in codeset 6, and the one after it in locked again.
  unsigned active = 0, locked = 0;
  bool oneElement = false;
  for (size_t at = 3 + r; at < n;) {
    out.Put("\n");
    out.Blanks(kElementIndent);
    if (oneElement)
      oneElement = false;
    else
      active = locked;
    unsigned octet = q[at];
    if (octet >= 0x90 && octet <= 0x9F) {
      unsigned codeset = octet & 7;
      // Bit 3 set means the shift holds for one element only, so locked is left alone: 9E shifts
      // to 6 once, 96 shifts to 6 and stays.
      if (octet & 0x08) {
        out.Printf("SHIFT %02x", codeset);
      } else {
        out.Printf("SHIFT LOCK %02x", codeset);
        locked = codeset;
      }
      active = codeset;
      oneElement = true;
      at++;
      continue;
    }
    // An element with the top bit set is a single octet with no length. Those from A0 to AF are
    // looked up whole; for the others the low four bits are dropped, so B3 is looked up as B0.
    if (octet & 0x80) {
      elementName(out, active, octet >= 0xA0 && octet <= 0xAF ? octet : octet & 0xF0);
      at++;
      continue;
    }
    elementName(out, active, octet);
    // The first test keeps the length octet itself inside the message before the second reads it.
    // With n = 10 and an element at 7, a length of 1 just fits and 2 does not. The walk ends
    // there, since the next element's place is unknown.
    if (at + 1 >= n || at + 2 + q[at + 1] > n) {
      out.Put(" IE length error");
      return;
    }
    display_ie(out, q[0], active * 256 + octet, q + at + 1);
    at += 2 + q[at + 1];
  }
}

void xlog_sig(XlogWriter& out, const vorn_xlog_message& message) {
  unsigned type = message.length >= 2 ? message.data[0] | message.data[1] << 8 : 0;
  // Signed on purpose of the subtraction: a message shorter than four bytes gives a negative
  // length here, where unsigned arithmetic would wrap. The hex dump below is guarded for the same
  // reason.
  int length = static_cast<int>(message.length) - static_cast<int>(kProtocolAt);
  if (type == 0)
    out.Printf("SIG-x(%03i)", length);
  else if (type == 0x10 || type == 0x13)
    out.Printf("SIG-R(%03i)", length);
  else if (type == 0x20)
    out.Printf("SIG-X(%03i)", length);
  else
    out.Printf("SIG-EVENT %04X", type);
  if (message.length > kProtocolAt) out.Hex(message.data + kProtocolAt, message.length - kProtocolAt);
  out.Put("\n");
  // Other types end after the hex bytes and the line feed, without the Q.931 view.
  if (type == 0 || type == 0x10 || type == 0x13 || type == 0x20) display_q931_message(out, message);
}

void call_failed_event(XlogWriter& out, const vorn_xlog_message& message, unsigned type) {
  char scratch[8];
  unsigned state = type >> 8 & 0xFF;
  out.Printf("EVENT: Call failed in State '%s'\n", sig_state_name(state, scratch, sizeof(scratch)));
  // This word comes from the collected bytes, low byte first, and chooses the detail printed; the
  // call state comes from the type argument instead.
  unsigned t = message.length >= 2 ? message.data[0] | message.data[1] << 8 : 0;
  if (t == 0x20 || t == 0x00 || t == 0x10) {
    display_q931_message(out, message);
  } else if (t == 0xFF00) {
    out.Blanks(kHeaderIndent);
    out.Printf("Signaling Timeout %s", sig_timeout_name(state));
  } else if (t == 0xFFFF) {
    out.Blanks(kHeaderIndent);
    out.Put("Link disconnected");
    // A message with no byte at offset 4 counts as reason 0, which adds no text.
    unsigned reason = message.length > kProtocolAt ? message.data[kProtocolAt] : 0;
    if (reason == 8) out.Put(", Layer-1 error (cable or NT)");
    if (reason == 9) out.Put(", Layer-2 error");
    if (reason == 10) out.Put(", TEI error");
  }
}

void spid_event(XlogWriter& out, const vorn_xlog_message& message, unsigned type) {
  static const char* const events[] = {nullptr,
                                       "EVENT: SPID rejected",
                                       "EVENT: SPID accepted",
                                       "EVENT: Timeout, resend SPID",
                                       "EVENT: Layer-2 failed, resend SPID",
                                       "EVENT: Call attempt on inactive SPID"};
  unsigned event = type >> 8 & 0xFF;
  // Slot 0 of the array is null and must not reach Put; an event outside 1 to 5 prints the SPID
  // alone.
  if (event >= 1 && event <= 5) out.Put(events[event]);
  // The SPID's length byte may claim more than was collected.
  size_t count = message.length > 0 ? message.data[0] : 0;
  // With 5 bytes collected and a length byte of 9, count becomes 4.
  if (message.length > 0 && count > message.length - 1u) count = message.length - 1u;
  characters(out, message.data + 1, count);
}
