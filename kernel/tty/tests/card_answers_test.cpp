// What the card indicates and answers beyond the ordinary, as the fuzz target of the ISDN layer
// found it: each case leaves the channel able to take the next call.
#include <vector>

#include "layers_fixture.h"

namespace ttytest {
namespace {

class CardAnswers : public LayersTest {
 protected:
  isdn_channel* channel() { return &Machine.channels[0]; }
  // An offered call no port takes, hung up by the network: the channel removes its signalling
  // entity; `remove_answer` is the card's return code to that REMOVE.
  void offer_and_hang_up(vorn_u8 remove_answer) {
    card_->indicate(channel()->sig.Id, INDICATE_IND, 0, {0x70, 0x04, 0x81, '2', '0', '0'});
    vsim::advance(2);
    card_->answer_next_with(remove_answer);
    card_->indicate(channel()->sig.Id, HANGUP, 0, {0x7F, 0x03, 0x08, 0x90, 0x00});
    vsim::advance(2);
  }
};

// The card answers the REMOVE with an error but clears the Id: it took the entity. The channel
// assigns a new one and listens again, as after a plain OK.
TEST_F(CardAnswers, ARemoveAnsweredWithAnErrorAndTheIdClearedAssignsAgain) {
  bind(true);
  for (vorn_u8 rc : {vorn_u8(OK), vorn_u8(OUT_OF_RESOURCES), vorn_u8(OK_FC), vorn_u8(WRONG_ID)}) {
    card_->clear_transcript();
    offer_and_hang_up(rc);
    EXPECT_EQ(channel()->state, C_IDLE) << std::hex << int(rc);
    EXPECT_NE(channel()->sig.Id, 0) << std::hex << int(rc);
    EXPECT_EQ(card_->entities(DSIG_ID).size(), 2u) << std::hex << int(rc);
    std::vector<vorn_u8> sent;
    for (const auto& r : card_->transcript())
      if (!r.sync && r.entity_type == DSIG_ID)
        sent.push_back(r.req);
    EXPECT_EQ(sent, (std::vector<vorn_u8>{HANGUP, REMOVE, ASSIGN, INDICATE_REQ})) << std::hex << int(rc);
  }
}

}  // namespace
}  // namespace ttytest
