// The fixed CAPI parameter structures plimo2 sends: B protocols, Additional Info, its own party
// number and subaddress. Each is a CAPI structure: a length byte and that many bytes.
#pragma once
#include <cstdint>

extern uint8_t B_T90NL[10];
extern uint8_t B_ISO8208[10];
extern uint8_t B_MDM_ISO8208[23];
extern uint8_t B_MDM_T90NL[23];
extern uint8_t B_LAPD_X25[15];
extern uint8_t V110sync_x75[18];

extern uint8_t ai_b_channel[1];
extern uint8_t ai_d_channel[7];
extern uint8_t ai_bchannel_id[13];
extern uint8_t ai_perm_channel[41];
extern uint8_t* Additional_Info;

constexpr int PARTY_DIGITS = 21;
extern uint8_t oad[25];  // calling party number: 00 80 and the digits
extern uint8_t osa[25];  // calling party subaddress: 80 50 and the digits

// The CAPI structure lengths of whole structures in bytes, length byte included.
inline int capi_struct_size(const uint8_t* s) { return s[0] + 1; }

void set_b2_protocol(uint8_t* b_protocol, uint16_t b2);
void set_modem_rate(uint8_t* b_protocol, uint16_t rate);
void set_v110_rate(uint16_t rate);
void set_lapd_tei(unsigned tei);
void set_b_channel_id(unsigned channel);
// Fills a party structure: header bytes, then the digits (at most PARTY_DIGITS) and a NUL.
void set_party(uint8_t* party, uint8_t header1, uint8_t header2, const char* digits, int count);
// Channel-allocation Additional Info for a permanent connection on the channels in mask.
void ConfigChannel(uint32_t mask, int count, uint8_t* out);
