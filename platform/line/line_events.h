// What the line tells those who watch it: every D-channel message of a card, Q.931-coded, the
// state of each B channel, layer-1 changes and one record per finished call per card. Observers
// are called synchronously from the line's event processing, in order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsim::line {

// One D-channel message between a card and the network, encoded as Q.931: protocol
// discriminator 0x08, call reference length and value (flag bit set on the side that did not
// allocate it), message type, information elements.
struct dchannel_message {
  int card = 0;            // the card's logical adapter number
  bool from_card = false;  // true: user side -> network (what the card sent)
  std::vector<uint8_t> q931;
  uint64_t msec = 0;       // line time in milliseconds
};

// What the line monitor shows of one B channel (card management "State\B<n>"). While the data
// connection is up: a modem's speeds "<tx>" or "<tx>/<rx>"; a fax's speed once known, and the
// far station's id when its engine gave one.
struct channel_view {
  int card = 0;
  int channel = 0;  // 1..n
  std::string line, framing, layer2, layer3, remote, local, modem, fax, fax_station;
};

// One finished call as one card saw it (for the call log and the statistics counters).
struct call_record {
  int card = 0;
  int channel = 0;  // 0: the call failed before a channel was given
  bool outgoing = false;
  std::string calling, called;  // digits
  uint8_t bc_or_service = 0;    // bearer capability's information transfer capability
  uint8_t cause = 0;            // Q.931 cause value (0x10 normal clearing ...)
  bool connected = false;       // false: the call failed before connect
  int64_t setup_time = 0, connect_time = 0, end_time = 0;  // unix seconds (line time base)
  uint64_t bytes_sent = 0, bytes_received = 0;
};

class line_observer {
 public:
  virtual ~line_observer() = default;
  virtual void dchannel(const dchannel_message&) {}
  virtual void channel_changed(const channel_view&) {}
  virtual void layer1_changed(int /*card*/, bool /*active*/) {}
  virtual void call_finished(const call_record&) {}
};

}  // namespace vsim::line
