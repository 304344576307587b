// Information-element lists of card requests and indications, read through one bounded walker:
// single-octet elements, the 0 end byte, {code, L, content} and the escape element
// {0x7F, L, sub-code, content}. A shift 0x9n selects codeset n (locking unless bit 0x08).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsim::line {

using bytes = std::vector<uint8_t>;

struct element {
  int codeset = 0;      // 0, or the codeset a shift selected; escape elements: 0x7F
  uint8_t code = 0;     // the code, or an escape element's sub-code
  bytes content;
};

// The elements of a list up to its end byte; nullopt when an element runs past the end or an
// escape element has no sub-code.
std::optional<std::vector<element>> parse_elements(const uint8_t* data, size_t length);

constexpr int escape_codeset = 0x7F;
const element* find_element(const std::vector<element>& list, uint8_t code, int codeset = 0);

// Builders of the lists the line sends.
void put_element(bytes& list, uint8_t code, const bytes& content);
void put_escape(bytes& list, uint8_t sub_code, const bytes& content);
// The cause as cards give it: ESC 0x08 {Q.931 cause | 0x80, 1TR6 cause 0}.
void put_cause(bytes& list, uint8_t cause);
// A cause element of a list (ESC 0x08 or plain Q.931 0x08); nullopt when there is none.
std::optional<uint8_t> cause_of(const std::vector<element>& list);

// The digits of a number element (type octets up to the one with bit 0x80 skipped).
std::string number_digits(const bytes& content);

}  // namespace vsim::line
