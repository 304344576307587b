/* RNA mode: asynchronous PPP (octet framing with FCS-16 and ACCM) or asynchronous RAS frames on
 * the tty against synchronous frames on the B channel. The first frame, from either side,
 * decides which conversion runs. */
#include <string.h>

#include "framing.h"
#include "port.h"

// port_framing_of casts the port's work area in place, so a state larger than that area would
// reach past it.
static_assert(sizeof(port_framing) <= sizeof(Port::framing), "the framing state fits the port's work area");

static const vorn_u16 crctab0[256] = {
    0x0000, 0x1021, 0x2042, 0x3063, 0x4084, 0x50A5, 0x60C6, 0x70E7,
    0x8108, 0x9129, 0xA14A, 0xB16B, 0xC18C, 0xD1AD, 0xE1CE, 0xF1EF,
    0x1231, 0x0210, 0x3273, 0x2252, 0x52B5, 0x4294, 0x72F7, 0x62D6,
    0x9339, 0x8318, 0xB37B, 0xA35A, 0xD3BD, 0xC39C, 0xF3FF, 0xE3DE,
    0x2462, 0x3443, 0x0420, 0x1401, 0x64E6, 0x74C7, 0x44A4, 0x5485,
    0xA56A, 0xB54B, 0x8528, 0x9509, 0xE5EE, 0xF5CF, 0xC5AC, 0xD58D,
    0x3653, 0x2672, 0x1611, 0x0630, 0x76D7, 0x66F6, 0x5695, 0x46B4,
    0xB75B, 0xA77A, 0x9719, 0x8738, 0xF7DF, 0xE7FE, 0xD79D, 0xC7BC,
    0x48C4, 0x58E5, 0x6886, 0x78A7, 0x0840, 0x1861, 0x2802, 0x3823,
    0xC9CC, 0xD9ED, 0xE98E, 0xF9AF, 0x8948, 0x9969, 0xA90A, 0xB92B,
    0x5AF5, 0x4AD4, 0x7AB7, 0x6A96, 0x1A71, 0x0A50, 0x3A33, 0x2A12,
    0xDBFD, 0xCBDC, 0xFBBF, 0xEB9E, 0x9B79, 0x8B58, 0xBB3B, 0xAB1A,
    0x6CA6, 0x7C87, 0x4CE4, 0x5CC5, 0x2C22, 0x3C03, 0x0C60, 0x1C41,
    0xEDAE, 0xFD8F, 0xCDEC, 0xDDCD, 0xAD2A, 0xBD0B, 0x8D68, 0x9D49,
    0x7E97, 0x6EB6, 0x5ED5, 0x4EF4, 0x3E13, 0x2E32, 0x1E51, 0x0E70,
    0xFF9F, 0xEFBE, 0xDFDD, 0xCFFC, 0xBF1B, 0xAF3A, 0x9F59, 0x8F78,
    0x9188, 0x81A9, 0xB1CA, 0xA1EB, 0xD10C, 0xC12D, 0xF14E, 0xE16F,
    0x1080, 0x00A1, 0x30C2, 0x20E3, 0x5004, 0x4025, 0x7046, 0x6067,
    0x83B9, 0x9398, 0xA3FB, 0xB3DA, 0xC33D, 0xD31C, 0xE37F, 0xF35E,
    0x02B1, 0x1290, 0x22F3, 0x32D2, 0x4235, 0x5214, 0x6277, 0x7256,
    0xB5EA, 0xA5CB, 0x95A8, 0x8589, 0xF56E, 0xE54F, 0xD52C, 0xC50D,
    0x34E2, 0x24C3, 0x14A0, 0x0481, 0x7466, 0x6447, 0x5424, 0x4405,
    0xA7DB, 0xB7FA, 0x8799, 0x97B8, 0xE75F, 0xF77E, 0xC71D, 0xD73C,
    0x26D3, 0x36F2, 0x0691, 0x16B0, 0x6657, 0x7676, 0x4615, 0x5634,
    0xD94C, 0xC96D, 0xF90E, 0xE92F, 0x99C8, 0x89E9, 0xB98A, 0xA9AB,
    0x5844, 0x4865, 0x7806, 0x6827, 0x18C0, 0x08E1, 0x3882, 0x28A3,
    0xCB7D, 0xDB5C, 0xEB3F, 0xFB1E, 0x8BF9, 0x9BD8, 0xABBB, 0xBB9A,
    0x4A75, 0x5A54, 0x6A37, 0x7A16, 0x0AF1, 0x1AD0, 0x2AB3, 0x3A92,
    0xFD2E, 0xED0F, 0xDD6C, 0xCD4D, 0xBDAA, 0xAD8B, 0x9DE8, 0x8DC9,
    0x7C26, 0x6C07, 0x5C64, 0x4C45, 0x3CA2, 0x2C83, 0x1CE0, 0x0CC1,
    0xEF1F, 0xFF3E, 0xCF5D, 0xDF7C, 0xAF9B, 0xBFBA, 0x8FD9, 0x9FF8,
    0x6E17, 0x7E36, 0x4E55, 0x5E74, 0x2E93, 0x3EB2, 0x0ED1, 0x1EF0,};

