/* PPP octet framing: the FCS-16, the frame tests and the converters between synchronous frames
 * and the octet stream with its flags, escapes and control-character map. */
#include <string.h>

#include "hdlc_rx.h"
#include "ppp.h"

// Start with 0xFFFF; the result can be passed back in to continue over further data. The value
// comes back uncomplemented.
vorn_u16 pppfcs16(vorn_u16 fcs, const vorn_u8* data, int length) {
  for (int i = 0; i < length; i++)
    fcs = hdlc_fcs_byte(fcs, data[i]);
  return fcs;
}

int pppSyncLcpFrame(const vorn_u8* f, int length) {
  if (length < 9 || f[0] != 0xFF || f[1] != 0x03 || f[2] != 0xC0 || f[3] != 0x21 || f[4] > 13)
    return 0;
  // The packet's own length counts from the code at f[4], hence the 4 bytes added: a length of 14
  // needs 18 bytes. Extra bytes behind the packet are accepted.
  return length >= ((f[6] << 8) | f[7]) + 4;
}

// The three patterns differ in whether FF and 03 arrive escaped. The -1 rests on the first byte
// alone; the others are not compared.
int pppAsyncLcpFrame(const vorn_u8* d, int length) {
  static const vorn_u8 escaped[] = {0x7E, 0x7D, 0xDF, 0x7D, 0x23, 0xC0, 0x21};
  static const vorn_u8 control_escaped[] = {0x7E, 0xFF, 0x7D, 0x23, 0xC0, 0x21};
  static const vorn_u8 plain[] = {0x7E, 0xFF, 0x03, 0xC0, 0x21};
  if (length > 7 && !memcmp(d, escaped, sizeof(escaped)))
    return 1;
  if (length > 6 && !memcmp(d, control_escaped, sizeof(control_escaped)))
    return 1;
  if (length > 5 && !memcmp(d, plain, sizeof(plain)))
    return 1;
  if (length >= 1 && length <= 5 && d[0] == PPP_FLAG)
    return -1;
  return 0;
}

const vorn_u8* pppFindOpt(const vorn_u8* options, const vorn_u8* end, int type) {
  while (end - options >= 2) {
    int n = options[1];
    // A length below 2 would not cover the option's own header, and 0 would keep the loop in place
    // forever.
    if (n < 2 || n > end - options)
      return nullptr;
    if (options[0] == type)
      return options;
    options += n;
  }
  return nullptr;
}

// XON, XOFF and their forms with the high bit set are escaped whatever the map says. The map is
// consulted only below 0x20, which keeps the shift within 32 bits.
static int must_escape(vorn_u8 c, vorn_u32 accm) {
  switch (c) {
    case 0x7D: case 0x7E: case 0x11: case 0x13: case 0x91: case 0x93: return 1;
    default: return c < 0x20 && (accm >> c) & 1;
  }
}

// Returns the next position, or -1 when the octet does not fit whole, so an escape pair is never
// split. 0x7E goes out as 7D 5E.
static int put_escaped(vorn_u8* out, int at, int limit, vorn_u8 c, vorn_u32 accm) {
  if (must_escape(c, accm)) {
    if (at + 2 > limit)
      return -1;
    out[at] = PPP_ESCAPE;
    out[at + 1] = (vorn_u8)(c ^ 0x20);
    return at + 2;
  }
  if (at + 1 > limit)
    return -1;
  out[at] = c;
  return at + 1;
}

int pppExplode(const vorn_u8* frame, int length, vorn_u32 accm, vorn_u8* out, int room) {
  int limit = room - 2;
  // The FCS is sent complemented, low byte first, and its two bytes are escaped like the data.
  vorn_u16 fcs = (vorn_u16)~pppfcs16(0xFFFF, frame, length);
  const vorn_u8 trailer[2] = {(vorn_u8)fcs, (vorn_u8)(fcs >> 8)};
  if (limit < 2)
    return 0;
  int at = 0;
  out[at++] = PPP_FLAG;
  for (int i = 0; i < length + 2 && at >= 0; i++)
    at = put_escaped(out, at, limit, i < length ? frame[i] : trailer[i - length], accm);
  if (at < 0 || at + 1 > limit)
    return 0;
  out[at++] = PPP_FLAG;
  return at;
}

static int frame_end(ppp_implode* s) {
  int n = s->length;
  s->state = 0;
  s->length = 0;
  // Running the FCS over the data and its trailer together gives one constant for an intact frame.
  // Four bytes is the least accepted, which leaves two without the FCS; an empty frame is not
  // counted as dropped.
  if (n > 3 && (!s->check_fcs || pppfcs16(0xFFFF, s->frame, n) == PPP_FCS_GOOD))
    return n - 2;
  if (n)
    s->dropped++;
  return 0;
}

int pppImplode(ppp_implode* s, const vorn_u8** data, int* length, vorn_u32 accm) {
  while (*length > 0) {
    vorn_u8 c = *(*data)++;
    (*length)--;
    if (s->state == 3) {
      if (c == PPP_FLAG)
        s->state = 0;
      continue;
    }
    if (s->state == 0) {
      if (c == PPP_FLAG)
        continue;
      s->state = 1;
      s->length = 0;
    }
    // Unescaped control characters named in the map are taken as added on the way and skipped.
    // This comes before the escape is resolved, so a pending escape waits for the next octet.
    if (c < 0x20 && (accm >> c) & 1)
      continue;
    if (s->state == 2) {
      if (c == PPP_FLAG) { /* an escaped flag: the frame is cut off and the next one begins */
        s->dropped++;
        s->state = 1;
        s->length = 0;
        continue;
      }
      c ^= 0x20;
      s->state = 1;
    } else if (c == PPP_ESCAPE) {
      s->state = 2;
      continue;
    } else if (c == PPP_FLAG) {
      int n = frame_end(s);
      if (n)
        return n;
      continue;
    }
    // The rest of an overlong frame is skipped up to its closing flag, so its tail is not taken
    // for a new frame.
    if (s->length >= PPP_IMPLODE_MAX) {
      s->dropped++;
      s->state = 3;
      s->length = 0;
      continue;
    }
    s->frame[s->length++] = c;
  }
  return 0;
}
