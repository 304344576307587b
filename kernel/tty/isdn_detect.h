/* Protocol detection on incoming data calls whose bearer names no protocol: the receivers each
 * channel runs over the first raw bytes of the call, and the hooks of the call and data path. */
#pragma once

#include "hdlc_rx.h"
#include "piafs_detect.h"
#include "v110_detect.h"

struct isdn_channel;

struct isdn_detectors {
  hdlc_rx hdlc;
  v110_decoder v110[V110_DECODERS];
  piafs_detector piafs[2];
  vorn_u32 bytes;        /* raw bytes examined so far */
  vorn_i32 v110_rate;    /* the V.110 rate code last reported, -1 none */
  const vorn_u8* held;   /* a detected HDLC frame, delivered once the port is up */
  int held_length;
};

/* Raw bytes examined before an undetected call is given up. */
#define DETECTION_BYTES_MAX 2467840

/* Sets up detection for an offered call the port took (detect mode and flag, receivers). */
void isdnDetStart(isdn_channel* channel, vorn_u32 detection_mode);
/* 0 deliver the data, 1 consumed by detection, -1 ignored. */
int isdnDetProt(isdn_channel* channel, vorn_u8* data, int length);
int isdnDetX75v42(isdn_channel* channel, const vorn_u8* field, int length);
/* The network connection of a detected protocol is up (detect mode 2). */
void isdnDetConnected(isdn_channel* channel);
/* Gives a held frame to the port once it is up. */
void isdnDetDeliverHeld(isdn_channel* channel);
