// The switching core in virtual time: registration, call set-up, data with windows, splitting and
// pacing, clearing, and the injected faults.
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <map>

#include <vorn/capi_socket.h>

#include "capi_switch.h"
#include "capi_test_app.h"

namespace {

using namespace capi_test;
using vorn_capi::message_builder;
namespace ws = vorn_capi_socket;

// The low byte is the command and the high byte the kind of message: 0x80 request, 0x81
// confirmation, 0x82 indication, 0x83 response. CONNECT is 0x02, and its counterpart for the
// logical connection is 0x82.
constexpr uint16_t LISTEN_REQ = 0x8005, LISTEN_CONF = 0x8105;
constexpr uint16_t CONNECT_REQ = 0x8002, CONNECT_CONF = 0x8102, CONNECT_IND = 0x8202, CONNECT_RESP = 0x8302;
constexpr uint16_t CONNECT_ACTIVE_IND = 0x8203, ALERT_REQ = 0x8001, ALERT_CONF = 0x8101, INFO_IND = 0x8208;
constexpr uint16_t DISCONNECT_REQ = 0x8004, DISCONNECT_CONF = 0x8104, DISCONNECT_IND = 0x8204;
constexpr uint16_t CONNECT_B3_REQ = 0x8082, CONNECT_B3_CONF = 0x8182, CONNECT_B3_IND = 0x8282, CONNECT_B3_RESP = 0x8382;
constexpr uint16_t CONNECT_B3_ACTIVE_IND = 0x8283, DISCONNECT_B3_IND = 0x8284, DISCONNECT_B3_REQ = 0x8084;
constexpr uint16_t DATA_B3_REQ = 0x8086, DATA_B3_CONF = 0x8186, DATA_B3_IND = 0x8286, DATA_B3_RESP = 0x8386;
constexpr uint16_t RESET_B3_REQ = 0x8087, RESET_B3_CONF = 0x8187, RESET_B3_IND = 0x8287, RESET_B3_RESP = 0x8387;

// The two ends of one call have addresses of their own: a PLCI names the physical connection and
// an NCCI the logical connection on it. An application's messages must use the addresses of its
// own leg.
struct legs {
  uint32_t caller_plci, callee_plci, caller_ncci, callee_ncci;
};

// Drives the switch directly, without sockets or a real clock. Frames for each application collect
// in out, and time passes only through the values given to frame(), run_due() and close_app(); now
// itself stays at 100 unless a test changes it.
class capi_switch_test : public ::testing::Test {
 protected:
  // Declared before sw, so it is built earlier and destroyed later than the switch whose callback
  // writes into it.
  std::map<int, std::deque<frame>> out;
  vorn_capi::capi_switch sw{[this](int app, frame f) { out[app].push_back(std::move(f)); }};
  double now = 100.0;

