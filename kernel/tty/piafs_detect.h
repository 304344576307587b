/* The PIAFS detectors: one for 64 kbit/s and one for 32 kbit/s carried in nibbles, each looking
 * for the PIAFS synchronisation word and then a frame whose CRC-32 is good. */
#pragma once

#include "vorn_types.h"

#define PIAFS_SYNC 0x50EF2993u
#define PIAFS_FRAME 76 /* bytes covered by the CRC, the sync word among them */
#define PIAFS_HEAD 7   /* frame bytes up to and including the sync word */
#define PIAFS_BLOCK_MAX 4096

struct piafs_detector {
  vorn_u8 mode; /* 0 64K, 1 32K */
  const char* name;
  vorn_u8 protocol;
  vorn_u32 rate;
  vorn_u8 rate_code;
  vorn_u8 state;      /* 0 hunting the sync word, 1 collecting, 2 reading the CRC, 3 pre-hunt (32K) */
  vorn_u8 sync_mark;  /* 3 once a pre-sync was found */
  vorn_u8 pre_offset; /* 32K: the bit offset of the data nibble in each octet */
  vorn_u8 carry[3];   /* 32K: octets kept for the next block */
  int carry_count;
  vorn_u8 shift;      /* the frame's bit alignment */
  unsigned long long history; /* the last bytes, newest lowest */
  int seen;
  int hunted;         /* bytes hunted since the pre-sync */
  vorn_u8 frame[PIAFS_FRAME];
  int frame_length;
  vorn_u32 crc;
  vorn_u32 received_crc;
  int crc_bytes;
  vorn_u32 bad_frames;
  const void* owner; /* for traces */
  const char* port;
};

void init_piafs_detectors(piafs_detector* detectors, const void* owner, const char* port);
/* The protocol (13 or 15) of the first detector that sees a good frame, else 0. */
int piafs_detector_process(piafs_detector* detectors, const vorn_u8* data, int length, vorn_u32* rate,
                           vorn_u8* rate_code);
