/* BTX mode: the videotex data travel in X.75 blocks with a two-byte header; a block sequence
 * is held and handed to the host in DLE-framed parts with a CRC, one part per acknowledgement,
 * while single blocks and the host's own data pass transparently. */
#include <string.h>

#include "framing.h"
#include "port.h"

// Strips or adds the two-byte block header between line and tty, and runs a small state machine
// per port for block sequences. btxRecv gathers a sequence until its last block arrives, then
// announces it to the host with EOT DLE ENQ. From then on btxWrite passes the host's bytes to the
// handshake, which releases one part per acknowledgement and returns to transparent after the
// last. Ordinary blocks that arrive meanwhile wait in a side buffer. All of this state lies in the
// port's framing area, which btxUp must have prepared.
static const vorn_u16 crctab[256] = {
    0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241,
    0xC601, 0x06C0, 0x0780, 0xC741, 0x0500, 0xC5C1, 0xC481, 0x0440,
    0xCC01, 0x0CC0, 0x0D80, 0xCD41, 0x0F00, 0xCFC1, 0xCE81, 0x0E40,
    0x0A00, 0xCAC1, 0xCB81, 0x0B40, 0xC901, 0x09C0, 0x0880, 0xC841,
    0xD801, 0x18C0, 0x1980, 0xD941, 0x1B00, 0xDBC1, 0xDA81, 0x1A40,
    0x1E00, 0xDEC1, 0xDF81, 0x1F40, 0xDD01, 0x1DC0, 0x1C80, 0xDC41,
    0x1400, 0xD4C1, 0xD581, 0x1540, 0xD701, 0x17C0, 0x1680, 0xD641,
    0xD201, 0x12C0, 0x1380, 0xD341, 0x1100, 0xD1C1, 0xD081, 0x1040,
    0xF001, 0x30C0, 0x3180, 0xF141, 0x3300, 0xF3C1, 0xF281, 0x3240,
    0x3600, 0xF6C1, 0xF781, 0x3740, 0xF501, 0x35C0, 0x3480, 0xF441,
    0x3C00, 0xFCC1, 0xFD81, 0x3D40, 0xFF01, 0x3FC0, 0x3E80, 0xFE41,
    0xFA01, 0x3AC0, 0x3B80, 0xFB41, 0x3900, 0xF9C1, 0xF881, 0x3840,
    0x2800, 0xE8C1, 0xE981, 0x2940, 0xEB01, 0x2BC0, 0x2A80, 0xEA41,
    0xEE01, 0x2EC0, 0x2F80, 0xEF41, 0x2D00, 0xEDC1, 0xEC81, 0x2C40,
    0xE401, 0x24C0, 0x2580, 0xE541, 0x2700, 0xE7C1, 0xE681, 0x2640,
    0x2200, 0xE2C1, 0xE381, 0x2340, 0xE101, 0x21C0, 0x2080, 0xE041,
    0xA001, 0x60C0, 0x6180, 0xA141, 0x6300, 0xA3C1, 0xA281, 0x6240,
    0x6600, 0xA6C1, 0xA781, 0x6740, 0xA501, 0x65C0, 0x6480, 0xA441,
    0x6C00, 0xACC1, 0xAD81, 0x6D40, 0xAF01, 0x6FC0, 0x6E80, 0xAE41,
    0xAA01, 0x6AC0, 0x6B80, 0xAB41, 0x6900, 0xA9C1, 0xA881, 0x6840,
    0x7800, 0xB8C1, 0xB981, 0x7940, 0xBB01, 0x7BC0, 0x7A80, 0xBA41,
    0xBE01, 0x7EC0, 0x7F80, 0xBF41, 0x7D00, 0xBDC1, 0xBC81, 0x7C40,
    0xB401, 0x74C0, 0x7580, 0xB541, 0x7700, 0xB7C1, 0xB681, 0x7640,
    0x7200, 0xB2C1, 0xB381, 0x7340, 0xB101, 0x71C0, 0x7080, 0xB041,
    0x5000, 0x90C1, 0x9181, 0x5140, 0x9301, 0x53C0, 0x5280, 0x9241,
    0x9601, 0x56C0, 0x5780, 0x9741, 0x5500, 0x95C1, 0x9481, 0x5440,
    0x9C01, 0x5CC0, 0x5D80, 0x9D41, 0x5F00, 0x9FC1, 0x9E81, 0x5E40,
    0x5A00, 0x9AC1, 0x9B81, 0x5B40, 0x9901, 0x59C0, 0x5880, 0x9841,
    0x8801, 0x48C0, 0x4980, 0x8941, 0x4B00, 0x8BC1, 0x8A81, 0x4A40,
    0x4E00, 0x8EC1, 0x8F81, 0x4F40, 0x8D01, 0x4DC0, 0x4C80, 0x8C41,
    0x4400, 0x84C1, 0x8581, 0x4540, 0x8701, 0x47C0, 0x4680, 0x8641,
    0x8201, 0x42C0, 0x4380, 0x8341, 0x4100, 0x81C1, 0x8081, 0x4040,};

