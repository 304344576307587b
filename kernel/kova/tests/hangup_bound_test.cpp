// A card that takes a hang-up and then never indicates the call's end: the call object waits
// 40 s (longer than the network's own clearing timers), then ends the call as if the HANGUP had
// come, and the card is told REMOVE. Neither the client's hang-up nor the object waits forever.
#include <gtest/gtest.h>

#include "incoming_calls.h"

namespace {

using kova_test::codes;
using kova_test::heard;
using kova_test::IncomingCalls;
using kova_test::key;
using kova_test::kTick;

constexpr unsigned long kHangupWait = 2000 * kTick;  // 40 s

class SilentHangup : public IncomingCalls {
 protected:
  std::vector<vorn_u8> requests_of(vorn_u8 id) {
    std::vector<vorn_u8> out;
    for (const vsim::CardRequest& r : card(1).transcript())
      if (!r.sync && r.entity_type == DSIG_ID && r.id == id)
        out.push_back(r.req);
    return out;
  }
  vorn_u8 sig_id(vsim::ClientEntity& a) {
    vorn_u8 id = 0;
    vsim::run("find", [&] { id = vorn_get_user_entity_from_id(adapter, &a.block())->xdi->sig_e.Id; });
    return id;
  }
};

TEST_F(SilentHangup, TheClientsHangUpIsAnsweredAndTheCardToldRemove) {
  auto a = listening(key("A"));
  connected(*a);
  vorn_u8 id = sig_id(*a);
  card(1).answer_next_with(OK);  // the card takes the HANGUP and the line never hears of it
  a->send(HANGUP);
  vsim::advance(kHangupWait - 2 * kTick);
  EXPECT_TRUE(a->events().empty()) << "still within the network's time";
  vsim::advance(4 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{OK, HANGUP}));
  EXPECT_EQ(requests_of(id), (std::vector<vorn_u8>{HANGUP, REMOVE}));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(calls(), 0u) << "the REMOVE cleared the call on the line";
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

// The object's own hang-up: a connected call handed on by its owner that the redirect KEY's
// client rejects is cleared by the object, bounded the same way.
TEST_F(SilentHangup, AHandedOnCallNobodyTakesIsRemovedWhenItsHangUpIsNeverIndicated) {
  auto a = listening(key("A"));
  connected(*a);
  vorn_u8 id = sig_id(*a);
  auto b = listening(key("B"));
  a->send(HANGUP, 0, {0x22, 3, 0x2C, 1, 'B', 0});
  ASSERT_TRUE(heard(*b, INDICATE_IND));
  card(1).clear_transcript();
  card(1).answer_next_with(OK);
  b->send(HANGUP);
  EXPECT_EQ(requests_of(id), (std::vector<vorn_u8>{HANGUP}));
  vsim::advance(kHangupWait - 2 * kTick);
  EXPECT_EQ(call_objects(), 1) << "waiting for the card's HANGUP: " << call_object_states();
  vsim::advance(4 * kTick);
  EXPECT_EQ(requests_of(id), (std::vector<vorn_u8>{HANGUP, REMOVE}));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(calls(), 0u);
  EXPECT_EQ(exceptions(), "");
  a->remove();
  b->remove();
}

// A card that takes a client's CALL_ALERT and never answers it: after the same 40 s the alert
// counts as refused (the client hears so), the offer is withdrawn and the call removed from the
// card.
TEST_F(SilentHangup, AnAlertTheCardNeverAnswersEndsTheOffer) {
  auto a = listening(key("A"));
  far_call("209");
  ASSERT_TRUE(heard(*a, INDICATE_IND));
  a->events().clear();
  vorn_u8 id = sig_id(*a);
  card(1).clear_transcript();
  card(1).set_silent(true);  // the CALL_ALERT is taken and lost
  a->send(CALL_ALERT);
  card(1).set_silent(false);
  vsim::advance(kHangupWait - 2 * kTick);
  EXPECT_TRUE(a->events().empty()) << "the card may still answer";
  vsim::advance(4 * kTick);
  EXPECT_EQ(codes(*a), (std::vector<vorn_u8>{HANGUP, WRONG_COMMAND})) << "the withdrawal, then the alert's refusal";
  EXPECT_EQ(requests_of(id), (std::vector<vorn_u8>{CALL_ALERT, REMOVE}));
  EXPECT_EQ(call_objects(), 0) << call_object_states();
  EXPECT_EQ(calls(), 0u) << "the REMOVE cleared the call on the line";
  EXPECT_EQ(exceptions(), "");
  a->remove();
}

}  // namespace
