/*
 * Builds management elements as bytes, sends them in read, write and execute requests and unpacks
 * the elements of a reply. man_read() clears the client's events before it sends, so that
 * man_answer(), which takes the latest indication, sees nothing older. man_write() and
 * man_execute() hand back just the return code. The IDI helpers work on answers an IdiClient has
 * already split into elements.
 */
#include "man_client.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kova_test {

std::vector<vorn_u8> man_element(const std::string& path, std::vector<vorn_u8> value, vorn_u8 type) {
  // The length byte counts what follows it except the closing zero. A path of 16 characters
  // without a value gives 22, in a vector of 25 bytes. Path and value together must stay within
  // 249 bytes to fit.
  std::vector<vorn_u8> e = {0x7F, static_cast<vorn_u8>(6 + path.size() + value.size()), 0x80, type, 0, 0,
                            static_cast<vorn_u8>(value.size()), static_cast<vorn_u8>(path.size())};
  e.insert(e.end(), path.begin(), path.end());
  e.insert(e.end(), value.begin(), value.end());
  e.push_back(0);
  return e;
}

std::vector<vorn_u8> u32_value(vorn_u32 value) {
  return {static_cast<vorn_u8>(value), static_cast<vorn_u8>(value >> 8), static_cast<vorn_u8>(value >> 16),
          static_cast<vorn_u8>(value >> 24)};
}

std::vector<vorn_u8> text_value(const std::string& text) {
  std::vector<vorn_u8> v(text.begin(), text.end());
  v.push_back(0);
  return v;
}

vorn_u32 ManVariable::number() const {
  vorn_u32 n = 0;
  // Values shorter than four bytes leave the rest of n zero; longer ones are cut.
  std::memcpy(&n, value.data(), std::min<size_t>(value.size(), 4));
  return n;
}

std::string ManVariable::text() const { return std::string(reinterpret_cast<const char*>(value.data()), strnlen(reinterpret_cast<const char*>(value.data()), value.size())); }

std::vector<ManVariable> man_answer(vsim::ClientEntity& client) {
  std::vector<ManVariable> out;
  for (auto it = client.events().rbegin(); it != client.events().rend(); ++it) {
    if (it->kind != vsim::ClientEvent::Ind)
      continue;
    const auto& d = it->data;
    // A length byte of 22 moves on by 24, to the next element or to the closing zero, which ends
    // the loop.
    for (size_t at = 0; at + 8 <= d.size() && d[at] == 0x7F; at += d[at + 1] + 2) {
      size_t path_length = d[at + 7];
      size_t value_length = d[at + 1] - 6 - path_length;
      ManVariable v{std::string(d.begin() + at + 8, d.begin() + at + 8 + path_length), d[at + 3],
                    std::vector<vorn_u8>(d.begin() + at + 8 + path_length,
                                         d.begin() + at + 8 + path_length + value_length)};
      out.push_back(v);
    }
    break;
  }
  return out;
}

std::vector<ManVariable> man_read(vsim::ClientEntity& client, const std::string& path) {
  client.events().clear();
  client.send(MAN_READ, 0, man_element(path));
  if (client.last_rc() != OK)
    return {};
  return man_answer(client);
}

vorn_u8 man_write(vsim::ClientEntity& client, const std::string& path, std::vector<vorn_u8> value, vorn_u8 type) {
  client.send(MAN_WRITE, 0, man_element(path, std::move(value), type));
  return client.last_rc();
}

vorn_u8 man_execute(vsim::ClientEntity& client, const std::string& path) {
  client.send(MAN_EXECUTE, 0, man_element(path));
  return client.last_rc();
}

vsim::ManElement idi_value(vsim::IdiClient& client, const std::string& path) {
  auto answer = client.read(path);
  EXPECT_EQ(answer.rc, OK) << path;
  // EXPECT_EQ does not leave the function, so a failed read is caught again here.
  if (answer.rc != OK || answer.elements.size() != 1)
    return {};
  return answer.elements[0];
}

std::vector<std::string> idi_paths(const vsim::IdiClient::ReadAnswer& answer) {
  std::vector<std::string> out;
  for (const auto& e : answer.elements)
    out.push_back(e.path);
  return out;
}

}  // namespace kova_test