#define BTX_ORDINARY 0x0001
// Headers are compared as 16-bit values read low byte first, so the bytes 04 01 on the line give
// 0x0104.
#define BTX_CONTINUED 0x0104
#define BTX_LAST 0x0004
#define BTX_SEND_MAX 126
#define BTX_PART 256
#define DLE 0x10
#define STX 0x02
#define ETX 0x03
#define EOT 0x04
#define ENQ 0x05
#define ETB 0x17

enum { BTX_TRANSPARENT = 0, BTX_COLLECTING = 1, BTX_DISCARDING = 2, BTX_HELD = 3 };

// The result can be passed back in as the start value, which lets a checksum run over separate
// pieces. Nothing is inverted at the start or the end.
vorn_u16 btxCRC16(vorn_u16 crc, const vorn_u8* data, int length) {
  for (int i = 0; i < length; i++)
    crc = (vorn_u16)((crc >> 8) ^ crctab[(crc ^ data[i]) & 0xFF]);
  return crc;
}

static btx_state* btx_of(Port* p) { return &port_framing_of(p)->btx; }

int btxUp(Port* p) {
  port_framing* f = port_framing_of(p);
  // Zeroing also selects BTX_TRANSPARENT, which is 0. The capacity must be set afterwards, or each
  // sequence would count as too long.
  memset(f, 0, sizeof(*f));
  f->btx.capacity = BTX_BLOCK_MAX;
  return 1;
}

/* The data without their header for the tty; a page that ends the screen gets an EOT. */
static int transparent(vorn_u8** data, int length, vorn_u8* buffer, int size) {
  static const vorn_u8 screen_end[] = {0x1F, 0x42, 0x41, 0x11};
  int n = length - 2;
  // One byte of the buffer stays reserved for the EOT that may be appended.
  if (n > size - 1)
    n = size - 1;
  memcpy(buffer, *data + 2, n);
  if (n >= 4 && !memcmp(buffer + n - 4, screen_end, sizeof(screen_end)))
    buffer[n++] = EOT;
  *data = buffer;
  return n;
}

// Returns the number of bytes for the tty, with *data redirected to buffer, or 0 when the block
// was kept or dropped.
int btxRecv(Port* p, vorn_u8** data, int length, vorn_u8* buffer, int size) {
  btx_state* b = btx_of(p);
  if (length < 3)
    return 0;
  const vorn_u8* d = *data;
  int header = d[0] | (d[1] << 8);
  int n = length - 2;
  int sequence = header == BTX_LAST || header == BTX_CONTINUED;
  switch (b->state) {
    case BTX_TRANSPARENT:
      if (!sequence)
        return transparent(data, length, buffer, size);
      // The leftovers of an earlier sequence go first; the fall through then collects this block
      // as the first of the new one.
      b->filled = b->read = b->side_length = 0;
      b->state = BTX_COLLECTING;
      [[fallthrough]];
    case BTX_COLLECTING:
      // An ordinary block breaks an unfinished sequence. What was gathered is abandoned and the
      // new block passes through.
      if (!sequence) {
        b->state = BTX_TRANSPARENT;
        return transparent(data, length, buffer, size);
      }
      if (b->filled + n > b->capacity) {
        b->dropped++;
        // After an overflow the remaining blocks must be passed over up to the last one. If this
        // was already the last, none follow and the port is transparent again at once.
        b->state = header == BTX_CONTINUED ? BTX_DISCARDING : BTX_TRANSPARENT;
        return 0;
      }
      memcpy(b->block + b->filled, d + 2, n);
      b->filled = (vorn_u16)(b->filled + n);
      if (header == BTX_CONTINUED)
        return 0;
      b->state = BTX_HELD;
      b->handshake = 0;
      buffer[0] = EOT;
      buffer[1] = DLE;
      buffer[2] = ENQ;
      *data = buffer;
      return 3;
    case BTX_DISCARDING:
      if (header == BTX_LAST)
        b->state = BTX_TRANSPARENT;
      if (sequence)
        return 0;
      b->state = BTX_TRANSPARENT;
      return transparent(data, length, buffer, size);
    default:
      // While a block is held, only ordinary data that still fit are kept. A second sequence is
      // dropped and counted, since the block buffer is in use.
      if (header == BTX_ORDINARY && b->side_length + n <= BTX_SIDE_MAX) {
        memcpy(b->side + b->side_length, d + 2, n);
        b->side_length = (vorn_u16)(b->side_length + n);
      } else {
        b->dropped++;
      }
      return 0;
  }
}

