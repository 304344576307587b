// CAPI messages a card logged (codes 0x80, 0x81 CAPI 2.0; 0x82, 0x83 CAPI 1.1).
#include "xlog_formats.h"
#include "xlog_names.h"

namespace {

constexpr size_t kMessageAt = 2;  // the CAPI message starts at record byte 2
constexpr int kParameterIndent = 46;

void named(XlogWriter& out, const XlogName* table, unsigned code, const char* name_format, const char* other) {
  const char* name = xlog_find_name(table, code);
  if (name != nullptr)
    out.Printf(name_format, name);
  else
    out.Printf(other, code);
}

// The message bytes from its header's end to its length, within the record.
void parameters(XlogWriter& out, const XlogFields& r, size_t header, unsigned length) {
  out.Put("\n");
  out.Blanks(kParameterIndent);
  if (length <= header) return;
  size_t at = kMessageAt + header;
  out.Hex(r.bytes + at, r.Cut(at, length - header));
}

}  // namespace

void xlog_capi(XlogWriter& out, const XlogFields& r) {
  unsigned code = r.L(0), length = r.W(2), command = r.L(6), subcommand = r.H(6);
  bool capi20 = code == 0x80 || code == 0x81;
  const char* direction = r.W(0) == code && (code == 0x80 || code == 0x82) ? "PUT" : "GET";
  out.Printf("CAPI%s_%s(%03d) ", capi20 ? "20" : "11", direction, length);
  out.Printf("APPL %04x ", r.W(4));
  if (capi20) {
    out.Printf("%04x:%08lx ", r.W(8), static_cast<unsigned long>(r.Long(10)));
    named(out, capi20_command, command, "%s ", "CMD(%x) ");
    named(out, capi20_subcommand, subcommand, "%s", "SUB(%x)");
    parameters(out, r, 12, length);
  } else {
    out.Printf("%04x:", r.W(8));
    named(out, capi11_command, command, "%s ", "CMD(%x) ");
    named(out, capi11_subcommand, subcommand, "%s", "SUB(%x)");
    parameters(out, r, 8, length);
  }
}
