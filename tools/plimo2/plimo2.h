// Settings and state of the one plimo2 process, shared by its parts.
#pragma once
#include <cstdint>

constexpr int PROFILE_SIZE = 64;
constexpr int REMOTE_PATH_MAX = 49;   // characters of a path in a request block
constexpr int ISDN_NUMBER_MAX = 51;   // characters of the ISDN number on the command line

extern uint16_t returncode;           // result code, the exit status; the last one set wins
extern uint8_t capi[PROFILE_SIZE];    // profile of the controller in use
extern uint8_t Controller;
extern uint8_t CIP_Value;
extern int vorn_copy_selected_protocol;  // 1 modem ISO 8208, 2 modem T.90NL
extern int rate;                      // non-zero: V.110
extern int writecapiinfo;
extern uint16_t packet_size;
extern uint16_t max_data_buffers;
extern int buffer_size;
extern int security_enabled;

inline uint32_t profile_b2_support() { return uint32_t(capi[12]) | uint32_t(capi[13]) << 8 | uint32_t(capi[14]) << 16 | uint32_t(capi[15]) << 24; }
