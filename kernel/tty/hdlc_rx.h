/* The software HDLC receiver: finds bit-synchronous HDLC frames (flags, zero stuffing, FCS-16,
 * bits least significant first) in the raw bytes of a transparent B channel. */
#pragma once

#include "vorn_types.h"

#define HDLC_RX_BUFFER 2062
#define HDLC_RX_MAX_LENGTH 2061
#define HDLC_RX_FRAME_MAX 2059

enum hdlc_rx_state { HDLC_RX_HUNT = 0, HDLC_RX_FLAGS = 1, HDLC_RX_FRAME = 2 };

/* What the receiver threw away, by reason. */
struct hdlc_rx_counts {
  vorn_u32 frames;     /* good frames returned */
  vorn_u32 bad_fcs;    /* closed with a wrong FCS */
  vorn_u32 aborts;     /* seven or more 1 bits inside a frame */
  vorn_u32 overlong;   /* outgrew the frame buffer */
  vorn_u32 misaligned; /* closed with bits left over (a bit slip) */
  vorn_u32 too_short;  /* no more than the FCS */
};

struct hdlc_rx {
  vorn_u32 bits;      /* unstuffed bits not yet made bytes, first received lowest */
  vorn_u16 bit_count;
  vorn_u16 state;
  vorn_u16 flag_count;
  vorn_u16 crc;
  vorn_u8 ones;       /* consecutive 1 bits on the line */
  vorn_u8 frame[HDLC_RX_BUFFER];
  vorn_u16 max_length;
  vorn_u16 length;
  const void* owner;  /* for traces */
  const char* name;
  hdlc_rx_counts counts;
};

/* The RFC 1662 FCS-16 table (also the PPP converter's). */
extern const vorn_u16 ddal_hdlc_crc_table[256];
static inline vorn_u16 hdlc_fcs_byte(vorn_u16 fcs, vorn_u8 byte) {
  return (vorn_u16)((fcs >> 8) ^ ddal_hdlc_crc_table[(fcs ^ byte) & 0xFF]);
}
#define HDLC_FCS_GOOD 0xF0B8

void vorn_init_hdlc_rx_process(hdlc_rx* rx, const void* owner, const char* name);
/* Starts a frame that may hold `maximum` bytes with its FCS. */
void ddalfax_rx_begin_message(hdlc_rx* rx, int maximum);
/* Feeds one received byte: a complete frame without its FCS (valid until the next byte) or null. */
const vorn_u8* vorn_hdlc_rx_process(hdlc_rx* rx, vorn_u8 byte, int* length);