  // Takes the registration reply off the queue as well, so that a test starts with its first
  // message. A failed assertion in a helper leaves only the helper, and the test goes on.
  void open(int app, uint32_t blocks = 7, uint32_t block_length = 2048) {
    sw.open_app(app);
    sw.frame(app, control_request(ws::op_register, register_record(blocks, block_length)).data(), ws::control_header + 12, now);
    ASSERT_GT(reply_result(next(app)), 0);
  }
  // Writes one message; its write status is the first frame the write produced.
  int32_t put(int app, const frame& message) {
    // Messages queued earlier stay in place: the status is looked for at the old end of the queue
    // and cut out from there. What the write delivered to its own application remains behind for
    // expect(). The value -9999 means that the write produced no frame at all.
    size_t before = out[app].size();
    sw.frame(app, message.data(), message.size(), now);
    if (out[app].size() <= before) return -9999;
    frame status = out[app][before];
    out[app].erase(out[app].begin() + long(before));
    EXPECT_TRUE(is_write_status(status));
    return reply_result(status);
  }
  // An empty queue gives an empty frame, whose code reads as 0, so expect() reports a missing
  // message as a mismatch instead of touching an empty deque.
  frame next(int app) {
    if (out[app].empty()) return {};
    frame f = out[app].front();
    out[app].pop_front();
    return f;
  }
  // The frame is taken off the queue even when its code is wrong. Calls must follow the order of
  // delivery, and after one mismatch the later ones may be off by one message.
  frame expect(int app, uint16_t code) {
    frame f = next(app);
    EXPECT_EQ(code_of(f), code) << "application " << app;
    return f;
  }
  // The application id stays 0: the switch is told the sender by the first argument of frame().
  static message_builder msg(uint16_t code, uint32_t address, uint16_t number = 0) {
    return message_builder(code, 0, number, address);
  }
  // The request needs all nine structures, used or not, because they are told apart only by their
  // position: called number, calling number, then seven empty ones.
  static frame connect_req(const frame& called, uint16_t cip = 2) {
    return msg(CONNECT_REQ, 1).word(cip).structure(called).structure({0x00, 0x80, '5', '5'}).empty_structure()
        .empty_structure().empty_structure().empty_structure().empty_structure().empty_structure().empty_structure().finish();
  }
  // Bit n of cip_mask accepts calls with CIP value n, so 1 << 2 takes the calls that connect_req()
  // makes by default. Listening again replaces nothing in out: the confirmation is consumed here.
  void listen(int app, uint32_t cip_mask, uint32_t info_mask = 0) {
    ASSERT_EQ(put(app, msg(LISTEN_REQ, 1).dword(info_mask).dword(cip_mask).dword(0).empty_structure().empty_structure().finish()), 0);
    EXPECT_EQ(word_at(expect(app, LISTEN_CONF), 12), 0);
  }
  // The fixed part is 22 bytes: data length at offset 16, handle at 18, flags at 20, and the data
  // from 22 on. Indications are read at the same offsets.
  frame data_req(uint32_t ncci, const frame& data, uint16_t handle, uint16_t flags) {
    return msg(DATA_B3_REQ, ncci).dword(0).word(uint16_t(data.size())).word(handle).word(flags).finish(data);
  }
  // Caller 1 calls callee 2 up to active logical connections on both legs.
  legs connect(uint32_t caller_blocks = 7, uint32_t caller_length = 2048, uint32_t callee_blocks = 7, uint32_t callee_length = 2048) {
    open(1, caller_blocks, caller_length);
    open(2, callee_blocks, callee_length);
    // The callee has to listen before the call is placed, as a call without a listener is cleared
    // at once.
    listen(2, 1 << 2);
    legs l{};
    EXPECT_EQ(put(1, connect_req({0x81, '1', '2'})), 0);
    l.caller_plci = address_of(expect(1, CONNECT_CONF));
    l.callee_plci = address_of(expect(2, CONNECT_IND));
    // Reject word 0 accepts the call, and only then do both legs become active.
    EXPECT_EQ(put(2, msg(CONNECT_RESP, l.callee_plci).word(0).empty_structure().empty_structure().empty_structure()
                         .empty_structure().empty_structure().finish()), 0);
    expect(1, CONNECT_ACTIVE_IND);
    expect(2, CONNECT_ACTIVE_IND);
    EXPECT_EQ(put(1, msg(CONNECT_B3_REQ, l.caller_plci).structure({1, 0, 0, 0, 0}).finish()), 0);
    l.caller_ncci = address_of(expect(1, CONNECT_B3_CONF));
    frame ind = expect(2, CONNECT_B3_IND);
    l.callee_ncci = address_of(ind);
    // The structure given with the request has to reach the far leg unchanged; the one in the
    // response below travels back the same way. Both queues are empty once the last message has
    // been taken, which the tests rely on.
    EXPECT_EQ(structure_at(ind, 12, 0), (frame{1, 0, 0, 0, 0}));
    EXPECT_EQ(put(2, msg(CONNECT_B3_RESP, l.callee_ncci).word(0).structure({1, 0, 0}).finish()), 0);
    EXPECT_EQ(structure_at(expect(1, CONNECT_B3_ACTIVE_IND), 12, 0), (frame{1, 0, 0}));
    expect(2, CONNECT_B3_ACTIVE_IND);
    return l;
  }
};

TEST_F(capi_switch_test, answers_version_profile_and_register) {
  sw.open_app(1);
  frame v = control_request(ws::op_get_version, frame(16));
  sw.frame(1, v.data(), v.size(), now);
  frame reply = next(1);
  EXPECT_EQ(reply_result(reply), 0);
  // The record starts at byte 8, behind the reply header, so these are the low bytes of major and
  // minor: version 2.0.
  EXPECT_EQ(reply[8], 2);
  EXPECT_EQ(reply[12], 0);

  vorn_capi::capi_profile p;
  p.controllers = 2;
  p.b3_support = 0x5;
  sw.set_profile(p);
  // Controller 0 asks for the number of controllers only, so no protocols are filled in.
  // Controller 3 lies beyond the two configured ones and fails, yet its record still carries the
  // count.
  struct { uint32_t controller; int32_t result; uint16_t count; uint32_t b3; } cases[] = {
      {0, 0, 2, 0}, {1, 0, 2, 0x5}, {2, 0, 2, 0x5}, {3, -ENODEV, 2, 0}};
  for (auto& c : cases) {
    frame record(64);
    ws::put32(record.data(), c.controller);
    frame f = control_request(ws::op_get_profile, record);
    sw.frame(1, f.data(), f.size(), now);
    reply = next(1);
    EXPECT_EQ(reply_result(reply), c.result) << c.controller;
    EXPECT_EQ(word_at(reply, 8), c.count);
    EXPECT_EQ(ws::get32(reply.data() + 8 + 16), c.b3) << c.controller;
  }

  EXPECT_EQ(put(1, msg(LISTEN_REQ, 1).dword(0).dword(0).dword(0).empty_structure().empty_structure().finish()), -EINVAL)
      << "a message before registering is refused";
  frame r = control_request(ws::op_register, register_record(7, 128));
  sw.frame(1, r.data(), r.size(), now);
  EXPECT_GT(reply_result(next(1)), 0);
  // The same frame again: an application registers once, and the second attempt must not hand out
  // another id.
  sw.frame(1, r.data(), r.size(), now);
  EXPECT_EQ(reply_result(next(1)), -EEXIST);
  frame bad = control_request(ws::op_register, register_record(8, 128));
  sw.open_app(2);
  sw.frame(2, bad.data(), bad.size(), now);
  EXPECT_EQ(reply_result(next(2)), -EINVAL) << "more than 7 blocks";
}

// Errors show up at two levels. A frame that is no proper message is refused by its write status,
// while a well-formed message with bad contents is accepted with 0 and gets the error in its
// confirmation.
TEST_F(capi_switch_test, malformed_messages_are_refused) {
  open(1);
  frame listen = msg(LISTEN_REQ, 1).dword(0).dword(4).dword(0).empty_structure().empty_structure().finish();
  // The extra byte makes the frame 27 bytes long while its length word still says 26.
  frame longer = listen;
  longer.push_back(0);
  EXPECT_EQ(put(1, longer), -EINVAL) << "total length differs from the frame";
  frame conf = listen;
  conf[5] = 0x81;
  EXPECT_EQ(put(1, conf), -EINVAL) << "an application sends no confirmation";
  frame truncated = msg(CONNECT_REQ, 1).word(2).structure({0x81, '1'}).finish();
  truncated.push_back(9);  // a structure claiming nine bytes that are not there
  // The length word is brought up to date so that the frame passes the length check and the broken
  // structure is what gets noticed.
  vorn_capi_socket::put16(truncated.data(), uint16_t(truncated.size()));
  EXPECT_EQ(put(1, truncated), 0);
  EXPECT_EQ(word_at(expect(1, CONNECT_CONF), 12), 0x2007);
  EXPECT_EQ(put(1, msg(LISTEN_REQ, 5).dword(0).dword(4).dword(0).empty_structure().empty_structure().finish()), 0);
  EXPECT_EQ(word_at(expect(1, LISTEN_CONF), 12), 0x2002) << "no controller 5";
  EXPECT_EQ(put(1, msg(0x8041, 1).finish()), 0);
  EXPECT_EQ(word_at(expect(1, 0x8141), 12), 0x1102) << "requests the exchange does not carry";
}

TEST_F(capi_switch_test, call_is_offered_to_listeners_and_connects) {
  open(1);
  open(2);
  open(3);
  // With a CIP mask of 0 the caller is offered no calls and does not count as listening, but its
  // info mask of 0x52 brings it the INFO_IND messages below. Application 2 has an info mask of 0
  // and gets none.
  listen(1, 0, 0x52);
  listen(2, 1 << 2);
  listen(3, 1 << 7);  // another service: not offered
  ASSERT_EQ(put(1, connect_req({0x81, '0', '3', '0', '1', '2', '3', '4'})), 0);
  uint32_t caller = address_of(expect(1, CONNECT_CONF));
  frame ind = expect(2, CONNECT_IND);
  EXPECT_TRUE(out[3].empty());
  EXPECT_EQ(word_at(ind, 12), 2);
  // The numbers start at offset 14, behind the CIP value at 12, and are passed on with their
  // leading type bytes.
  EXPECT_EQ(structure_at(ind, 14, 0), (frame{0x81, '0', '3', '0', '1', '2', '3', '4'}));
  EXPECT_EQ(structure_at(ind, 14, 1), (frame{0x00, 0x80, '5', '5'}));
  uint32_t callee = address_of(ind);
  EXPECT_NE(caller, callee);
  ASSERT_EQ(put(2, msg(ALERT_REQ, callee).empty_structure().finish()), 0);
  expect(2, ALERT_CONF);
  EXPECT_EQ(word_at(expect(1, INFO_IND), 12), 0x8001) << "alerting reaches a caller that asked for call progression";
  ASSERT_EQ(put(2, msg(CONNECT_RESP, callee).word(0).empty_structure().empty_structure().empty_structure().empty_structure()
                       .empty_structure().finish()), 0);
  EXPECT_EQ(address_of(expect(1, CONNECT_ACTIVE_IND)), caller);
  EXPECT_EQ(address_of(expect(2, CONNECT_ACTIVE_IND)), callee);
  EXPECT_EQ(word_at(expect(1, INFO_IND), 12), 0x0029) << "date and time";

  ASSERT_EQ(put(2, msg(DISCONNECT_REQ, callee).empty_structure().finish()), 0);
  // The side that clears sees reason 0, the other side cause 16 as 0x3490. The call is gone from
  // the status although neither side has answered its DISCONNECT_IND.
  EXPECT_EQ(word_at(expect(2, DISCONNECT_CONF), 12), 0);
  EXPECT_EQ(word_at(expect(2, DISCONNECT_IND), 12), 0);
  EXPECT_EQ(word_at(expect(1, DISCONNECT_IND), 12), 0x3490);
  EXPECT_EQ(sw.status(), "apps=3 registered=3 listening=2 calls=0 active=0");
}

// The reason is 0x3400 plus the cause with 0x80 set: cause 88 is 0x58 and gives 0x34D8, cause 34
// is 0x22 and gives 0x34A2. A reject value of 1 leaves the call unanswered, and with no other
// listener it ends at once, without waiting for a timer.
TEST_F(capi_switch_test, unanswered_and_refused_calls_carry_their_causes) {
  struct {
    const char* what;
    bool listener;
    uint16_t reject;  // 0: the callee is not asked
    int fault;        // refuse_next_call cause, -1 none
    uint16_t reason;
  } cases[] = {
      {"nobody listens", false, 0, -1, 0x3492},
      {"listener ignores the call", true, 1, -1, 0x3492},
      {"listener is busy", true, 3, -1, 0x3491},
      {"incompatible destination", true, 7, -1, 0x34D8},
      {"injected refusal", true, 0, 34, 0x34A2},
  };
  int app = 10;
  for (auto& c : cases) {
    // Each case uses fresh application numbers and closes them at the end, since a listener left
    // over from one case would be offered the call of the next.
    int caller = app++, callee = app++;
    open(caller);
    open(callee);
    if (c.listener) listen(callee, 1 << 2);
    if (c.fault >= 0) sw.refuse_next_call(uint8_t(c.fault));
    ASSERT_EQ(put(caller, connect_req({0x81, '9'})), 0);
    expect(caller, CONNECT_CONF);
    if (c.reject) {
      frame ind = expect(callee, CONNECT_IND);
      put(callee, msg(CONNECT_RESP, address_of(ind)).word(c.reject).empty_structure().empty_structure().empty_structure()
                      .empty_structure().empty_structure().finish());
    }
    EXPECT_EQ(word_at(expect(caller, DISCONNECT_IND), 12), c.reason) << c.what;
    sw.close_app(caller, now);
    sw.close_app(callee, now);
  }
}

TEST_F(capi_switch_test, data_is_split_to_the_receivers_block_length) {
  legs l = connect(7, 2048, 7, 128);
  frame data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  ASSERT_EQ(put(1, data_req(l.caller_ncci, data, 5, 0)), 0);
  frame received;
  // 300 bytes cross as 128, 128 and 44. Flag 2 marks a block with more to follow, so the last one
  // goes without it. The callee's window of 7 takes all three without a response.
  uint16_t expected_flags[] = {2, 2, 0};
  for (int i = 0; i < 3; ++i) {
    frame ind = expect(2, DATA_B3_IND);
    EXPECT_EQ(address_of(ind), l.callee_ncci);
    EXPECT_EQ(word_at(ind, 20), expected_flags[i]);
    uint16_t n = word_at(ind, 16);
    EXPECT_EQ(n, i < 2 ? 128 : 44);
    received.insert(received.end(), ind.begin() + 22, ind.end());
  }
  EXPECT_EQ(received, data);
  // One request gets one confirmation, however many blocks it was split into.
  frame conf = expect(1, DATA_B3_CONF);
  EXPECT_EQ(word_at(conf, 12), 5) << "the sender's handle";
  EXPECT_EQ(word_at(conf, 14), 0);

  // A request without data is not dropped: it arrives as an indication of the bare 22 bytes.
  ASSERT_EQ(put(1, data_req(l.caller_ncci, {}, 6, 0)), 0);
  frame empty = expect(2, DATA_B3_IND);
  EXPECT_EQ(word_at(empty, 16), 0);
  EXPECT_EQ(empty.size(), 22u);
  // The limit is the sender's own block length, here 128 for application 2. The write succeeds,
  // and the error comes with the confirmation.
  ASSERT_EQ(put(2, data_req(l.callee_ncci, frame(129), 1, 0)), 0);
  EXPECT_EQ(word_at(expect(2, DATA_B3_CONF), 14), 0x300C) << "longer than the sender registered";
}

TEST_F(capi_switch_test, receiver_window_holds_back_blocks_until_answered) {
  legs l = connect(7, 2048, 2, 2048);
  // All four writes fit the caller's window of 7, so only the callee's window of 2 holds blocks
  // back.
  for (uint16_t h = 0; h < 4; ++h) ASSERT_EQ(put(1, data_req(l.caller_ncci, {uint8_t(h)}, h, 0)), 0);
  frame first = expect(2, DATA_B3_IND);
  expect(2, DATA_B3_IND);
  EXPECT_TRUE(out[2].empty()) << "window of two";
  EXPECT_EQ(out[1].size(), 2u) << "two confirmations";
  out[1].clear();
  // The response must repeat the handle from the indication, which the switch assigns itself and
  // which need not equal the sender's.
  ASSERT_EQ(put(2, msg(DATA_B3_RESP, l.callee_ncci).word(word_at(first, 18)).finish()), 0);
  // Byte 22 is the first data byte: one response lets exactly one block through, and it is the
  // oldest one waiting.
  EXPECT_EQ(expect(2, DATA_B3_IND)[22], 2);
  EXPECT_TRUE(out[2].empty());
}

TEST_F(capi_switch_test, delivery_confirmation_waits_for_the_response) {
  legs l = connect();
  // Flag 4 asks for confirmation of delivery. Without it the confirmation comes when the block is
  // handed over, as the tests above show.
  frame ok = data_req(l.caller_ncci, {'O', 'K'}, 9, 4);
  // The message number sits at offset 6; data_req() leaves it 0.
  vorn_capi_socket::put16(ok.data() + 6, 77);
  ASSERT_EQ(put(1, ok), 0);
  frame ind = expect(2, DATA_B3_IND);
  EXPECT_EQ(word_at(ind, 20), 4);
  EXPECT_TRUE(out[1].empty());
  ASSERT_EQ(put(2, msg(DATA_B3_RESP, l.callee_ncci).word(word_at(ind, 18)).finish()), 0);
  frame conf = expect(1, DATA_B3_CONF);
  EXPECT_EQ(word_at(conf, 12), 9);
  EXPECT_EQ(word_at(conf, 6), 77) << "a confirmation carries its request's number";
}

// The injected refusals come first and are used up after two writes. Then the window is filled for
// real: the callee takes one block at a time, so blocks 2 and 3 wait unconfirmed and use up the
// caller's window of 2.
TEST_F(capi_switch_test, full_send_queue_fails_writes_with_enomem) {
  legs l = connect(2, 2048, 1, 2048);
  sw.refuse_data_writes(2);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {1}, 1, 0)), -ENOMEM);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {1}, 1, 0)), -ENOMEM);
  EXPECT_TRUE(out[2].empty()) << "a refused write carries nothing";
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {1}, 1, 0)), 0);
  frame first = expect(2, DATA_B3_IND);
  expect(1, DATA_B3_CONF);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {2}, 2, 0)), 0);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {3}, 3, 0)), 0);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {4}, 4, 0)), -ENOMEM) << "two unconfirmed blocks fill the sender's window";
  ASSERT_EQ(put(2, msg(DATA_B3_RESP, l.callee_ncci).word(word_at(first, 18)).finish()), 0);
  // The response lets block 2 through, which confirms it. Only block 3 is then outstanding, so the
  // write of block 4 fits.
  EXPECT_EQ(expect(2, DATA_B3_IND)[22], 2);
  EXPECT_EQ(word_at(expect(1, DATA_B3_CONF), 12), 2);
  EXPECT_EQ(put(1, data_req(l.caller_ncci, {4}, 4, 0)), 0) << "a confirmation frees the queue";
}

