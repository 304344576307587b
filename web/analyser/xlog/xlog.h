// The card log record formatter: one record of a card's internal log as text. Messages the card
// logs over several records are collected between calls and written when their last piece comes.
#pragma once
#include <cstddef>
#include <cstdint>

// Bytes 6-127 of a 128-byte card log entry.
struct vorn_xlog_record {
  unsigned char bytes[122];
};
static_assert(sizeof(vorn_xlog_record) == 122, "a card log record is 122 bytes");

// The room the log page gives one entry's line.
enum : unsigned { vornXlogLineSize = 8192 };

// Writes the record's text at out, at most room - 1 characters, always ending with "\n" (text that
// does not fit is cut there); returns the number written, so the caller may put a 0 byte behind it.
// A room below 2 writes nothing. Records must come in the order the card delivered them.
unsigned short xlog(char* out, size_t room, const vorn_xlog_record* record);
// Forgets collected pieces and the register dump's first half (a new log, or a test).
void xlog_reset();

// Zero-terminated names at destination (at least vornXlogNameSize bytes).
enum : unsigned { vornXlogNameSize = 48 };
void rc2str(unsigned code, char* destination);
void encode_sig_req(unsigned code, char* destination, int request);
void encode_man_req(unsigned code, char* destination, int request);

// The 16-bit word as the record stores it, little-endian.
inline uint16_t vorn_word2le(const unsigned char* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }
