// How a call ends as the port and the card see it: the user's cause of S253 that ATH sends, the
// forms in which the network's HANGUP brings its cause, and the program's data once that HANGUP
// is known but not yet taken.
#include "call_fixture.h"

namespace ttytest {
namespace {

using bytes = std::vector<vorn_u8>;

// The first request of these codes a card's signalling entities received: its code and data.
std::pair<int, bytes> first_clearing(const vsim::Card& card) {
  for (const auto& r : card.transcript())
    if (!r.sync && r.entity_type == DSIG_ID && (r.req == HANGUP || r.req == REJECT))
      return {r.req, r.data};
  return {-1, {}};
}

// The signalling entity that placed the card's last call (an ASSIGN has the code of CALL_REQ and
// goes to a block still carrying its type).
vorn_u8 dialling_entity(const vsim::Card& card) {
  const auto& t = card.transcript();
  for (auto r = t.rbegin(); r != t.rend(); ++r)
    if (!r->sync && r->entity_type == DSIG_ID && r->req == CALL_REQ && r->id != DSIG_ID)
      return r->id;
  ADD_FAILURE() << "no CALL_REQ in the card's transcript";
  return 0;
}

struct UserCause {
  const char* written;  // ATS253=
  const char* reads;    // ATS253? shows
  int request;          // what ATH sends: HANGUP without a cause, REJECT with one
  bytes elements;       // its element list (an empty one is its end byte alone)
  const char* caller;   // the dialling port's result
};

void PrintTo(const UserCause& c, std::ostream* out) { *out << "S253=" << c.written; }

class UserHangUpCause : public Call, public ::testing::WithParamInterface<UserCause> {};

// S253 keeps a cause with the bit that says one was given; ATH refuses an offered call with it
// (S254=1), and without one hangs up plainly.
TEST_P(UserHangUpCause, IsReadBackAndSentByATH) {
  const UserCause& c = GetParam();
  prepare("1");
  ok(*b_, std::string("ATS254=1S253=") + c.written);
  EXPECT_EQ(exchange(*b_, "ATS253?\r"), std::string("\r\nR253=") + c.reads + "\r\nOK\r\n");
  a_->write("ATD200\r");
  EXPECT_EQ(wait(*b_), "\r\nRING\r\n");
  cards_[1]->clear_transcript();
  EXPECT_EQ(exchange(*b_, "ATH\r"), "\r\nOK\r\n");
  EXPECT_EQ(wait(*a_, 500), std::string("\r\n") + c.caller + "\r\n");
  auto [request, elements] = first_clearing(*cards_[1]);
  EXPECT_EQ(request, c.request);
  EXPECT_EQ(elements, c.elements);
}

INSTANTIATE_TEST_SUITE_P(Values, UserHangUpCause,
                         ::testing::Values(UserCause{"0", "00", HANGUP, {0x00}, "NO CARRIER"},
                                           UserCause{"17", "11", REJECT, {0x7F, 0x03, 0x08, 0x91, 0x00}, "BUSY"},
                                           UserCause{"27", "1b", REJECT, {0x7F, 0x03, 0x08, 0x9B, 0x00}, "NO ANSWER"},
                                           UserCause{"145", "11", REJECT, {0x7F, 0x03, 0x08, 0x91, 0x00}, "BUSY"},
                                           UserCause{"128", "00", HANGUP, {0x00}, "NO CARRIER"}));

struct HangUpForm {
  const char* what;
  bytes elements;  // of the card's HANGUP indication
  const char* result;
  const char* s253;  // the network's cause it keeps, as ATS253? shows it
};

void PrintTo(const HangUpForm& c, std::ostream* out) { *out << c.what; }

class NetworkHangUp : public Call, public ::testing::WithParamInterface<HangUpForm> {};

// The cause of a HANGUP is its escape element; a cause element of codeset 0 is none, and a dial
// ended without a cause shows NO DIALTONE. S253 then holds the network's cause, as one not given
// by the user.
TEST_P(NetworkHangUp, WhileDiallingGivesTheResultOfItsCause) {
  EXPECT_EQ(far("fault 300 no-answer"), "ok");
  command(*a_, "ATE0");
  a_->write("ATD300\r");
  EXPECT_EQ(wait(*a_), "");
  cards_[0]->indicate(dialling_entity(*cards_[0]), HANGUP, 0, GetParam().elements);
  EXPECT_EQ(wait(*a_), std::string("\r\n") + GetParam().result + "\r\n");
  EXPECT_EQ(exchange(*a_, "ATS253?\r"), std::string("\r\nR253=") + GetParam().s253 + "\r\nOK\r\n");
}

INSTANTIATE_TEST_SUITE_P(Forms, NetworkHangUp,
                         ::testing::Values(HangUpForm{"escape", {0x7F, 0x03, 0x08, 0x91, 0x00}, "BUSY", "11"},
                                           HangUpForm{"codeset 0", {0x08, 0x02, 0x91, 0x00}, "NO DIALTONE", "00"},
                                           HangUpForm{"none", {}, "NO DIALTONE", "00"}));

// The network's HANGUP of a connected call waits for the data connection's end; meanwhile what
// the program writes is no longer queued to the card, and the far end never receives it.
TEST_F(Call, DataWrittenAfterTheNetworksHangUpIsNotSent) {
  connect("1");
  EXPECT_EQ(carry(*a_, *b_, "before"), "before");
  vorn_u8 sig = dialling_entity(*cards_[0]);
  cards_[0]->clear_transcript();
  cards_[0]->indicate(sig, HANGUP, 0, {0x7F, 0x03, 0x08, 0x90, 0x00});
  vsim::advance_ms(50);  // offered, and held back for up to 200 ms
  EXPECT_EQ(a_->write("after the hang-up"), 17);
  std::string b_saw = wait(*b_, 1000);
  EXPECT_EQ(b_saw, "\r\nNO CARRIER\r\n");
  EXPECT_EQ(wait(*a_), "\r\nNO CARRIER\r\n");
  for (const auto& r : cards_[0]->transcript())
    EXPECT_FALSE(r.entity_type == NL_ID && (r.req & 0x0F) == N_DATA) << "N_DATA of " << r.data.size() << " bytes";
}

}  // namespace
}  // namespace ttytest
