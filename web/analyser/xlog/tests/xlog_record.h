// Card log records built byte by byte, and the text the formatter makes of them.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "xlog/xlog.h"

class Record {
 public:
  // W(0): the record code and the selector.
  Record(unsigned code, unsigned selector = 0);
  Record& Word(size_t at, unsigned word);
  Record& Bytes(size_t at, std::initializer_list<unsigned> bytes);
  Record& Bytes(size_t at, const std::vector<uint8_t>& bytes);
  Record& Text(size_t at, const std::string& text);
  Record& Long(size_t at, uint32_t word);
  const vorn_xlog_record& Get() const { return record; }

 private:
  vorn_xlog_record record{};
};

// The text of one record through a buffer of vornXlogLineSize.
std::string Format(const Record& record);
// The pieces of a code-21 or code-22 sequence carrying message: first selector `stream`, the rest
// `stream | 1`, the type word on the last.
std::vector<Record> Pieces(unsigned code, unsigned stream, unsigned type, const std::vector<uint8_t>& message,
                           size_t piece = 116);
