// Reading Q.931 headers and causes, and following a card's calls through its D-channel messages.
#include <gtest/gtest.h>

#include "card/call_watch.h"
#include "card/q931_view.h"

namespace {

using Octets = std::vector<uint8_t>;

// The top bit of the first reference octet is the flag and is not part of the value: 0x85 reads as
// reference 5 with the flag set, and 0x80 0x12 as 0x0012 with the flag set. `elements` is the
// offset of the first octet behind the type, so it grows with the reference: 3, 4 or 5 for a
// length of 0, 1 or 2.
TEST(Q931Header, ReadsReferenceFlagAndType) {
  struct Case {
    Octets message;
    uint16_t reference;
    bool flag;
    uint8_t type;
    size_t elements;
  };
  for (const Case& c : {Case{{0x08, 0x01, 0x05, 0x05}, 0x05, false, 0x05, 4},
                        Case{{0x08, 0x01, 0x85, 0x07}, 0x05, true, 0x07, 4},
                        Case{{0x08, 0x02, 0x80, 0x12, 0x45, 0x08}, 0x0012, true, 0x45, 5},
                        Case{{0x08, 0x00, 0x7D}, 0, false, 0x7D, 3}}) {
    auto header = vsim::read_q931_header(c.message);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->call_reference, c.reference);
    EXPECT_EQ(header->flag, c.flag);
    EXPECT_EQ(header->type, c.type);
    EXPECT_EQ(header->elements, c.elements);
  }
}

// Among these are a reference length of 3, refused although enough octets follow, and a two-octet
// reference that ends the message before its type.
TEST(Q931Header, ShortOrMalformedHeadersReadAsNothing) {
  for (const Octets& message : {Octets{}, Octets{0x08, 0x01}, Octets{0x08, 0x01, 0x05}, Octets{0x08, 0x03, 1, 2, 3, 5},
                                Octets{0x08, 0x02, 0x80, 0x12}})
    EXPECT_FALSE(vsim::read_q931_header(message)) << message.size();
}

// The top bit of an octet is the extension bit, so value octet 0x90 means cause 0x10. A first
// octet with that bit clear, as 0x00 in the second case, announces one more octet before the
// value. Shift 0x96 moves all that follows to codeset 6, where 0x08 is no cause; 0x9E does so for
// one element only, so the second 0x08 counts and gives 0x11.
TEST(Q931Cause, FindsTheCauseValueBehindItsLocationOctets) {
  struct Case {
    const char* name;
    Octets message;
    std::optional<uint8_t> cause;
  };
  for (const Case& c : {
           Case{"disconnect", {0x08, 0x01, 0x81, 0x45, 0x08, 0x02, 0x80, 0x90}, 0x10},
           Case{"octet 3a", {0x08, 0x01, 0x81, 0x5A, 0x08, 0x03, 0x00, 0x80, 0x91}, 0x11},
           Case{"after other elements", {0x08, 0x01, 0x01, 0x45, 0x1E, 0x02, 0x82, 0x88, 0x08, 0x02, 0x82, 0x92}, 0x12},
           Case{"none", {0x08, 0x01, 0x81, 0x4D}, std::nullopt},
           Case{"cut element", {0x08, 0x01, 0x81, 0x45, 0x08, 0x05, 0x80, 0x90}, std::nullopt},
           Case{"no value octet", {0x08, 0x01, 0x81, 0x45, 0x08, 0x01, 0x80}, std::nullopt},
           Case{"codeset 6 after a locking shift", {0x08, 0x01, 0x81, 0x45, 0x96, 0x08, 0x02, 0x80, 0x90}, std::nullopt},
           Case{"codeset 0 again after a non-locking shift",
                {0x08, 0x01, 0x81, 0x45, 0x9E, 0x08, 0x02, 0x80, 0x90, 0x08, 0x02, 0x80, 0x91},
                0x11},
       })
    EXPECT_EQ(vsim::q931_cause(c.message), c.cause) << c.name;
}

