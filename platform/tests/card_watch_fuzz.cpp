// D-channel messages of any content fed to what a card makes of them: the call states, the card
// log entries and the trace line. Input: a sequence of {flags, length, message bytes}; flag bit 0
// says the card sent the message.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "card/call_watch.h"
#include "card/card_log.h"
#include "card/card_trace.h"
#include "card/q931_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vsim::CallWatch watch;
  for (size_t at = 0; at + 2 <= size;) {
    bool from_card = data[at] & 1;
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at)
      length = size - at;
    std::vector<uint8_t> message(data + at, data + at + length);
    at += length;
    vsim::q931_cause(message);
    vsim::call_step step = watch.step(from_card, message);
    if (step.event == vsim::call_event::failed && step.state > 25)
      std::abort();  // a state the watch never enters
    for (const vsim::LogBlock& block : vsim::signalling_log(0, from_card, message))
      if (block.size() != 144)
        std::abort();
    if (vsim::trace_line(1, from_card, message, 0).size() != 27 + 3 * message.size())
      std::abort();
  }
  if (watch.calls() > vsim::CallWatch::max_calls)
    std::abort();
  return 0;
}
