/* The async PPP collector: bytes before a frame's opening flag are skipped, a frame ends at the
 * next flag, which is kept as the next frame's opening one; a frame that outgrows the buffer is
 * dropped up to the next flag. */
#include "ppp.h"

void pppCollectInit(ppp_collector* c) {
  c->collected = 0;
  c->capacity = PPP_COLLECT_MAX;
  c->ready = 0;
}

int pppCollect(ppp_collector* c, const vorn_u8* data, int length, int* frame_length) {
  *frame_length = 0;
  if (c->ready) {
    c->buffer[0] = PPP_FLAG;
    c->collected = 1;
    c->ready = 0;
  }
  if (c->collected == 1 && c->buffer[0] == PPP_FLAG && length && data[0] == PPP_FLAG)
    c->collected = 0;
  int taken = 0;
  while (taken < length) {
    if (!c->collected) {
      while (taken < length && data[taken] != PPP_FLAG)
        taken++;
      if (taken == length)
        return taken;
    }
    if (c->collected >= c->capacity) {
      c->overlong++;
      c->collected = 0;
      continue;
    }
    while (taken < length && c->collected < c->capacity) {
      vorn_u8 b = data[taken++];
      c->buffer[c->collected++] = b;
      if (b == PPP_FLAG && c->collected > 1) {
        *frame_length = c->collected;
        c->ready = 1;
        return taken;
      }
    }
  }
  return taken;
}
