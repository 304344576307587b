/*
 * Follows each call by its Q.931 reference and turns single messages into call events. A SETUP
 * creates the entry, later messages move its state, and RELEASE COMPLETE erases it; a message
 * without a readable header or a known call gives an empty step. The settled mark makes connected
 * or failed come out at most once per call.
 */
#include "call_watch.h"

#include "q931_view.h"
#include "line/q931.h"

namespace vsim {
namespace {

// User-side call states.
enum : uint8_t {
  kCallInitiated = 1,
  kOverlapSending = 2,
  kOutgoingProceeding = 3,
  kCallDelivered = 4,
  kCallPresent = 6,
  kCallReceived = 7,
  kConnectRequest = 8,
  kIncomingProceeding = 9,
  kActive = 10,
  kDisconnectRequest = 11,
  kDisconnectIndication = 12,
  kReleaseRequest = 19,
};

}  // namespace

// Both directions of one call must reach the same key: a card's message with the flag clear and
// the network's reply with it set both give true, so equal reference values chosen by the two
// sides stay apart.
call_step CallWatch::step(bool from_card, const std::vector<uint8_t>& q931) {
  call_step out;
  std::optional<q931_header> header = read_q931_header(q931);
  if (!header)
    return out;
  // The side that allocated the reference sends it with the flag clear.
  std::pair<uint16_t, bool> key{header->call_reference, from_card != header->flag};

  if (header->type == line::q931::setup) {
    if (calls_.size() >= max_calls && !calls_.count(key))
      calls_.erase(calls_.begin());
    calls_[key] = {from_card, from_card ? kCallInitiated : kCallPresent, false};
    out.event = from_card ? call_event::placed : call_event::offered;
    out.outgoing = from_card;
    return out;
  }
  auto found = calls_.find(key);
  if (found == calls_.end())
    return out;
  Call& call = found->second;
  out.outgoing = call.outgoing;
  switch (header->type) {
    case line::q931::setup_ack:
      call.state = kOverlapSending;
      break;
    case line::q931::call_proceeding:
      call.state = from_card ? kIncomingProceeding : kOutgoingProceeding;
      break;
    case line::q931::alerting:
      call.state = from_card ? kCallReceived : kCallDelivered;
      break;
    case line::q931::connect:
      // Counted as connected when the network connects an outgoing call, or when the card
      // answers an incoming one.
      if (from_card != call.outgoing && !call.settled)
        out.event = call_event::connected;
      call.state = from_card ? kConnectRequest : kActive;
      call.settled = true;
      break;
    case line::q931::connect_ack:
      call.state = kActive;
      break;
    case line::q931::disconnect:
    case line::q931::release:
    case line::q931::release_complete:
      // The state is reported as it was before this message, so it must be read before the
      // assignments below. An outgoing call cleared after ALERTING reports state 4; the RELEASE
      // and RELEASE COMPLETE that follow report nothing.
      if (!call.settled) {
        out.event = call_event::failed;
        out.state = call.state;
        out.cause = q931_cause(q931).value_or(0);
        call.settled = true;
      }
      if (header->type == line::q931::release_complete)
        calls_.erase(found);
      else if (header->type == line::q931::release)
        call.state = kReleaseRequest;
      else
        call.state = from_card ? kDisconnectRequest : kDisconnectIndication;
      break;
    default:
      break;
  }
  return out;
}

}  // namespace vsim