TEST_F(capi_switch_test, paced_line_carries_eight_thousand_bytes_a_second) {
  legs l = connect();
  sw.set_line_rate(8000);
  // 800 bytes at 8000 a second take 0.1 s. The 400 bytes behind them need 0.05 s more and arrive
  // at 0.15 s. A block is delivered whole when its last byte has crossed.
  ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(800), 1, 0)), 0);
  ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(400), 2, 0)), 0);
  EXPECT_TRUE(out[2].empty());
  EXPECT_DOUBLE_EQ(sw.next_due(), now + 0.1);
  sw.run_due(now + 0.0999);
  EXPECT_TRUE(out[2].empty());
  sw.run_due(now + 0.1);
  expect(2, DATA_B3_IND);
  EXPECT_TRUE(out[2].empty());
  EXPECT_DOUBLE_EQ(sw.next_due(), now + 0.15);
  sw.run_due(now + 0.15);
  expect(2, DATA_B3_IND);
  // On a paced line the confirmations, too, come only when the blocks have crossed.
  EXPECT_EQ(out[1].size(), 2u);
}

TEST_F(capi_switch_test, late_timer_does_not_slow_the_line) {
  legs l = connect();
  sw.set_line_rate(8000);
  for (uint16_t handle = 1; handle <= 3; ++handle) ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(400), handle, 0)), 0);
  double late = 0.003;
  for (int block = 1; block <= 3; ++block) {
    // Each block takes 0.05 s, due at 0.05, 0.10 and 0.15 s. Counting from the 3 ms late run_due()
    // instead of the previous due time would move the second block to 0.103 s and add up with
    // every block.
    EXPECT_NEAR(sw.next_due(), now + 0.05 * block, 1e-9) << "block " << block << " crosses right behind the one before";
    sw.run_due(sw.next_due() + late);
    expect(2, DATA_B3_IND);
    // The handles in the indications count from 0 here, while the sender used 1 to 3.
    ASSERT_EQ(put(2, msg(DATA_B3_RESP, l.callee_ncci).word(uint16_t(block - 1)).finish()), 0);
  }
  // now has not moved, so for the switch this write comes while the line is busy until 0.15 s, and
  // the block follows at 0.2 s.
  ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(400), 4, 0)), 0);
  EXPECT_NEAR(sw.next_due(), now + 0.2, 1e-9) << "a block sent while the line was busy";
}

