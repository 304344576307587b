/*
 * Gathers a client's scattered transmit pieces into one flat area, and scatters flat indication
 * data over its receive buffers.
 */
#include <string.h>

#include "vorn_xdi.h"

int vorn_copy_xdescr(vorn_u8* destination, int room, const vorn_entity* e) {
  /* Measured first: pieces that do not fit all leave the destination as it was. */
  int total = 0;
  for (int i = 0; i < e->XNum; i++)
    if (e->X[i].length && e->X[i].data)
      total += e->X[i].length;
  if (total > room)
    return -1;
  total = 0;
  for (int i = 0; i < e->XNum; i++) {
    const vorn_buffer_descr* piece = &e->X[i];
    if (!piece->length || !piece->data)
      continue;
    memcpy(destination + total, piece->data, piece->length);
    total += piece->length;
  }
  return total;
}

void vorn_copy_ind_to_user(vorn_entity* e, const vorn_u8* data, int length) {
  // Ten bytes over buffers of 4, 0 and 8 leave lengths 4, 0 and 6 and RNum 3, as the skipped
  // buffer counts as walked. Bytes beyond the last buffer are not copied.
  int walked = 0;
  int offset = 0;
  for (int i = 0; i < e->RNum && offset < length; i++) {
    vorn_buffer_descr* buffer = &e->R[i];
    walked = i + 1;
    if (!buffer->length)
      continue;
    int n = length - offset < buffer->length ? length - offset : buffer->length;
    if (buffer->data)
      memcpy(buffer->data, data + offset, n);
    buffer->length = (vorn_u16)n;
    offset += n;
  }
  e->RNum = (vorn_u8)walked;
}
