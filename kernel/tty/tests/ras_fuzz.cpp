// The RNA converter of a port in RAS conversion (or still undetermined) on any exchange of
// frames from the B channel and writes from the host: what it hands the host fits the buffer,
// a synchronous RAS frame reaches the host as the asynchronous frame of the same payload with its
// CRC (or is dropped and counted when that does not fit), an asynchronous RAS frame from the host
// leaves as its payload, and every write is taken in full.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "framing.h"
#include "port.h"

static const int host_buffer = 3200, line_buffer = 2048;

static void from_network(Port* port, const vorn_u8* frame, int length) {
  static vorn_u8 buffer[host_buffer];
  rna_state* r = &port_framing_of(port)->rna;
  int ras = (r->mode == RNA_RAS || r->mode == RNA_UNDETERMINED) && rasSyncFrame(frame, length);
  vorn_u32 dropped = r->dropped;
  vorn_u8* data = const_cast<vorn_u8*>(frame);
  int n = rnaRecv(port, &data, length, buffer, host_buffer);
  if (n < 0 || (data == buffer && n > host_buffer) || (data != buffer && (data != frame || n > length)))
    abort();
  if (!ras || r->mode != RNA_RAS)
    return;
  if (length + 7 > host_buffer) {
    if (n != 0 || r->dropped != dropped + 1)
      abort();
    return;
  }
  vorn_u16 crc = rasCRC(buffer + 1, length + 4);
  if (n != length + 7 || !rasAsyncFrame(buffer, n) || memcmp(buffer + 4, frame, length) ||
      buffer[n - 2] != (vorn_u8)crc || buffer[n - 1] != (vorn_u8)(crc >> 8))
    abort();
}

static void from_host(Port* port, const vorn_u8* octets, int length) {
  static vorn_u8 buffer[line_buffer];
  const vorn_u8* data = octets;
  int left = length;
  while (left > 0) {
    rna_state* r = &port_framing_of(port)->rna;
    int ras = r->mode == RNA_RAS && rasAsyncFrame(data, left);
    int payload = ras ? (data[2] << 8) | data[3] : 0;
    const vorn_u8* before = data;
    int n = rnaWrite(port, &data, &left, buffer, line_buffer);
    if (n < 0 || n > line_buffer || left < 0 || data < before || data - before > length || data == before)
      abort();
    if (ras && payload <= line_buffer && (n != payload || memcmp(buffer, before + 4, payload)))
      abort();
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  static Port* port = new Port();
  rnaSetOptions(port, data[0] & 1 ? RNA_RAS : RNA_UNDETERMINED, data[0] >> 1);
  rnaUp(port);
  size_t at = 1;
  // Each step: a byte naming the side (bit 0) and a length (two bytes), then that many bytes.
  while (at + 3 <= size) {
    int network = data[at] & 1;
    size_t n = (size_t)data[at + 1] << 8 | data[at + 2];
    at += 3;
    if (n > size - at)
      n = size - at;
    if (network)
      from_network(port, data + at, (int)n);
    else if (n)
      from_host(port, data + at, (int)n);
    at += n;
  }
  return 0;
}