// Messages as one card sees them: `out` the card sent it.
struct Message {
  bool out;
  Octets q931;
};

// Builds a message with a one-octet reference. Its top bit tells the sender's side: 0x01 comes
// from the end that allocated reference 1, 0x81 from the other end.
Octets msg(uint8_t reference, uint8_t type, Octets elements = {}) {
  Octets m = {0x08, 0x01, reference, type};
  m.insert(m.end(), elements.begin(), elements.end());
  return m;
}

// A cause element with the value 0x11, user busy.
const Octets kBusy = {0x08, 0x02, 0x80, 0x91};

TEST(CallWatch, OutgoingCallIsPlacedThenConnected) {
  vsim::CallWatch watch;
  // The setup places the call; call proceeding and alerting move it on without an event, until the
  // far end's connect.
  EXPECT_EQ(watch.step(true, msg(0x01, 0x05)).event, vsim::call_event::placed);
  EXPECT_EQ(watch.step(false, msg(0x81, 0x02)).event, vsim::call_event::none);
  EXPECT_EQ(watch.step(false, msg(0x81, 0x01)).event, vsim::call_event::none);
  vsim::call_step connected = watch.step(false, msg(0x81, 0x07));
  EXPECT_EQ(connected.event, vsim::call_event::connected);
  EXPECT_TRUE(connected.outgoing);
  // Clearing an answered call is no failure; the release complete forgets it.
  EXPECT_EQ(watch.step(true, msg(0x01, 0x45, {0x08, 0x02, 0x80, 0x90})).event, vsim::call_event::none);
  EXPECT_EQ(watch.step(false, msg(0x81, 0x4D)).event, vsim::call_event::none);
  EXPECT_EQ(watch.step(true, msg(0x01, 0x5A)).event, vsim::call_event::none);
  // The call is forgotten once the release complete has passed.
  EXPECT_EQ(watch.calls(), 0u);
}

// Here the network allocated the reference, so the card's own messages carry the flag. The card's
// connect already counts as the answer; the network's acknowledgement adds no second event.
TEST(CallWatch, IncomingCallIsConnectedWhenTheCardAnswers) {
  vsim::CallWatch watch;
  vsim::call_step offered = watch.step(false, msg(0x07, 0x05));
  EXPECT_EQ(offered.event, vsim::call_event::offered);
  EXPECT_FALSE(offered.outgoing);
  EXPECT_EQ(watch.step(true, msg(0x87, 0x01)).event, vsim::call_event::none);
  vsim::call_step answered = watch.step(true, msg(0x87, 0x07));
  EXPECT_EQ(answered.event, vsim::call_event::connected);
  EXPECT_FALSE(answered.outgoing);
  EXPECT_EQ(watch.step(false, msg(0x07, 0x0F)).event, vsim::call_event::none);
}

