// The D-channel messages the line exchanges with a card, coded as Q.931 for traces and logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsim::line::q931 {

enum message_type : uint8_t {
  alerting = 0x01,
  call_proceeding = 0x02,
  progress = 0x03,
  setup = 0x05,
  connect = 0x07,
  setup_ack = 0x0D,
  connect_ack = 0x0F,
  hold = 0x24,
  hold_ack = 0x28,
  hold_reject = 0x30,
  retrieve = 0x31,
  retrieve_ack = 0x33,
  retrieve_reject = 0x37,
  disconnect = 0x45,
  release = 0x4D,
  release_complete = 0x5A,
  facility = 0x62,
  information = 0x7B,
};

enum element_code : uint8_t {
  bearer_capability = 0x04,
  cause = 0x08,
  channel_identification = 0x18,
  progress_indicator = 0x1E,
  calling_number = 0x6C,
  calling_subaddress = 0x6D,
  called_number = 0x70,
  called_subaddress = 0x71,
  low_layer_compatibility = 0x7C,
};

struct message {
  uint16_t call_reference = 0;
  int reference_length = 1;  // 1 on basic rate, 2 on primary rate
  bool flag = false;         // set on the side that did not allocate the reference
  uint8_t type = 0;
  std::vector<std::pair<uint8_t, std::vector<uint8_t>>> elements;  // in ascending code order

  message& add(uint8_t code, std::vector<uint8_t> content) {
    elements.emplace_back(code, std::move(content));
    return *this;
  }
  std::vector<uint8_t> encode() const;
};

// Cause content: location (user or public network) and the cause value.
std::vector<uint8_t> cause_content(uint8_t cause, bool from_user);
// Channel identification of B channel n on a basic-rate (exclusive) or primary-rate interface.
std::vector<uint8_t> channel_content(int channel, bool primary_rate);
// Number content: the type-and-plan octet and the digits.
std::vector<uint8_t> number_content(uint8_t type, const std::string& digits);

}  // namespace vsim::line::q931
