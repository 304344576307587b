/*
 * Stores log records of varying length in a fixed block of bytes used as a ring, giving up the
 * oldest when a new one needs room. The offset of the oldest record and the count of bytes in use
 * locate the data, and a record may wrap past the end of the block. add() makes room and writes
 * through put(); entries() walks from record to record by their stored lengths and reads through
 * get(). No lock is taken here, so callers must serialise their calls.
 */
#include "../log_ring.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vsim {
namespace {

// Each record: a header (the record's whole length, the level, the tag's length), the tag, the text.
constexpr size_t kLengthAt = 0, kLevelAt = 4, kTagLengthAt = 8, kHeaderBytes = 10;

}  // namespace

LogRing::LogRing(size_t bytes) : size_(bytes), bytes_(new char[bytes]) {}

void LogRing::put(size_t at, const void* from, size_t length) {
  // An empty string_view may carry a null pointer, which memcpy must not be given even for zero
  // bytes.
  if (length == 0)
    return;
  // With size_ 100, at 95 and length 10, five bytes go to 95..99 and five to 0..4.
  size_t first_part = std::min(length, size_ - at);
  std::memcpy(bytes_.get() + at, from, first_part);
  std::memcpy(bytes_.get(), static_cast<const char*>(from) + first_part, length - first_part);
}

void LogRing::get(size_t at, void* to, size_t length) const {
  if (length == 0)
    return;
  size_t first_part = std::min(length, size_ - at);
  std::memcpy(to, bytes_.get() + at, first_part);
  std::memcpy(static_cast<char*>(to) + first_part, bytes_.get(), length - first_part);
}

void LogRing::drop_oldest() {
  uint32_t length;
  get(first_, &length, sizeof(length));
  first_ = (first_ + length) % size_;
  used_ -= length;
  dropped_++;
}

void LogRing::add(int level, std::string_view tag, std::string_view text) {
  tag = tag.substr(0, std::min<size_t>(tag.size(), UINT16_MAX));
  if (kHeaderBytes + tag.size() > size_)
    return;
  // In a ring of 100 bytes a 4-byte tag leaves the text at most 86, so length never exceeds size_
  // and the dropping below comes to an end.
  text = text.substr(0, std::min(text.size(), size_ - kHeaderBytes - tag.size()));
  auto length = static_cast<uint32_t>(kHeaderBytes + tag.size() + text.size());
  auto level32 = static_cast<int32_t>(level);
  auto tag_length = static_cast<uint16_t>(tag.size());
  char header[kHeaderBytes];
  std::memcpy(header + kLengthAt, &length, sizeof(length));
  std::memcpy(header + kLevelAt, &level32, sizeof(level32));
  std::memcpy(header + kTagLengthAt, &tag_length, sizeof(tag_length));

  while (used_ + length > size_)
    drop_oldest();
  size_t at = (first_ + used_) % size_;
  put(at, header, kHeaderBytes);
  put((at + kHeaderBytes) % size_, tag.data(), tag.size());
  put((at + kHeaderBytes + tag.size()) % size_, text.data(), text.size());
  used_ += length;
}

std::vector<LogRing::Entry> LogRing::entries() const {
  std::vector<Entry> out;
  for (size_t walked = 0; walked < used_;) {
    size_t at = (first_ + walked) % size_;
    char header[kHeaderBytes];
    get(at, header, kHeaderBytes);
    uint32_t length;
    int32_t level;
    uint16_t tag_length;
    std::memcpy(&length, header + kLengthAt, sizeof(length));
    std::memcpy(&level, header + kLevelAt, sizeof(level));
    std::memcpy(&tag_length, header + kTagLengthAt, sizeof(tag_length));
    Entry entry{level, std::string(tag_length, '\0'), std::string(length - kHeaderBytes - tag_length, '\0')};
    get((at + kHeaderBytes) % size_, entry.tag.data(), entry.tag.size());
    get((at + kHeaderBytes + tag_length) % size_, entry.text.data(), entry.text.size());
    out.push_back(std::move(entry));
    walked += length;
  }
  return out;
}

void LogRing::clear() {
  first_ = used_ = 0;
  dropped_ = 0;
}

std::string LogRing::dropped_note() const { return std::to_string(dropped_) + " older lines dropped"; }

}  // namespace vsim