/* The next part of the held block as a frame: DLE STX, the bytes with DLE doubled, DLE ETB or
 * ETX, the CRC over the bytes and the ETB/ETX. */
static void send_part(Port* p, btx_state* b) {
  // The worst case is 256 bytes all doubled, 512, plus two bytes in front, two behind and two of
  // CRC: 518.
  vorn_u8 frame[2 * BTX_PART + 6];
  int n = b->filled - b->read;
  if (n > BTX_PART)
    n = BTX_PART;
  const vorn_u8* part = b->block + b->read;
  // A block of 600 bytes goes as 256, 256 and 88. One of exactly 512 ends with its second part, so
  // no empty part is sent.
  int last = b->read + n >= b->filled;
  vorn_u8 end = last ? ETX : ETB;
  int at = 0;
  frame[at++] = DLE;
  frame[at++] = STX;
  for (int i = 0; i < n; i++) {
    if (part[i] == DLE)
      frame[at++] = DLE;
    frame[at++] = part[i];
  }
  frame[at++] = DLE;
  frame[at++] = end;
  // The checksum takes the bytes before doubling and the end byte, but neither the DLEs of the
  // framing nor the STX. It is sent low byte first.
  vorn_u16 crc = btxCRC16(btxCRC16(0, part, n), &end, 1);
  frame[at++] = (vorn_u8)crc;
  frame[at++] = (vorn_u8)(crc >> 8);
  b->read = (vorn_u16)(b->read + n);
  // An empty block tells the handshake that the next acknowledgement is the final one.
  if (last)
    b->filled = b->read = 0;
  portRxEnqueue(p, frame, at, 0);
}

static void protocol_error(Port* p) {
  static const vorn_u8 dle_eot[] = {DLE, EOT};
  portRxEnqueue(p, dle_eot, sizeof(dle_eot), 0);
}

/* The host fetches the held block: DLE and an alternating '0' / '1' acknowledge each part. */
static void handshake(Port* p, btx_state* b, const vorn_u8* data, int length) {
  for (int i = 0; i < length; i++) {
    // Bit 0 of the counter says that a DLE has been seen, bit 1 which digit is due: 0 awaits DLE,
    // 1 awaits '0', 2 awaits DLE, 3 awaits '1'. As the counter lives in the port, DLE and digit
    // may come in separate writes.
    if (!(b->handshake & 1)) {
      if (data[i] != DLE) {
        protocol_error(p);
        return;
      }
      b->handshake++;
      continue;
    }
    vorn_u8 expected = b->handshake & 2 ? '1' : '0';
    // The digit must also be the last byte of the write; anything after it counts as an error.
    if (i != length - 1 || data[i] != expected) {
      b->handshake &= (vorn_u16)~1; /* the host starts again with a DLE */
      protocol_error(p);
      return;
    }
    b->handshake++;
    if (b->filled) {
      send_part(p, b);
      return;
    }
    static const vorn_u8 eot = EOT;
    // The last part is acknowledged. The EOT goes out before the side data, so the host sees the
    // block closed before ordinary data resume.
    b->state = BTX_TRANSPARENT;
    portRxEnqueue(p, &eot, 1, 0);
    if (b->side_length)
      portRxEnqueue(p, b->side, b->side_length, 0);
    b->side_length = 0;
    return;
  }
}

int btxWrite(Port* p, const vorn_u8* data, int length, vorn_u8* buffer) {
  btx_state* b = btx_of(p);
  if (b->state == BTX_HELD) {
    handshake(p, b, data, length);
    return 0;
  }
  // Host data written while a sequence is being collected or discarded are dropped.
  if (b->state != BTX_TRANSPARENT)
    return 0;
  // Each block carries at most 126 bytes behind its header: 300 bytes go as 126, 126 and 48.
  for (int at = 0; at < length; at += BTX_SEND_MAX) {
    int n = length - at < BTX_SEND_MAX ? length - at : BTX_SEND_MAX;
    buffer[0] = (vorn_u8)BTX_ORDINARY;
    buffer[1] = (vorn_u8)(BTX_ORDINARY >> 8);
    memcpy(buffer + 2, data + at, n);
    if (!portXmit(p, buffer, n + 2, N_DATA))
      break;
  }
  return 0;
}
