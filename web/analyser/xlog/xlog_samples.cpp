// Records of raw card data: the eye pattern words (23), audio samples (25) and the processor's
// register dump in two halves (50).
#include <cstdint>
#include <initializer_list>

#include "xlog_formats.h"
#include "xlog_names.h"

namespace {

constexpr size_t kSamplesAt = 4;
constexpr size_t kRowBytes = 20;

// The byte count of a samples record, cut so that every pair it names lies in the record.
size_t sampleCount(const XlogFields& r) { return r.Cut(kSamplesAt, r.W(2)); }

// " " and the pair's second byte then its first, each as two hex digits from digits.
void pairs(XlogWriter& out, const XlogFields& r, size_t from, size_t to, const char* digits, bool reversed) {
  // Steps by whole pairs, so an odd count still prints both bytes of its last pair. A byte that
  // would lie past the record is printed as 0.
  for (size_t at = from; at < to; at += 2) {
    char text[6] = {' '};
    int place = 1;
    // The second byte goes first, so a little-endian word reads naturally: bytes 34 12 print as "
    // 1234".
    for (size_t byte : {at + 1, at}) {
      unsigned b = byte < r.size ? r.bytes[byte] : 0;
      // For reversed output the low half is printed first, through the mirrored digits, which
      // reverses all eight bits of the byte: 0x12 (00010010) prints as 48 (01001000).
      text[place++] = digits[reversed ? b & 0xF : b >> 4];
      text[place++] = digits[reversed ? b >> 4 : b & 0xF];
    }
    // The length is given because exactly one blank and four digits are wanted.
    out.Put(text, 5);
  }
}

// Register dump: words 0-19 from the first half, 20-39 from the second.
uint32_t xcp[40];

const char* const registerNames[38] = {"sr", "cr", "epc", "vadr", "zero", "at", "v0", "v1", "a0", "a1",
                                       "a2", "a3", "t0",  "t1",   "t2",   "t3", "t4", "t5", "t6", "t7",
                                       "s0", "s1", "s2",  "s3",   "s4",   "s5", "s6", "s7", "t8", "t9",
                                       "k0", "k1", "gp",  "sp",   "s8",   "ra", "mdlo", "mdhi"};

const char* exceptionCause(unsigned code) {
  static const char* const causes[] = {"interrupt", "TLB mod  /IBOUND", "TLB load /DBOUND", "TLB store",
                                       "Address error load", "Address error store", "Instruction load bus error",
                                       "Data load/store bus error", "Syscall", "Breakpoint", "Reverd instruction",
                                       "Coprocessor unusable", "Overflow"};
  // Codes 0 to 12 index the array; 23 is the one named code beyond it.
  if (code < sizeof(causes) / sizeof(causes[0])) return causes[code];
  return code == 23 ? "WATCH" : "Unknown Code";
}

}  // namespace

void xlog_eye(XlogWriter& out, const XlogFields& r) {
  // The selector is signed, so 0xFF prints as -1; 0 prints as "*".
  if (r.Selector() != 0)
    out.Printf("[*,%d] EYE", r.Selector());
  else
    out.Put("[*,*] EYE");
  pairs(out, r, kSamplesAt, kSamplesAt + sampleCount(r), hex_digit_table, false);
}

void xlog_audio(XlogWriter& out, const XlogFields& r) {
  size_t n = r.W(2);
  if (r.Selector() != 0)
    out.Printf("Audio%d (%03d)", r.Selector(), static_cast<int>(n));
  else
    out.Printf("Audio (%03d)", static_cast<int>(n));
  // The heading above shows the count as logged; from here on it is cut to what the record holds,
  // so the rows may cover fewer bytes than the heading says.
  n = sampleCount(r);
  for (size_t row = 0; row < n; row += kRowBytes) {
    out.Printf("\n  (%04d) - ", static_cast<int>(row));
    if (r.Selector() != 0)
      out.Printf("[*,%d] SAMPLE[]", r.Selector());
    else
      out.Put("[*,*] SAMPLE[]");
    // The last row may be short: 50 bytes give rows at 0, 20 and 40, the last one ending at 50.
    size_t end = row + kRowBytes < n ? row + kRowBytes : n;
    pairs(out, r, kSamplesAt + row, kSamplesAt + end, rev_hex_digit_table, true);
  }
}

void xlog_registers(XlogWriter& out, const XlogFields& r) {
  bool second = r.H(0) != 0;
  // Each half carries 20 words from byte 2 on, so the record must have at least 82 bytes. The
  // first half stays in xcp until the second arrives; after a reset with no first half, words 0-19
  // print as zero.
  for (size_t i = 0; i < 20; i++) xcp[(second ? 20 : 0) + i] = r.Long(2 + 4 * i);
  if (!second) {
    out.Put("Register Dump part #1 received.");
    return;
  }
  out.Put("Register Dump part #2 received, printing now:\n");
  // The cause is bits 2 to 6 of "cr": 0x30 gives 12, "Overflow". Word 39 supplies the class and is
  // not in the register list below.
  out.Printf("CPU Exception Class: %04x Code:%-27s\n", xcp[39] & 0xFFFF, exceptionCause((xcp[1] & 0x7C) >> 2));
  for (size_t i = 0; i < 38; i++)
    out.Printf("%-4s= %08lx%c", registerNames[i], static_cast<unsigned long>(xcp[i]),
               i % 4 == 3 || i == 37 ? '\n' : '\t');
}

void xlog_reset_registers() {
  for (uint32_t& word : xcp) word = 0;
}
