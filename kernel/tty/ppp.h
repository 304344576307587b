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
/* The negotiation as one side of it requested: what is added or removed, and what was agreed. */
struct ppp_side {
  vorn_u8 flags; /* PPP_ADD_ACCM, PPP_REMOVE_ACCM, PPP_IPCP_SUBST */
  vorn_u8 pending; /* 0 none, 1 an option was added, 2 an option was removed */
  vorn_u8 nak_seen;
  vorn_u8 saved_length;
  vorn_u8 saved[96];
  vorn_u32 accm; /* the ACCM to add, or the one removed */
  vorn_u32 agreed;
  vorn_u32 default_accm;
};
#define PPP_ADD_ACCM 0x01
#define PPP_REMOVE_ACCM 0x02
#define PPP_IPCP_SUBST 0x10

struct ppp_tracking {
  ppp_side host;    /* the host's requests */
  ppp_side network; /* the network's requests */
  vorn_u8 rewritten[102];
};

/* Options of the port's settings. */
#define RNA_NO_LCP 0x80
#define RNA_NO_IPCP 0x04
#define RNA_IPCP_SUBST 0x08
#define RNA_NO_ADD_ACCM 0x20
#define RNA_KEEP_ACCM 0x40

void pppInit(ppp_tracking* tracking, vorn_u8 options);
/* The frame to pass on (it may be the rewritten copy) and its length; 0 drops it. */
int pppTrackLcp(ppp_tracking* tracking, const vorn_u8** frame, int length, int from_network);
int pppTrackIpcp(ppp_tracking* tracking, const vorn_u8** frame, int length, int from_network);

/* The async PPP collector of the tty write path: input bytes gathered into whole octet-framed
 * frames (0x7E ... 0x7E), so that each write of the port carries one frame. */
#define PPP_COLLECT_MAX 4096
struct ppp_collector {
  vorn_u8 buffer[PPP_COLLECT_MAX];
  int collected;
  int capacity;
  int ready;        /* a frame was handed out: its closing flag opens the next one */
  vorn_u32 overlong; /* frames dropped for outgrowing the buffer */
};
void pppCollectInit(ppp_collector* collector);
/* Takes input up to a frame's end: the bytes taken; *frame_length > 0 when buffer holds a frame. */
int pppCollect(ppp_collector* collector, const vorn_u8* data, int length, int* frame_length);