TEST_F(capi_switch_test, call_cleared_after_a_number_of_bytes) {
  legs l = connect();
  // The first 200 bytes stay below the limit of 250, the second block brings the total to 400.
  // That block is still delivered and confirmed whole before the call is cleared.
  sw.clear_call_after(250, 41);
  ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(200), 1, 0)), 0);
  expect(2, DATA_B3_IND);
  expect(1, DATA_B3_CONF);
  ASSERT_EQ(put(1, data_req(l.caller_ncci, frame(200), 2, 0)), 0);
  expect(2, DATA_B3_IND);
  expect(1, DATA_B3_CONF);
  for (int app : {1, 2}) {
    // The logical connection is taken down before the physical one, on both legs. Cause 41 is
    // 0x29, which gives 0x34A9.
    EXPECT_EQ(code_of(next(app)), DISCONNECT_B3_IND);
    EXPECT_EQ(word_at(expect(app, DISCONNECT_IND), 12), 0x34A9);
  }
  // The NCCI no longer exists, but the message is well formed, so the write is accepted and the
  // confirmation carries the error.
  EXPECT_EQ(put(1, data_req(l.caller_ncci, frame(1), 3, 0)), 0);
  EXPECT_EQ(word_at(expect(1, DATA_B3_CONF), 14), 0x2002);
}

