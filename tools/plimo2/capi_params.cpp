/*
 * Holds byte structures that are put into CAPI messages as they are, and the functions that patch
 * single fields in them. The tables are writable globals, so a change lasts until the next one and
 * affects each message built from the table afterwards. Numbers of two bytes are stored low byte
 * first.
 */
#include "capi_params.h"

#include <cstring>

// B1, B2 and B3 protocol words, then the B1, B2 and B3 configurations.
uint8_t B_T90NL[10] = {0x09, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
uint8_t B_ISO8208[10] = {0x09, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00};
// The modem structures end with an empty global configuration after the B3 configuration.
uint8_t B_MDM_ISO8208[23] = {0x16, 0x09, 0x00, 0x00, 0x00, 0x02, 0x00, 0x0C, 0xB0, 0x04, 0x00, 0x00,
                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
uint8_t B_MDM_T90NL[23] = {0x16, 0x09, 0x00, 0x00, 0x00, 0x01, 0x00, 0x0C, 0xB0, 0x04, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
uint8_t B_LAPD_X25[15] = {0x0E, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00, 0x05, 0x01, 0x40, 0x00, 0x03, 0x00, 0x00};
uint8_t V110sync_x75[18] = {0x11, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00,
                            0x96, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

uint8_t ai_b_channel[1] = {0x00};
uint8_t ai_d_channel[7] = {0x06, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00};
uint8_t ai_bchannel_id[13] = {0x0C, 0x08, 0x04, 0x00, 0x05, 0x18, 0x03, 0xA1, 0x83, 0x81, 0x00, 0x00, 0x00};
uint8_t ai_perm_channel[41];
uint8_t* Additional_Info = ai_b_channel;

uint8_t oad[25];
uint8_t osa[25];

void set_b2_protocol(uint8_t* b_protocol, uint16_t b2) {
  b_protocol[3] = uint8_t(b2);
  b_protocol[4] = uint8_t(b2 >> 8);
}

// 14400 is 0x3840, stored as 0x40 0x38, with 1 in byte 18; 28800 puts 3 there. Byte 18 exists only
// in the two 23-byte structures, so no shorter one may be passed.
void set_modem_rate(uint8_t* b_protocol, uint16_t rate) {
  b_protocol[8] = uint8_t(rate);
  b_protocol[9] = uint8_t(rate >> 8);
  b_protocol[18] = rate > 14400 ? 3 : 1;
}

void set_v110_rate(uint16_t rate) {
  V110sync_x75[8] = uint8_t(rate);
  V110sync_x75[9] = uint8_t(rate >> 8);
}

// The TEI sits above a lowest bit of 1: TEI 0 gives the table's initial 0x01, and 127 fills the
// byte with 0xFF.
void set_lapd_tei(unsigned tei) { B_LAPD_X25[9] = uint8_t(tei * 2 + 1); }

void set_b_channel_id(unsigned channel) { ai_bchannel_id[9] = uint8_t(0x80 + channel); }

void set_party(uint8_t* party, uint8_t header1, uint8_t header2, const char* digits, int count) {
  if (count > PARTY_DIGITS) count = PARTY_DIGITS;
  // The length counts the two header bytes and the digits but not the NUL: 5 digits give 7. With
  // 21 digits the NUL lands in byte 24, the last of oad and osa.
  party[0] = uint8_t(2 + count);
  party[1] = header1;
  party[2] = header2;
  std::memcpy(party + 3, digits, size_t(count));
  party[3 + count] = 0;
}

// Bit i of mask becomes byte 6 + i. The output takes count + 9 bytes, so the limit of 32 channels
// fills the 41 bytes of ai_perm_channel exactly.
void ConfigChannel(uint32_t mask, int count, uint8_t* out) {
  if (count > 32) count = 32;
  out[0] = uint8_t(count + 8);
  out[1] = uint8_t(count + 4);
  out[2] = 3;
  out[3] = 0;
  out[4] = 0;
  out[5] = 0;
  for (int i = 0; i < count; ++i) out[6 + i] = (mask >> i & 1) ? 0xFF : 0x00;
  out[6 + count] = out[7 + count] = out[8 + count] = 0;
}
