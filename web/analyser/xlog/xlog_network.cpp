// Network-layer records (codes 14, 15, 0xC9, 0xCA) and XDI records (0xDC, 0xDD, 0xDE).
#include <cstdio>

#include "xlog_formats.h"
#include "xlog_names.h"

namespace {

constexpr unsigned kNetworkAssignId = 0x20;
constexpr unsigned kNetworkErrorId = 0x3F;

// A network request's name for its code byte, or null.
const char* requestName(unsigned c) {
  // These three are compared as whole bytes before the table lookup, which sees only the low four
  // bits and has no name for 14 or 15. Without the cases 0xFF, 0x0F and 0xFE would all print as
  // unknown.
  switch (c) {
    case 0xFF: return "N-REMOVE";
    case 0x0F: return "N-XON";
    case 0xFE: return "N-UREMOVE";
    default: return xlog_network_name(c);
  }
}

void indication(XlogWriter& out, unsigned g, unsigned c, unsigned id, unsigned ch) {
  // Code 15 is N-CDATA in an indication but N-XON in a request, so each direction tests it for
  // itself; the shared table returns null for it.
  const char* name = c == 15 ? "N-CDATA" : xlog_network_name(c);
  if (name != nullptr)
    out.Printf("[%02x] %s IND Id:%02x, Ch:%02x", g, name, id, ch);
  else
    out.Printf("[%02x] N-UNKNOWN NS IND(%02x) Id:%02x, Ch:%02x", g, c, id, ch);
}

void request(XlogWriter& out, unsigned g, unsigned c, unsigned id, unsigned ch) {
  // The id alone decides here: a request to id 0x20 prints as N-ASSIGN whatever its code byte is,
  // and the code is not shown.
  if (id == kNetworkAssignId) {
    out.Printf("[%02x] %s REQ Id:%s, Ch:%02x", g, "N-ASSIGN", "NL_ID", ch);
    return;
  }
  const char* name = requestName(c);
  if (name != nullptr)
    out.Printf("[%02x] %s REQ Id:%02x, Ch:%02x", g, name, id, ch);
  else
    out.Printf("[%02x] N-UNKNOWN NS REQ(%02x) Id:%02x, Ch:%02x", g, c, id, ch);
}

void returnCode(XlogWriter& out, unsigned g, unsigned c, unsigned id, unsigned ch) {
  char name[vornXlogNameSize];
  rc2str(c, name);
  out.Printf("[%02x] N-RC=%s", g, name);
  // Id 0x3F is printed by name instead of as a number; the channel follows in both forms.
  if (id == kNetworkErrorId)
    out.Printf(" Id:%s, Ch:%02x", "NL_ID+GL_ERR_ID", ch);
  else
    out.Printf(" Id:%02x, Ch:%02x", id, ch);
}

// The entity-id name, or the id as "%02x".
void entityId(XlogWriter& out, unsigned id) {
  const char* name = xlog_entity_id_name(id);
  if (name != nullptr)
    out.Put(name);
  else
    out.Printf("%02x", id);
}

enum : unsigned { kSignalling = 0x00, kNetwork = 0x20, kManagement = 0xE0 };

void xdiRequest(XlogWriter& out, unsigned c, unsigned e, unsigned id) {
  char name[vornXlogNameSize];
  if (e == kSignalling) {
    // Id 0 marks an assign whatever c holds, so it is tested before the code is looked up.
    // Management needs no such test, because its table has ASSIGN as code 1.
    if (id == 0)
      out.Put("S-ASSIGN");
    else {
      encode_sig_req(c, name, 1);
      out.Put(name);
    }
  } else if (e == kNetwork) {
    // Unlike request() above, this needs both code 1 and id 0x20 for N-ASSIGN; code 1 with another
    // id falls through to the table and reads N-MDATA.
    const char* network = c == 1 && id == kNetworkAssignId ? "N-ASSIGN" : requestName(c);
    if (network != nullptr)
      out.Put(network);
    else
      out.Printf("N-UNKNOWN NS(%02x)", c);
  } else if (e == kManagement) {
    encode_man_req(c, name, 1);
    out.Put(name);
  } else {
    out.Printf("?-(%02x)", c);
  }
}

void xdiIndication(XlogWriter& out, unsigned c, unsigned e) {
  char name[vornXlogNameSize];
  if (e == kNetwork) {
    const char* network = c == 15 ? "N-CDATA" : xlog_network_name(c);
    if (network != nullptr)
      out.Put(network);
    else
      out.Printf("N-UNKNOWN NS(%02x)", c);
  } else if (e == kSignalling || e == kManagement) {
    (e == kSignalling ? encode_sig_req : encode_man_req)(c, name, 0);
    out.Put(name);
  } else {
    out.Printf("?-(%02x)", c);
  }
}

void xdiReturnCode(XlogWriter& out, unsigned c, unsigned e, unsigned id, unsigned ch, unsigned p) {
  out.Put(e == kNetwork ? "N-" : e == kSignalling ? "S-" : e == kManagement ? "MAN-" : "");
  char name[vornXlogNameSize];
  rc2str(c, name);
  out.Printf("RC=%s", c == 0xFD ? "READY_INT" : name);
  const char* errorId = id == 0x3F ? "NL_ID+GL_ERR_ID" : id == 0x1F ? "DSIG_ID+GL_ERR_ID" : id == 0xFF ? "MAN_ID+GL_ERR_ID"
                                                                                                       : nullptr;
  if (errorId != nullptr)
    out.Printf(" Id:%s, Ch:%02x", errorId, ch);
  else
    out.Printf(" Id:%02x, Ch:%02x", id, ch);
  static const char* const deliveries[] = {" DELIVERY", " CALLBACK", " ASSIGN"};
  // p indexes the array, so the bound must match its three entries; a value of 3 or more adds no
  // text.
  if (p < 3) out.Put(deliveries[p]);
}

}  // namespace

