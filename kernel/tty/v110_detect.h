/* The V.110 detector: four decoders, one per intermediate rate, look for V.110 frames in the raw
 * bytes of a call and read the user rate from their E bits. */
#pragma once

#include "vorn_types.h"

struct v110_user_rate {
  const char* name;
  vorn_u32 rate;       /* bit/s */
  vorn_u8 e_pattern;   /* bits E1 to E3 of frame octet 5 (0x70); 0xFF matches any and ends the table */
  vorn_u32 card_value;
  vorn_u32 rate_code;  /* what the detector reports */
};

struct v110_setup_row {
  const char* name;
  vorn_u8 rate_code;   /* the intermediate rate */
  const v110_user_rate* table;
};

#define V110_DECODERS 4
#define V110_SKIP_BYTES 10240
#define V110_GOOD_FRAMES 10

extern const v110_setup_row vorn_v110_detector_setup[V110_DECODERS + 1];

struct v110_decoder {
  const void* owner; /* for traces */
  const char* name;
  int row;
  vorn_u8 rate_code;
  vorn_u8 bits_per_octet;
  vorn_u8 skip_phase;   /* 1 skipping, 2 decoding */
  vorn_u32 skip_left;
  vorn_u32 reg;         /* filled from the most significant end */
  int reg_bits;
  vorn_u8 frame_state;  /* 10 hunting the frame start, 11 collecting octets */
  vorn_u8 octets;
  vorn_u8 frame[10];
  vorn_u32 good;        /* good frames in a row */
  vorn_u32 failed;      /* frames broken off */
};

/* Bits a rate code takes from each octet, 0 for a rate the decoder does not take. */
int softv110_init(v110_decoder* decoder, int rate_code);
void vorn_init_v110_detector(const void* owner, const char* name, v110_decoder* decoders);
/* A rate code (1 to 7) once a decoder saw 10 good frames of one user rate, else 0. */
int vorn_v110_detector_process(v110_decoder* decoders, const vorn_u8* data, int length, vorn_u32* rate,
                               vorn_i32* last_rate_code);