// The state reported is the one the call was in when the clearing message came, not the one it
// leads to. Outgoing calls go through 1 (setup sent), 3 (proceeding) and 4 (alerted), incoming
// ones through 6 (offered) and 7 (ringing). The cause is taken from the clearing message itself
// and is 0 if it has none, as when the caller gives up.
TEST(CallWatch, FailuresCarryTheStateTheyMetAndTheirCause) {
  struct Case {
    const char* name;
    std::vector<Message> before;
    Message clearing;
    bool outgoing;
    uint8_t state;
    uint8_t cause;
  };
  const Octets setup_out = msg(0x01, 0x05), setup_in = msg(0x02, 0x05);
  for (const Case& c : {
           Case{"busy at once", {{true, setup_out}}, {false, msg(0x81, 0x5A, kBusy)}, true, 1, 0x11},
           Case{"after proceeding", {{true, setup_out}, {false, msg(0x81, 0x02)}},
                {false, msg(0x81, 0x45, {0x08, 0x02, 0x80, 0x92})}, true, 3, 0x12},
           Case{"no answer while alerted", {{true, setup_out}, {false, msg(0x81, 0x01)}},
                {false, msg(0x81, 0x45, {0x08, 0x02, 0x80, 0x93})}, true, 4, 0x13},
           Case{"caller gives up", {{true, setup_out}, {false, msg(0x81, 0x01)}}, {true, msg(0x01, 0x45)}, true, 4, 0},
           Case{"card rejects an offer", {{false, setup_in}}, {true, msg(0x82, 0x5A, {0x08, 0x02, 0x80, 0x95})}, false,
                6, 0x15},
           Case{"caller leaves while the card rings", {{false, setup_in}, {true, msg(0x82, 0x01)}},
                {false, msg(0x02, 0x45, {0x08, 0x02, 0x80, 0x90})}, false, 7, 0x10},
       }) {
    vsim::CallWatch watch;
    for (const Message& m : c.before)
      watch.step(m.out, m.q931);
    vsim::call_step failed = watch.step(c.clearing.out, c.clearing.q931);
    EXPECT_EQ(failed.event, vsim::call_event::failed) << c.name;
    EXPECT_EQ(failed.outgoing, c.outgoing) << c.name;
    EXPECT_EQ(failed.state, c.state) << c.name;
    EXPECT_EQ(failed.cause, c.cause) << c.name;
  }
}

// Disconnect, release and release complete could each be taken for a failure. The first one
// reports it, the others pass without an event, and the call is gone at the end.
TEST(CallWatch, AFailureIsToldOnceThroughTheWholeClearing) {
  vsim::CallWatch watch;
  watch.step(true, msg(0x01, 0x05));
  EXPECT_EQ(watch.step(false, msg(0x81, 0x45, kBusy)).event, vsim::call_event::failed);
  EXPECT_EQ(watch.step(true, msg(0x01, 0x4D)).event, vsim::call_event::none);
  EXPECT_EQ(watch.step(false, msg(0x81, 0x5A)).event, vsim::call_event::none);
  EXPECT_EQ(watch.calls(), 0u);
}

TEST(CallWatch, BothEndsMayUseTheSameReferenceValue) {
  // Reference 1 allocated by the card and reference 1 allocated by the network are two calls.
  vsim::CallWatch watch;
  watch.step(true, msg(0x01, 0x05));
  watch.step(false, msg(0x01, 0x05));
  EXPECT_EQ(watch.calls(), 2u);
  // Both messages come from the network, and the flag alone decides which call they mean: set, it
  // answers the call the card placed; clear, it belongs to the network's own.
  EXPECT_EQ(watch.step(false, msg(0x81, 0x07)).event, vsim::call_event::connected);
  vsim::call_step incoming = watch.step(false, msg(0x01, 0x45, kBusy));
  EXPECT_EQ(incoming.event, vsim::call_event::failed);
  EXPECT_FALSE(incoming.outgoing);
}

TEST(CallWatch, MessagesOfUnknownCallsAndMalformedOnesChangeNothing) {
  vsim::CallWatch watch;
  EXPECT_EQ(watch.step(false, msg(0x81, 0x07)).event, vsim::call_event::none);
  EXPECT_EQ(watch.step(false, msg(0x81, 0x45, kBusy)).event, vsim::call_event::none);
  // A reference length of 5 with no reference octets behind it, so no header can be read.
  EXPECT_EQ(watch.step(true, Octets{0x08, 0x05}).event, vsim::call_event::none);
  EXPECT_EQ(watch.calls(), 0u);
}

TEST(CallWatch, HoldsABoundedNumberOfCalls) {
  vsim::CallWatch watch;
  // Each setup uses another two-octet reference, such as 0x01 0x2C for 300. The mask keeps the
  // flag clear, so all of them are new calls from the card, and none is ever cleared.
  for (int i = 0; i < 1000; i++)
    watch.step(true, {0x08, 0x02, static_cast<uint8_t>(i >> 8 & 0x7F), static_cast<uint8_t>(i), 0x05});
  EXPECT_EQ(watch.calls(), vsim::CallWatch::max_calls);
}

}  // namespace
