/* The B-channel protocol table and the elements built from it. */
#pragma once

#include "isdn.h"

struct protocol_row {
  const char* short_name;
  const char* long_name; /* the call filter's and management's name; empty: not choosable */
  vorn_u16 id;
  vorn_u16 features; /* adapter features the protocol needs, 0 none */
  vorn_u8 l2_answer;
  vorn_u8 l2_dial;
  vorn_u8 l3;
  vorn_u8 cai_length;
  vorn_u8 cai[6];
};

#define PROTMAP_ROWS 15
extern const protocol_row protmap[PROTMAP_ROWS];

const protocol_row* protocol_row_of(int protocol);
/* The longest CAI content: a modem's with every group of its options. */
#define CAI_MAX 33
/* Appends the CAI element at the cursor (at most 2 + CAI_MAX bytes); returns its size. A modem
 * protocol's CAI carries the modem option block (52 bytes, null for none). */
int putcai(vorn_u8* cursor, const protocol_row* row, int protocol, int rate, int block_size,
           const vorn_u8* modem_options);
/* Queues the network entity's ASSIGN for the protocol (a modem's link from the channel's call
 * parameters): 1 queued or none needed, 0 ring full. */
int netassign(isdn_channel* channel, int protocol, const protocol_row* row, const vorn_u8* fax, int dialling);
/* Tells the card the layer-1 set-up of the protocol for the call (S-RESOURCES with its CAI). */
void resources(isdn_channel* channel, int protocol);

/* PIAFS bearer capabilities and calling subaddresses, each with its length first: a PIAFS
 * caller is known by them, and a PIAFS port dials with them. */
extern const vorn_u8 piafs_32K_BC[5];
extern const vorn_u8 piafs_64K_BC[3];
extern const vorn_u8 piafs_64K_FIX_OrigSa[8];
extern const vorn_u8 piafs_64K_VAR_OrigSa[8];
