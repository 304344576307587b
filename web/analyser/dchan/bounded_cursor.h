/* The one reader of outside input in the D-channel decoder: it walks a range of a buffer and can
 * never be moved or read past that range's end. Every parser of a trace line (its hex text, the
 * message header, every element) reads through one. */
#pragma once

#include <algorithm>
#include <cstddef>

#include "dchan/decoder_fault.h"

template <typename T>
class BoundedCursor {
 public:
  BoundedCursor() = default;
  BoundedCursor(const T* data, std::size_t count) : base(data), at(0), end(data != nullptr ? count : 0) {}

  /* A cursor over `length` items from absolute index `from`, cut to this cursor's range. */
  BoundedCursor Window(std::size_t from, std::size_t length) const {
    BoundedCursor window = *this;
    window.at = std::clamp(from, at, end);
    window.end = window.at + std::min(length, end - window.at);
    return window;
  }

  bool AtEnd() const { return at >= end; }
  std::size_t Index() const { return at; }
  std::size_t Remaining() const { return end - at; }

  T Peek() const {
    if (AtEnd()) ThrowDecoderFault(__LINE__, DecoderFault::IndexOverflow);
    return base[at];
  }

  T Next() {
    const T item = Peek();
    ++at;
    return item;
  }

  void Skip(std::size_t count) { at += std::min(count, Remaining()); }

 private:
  const T* base = nullptr;
  std::size_t at = 0;
  std::size_t end = 0;
};

/* Message octets are held in 16-bit cells, as the element templates expect. */
using OctetCursor = BoundedCursor<unsigned short>;
using TextCursor = BoundedCursor<char>;