#define RAS_SYN 0x16
#define RAS_ETX 0x03
// 4 octets stand before the payload (start, type, two of length) and 3 after it (end, two of
// checksum).
#define RAS_OVERHEAD 7

port_framing* port_framing_of(Port* p) { return reinterpret_cast<port_framing*>(p->framing); }

// The running value starts at 0, and its top byte combined with the next data byte picks the table
// entry. A single 0x01 gives entry 1, 0x1021; no data gives 0.
vorn_u16 rasCRC(const vorn_u8* data, int length) {
  vorn_u16 crc = 0;
  for (int i = 0; i < length; i++)
    crc = (vorn_u16)((crc << 8) ^ crctab0[((crc >> 8) ^ data[i]) & 0xFF]);
  return crc;
}

// The length is tested first, so an empty or very short frame is never indexed.
int rasSyncFrame(const vorn_u8* d, int length) { return length >= 3 && d[0] == 0xF0 && (d[1] == 0xF0 || d[1] == 0xF1); }

int rasAsyncFrame(const vorn_u8* d, int length) {
  // 10 is the overhead of 7 plus the 3 octets that rasSyncFrame asks for.
  if (length < 10 || d[0] != RAS_SYN || (d[1] != 0x01 && d[1] != 0x02))
    return 0;
  int n = (d[2] << 8) | d[3];
  // The frame must lie whole in the data, but more may follow it. With n = 3 the payload is at 4
  // to 6, the end octet at 7, and 10 octets are needed. The sum is tested before d[4 + n] is read.
  return n + RAS_OVERHEAD <= length && rasSyncFrame(d + 4, n) && d[4 + n] == RAS_ETX;
}

// Keeps collect_async in step with the mode; it is set for RNA_PPP alone.
static void set_mode(port_framing* f, int mode) {
  f->rna.mode = (vorn_u8)mode;
  f->collect_async = mode == RNA_PPP;
}

// Parks the choices in the state itself until rnaUp reads them; collect_async and the tracking do
// not follow before that.
void rnaSetOptions(Port* p, int framing, int options) {
  rna_state* r = &port_framing_of(p)->rna;
  r->mode = (vorn_u8)framing;
  r->options = (vorn_u8)options;
}

/* The conversion starts as the call's framing option says, its tracking as the option byte says. */
int rnaUp(Port* p) {
  port_framing* f = port_framing_of(p);
  // Both values lie inside the area that the memset clears, so they are read first and put back
  // afterwards.
  vorn_u8 framing = f->rna.mode, options = f->rna.options;
  memset(f, 0, sizeof(*f));
  f->rna.options = options;
  set_mode(f, framing);
  pppInit(&f->rna.tracking, options);
  return 1;
}

/* LCP and IPCP frames are tracked; 0 when tracking drops the frame. */
static int track(rna_state* r, const vorn_u8** frame, int length, int from_network, vorn_u32* accm) {
  // The tests below read as far as f[3]; both callers come here only with 6 octets or more.
  const vorn_u8* f = *frame;
  // The protocol field starts at 2 behind an FF 03 pair and at 0 without one, so FF 03 80 21 and
  // 80 21 both count as IPCP.
  int at = f[0] == 0xFF && f[1] == 0x03 ? 2 : 0;
  vorn_u8 first = f[at];
  if (first != 0x80 && first != 0xC0 && first != 0xC2)
    return length;
  if (at && f[2] == 0xC0 && f[3] == 0x21) {
    if (accm)
      *accm = 0xFFFFFFFF; /* LCP always goes with every control character escaped */
    // RNA_NO_LCP skips the tracking only; the full escaping set above still applies to the frame.
    return r->options & RNA_NO_LCP ? length : pppTrackLcp(&r->tracking, frame, length, from_network);
  }
  if (f[at] == 0x80 && f[at + 1] == 0x21 && !(r->options & RNA_NO_IPCP))
    return pppTrackIpcp(&r->tracking, frame, length, from_network);
  return length;
}

/* A synchronous PPP frame from the network as octets for the host. */
static int ppp_to_host(rna_state* r, vorn_u8** data, int length, vorn_u8* buffer, int size) {
  const vorn_u8* frame = *data;
  // This map holds unless track finds an LCP frame and replaces it.
  vorn_u32 accm = r->tracking.network.agreed;
  if (length >= 6)
    length = track(r, &frame, length, 1, &accm);
  // A frame that tracking took away is not counted as dropped, unlike one that pppExplode could
  // not deliver.
  if (!length)
    return 0;
  int n = pppExplode(frame, length, accm, buffer, size);
  if (!n) {
    r->dropped++;
    return 0;
  }
  *data = buffer;
  return n;
}

