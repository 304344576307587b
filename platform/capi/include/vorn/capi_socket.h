// Wire format of the CAPI 2.0 device when it is served as a Unix SOCK_SEQPACKET socket.
// One frame per send and per receive. A CAPI message starts with its total length (at least 12),
// so a control frame starts with a zero length word and can never be taken for a message.
#pragma once
#include <cstdint>

namespace vorn_capi_socket {

// Control frame: u16 0, u16 op, then the op's record (request) or i32 result and record (reply).
constexpr uint16_t op_get_version = 1;  // record: 16 bytes (u32 major, minor, manufacturer major, minor)
constexpr uint16_t op_get_profile = 2;  // record: 64 bytes, controller number in its first u32
constexpr uint16_t op_register = 3;     // record: 12 bytes (u32 connections, blocks, block length)
constexpr uint16_t op_write_status = 4; // exchange to application only: the result of one message write
constexpr uint16_t op_reply = 0x8000;   // or-ed into the op of every frame the exchange sends

constexpr unsigned control_header = 4;        // zero word and op
constexpr unsigned reply_header = 8;          // zero word, op, i32 result (>= 0 value, < 0 -errno)
constexpr unsigned version_record = 16;
constexpr unsigned profile_record = 64;
constexpr unsigned register_record = 12;
constexpr unsigned max_frame = 8192;          // a message with its largest data block fits

// The ioctl numbers of the character device with the same records.
constexpr unsigned long ioctl_register = 0x400C4301UL;
constexpr unsigned long ioctl_get_version = 0xC0104307UL;
constexpr unsigned long ioctl_get_profile = 0xC0404309UL;

inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void put16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void put32(uint8_t* p, uint32_t v) { put16(p, uint16_t(v)); put16(p + 2, uint16_t(v >> 16)); }

inline bool is_control_frame(const uint8_t* frame, long length) { return length >= 4 && get16(frame) == 0; }

}  // namespace vorn_capi_socket