TEST_F(capi_switch_test, reset_is_confirmed_by_the_far_end_and_logical_disconnect_reaches_both_legs) {
  legs l = connect();
  ASSERT_EQ(put(1, msg(RESET_B3_REQ, l.caller_ncci).structure({0, 0, 0}).finish()), 0);
  EXPECT_EQ(word_at(expect(1, RESET_B3_CONF), 12), 0);
  frame reset = expect(2, RESET_B3_IND);
  EXPECT_TRUE(out[1].empty()) << "the requester hears the reset once the far end confirmed it";
  // The write itself is accepted; it just has no effect, because only the far leg's response can
  // complete the reset.
  ASSERT_EQ(put(1, msg(RESET_B3_RESP, l.caller_ncci).finish()), 0);
  EXPECT_TRUE(out[1].empty()) << "the requester cannot confirm its own reset";
  ASSERT_EQ(put(2, msg(RESET_B3_RESP, l.callee_ncci, word_at(reset, 6)).finish()), 0);
  EXPECT_EQ(address_of(expect(1, RESET_B3_IND)), l.caller_ncci);
  // A reset that the far end answers by clearing the logical connection is never confirmed.
  ASSERT_EQ(put(1, msg(RESET_B3_REQ, l.caller_ncci).structure({0, 0, 0}).finish()), 0);
  expect(1, RESET_B3_CONF);
  expect(2, RESET_B3_IND);
  // Clearing drops the pending reset with the logical connection. The physical connection stays
  // up, which is why the callee can connect again on its PLCI below.
  ASSERT_EQ(put(2, msg(DISCONNECT_B3_REQ, l.callee_ncci).empty_structure().finish()), 0);
  expect(2, 0x8184);
  expect(2, DISCONNECT_B3_IND);
  expect(1, DISCONNECT_B3_IND);
  ASSERT_EQ(put(2, msg(RESET_B3_RESP, l.callee_ncci).finish()), 0);
  EXPECT_TRUE(out[1].empty()) << "a late answer confirms nothing";
  ASSERT_EQ(put(2, msg(CONNECT_B3_REQ, l.callee_plci).structure({1, 0, 5, 0, 0}).finish()), 0)
      << "the callee sets the logical connection up again";
  EXPECT_EQ(word_at(expect(2, CONNECT_B3_CONF), 12), 0);
  expect(1, CONNECT_B3_IND);
}

