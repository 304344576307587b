// The BTX converter of a port on any exchange of blocks from the B channel and writes from the
// host: its state and buffers stay within their bounds, blocks to the B channel carry the
// ordinary header and at most 126 bytes, and every part of a held block reaches the host as a
// DLE-framed frame whose CRC checks.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "framing.h"
#include "port.h"

// The port layer's side of the converter: what reaches the host, and the B channel's room.
static int room;
static bool side_data_next;  // the held block's side data follow its EOT

void portRxEnqueue(Port*, const vorn_u8* data, int length, int) {
  bool side = side_data_next;
  side_data_next = length == 1 && data[0] == 0x04;
  if (side || length < 2 || data[0] != 0x10 || data[1] != 0x02)
    return;  // not a part of a held block
  vorn_u8 part[256];
  int n = 0, i = 2;
  while (i < length - 4) {
    if (data[i] == 0x10 && (i + 1 >= length - 4 || data[i + 1] != 0x10))
      abort();  // a DLE inside the part is doubled
    if (n == (int)sizeof(part))
      abort();
    part[n++] = data[i];
    i += data[i] == 0x10 ? 2 : 1;
  }
  if (length < 6 || i != length - 4 || data[i] != 0x10 || (data[i + 1] != 0x17 && data[i + 1] != 0x03))
    abort();
  vorn_u16 crc = btxCRC16(btxCRC16(0, part, n), data + i + 1, 1);
  if (data[length - 2] != (vorn_u8)crc || data[length - 1] != (vorn_u8)(crc >> 8))
    abort();
}

int portXmit(Port*, const vorn_u8* data, int length, int code) {
  if (code != N_DATA || length < 2 || length > 128 || data[0] != 0x01 || data[1] != 0x00)
    abort();
  return room-- > 0;
}

static void check(Port* port) {
  const btx_state& b = port_framing_of(port)->btx;
  if (b.state > 3 || b.capacity != BTX_BLOCK_MAX || b.filled > BTX_BLOCK_MAX || b.read > b.filled ||
      b.side_length > BTX_SIDE_MAX)
    abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Port* port = new Port();
  static vorn_u8 buffer[3200];
  btxUp(port);
  room = 1 << 20;
  size_t at = 0;
  // Each step: a byte naming the side (bit 0; for the host, bits 1-3 the B channel's room in
  // blocks) and a length (two bytes), then that many bytes.
  while (at + 3 <= size) {
    int network = data[at] & 1;
    if (!network)
      room = (data[at] >> 1) & 7;
    size_t n = (size_t)data[at + 1] << 8 | data[at + 2];
    at += 3;
    if (n > size - at)
      n = size - at;
    if (network) {
      vorn_u8* d = const_cast<vorn_u8*>(data + at);
      int m = btxRecv(port, &d, (int)n, buffer, sizeof(buffer));
      if (m < 0 || (d == buffer ? m > (int)sizeof(buffer) : (d != data + at || m > (int)n)))
        abort();
    } else {
      side_data_next = false;
      btxWrite(port, data + at, (int)n, buffer);
    }
    check(port);
    at += n;
  }
  return 0;
}
