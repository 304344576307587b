// What each simulated card shows of the line: it watches the line's events and keeps the card's
// management tree current (per B channel "State\B<n>", layer 1 and alarms, the "Statistics" call
// counters), queues its card log entries (signalling messages, call failures, layer-1 changes),
// writes the card trace, and makes "State\B<n>\Clear Call" clear that channel's call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "call_watch.h"
#include "line/line_events.h"

namespace vsim {

class CoreDriver;
class CardTrace;

class LineMonitor : public line::line_observer {
 public:
  // Clears the call on (card, channel) with a cause, both ends told; false when there is none.
  using ClearCall = std::function<bool(int card, int channel, uint8_t cause)>;

  // `trace` may be null (no card trace). The cards of `core` get their "Clear Call" actions.
  LineMonitor(CoreDriver& core, CardTrace* trace, ClearCall clear_call);
  ~LineMonitor() override;
  LineMonitor(const LineMonitor&) = delete;
  LineMonitor& operator=(const LineMonitor&) = delete;

  void dchannel(const line::dchannel_message& message) override;
  void channel_changed(const line::channel_view& view) override;
  void layer1_changed(int card, bool active) override;

 private:
  void count_call(int card, const call_step& step);
  CoreDriver& core_;
  CardTrace* trace_;
  std::map<int, CallWatch> calls_;  // by card
};

}  // namespace vsim
