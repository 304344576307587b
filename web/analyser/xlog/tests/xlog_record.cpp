/*
 * Builds card log records in memory for the tests and turns them into text through xlog. The
 * constructor and setters put bytes at record offsets, and each setter returns the record so that
 * calls chain. Pieces cuts a long message into records that must be formatted in the order
 * returned, because the formatter collects them between calls.
 */
#include "xlog_record.h"

#include <algorithm>

Record::Record(unsigned code, unsigned selector) { Word(0, selector << 8 | code); }

Record& Record::Word(size_t at, unsigned word) { return Bytes(at, {word & 0xFF, word >> 8 & 0xFF}); }

Record& Record::Long(size_t at, uint32_t word) { return Word(at, word & 0xFFFF).Word(at + 2, word >> 16); }

Record& Record::Bytes(size_t at, std::initializer_list<unsigned> bytes) {
  for (unsigned b : bytes) record.bytes[at++] = static_cast<unsigned char>(b);
  return *this;
}

Record& Record::Bytes(size_t at, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), record.bytes + at);
  return *this;
}

Record& Record::Text(size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), record.bytes + at);
  return *this;
}

std::string Format(const Record& record) {
  std::vector<char> out(vornXlogLineSize);
  unsigned short n = xlog(out.data(), out.size(), &record.Get());
  return std::string(out.data(), n);
}

std::vector<Record> Pieces(unsigned code, unsigned stream, unsigned type, const std::vector<uint8_t>& message,
                           size_t piece) {
  std::vector<Record> pieces;
  // The at == 0 test lets an empty message still give one record, with count 0 and the type word
  // set.
  for (size_t at = 0; at < message.size() || at == 0; at += piece) {
    size_t n = std::min(piece, message.size() - at);
    bool last = at + n >= message.size();
    Record record(code, at == 0 ? stream : stream | 1);
    // Data starts at byte 6, so a record of 122 bytes has room for 116, the default piece size.
    record.Word(2, last ? type : 0).Word(4, static_cast<unsigned>(n));
    record.Bytes(6, std::vector<uint8_t>(message.begin() + static_cast<long>(at), message.begin() + static_cast<long>(at + n)));
    pieces.push_back(record);
    if (last) break;
  }
  return pieces;
}