void xlog_network(XlogWriter& out, const XlogFields& r) {
  // Bytes 2 to 5 of the record hold, in order, the code, the channel, the id and the number shown
  // in brackets. All four record kinds share this layout.
  unsigned c = r.L(2), ch = r.H(2), id = r.L(4), g = r.H(4);
  switch (r.L(0)) {
    case 14: indication(out, g, c, id, ch); break;
    case 15: request(out, g, c, id, ch); break;
    case 0xC9: returnCode(out, g, c, id, ch); break;
    // Takes 0xCA and any other code that is passed in; the code byte c is not printed for it.
    default: out.Printf("[%02x] N-RNR Id:%02x, Ch:%02x", g, id, ch); break;
  }
}

void xlog_xdi(XlogWriter& out, const XlogFields& r) {
  unsigned a = r.L(2), x = r.H(2), id = r.L(4), ch = r.H(4), c = r.L(6), e = r.H(6), p = r.L(8), k = r.H(8);
  out.Printf("XDI[%02x] ", x);
  switch (r.L(0)) {
    case 0xDC:
      xdiRequest(out, c, e, id);
      out.Put(" REQ Id:");
      entityId(out, id);
      out.Printf(", Ch:%02x, A(%02x)", ch, a);
      // Returns early because the request line has already printed A(..) after a comma; the other
      // two kinds share the closing A(..) below the switch.
      return;
    case 0xDD:
      xdiReturnCode(out, c, e, id, ch, p);
      break;
    default:
      xdiIndication(out, c, e);
      out.Put(" IND Id:");
      entityId(out, id);
      out.Printf(", Ch:%02x ", ch);
      // k selects the ending of an indication, and p is printed only when k is 1; a k above 3 adds
      // nothing.
      if (k == 0) out.Put("DELIVERY");
      if (k == 1) out.Printf("RNR=%d", p);
      if (k == 2) out.Put("RNum=0");
      if (k == 3) out.Put("COMPLETE");
      break;
  }
  out.Printf(" A(%02x)", a);
}
