/*
 * Turns events of the line into what each card reports about itself. A D-channel message goes to
 * the trace, then to the card's log, then through the card's call watcher, whose result may add a
 * failure log and raise a statistics counter. Channel and layer 1 events overwrite variables in
 * the management tree. In the other direction, executing a "Clear Call" entry in that tree calls
 * the function given to the constructor.
 */
#include "line_monitor.h"

#include <cstdlib>

#include "card_log.h"
#include "card_trace.h"
#include "core.h"
#include "kernel/sim.h"

namespace vsim {
namespace {

constexpr uint8_t kNormalClearing = 0x10;

// The card's own clock for its log: milliseconds since it started.
uint32_t card_msec() { return static_cast<uint32_t>(now() * 10); }

// "State\B<n>\Clear Call" -> n; 0 for any other path.
int cleared_channel(const std::string& path) {
  const std::string head = "State\\B", tail = "\\Clear Call";
  // The size test demands at least one character between head and tail. For "State\B12\Clear Call"
  // atoi stops at the backslash and gives 12.
  if (path.size() <= head.size() + tail.size() || path.compare(0, head.size(), head) != 0 ||
      path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
    return 0;
  return std::atoi(path.c_str() + head.size());
}

// A speed text "<tx>" or "<tx>/<rx>": the two speeds.
void speeds_of(const std::string& text, unsigned long* tx, unsigned long* rx) {
  // "33600/14400" gives 33600 and 14400, "9600" gives 9600 for both, and an empty text gives 0 for
  // both.
  char* end = nullptr;
  *tx = std::strtoul(text.c_str(), &end, 10);
  *rx = *end == '/' ? std::strtoul(end + 1, nullptr, 10) : *tx;
}

// The names must match the "Statistics" entries that CardManagement creates, as count would add a
// new variable for a different spelling.
const char* failure_counter(uint8_t cause) {
  switch (cause) {
    case 0x11: return "User Busy";
    case 0x12: case 0x13: return "No Answer";
    case 0x01: case 0x03: case 0x16: case 0x1C: return "Wrong Number";
    case 0x15: return "Call Rejected";
    default: return "Other Failures";
  }
}

}  // namespace

LineMonitor::LineMonitor(CoreDriver& core, CardTrace* trace, ClearCall clear_call) : core_(core), trace_(trace) {
  for (const auto& card : core_.cards()) {
    int number = card->config().logical_number;
    // The action holds copies of the number and the function, not the monitor. Cards added to the
    // core after this loop get no action.
    card->management().on_execute([number, clear_call](const std::string& path) {
      if (int channel = cleared_channel(path))
        clear_call(number, channel, kNormalClearing);
    });
  }
}

LineMonitor::~LineMonitor() {
  // Takes the actions back from the cards, so the core must still exist when the monitor is
  // destroyed.
  for (const auto& card : core_.cards())
    card->management().on_execute(nullptr);
}

void LineMonitor::dchannel(const line::dchannel_message& m) {
  // Traced before the card is looked up, so a message whose number matches no card can still reach
  // the trace.
  if (trace_)
    trace_->message(m.card, m.from_card, m.q931, m.msec);
  Card* card = core_.card_by_logical_number(m.card);
  if (!card)
    return;
  for (LogBlock& block : signalling_log(card_msec(), m.from_card, m.q931))
    card->control().queue_log_block(std::move(block));
  // The first message of a card creates its watcher, which then sees that card's messages in
  // order.
  call_step step = calls_[m.card].step(m.from_card, m.q931);
  // The failure entries follow the signalling entries of the same message.
  if (step.event == call_event::failed)
    for (LogBlock& block : call_failed_log(card_msec(), step.state, m.from_card, m.q931))
      card->control().queue_log_block(std::move(block));
  count_call(m.card, step);
}

void LineMonitor::count_call(int number, const call_step& step) {
  // The lookup is not checked here: the number must belong to a card, which dchannel has
  // established before it calls.
  CardManagement& tree = core_.card_by_logical_number(number)->management();
  const std::string calls = step.outgoing ? "Statistics\\Outgoing Calls\\" : "Statistics\\Incoming Calls\\";
  switch (step.event) {
    case call_event::placed:
    case call_event::offered:
      tree.count(calls + "Calls");
      break;
    case call_event::connected:
      tree.count(calls + "Connected");
      break;
    case call_event::failed:
      tree.count(calls + failure_counter(step.cause));
      break;
    case call_event::none:
      break;
  }
}

void LineMonitor::channel_changed(const line::channel_view& v) {
  Card* card = core_.card_by_logical_number(v.card);
  // Without the range check, set_text and set_number would add variables for channels the card
  // does not have.
  if (!card || v.channel < 1 || v.channel > card->config().channels)
    return;
  CardManagement& tree = card->management();
  const std::string channel = "State\\B" + std::to_string(v.channel) + "\\";
  tree.set_text(channel + "Line", v.line);
  tree.set_text(channel + "Framing", v.framing);
  tree.set_text(channel + "Layer2", v.layer2);
  tree.set_text(channel + "Layer3", v.layer3);
  tree.set_text(channel + "Remote Address", v.remote);
  tree.set_text(channel + "Local Address", v.local);
  // An empty speed reads as a connection still being made.
  unsigned long tx = 0, rx = 0;
  speeds_of(v.modem, &tx, &rx);
  tree.set_number(channel + "Modem\\TX Speed", static_cast<vorn_u32>(tx));
  tree.set_number(channel + "Modem\\RX Speed", static_cast<vorn_u32>(rx));
  tree.set_number(channel + "Modem\\Event", v.modem.empty() ? 0 : 1);
  // The fax has a single speed variable, so just the first speed is used.
  speeds_of(v.fax, &tx, &rx);
  tree.set_number(channel + "FAX\\Speed", static_cast<vorn_u32>(tx));
  tree.set_text(channel + "FAX\\Station ID", v.fax_station);
  tree.set_number(channel + "FAX\\Event", v.fax.empty() ? 0 : 1);
}

void LineMonitor::layer1_changed(int number, bool active) {
  Card* card = core_.card_by_logical_number(number);
  if (!card)
    return;
  CardManagement& tree = card->management();
  tree.set_text("State\\Layer1", active ? "Activated" : "Deactivated");
  tree.set_text("State\\Layer2 No1", active ? "Up" : "Down");
  // The alarm was created one byte wide, and set_number keeps that width.
  tree.set_number("State\\Red Alarm", active ? 0 : 1);
  card->control().queue_log_block(layer1_log(card_msec(), active));
}

}  // namespace vsim
