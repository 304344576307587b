// Management requests as a client sends them: one management element per request.
#pragma once

#include <string>
#include <vector>

#include "testing/client_entity.h"
#include "testing/idi_client.h"

namespace kova_test {

std::vector<vorn_u8> man_element(const std::string& path, std::vector<vorn_u8> value = {}, vorn_u8 type = 0);
std::vector<vorn_u8> u32_value(vorn_u32 value);
std::vector<vorn_u8> text_value(const std::string& text);

struct ManVariable {
  std::string path;
  vorn_u8 type;
  std::vector<vorn_u8> value;
  vorn_u32 number() const;
  std::string text() const;
};
// The elements of the last indication the client received.
std::vector<ManVariable> man_answer(vsim::ClientEntity& client);

// Read returns the elements, or nothing when the request was refused.
std::vector<ManVariable> man_read(vsim::ClientEntity& client, const std::string& path);
vorn_u8 man_write(vsim::ClientEntity& client, const std::string& path, std::vector<vorn_u8> value, vorn_u8 type);
vorn_u8 man_execute(vsim::ClientEntity& client, const std::string& path);

// Through the IDI channel: the one variable a read of `path` answers (an element without path
// when the read failed or answered more), and the paths a read answered.
vsim::ManElement idi_value(vsim::IdiClient& client, const std::string& path);
std::vector<std::string> idi_paths(const vsim::IdiClient::ReadAnswer& answer);

}  // namespace kova_test
