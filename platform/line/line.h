// The simulated ISDN line: the network between the simulated cards and a far end, free of
// sockets and clocks. Requests of the cards' entities come in with the line time; answers and
// indications go out through each card's port; observers see the D channel, the B channels and
// every finished call.
#pragma once

#include <cstdint>
#include <vector>

#include "line_events.h"

namespace vsim::line {

class isdn_line {
 public:
  isdn_line();
  ~isdn_line();
  isdn_line(const isdn_line&) = delete;
  isdn_line& operator=(const isdn_line&) = delete;

  void add_observer(line_observer* observer);
  void remove_observer(line_observer* observer);
  // Clears the call on that card's channel with this cause; both ends are told. False when the
  // channel carries no call.
  bool clear_call(int card, int channel, uint8_t cause);

 private:
  std::vector<line_observer*> observers_;
};

}  // namespace vsim::line
