/* S-registers and the settings view &V. */
#include <string.h>

#include "at.h"
#include "port.h"
#include "vorn_dbg.h"

/* Where a register lives in the profile image; 0 for none. */
static int register_position(int reg) {
  // As 0 means "none", no register can live at offset 0 of the image.
  switch (reg) {
    case 0: return P_S0;
    case 1: return P_S1;
    case 2: return P_S2;
    case 7: return P_OPTIONS + O_S7;
    case 10: return P_OPTIONS + O_S10;
    case 27: return P_S27;
    case 51: return P_S51;
    case 140: return P_OPTIONS + O_S140;
    case 141: return P_OPTIONS + O_S141;
    case 172: return P_OPTIONS + O_S172;
    case 253: return P_S253;
    case 254: return P_S254;
    default: return 0;
  }
}

// The choice stays in sreg, where later reads and writes pick it up. Registers without a position
// can be selected too.
int atSelectRegister(Port* p, const char** c) { return atNumSet(c, &p->at.s.sreg, 254); }

int atWriteRegister(Port* p, const char** c) {
  int v = atNumArg(c);
  if (v < 0 || v > 255)
    return AT_ERROR;
  vorn_u8* s = p->at.s.p;
  int reg = p->at.s.sreg;
  int pos = register_position(reg);
  // A register that is not kept still answers OK and the value is dropped, though one above 255
  // has already been refused.
  if (!pos)
    return AT_OK;
  switch (reg) {
    case 27:
      s[pos] = (vorn_u8)v;
      // Bit 0x08 of the register is mirrored as 0x10 in the option block; the other flag bits
      // there keep their values.
      s[P_OPTIONS + O_S27_FLAGS] = (vorn_u8)((s[P_OPTIONS + O_S27_FLAGS] & ~0x10) | (v & 0x08 ? 0x10 : 0));
      break;
    case 51:
      s[pos] = (vorn_u8)v;
      // The mask 0x3E clears the three mirrored bits before they are set anew: register bits 0x01,
      // 0x02 and 0x04 become 0x01, 0x40 and 0x80, so a value of 5 sets 0x81.
      s[P_OPTIONS + O_S51_FLAGS] = (vorn_u8)((s[P_OPTIONS + O_S51_FLAGS] & 0x3E) | (v & 0x01 ? 0x01 : 0) |
                                             (v & 0x02 ? 0x40 : 0) | (v & 0x04 ? 0x80 : 0));
      break;
    // The top bit marks a value as set: 5 is stored as 0x85 and 0 stays 0. atReadRegister masks
    // the bit off again.
    case 253: s[pos] = (vorn_u8)(v ? v | 0x80 : 0); break;
    default: s[pos] = (vorn_u8)v; break;
  }
  return AT_OK;
}

static void send_now(Port* p, const char* text, int length) {
  // Flushing first keeps the order, since responses still waiting in the queue are older than this
  // text. What follows skips both the response delay and the length limit of atRspSend.
  atRspFlush(p);
  portRxEnqueue(p, reinterpret_cast<const vorn_u8*>(text), length, 0);
}

int atReadRegister(Port* p) {
  int reg = p->at.s.sreg;
  char text[256];
  int length;
  // Register 128 has no byte in the image; it reports the numbers of the call, a subaddress behind
  // a '/' if there is one, as in ";123/4;567".
  if (reg == 128) {
    const CallParms& c = p->at.parms;
    length = vorn_snprintf(text, sizeof(text), "\r\n;%s%s%s;%s%s%s", c.calling, c.calling_sub[0] ? "/" : "",
                           (const char*)c.calling_sub, c.called, c.called_sub[0] ? "/" : "", c.called_sub);
    send_now(p, text, length);
    return AT_OK;
  }
  int pos = register_position(reg);
  // An unknown register reads as 0. The register number is shown in decimal but the value in hex,
  // so S2 holding 43 answers "R02=2b".
  int value = pos ? p->at.s.p[pos] : 0;
  if (reg == 253)
    value &= 0x7F;
  DBG_TRC(("[%08x:%s] ATS%d read %02x", (unsigned)(uintptr_t)p, p->name, reg, value));
  length = vorn_snprintf(text, sizeof(text), "\r\nR%02d=%02x", reg, value);
  send_now(p, text, length);
  return AT_OK;
}

// Works on a bare profile image, so the port's own record and the factory profiles share it. The
// returned length lets the caller append behind it.
static int profile_line(char* out, int size, const vorn_u8* s, const char* head) {
  return vorn_snprintf(out, size, "%sE%d V%d Q%d X%d &D%d &K%d &Q%d S0=%d +iM%d +iP%d +iS%d/%d +iB%d", head,
                       s[P_ECHO], s[P_VERBOSE], s[P_QUIET], s[P_XSET], s[P_AMP_D], s[P_AMP_K], s[P_AMP_Q], s[P_S0],
                       s[P_MODE], s[P_PROTOCOL], s[P_SERVICE], s[P_ADD_INFO], s[P_RATE]);
}

/* &V: the whole view goes to the application at once; it is longer than any single response
 * the queue would pass. */
int atShowSettings(Port* p, int with_profiles) {
  static char view[2048];
  const AtSettings& a = p->at.s;
  const vorn_u8* s = a.p;
  // No field records +iH itself; it shows as on when one of the four values it sets is nonzero.
  int iH = a.iW || a.iX || a.iY || a.iZ;
  int n = profile_line(view, sizeof(view), s, "\r\nPROFILE --- ");
  n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n               +iO'%s' +iA'%s' +iN%d/%d +iF%d +iD%d +iG%d +iH%d",
                     a.iO, a.iA, s[P_CALLED_TYPE], s[P_CALLING_TYPE], s[P_FRAMING], s[P_RSP_DELAY], a.iG, iH);
  if (iH)
    n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n           +iW%d +iX%d +iY%d +iZ%d", a.iW / 1000, a.iX / 1000,
                       a.iY / 1000, a.iZ);
  if (a.last_dial[0])
    n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n                  last DIAL to '%s'", a.last_dial);
  if (a.last_ring[0])
    n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n                  last RING from '%s'", a.last_ring);
  if (with_profiles) {
    n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n");
    for (int i = 1; i <= 20; i++) {
      char head[24];
      vorn_snprintf(head, sizeof(head), "\r\nPROFILE %2d: ", i);
      n += profile_line(view + n, sizeof(view) - n, atFactoryProfile(i), head);
    }
  }
  // A numeric result code starts without a line break, unlike a verbose one, so the view has to
  // end its own last line.
  if (!s[P_VERBOSE])
    n += vorn_snprintf(view + n, sizeof(view) - n, "\r\n");
  send_now(p, view, n);
  return AT_OK;
}