TEST_F(capi_switch_test, closing_an_application_clears_its_calls) {
  legs l = connect();
  // The peer sees the same as after a normal clearing by the other side: the logical connection
  // goes first, then the call with cause 16. Application 2 stays registered and listening.
  sw.close_app(1, now);
  EXPECT_EQ(address_of(expect(2, DISCONNECT_B3_IND)), l.callee_ncci);
  frame d = expect(2, DISCONNECT_IND);
  EXPECT_EQ(address_of(d), l.callee_plci);
  EXPECT_EQ(word_at(d, 12), 0x3490);
  EXPECT_EQ(sw.status(), "apps=1 registered=1 listening=1 calls=0 active=0");
}

// An application that does not take its messages: its queue fills up to the limit, then its own
// messages are refused as a full queue and calls pass it by, until it takes them.
TEST_F(capi_switch_test, full_application_queue_refuses_writes_and_calls) {
  // The second callback tells the switch how many frames an application has not taken yet. This
  // switch is separate from the fixture's sw, so put() and open() cannot be used and write
  // statuses are removed by hand.
  vorn_capi::capi_switch bounded([this](int app, frame f) { out[app].push_back(std::move(f)); },
                                 [this](int app) { return out[app].size(); });
  for (int app : {1, 2}) {
    bounded.open_app(app);
    frame r = control_request(ws::op_register, register_record(7, 2048));
    bounded.frame(app, r.data(), r.size(), now);
    out[app].clear();
  }
  frame listen_req = msg(LISTEN_REQ, 1).dword(0).dword(1 << 2).dword(0).empty_structure().empty_structure().finish();
  size_t writes = 0;
  // Each write adds two frames, so the loop can meet an even limit exactly. The bound of 1000
  // writes ends it if the queue stops growing early.
  while (out[2].size() < vorn_capi::capi_switch::queue_limit && writes < 1000) {
    bounded.frame(2, listen_req.data(), listen_req.size(), now);
    ++writes;
  }
  ASSERT_EQ(out[2].size(), vorn_capi::capi_switch::queue_limit) << "two frames a write: status and confirmation";
  bounded.frame(2, listen_req.data(), listen_req.size(), now);
  // The status has to go out even beyond the limit, since otherwise the application would never
  // learn that its write was refused.
  ASSERT_EQ(out[2].size(), vorn_capi::capi_switch::queue_limit + 1) << "the write status alone";
  EXPECT_EQ(reply_result(out[2].back()), -ENOMEM);

  out[1].clear();
  frame call = connect_req({0x81, '1'});
  bounded.frame(1, call.data(), call.size(), now);
  EXPECT_EQ(out[2].size(), vorn_capi::capi_switch::queue_limit + 1) << "no call offered to a full queue";
  out[1].pop_front();  // write status
  expect(1, CONNECT_CONF);
  EXPECT_EQ(word_at(expect(1, DISCONNECT_IND), 12), 0x3492) << "no user responding";

  // Emptying the queue is enough: the listen request still holds, and the application need not
  // register or listen again.
  out[2].clear();  // the application takes its messages
  bounded.frame(1, call.data(), call.size(), now);
  EXPECT_EQ(code_of(out[2].back()), CONNECT_IND) << "room again: the call is offered";
}

}  // namespace
