/* The V.110 detector. A decoder takes its rate's bits from every octet, first in time first,
 * into a register filled from the top, and finds 80-bit frames: an all-zero octet, then nine
 * octets each starting with a 1 bit; octet 5 carries the E bits that name the user rate. */
#include "v110_detect.h"

#include <string.h>

#include "vorn_dbg.h"

static const v110_user_rate v110_irate8K[] = {
    {"600", 600, 0x40, 1, 1}, {"1200", 1200, 0x20, 2, 2}, {"4800", 4800, 0x30, 7, 4}, {"2400", 2400, 0xFF, 3, 3}};
static const v110_user_rate v110_irate16K[] = {{"9600", 9600, 0xFF, 8, 5}};
static const v110_user_rate v110_irate32K[] = {{"19200", 19200, 0xFF, 9, 6}};
static const v110_user_rate v110_irate64K[] = {{"38400", 38400, 0xFF, 10, 7}};

const v110_setup_row vorn_v110_detector_setup[V110_DECODERS + 1] = {
    {"8K", 3, v110_irate8K}, {"16K", 8, v110_irate16K}, {"32K", 9, v110_irate32K}, {"64K", 10, v110_irate64K},
    {nullptr, 0, nullptr}};

enum { SKIPPING = 1, DECODING = 2, HUNTING = 10, COLLECTING = 11 };

int softv110_init(v110_decoder* d, int rate_code) {
  switch (rate_code) {
    case 1: case 2: case 3: case 7: d->bits_per_octet = 1; break;
    case 4: case 8: d->bits_per_octet = 2; break;
    case 6: case 10: case 12: d->bits_per_octet = 8; break;
    case 5: case 9: case 11: d->bits_per_octet = 4; break;
    default:
      DBG_ERR(("V110 Setup: unsupported rate (%02x)", rate_code));
      d->bits_per_octet = 0;
      return 0;
  }
  d->rate_code = (vorn_u8)rate_code;
  d->skip_phase = SKIPPING;
  d->skip_left = V110_SKIP_BYTES;
  d->frame_state = HUNTING;
  return d->bits_per_octet;
}

void vorn_init_v110_detector(const void* owner, const char* name, v110_decoder* decoders) {
  for (int i = 0; i < V110_DECODERS; i++) {
    v110_decoder* d = &decoders[i];
    memset(d, 0, sizeof(*d));
    d->owner = owner;
    d->name = name;
    d->row = i;
    softv110_init(d, vorn_v110_detector_setup[i].rate_code);
  }
}

static void drop_bits(v110_decoder* d, int n) {
  d->reg = n >= 32 ? 0 : d->reg << n;
  d->reg_bits -= n;
}

/* The user rate of a complete frame: the first row with its E bits, or the last row. */
static const v110_user_rate* do_v110(const v110_decoder* d) {
  const v110_user_rate* row = vorn_v110_detector_setup[d->row].table;
  vorn_u8 pattern = d->frame[5] & 0x70;
  while (row->e_pattern != 0xFF && row->e_pattern != pattern)
    row++;
  return row;
}

/* A broken frame: one bit is dropped and the hunt starts again. A broken octet 1 to 8 ends the
 * run of good frames; a last octet without its start bit loses only its own frame. */
static void frame_failed(v110_decoder* d, int last_octet) {
  if (!last_octet) {
    DBG_TRC(("[%p:%s:%s] failed:", d->owner, d->name, vorn_v110_detector_setup[d->row].name));
    DBG_BLK((d->frame, (unsigned long)d->octets));
    d->good = 0;
  }
  d->failed++;
  d->frame_state = HUNTING;
  drop_bits(d, 1);
}

/* One step of the de-framer: 0 when the register holds too few bits for it. */
static int do_deframe(v110_decoder* d, const v110_user_rate** complete) {
  if (d->frame_state == HUNTING) {
    if (d->reg_bits < 9)
      return 0;
    if ((d->reg >> 23) == 1) {
      d->frame[0] = 0;
      d->octets = 1;
      d->frame_state = COLLECTING;
      drop_bits(d, 8);
    } else {
      drop_bits(d, 1);
    }
    return 1;
  }
  if (d->reg_bits < 8)
    return 0;
  vorn_u8 octet = (vorn_u8)(d->reg >> 24);
  if (!(octet & 0x80)) {
    frame_failed(d, d->octets == 9);
    return 1;
  }
  d->frame[d->octets++] = octet;
  drop_bits(d, 8);
  if (d->octets == 10) {
    d->good++;
    d->frame_state = HUNTING;
    *complete = do_v110(d);
  }
  return 1;
}

/* Decodes a block: the user rate of its last complete frame, or null. */
static const v110_user_rate* softv110_decode_process(v110_decoder* d, const vorn_u8* data, int length) {
  const v110_user_rate* complete = nullptr;
  int n = d->bits_per_octet;
  if (!n)
    return nullptr;
  vorn_u8 mask = (vorn_u8)((1u << n) - 1);
  for (int i = 0; i < length; i++) {
    if (d->skip_left) {
      d->skip_left--;
      if (!d->skip_left)
        d->skip_phase = DECODING;
      continue;
    }
    vorn_u8 bits = data[i] & mask;
    for (int b = 0; b < n; b++) {
      d->reg |= (vorn_u32)((bits >> b) & 1) << (31 - d->reg_bits);
      d->reg_bits++;
      while (do_deframe(d, &complete)) {
      }
    }
  }
  return complete;
}

int vorn_v110_detector_process(v110_decoder* decoders, const vorn_u8* data, int length, vorn_u32* rate,
                               vorn_i32* last_rate_code) {
  for (int i = 0; i < V110_DECODERS; i++) {
    const v110_user_rate* row = softv110_decode_process(&decoders[i], data, length);
    if (!row)
      continue;
    if ((vorn_i32)row->rate_code != *last_rate_code) {
      *last_rate_code = (vorn_i32)row->rate_code;
      for (int k = 0; k < V110_DECODERS; k++)
        decoders[k].good = 0;
    }
    if (decoders[i].good < V110_GOOD_FRAMES)
      return 0;
    DBG_TRC(("[%p:%s] detected v110 at %s", decoders[i].owner, decoders[i].name, row->name));
    *rate = row->rate;
    return (int)row->rate_code;
  }
  return 0;
}
