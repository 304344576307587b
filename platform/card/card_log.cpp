/*
 * Builds the fixed-size blocks of the card's log. entry lays down the time and the marks common to
 * all; pieces cuts a Q.931 message with a 4-byte direction header into as many blocks as it needs,
 * and layer1_log fills a single one. The blocks of one message must stay in order, since only the
 * first carries the start mark and only the last the type.
 */
#include "card_log.h"

#include <algorithm>

#include "card_control.h"

namespace vsim {
namespace {

constexpr size_t kEntryOffset = 16;
constexpr size_t kRecordOffset = kEntryOffset + 6;
// The record starts at byte 22 and its data at 28, so 116 bytes end exactly at the block size of
// 144.
constexpr size_t kPieceData = 116;       // record bytes 6-121
constexpr size_t kMessageLimit = 1000;   // what the log formatter collects of one message
constexpr uint8_t kCodeLayer1 = 20, kCodeMessage = 21, kCodeEvent = 22;
constexpr uint8_t kStream = 0x02;        // a new message; | 0x01 continues it
constexpr uint16_t kSent = 0x20, kReceived = 0x10;

void put_word(LogBlock& block, size_t at, uint16_t word) {
  block[at] = static_cast<uint8_t>(word);
  block[at + 1] = static_cast<uint8_t>(word >> 8);
}

LogBlock entry(uint32_t msec) {
  LogBlock block(kLogBlockSize, 0);
  block[1] = 0xFF;
  block[kEntryOffset] = 2;  // a record for the formatter
  // High word first, each word low byte first: 0x00012345 is stored as 01 00 45 23.
  put_word(block, kEntryOffset + 2, static_cast<uint16_t>(msec >> 16));
  put_word(block, kEntryOffset + 4, static_cast<uint16_t>(msec));
  return block;
}

// A collected message cut into pieces; type word on the last piece only.
std::vector<LogBlock> pieces(uint32_t msec, uint8_t code, uint16_t type, bool from_card,
                             const std::vector<uint8_t>& q931) {
  std::vector<uint8_t> message = {static_cast<uint8_t>(from_card ? kSent : kReceived), 0, 0, 0};
  message.insert(message.end(), q931.begin(), q931.begin() + std::min(q931.size(), kMessageLimit - 4));
  std::vector<LogBlock> out;
  for (size_t at = 0; at < message.size(); at += kPieceData) {
    size_t n = std::min(kPieceData, message.size() - at);
    // With 200 bytes of Q.931 the message has 204: a first piece of 116 with selector 2, then 88
    // with selector 3 and the type.
    bool last = at + n == message.size();
    LogBlock block = entry(msec);
    uint8_t selector = at == 0 ? kStream : kStream | 0x01;
    put_word(block, kRecordOffset, static_cast<uint16_t>(selector << 8 | code));
    put_word(block, kRecordOffset + 2, last ? type : 0);
    put_word(block, kRecordOffset + 4, static_cast<uint16_t>(n));
    std::copy_n(message.begin() + at, n, block.begin() + kRecordOffset + 6);
    out.push_back(std::move(block));
  }
  return out;
}

}  // namespace

std::vector<LogBlock> signalling_log(uint32_t msec, bool from_card, const std::vector<uint8_t>& q931) {
  return pieces(msec, kCodeMessage, 1, from_card, q931);
}

// The state goes in the high byte of the type word: state 3 gives 0x0301.
std::vector<LogBlock> call_failed_log(uint32_t msec, uint8_t state, bool from_card, const std::vector<uint8_t>& q931) {
  return pieces(msec, kCodeEvent, static_cast<uint16_t>(state << 8 | 1), from_card, q931);
}

LogBlock layer1_log(uint32_t msec, bool active) {
  LogBlock block = entry(msec);
  put_word(block, kRecordOffset, kCodeLayer1);
  put_word(block, kRecordOffset + 2, active ? 3 : 2);
  return block;
}

}  // namespace vsim
