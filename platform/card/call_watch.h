// Follows one card's calls through the D-channel messages it sends and receives, with the
// user-side call states of Q.931, so that the card can count its calls and log the ones that
// fail before they are answered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace vsim {

enum class call_event { none, placed, offered, connected, failed };

struct call_step {
  call_event event = call_event::none;
  bool outgoing = false;
  uint8_t state = 0;  // failed: the call state the failure met
  uint8_t cause = 0;  // failed: the clearing cause, 0 without one
};

class CallWatch {
 public:
  // One message; from_card: the card sent it.
  call_step step(bool from_card, const std::vector<uint8_t>& q931);
  size_t calls() const { return calls_.size(); }

  // A card holds a bounded number of calls; past it the oldest reference is forgotten.
  static constexpr size_t max_calls = 256;

 private:
  struct Call {
    bool outgoing;
    uint8_t state;
    bool settled;  // connected, or its failure was told
  };
  // Keyed by the reference value and whether the card allocated it.
  std::map<std::pair<uint16_t, bool>, Call> calls_;
};

}  // namespace vsim
