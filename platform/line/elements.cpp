/*
 * Turns the octets of an element list into separate records and back. Parsing copies each
 * element's content, so the records outlive the input buffer, while lookups return pointers into
 * the parsed list, which must stay alive and unchanged as long as they are used. The builders
 * append to a list and leave its 0 end byte to the caller.
 */
#include "elements.h"

namespace vsim::line {

namespace {
constexpr uint8_t esc = 0x7F;
constexpr uint8_t cause_code = 0x08;
}  // namespace

std::optional<std::vector<element>> parse_elements(const uint8_t* data, size_t length) {
  std::vector<element> list;
  // A locking shift holds until the next one, while 0x9D, say, puts just the following element
  // into codeset 5, after which next falls back to -1.
  int locked = 0, next = -1;
  size_t at = 0;
  while (at < length) {
    uint8_t code = data[at];
    if (code == 0)
      break;
    if (code & 0x80) {
      if ((code & 0xF0) == 0x90) {  // shift
        if (code & 0x08)
          next = code & 0x07;
        else
          locked = code & 0x07;
      } else {
        list.push_back({next >= 0 ? next : locked, code, {}});
        next = -1;
      }
      at++;
      continue;
    }
    // The first test keeps data[at + 1] from being read when only the code octet is left.
    if (at + 2 > length || at + 2 + data[at + 1] > length)
      return std::nullopt;
    size_t l = data[at + 1];
    const uint8_t* content = data + at + 2;
    if (code == esc) {
      if (l == 0)
        return std::nullopt;
      list.push_back({escape_codeset, content[0], bytes(content + 1, content + l)});
    } else {
      list.push_back({next >= 0 ? next : locked, code, bytes(content, content + l)});
    }
    next = -1;
    at += 2 + l;
  }
  return list;
}

const element* find_element(const std::vector<element>& list, uint8_t code, int codeset) {
  for (const element& e : list)
    if (e.code == code && e.codeset == codeset)
      return &e;
  return nullptr;
}

void put_element(bytes& list, uint8_t code, const bytes& content) {
  list.push_back(code);
  list.push_back(static_cast<uint8_t>(content.size()));
  list.insert(list.end(), content.begin(), content.end());
}

void put_escape(bytes& list, uint8_t sub_code, const bytes& content) {
  list.push_back(esc);
  list.push_back(static_cast<uint8_t>(content.size() + 1));
  list.push_back(sub_code);
  list.insert(list.end(), content.begin(), content.end());
}

// Cause 16 becomes 7F 03 08 90 00: the length counts the sub-code and both content octets.
void put_cause(bytes& list, uint8_t cause) { put_escape(list, cause_code, {uint8_t(0x80 | cause), 0x00}); }

std::optional<uint8_t> cause_of(const std::vector<element>& list) {
  if (const element* e = find_element(list, cause_code, escape_codeset); e && !e->content.empty())
    return e->content[0] & 0x7F;
  // Q.931 form: location octet(s) up to one with bit 0x80, then the cause.
  if (const element* e = find_element(list, cause_code)) {
    size_t at = 0;
    while (at < e->content.size() && !(e->content[at] & 0x80))
      at++;
    if (at + 1 < e->content.size())
      return e->content[at + 1] & 0x7F;
  }
  return std::nullopt;
}

std::string number_digits(const bytes& content) {
  size_t at = 0;
  while (at < content.size() && !(content[at] & 0x80))
    at++;
  std::string digits;
  // at++ steps over the octet with bit 0x80; if none has it, at is already at the end and the
  // result is empty.
  for (at++; at < content.size(); at++)
    if (content[at] >= 0x20 && content[at] < 0x7F)
      digits += static_cast<char>(content[at]);
  return digits;
}

}  // namespace vsim::line
