/* PPP octet framing (RFC 1662) on the tty against synchronous PPP frames on the B channel: the
 * FCS, the frame tests, the converters both ways and the tracking of the negotiation. */
#pragma once

#include "vorn_types.h"

#define PPP_FCS_GOOD 0xF0B8
#define PPP_FLAG 0x7E
#define PPP_ESCAPE 0x7D
#define PPP_IMPLODE_MAX 2048

vorn_u16 pppfcs16(vorn_u16 fcs, const vorn_u8* data, int length);
/* 1 when the frame is a whole LCP frame FF 03 C0 21 with a known code. */
int pppSyncLcpFrame(const vorn_u8* frame, int length);
/* 1 when the data begin an octet-framed LCP frame, -1 when 1 to 5 bytes begin with 0x7E, else 0. */
int pppAsyncLcpFrame(const vorn_u8* data, int length);
/* The first option {type, length, data} of that type ending within [options, end), or null. */
const vorn_u8* pppFindOpt(const vorn_u8* options, const vorn_u8* end, int type);

/* Frame to octets: 0x7E, frame and FCS escaped by the ACCM, 0x7E. The bytes written, or 0 when
 * they do not fit (two bytes of the room always stay free). */
int pppExplode(const vorn_u8* frame, int length, vorn_u32 accm, vorn_u8* out, int room);

/* Octets to frames; the state carries a partial frame from one call to the next. */
struct ppp_implode {
  vorn_u8 state; /* 0 between frames, 1 in a frame, 2 escape pending, 3 discarding to the next flag */
  vorn_u8 check_fcs;
  vorn_u16 length;
  vorn_u32 dropped; /* frames dropped: too short, a bad FCS, too long */
  vorn_u8 frame[PPP_IMPLODE_MAX];
};
/* Takes octets from *data up to a frame's end: its length without the FCS (the frame is in
 * state->frame, *data and *length past what was taken), or 0 when the input ran out first. */
int pppImplode(ppp_implode* state, const vorn_u8** data, int* length, vorn_u32 accm);
