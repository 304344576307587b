// The entries a card queues in its internal log for its calls, as the control channel hands
// them out: 144-byte blocks whose byte 1 is 0xFF and whose bytes 16-143 hold one 128-byte entry
// {log code 2, processor 0, time stamp in milliseconds (high 16 bits, then low 16 bits, each
// little-endian), 122-byte record}. The records:
//   signalling message  code 21 pieces: the message {type word 0x20 sent / 0x10 received,
//                       2 bytes 0, the Q.931 message} in pieces of 116 bytes; the last piece
//                       carries the message type word 1
//   call failure        code 22 pieces, the same message (the one that cleared the call) and
//                       the type word (call state << 8) | 1
//   layer 1             code 20 with the state 3 (L1_UP) or 2 (L1_DOWN)
#pragma once

#include <cstdint>
#include <vector>

namespace vsim {

using LogBlock = std::vector<uint8_t>;

std::vector<LogBlock> signalling_log(uint32_t msec, bool from_card, const std::vector<uint8_t>& q931);
std::vector<LogBlock> call_failed_log(uint32_t msec, uint8_t state, bool from_card, const std::vector<uint8_t>& q931);
LogBlock layer1_log(uint32_t msec, bool active);

}  // namespace vsim
