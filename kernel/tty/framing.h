/* The framing converters of the port's data modes: RNA (mode 4: asynchronous PPP or RAS framing
 * on the tty, synchronous frames on the B channel) and BTX (mode 5: DLE-framed blocks with CRC on
 * the tty, X.75 blocks with a two-byte header on the B channel). Their state lives in the port's
 * framing work area, whose first byte tells the tty's write path to collect whole PPP frames. */
#pragma once

#include "ppp.h"

struct Port;

enum rna_mode {
  RNA_PASS = 0,        /* anything else: passed unchanged */
  RNA_PPP = 1,         /* PPP conversion */
  RNA_PPP_ASYNC = 2,   /* asynchronous PPP on both sides */
  RNA_RAS = 3,         /* RAS conversion */
  RNA_RAS_ASYNC = 4,   /* asynchronous RAS on both sides */
  RNA_UNDETERMINED = 5 /* until the first frame tells */
};

struct rna_state {
  vorn_u8 mode;
  vorn_u8 options;
  vorn_u32 dropped; /* frames that did not fit a conversion buffer */
  ppp_tracking tracking;
  ppp_implode implode;
};

#define BTX_BLOCK_MAX 2048
#define BTX_SIDE_MAX 256

struct btx_state {
  vorn_u8 state; /* 0 transparent, 1 collecting a block, 2 discarding a block, 3 block held for the host */
  vorn_u16 handshake;
  vorn_u16 capacity;
  vorn_u16 filled;
  vorn_u16 read;
  vorn_u16 side_length;
  vorn_u32 dropped; /* blocks and side data that did not fit */
  vorn_u8 block[BTX_BLOCK_MAX];
  vorn_u8 side[BTX_SIDE_MAX];
};

struct port_framing {
  vorn_u8 collect_async; /* 1: the tty's writes are collected into whole PPP frames */
  union {
    rna_state rna;
    btx_state btx;
  };
};

port_framing* port_framing_of(Port* port);

vorn_u16 rasCRC(const vorn_u8* data, int length);
int rasAsyncFrame(const vorn_u8* data, int length);
int rasSyncFrame(const vorn_u8* data, int length);
/* The framing option (the mode the conversion starts in, 5 undetermined) and the option byte
 * (the RNA_ bits of ppp.h) a call in RNA mode is set up with; `rnaUp` starts from them. */
void rnaSetOptions(Port* port, int framing, int options);
int rnaUp(Port* port);
/* B channel to tty: the length for the tty (*data may point into buffer), 0 nothing now. */
int rnaRecv(Port* port, vorn_u8** data, int length, vorn_u8* buffer, int size);
/* tty to B channel: takes input from *data (advancing it and *length) up to one unit for the B
 * channel, which it puts in buffer: its length, or 0 when nothing goes out for what it took. */
int rnaWrite(Port* port, const vorn_u8** data, int* length, vorn_u8* buffer, int size);

vorn_u16 btxCRC16(vorn_u16 crc, const vorn_u8* data, int length);
int btxUp(Port* port);
int btxRecv(Port* port, vorn_u8** data, int length, vorn_u8* buffer, int size);
int btxWrite(Port* port, const vorn_u8* data, int length, vorn_u8* buffer);