static int ras_to_host(rna_state* r, vorn_u8** data, int length, vorn_u8* buffer, int size) {
  // The first test guards the buffer, the second the two-octet length field.
  if (length + RAS_OVERHEAD > size || length > 0xFFFF) {
    r->dropped++;
    return 0;
  }
  buffer[0] = RAS_SYN;
  buffer[1] = 0x02;
  buffer[2] = (vorn_u8)(length >> 8);
  buffer[3] = (vorn_u8)length;
  memcpy(buffer + 4, *data, length);
  buffer[4 + length] = RAS_ETX;
  // The checksum covers type, length, payload and end octet but not the start octet, hence length
  // + 4. For a payload of 3 that is octets 1 to 7, and the checksum goes to 8 and 9, low octet
  // first.
  vorn_u16 crc = rasCRC(buffer + 1, length + 4);
  buffer[5 + length] = (vorn_u8)crc;
  buffer[6 + length] = (vorn_u8)(crc >> 8);
  *data = buffer;
  return length + RAS_OVERHEAD;
}

// Returns the octet count for the host, 0 for nothing. *data is pointed at buffer only after a
// conversion; otherwise the caller's own frame goes on as it is.
int rnaRecv(Port* p, vorn_u8** data, int length, vorn_u8* buffer, int size) {
  port_framing* f = port_framing_of(p);
  rna_state* r = &f->rna;
  const vorn_u8* d = *data;
  // The first network frame settles the mode, with RNA_PASS when no test matches. Modes other than
  // RNA_PPP and RNA_RAS convert nothing in either direction.
  if (r->mode == RNA_UNDETERMINED) {
    if (pppSyncLcpFrame(d, length))
      set_mode(f, RNA_PPP);
    else if (rasSyncFrame(d, length))
      set_mode(f, RNA_RAS);
    else if (pppAsyncLcpFrame(d, length) == 1)
      set_mode(f, RNA_PPP_ASYNC);
    else
      set_mode(f, rasAsyncFrame(d, length) ? RNA_RAS_ASYNC : RNA_PASS);
  }
  if (r->mode == RNA_PPP)
    return ppp_to_host(r, data, length, buffer, size);
  if (r->mode == RNA_RAS && rasSyncFrame(d, length))
    return ras_to_host(r, data, length, buffer, size);
  return length;
}

/* Octets from the host up to one whole frame, tracked, for the network. */
static int ppp_from_host(rna_state* r, const vorn_u8** data, int* length, vorn_u8* buffer, int size) {
  // A frame may span several writes, its progress being kept in r->implode; 0 means there is
  // nothing to send yet.
  int n = pppImplode(&r->implode, data, length, 0);
  if (!n)
    return 0;
  const vorn_u8* frame = r->implode.frame;
  if (n > 5)
    n = track(r, &frame, n, 0, nullptr);
  // The frame was collected in the implode state, so its length has not been held against the
  // caller's buffer before. A 0 from tracking falls through and is returned.
  if (n > size) {
    r->dropped++;
    return 0;
  }
  memcpy(buffer, frame, n);
  return n;
}

/* What passes unchanged goes out in pieces of the buffer. */
static int pass(const vorn_u8** data, int* length, vorn_u8* buffer, int size) {
  // With 3000 octets and a buffer of 2048, the first call takes 2048 and the next 952.
  int n = *length < size ? *length : size;
  memcpy(buffer, *data, n);
  *data += n;
  *length -= n;
  return n;
}

/* An asynchronous RAS frame leaves as its payload; the rest of the write passes. */
static int ras_from_host(rna_state* r, const vorn_u8** data, int* length, vorn_u8* buffer, int size) {
  const vorn_u8* d = *data;
  if (!rasAsyncFrame(d, *length))
    return pass(data, length, buffer, size);
  // The frame is taken off the write before the size test, so one too large for the buffer is
  // dropped and not offered again. With n = 3, 10 octets are consumed and 3 sent.
  int n = (d[2] << 8) | d[3];
  *data += n + RAS_OVERHEAD;
  *length -= n + RAS_OVERHEAD;
  if (n > size) {
    r->dropped++;
    return 0;
  }
  memcpy(buffer, d + 4, n);
  return n;
}

// Handles one frame or piece per call: *data and *length move past what was used, and the result
// is the octet count in buffer. A result of 0 can still mean that input was consumed.
int rnaWrite(Port* p, const vorn_u8** data, int* length, vorn_u8* buffer, int size) {
  rna_state* r = &port_framing_of(p)->rna;
  switch (r->mode) {
    // A write does not settle the mode; until rnaRecv does, each write is judged by its own first
    // octets.
    case RNA_UNDETERMINED:
      /* the host speaks first; a frame begun in an earlier write goes on */
      if (r->implode.state || pppAsyncLcpFrame(*data, *length))
        return ppp_from_host(r, data, length, buffer, size);
      if (rasAsyncFrame(*data, *length))
        return ras_from_host(r, data, length, buffer, size);
      return pass(data, length, buffer, size);
    case RNA_PPP: return ppp_from_host(r, data, length, buffer, size);
    case RNA_RAS: return ras_from_host(r, data, length, buffer, size);
    default: return pass(data, length, buffer, size);
  }
}
