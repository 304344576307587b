// Dispatch on the record code, and the records of one line each.
#include "xlog.h"

#include <cstring>

#include "xlog_formats.h"
#include "xlog_names.h"

namespace {

constexpr size_t kMaxOut = 30;  // bytes shown of a data dump

// " %02X" for the first bytes of the data, " cont" when there are more.
void dump(XlogWriter& out, const XlogFields& record, size_t at, size_t count) {
  // The limit of 30 applies first, then Cut keeps the range inside the record. " cont" depends on
  // the logged count, not on the bytes actually printed.
  out.Hex(record.bytes + at, record.Cut(at, count < kMaxOut ? count : kMaxOut));
  if (count > kMaxOut) out.Put(" cont");
}

// The zero-terminated text from offset at, or the record's rest when it has no terminator.
void text(XlogWriter& out, const XlogFields& record, size_t at) {
  // The search is limited to the rest of the record, since text that fills it has no zero byte and
  // an unbounded search would read past the end.
  const void* end = memchr(record.bytes + at, 0, record.size - at);
  out.Put(reinterpret_cast<const char*>(record.bytes + at),
          end != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(end) - record.bytes) - at
                         : record.size - at);
}

void frame(XlogWriter& out, const XlogFields& record, const char* kind, bool received) {
  unsigned n = record.W(2);
  // Prints the count as logged, even if it is larger than the record; only dump limits what is
  // read.
  out.Printf("%s-%c(%03d)", kind, received ? 'R' : 'X', n);
  dump(out, record, 4, n);
}

void bchannel(XlogWriter& out, const XlogFields& record, bool received) {
  unsigned n = record.W(2);
  // The selector is signed and 0 means none: 0xFF prints as "B-1-X".
  if (record.Selector() != 0)
    out.Printf("B%d-%c(%03d)", record.Selector(), received ? 'R' : 'X', n);
  else
    out.Printf("B-%c(%03d)", received ? 'R' : 'X', n);
  dump(out, record, 4, n);
}

void layer2(XlogWriter& out, const XlogFields& record, const char* direction) {
  unsigned v = record.W(2);
  // Guards the table index; 0 counts as unknown as well as values from 14 up.
  if (v >= 1 && v <= 13)
    out.Printf("%s %s", ll_name[v], direction);
  else
    out.Printf("UNKNOWN LL %s", direction);
}

void mdlError(XlogWriter& out, const XlogFields& record) {
  // The third byte ends the string. If the second letter is 0, the string ends there and one
  // letter is shown.
  char letters[3] = {static_cast<char>(record.L(2)), static_cast<char>(record.H(2)), 0};
  out.Printf("MDL-ERROR(%s)", letters);
}

void layer1(XlogWriter& out, const XlogFields& record) {
  unsigned state = record.W(2);
  // The value is unsigned, so this single comparison keeps the index within 0 to 10.
  if (state <= 10)
    out.Put(l1_name[state]);
  else
    out.Printf("UNKNOWN L1 STATE (0x%04x)", state);
}

}  // namespace

unsigned short xlog(char* out, size_t room, const vorn_xlog_record* raw) {
  // The return type holds at most 65535, so a larger room is cut here to keep the count from
  // wrapping.
  XlogWriter writer(out, room < 0xFFFF ? room : 0xFFFF);
  XlogFields record{raw->bytes};
  // Only the low byte selects the case; the selector in the high byte is left to the functions
  // that use it.
  switch (record.L(0)) {
    case 1: case 2: bchannel(writer, record, record.L(0) == 2); break;
    case 3: case 4: frame(writer, record, "D", record.L(0) == 4); break;
    case 12: case 13: frame(writer, record, "X", record.L(0) == 13); break;
    case 5:
      // The count is in the word at 4 and the event's number in the word at 2, so they are printed
      // in the opposite order to the record; the data starts at 6.
      writer.Printf("SIG-EVENT(%03d)%04X -", record.W(4), record.W(2));
      dump(writer, record, 6, record.W(4));
      break;
    case 8:
      writer.Printf("DEBUG%04X -", record.W(2));
      dump(writer, record, 6, record.W(4));
      break;
    case 6: layer2(writer, record, "IND"); break;
    case 7: layer2(writer, record, "REQ"); break;
    case 9: mdlError(writer, record); break;
    case 10: writer.Printf("UTASK->PC(%02X)", record.W(2)); break;
    case 11: writer.Printf("PC->UTASK(%02X)", record.W(2)); break;
    case 14: case 15: case 0xC9: case 0xCA: xlog_network(writer, record); break;
    case 16:
      writer.Printf("TASK %02i: ", record.W(2));
      text(writer, record, 6);
      break;
    case 18: writer.Printf("IO-REQ %02x", record.W(2)); break;
    case 19: writer.Printf("IO-CON %02x", record.W(2)); break;
    case 20: layer1(writer, record); break;
    case 21: case 22: xlog_sequence(writer, record); break;
    case 23: xlog_eye(writer, record); break;
    case 24: text(writer, record, 2); break;
    case 25: xlog_audio(writer, record); break;
    case 50: xlog_registers(writer, record); break;
    case 0x80: case 0x81: case 0x82: case 0x83: xlog_capi(writer, record); break;
    case 0xDC: case 0xDD: case 0xDE: xlog_xdi(writer, record); break;
    // An unknown code adds no text, but Finish still ends the line, so code 17 gives just "\n".
    default: break;
  }
  return static_cast<unsigned short>(writer.Finish());
}

// Sequences and register dumps each keep their own state between calls, so both must be cleared,
// or a new log could be joined to what the old one left unfinished.
void xlog_reset() {
  xlog_reset_sequence();
  xlog_reset_registers();
}
