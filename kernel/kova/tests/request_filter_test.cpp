// The filter a client's S_SERVICE passes before SigUsr: a service naming another call (by its
// client's block address in a second CAI) is checked against the members of the two calls, and
// the peer call's card entity is written into the request when both calls are on one card; the
// write-back into the client's pieces is refused when they do not hold the request as read.
#include <gtest/gtest.h>

#include <vector>

#include "kova_member.h"
#include "machine_harness.h"
#include "sig_usr_actions.h"

namespace {

using kova_test::MachineHarness;
using Bytes = std::vector<vorn_u8>;

struct FilterCase {
  const char* name;
  vorn_u8 service;
  bool peer_named;
  bool peer_on_other_member;
  bool own_call;             // the client has a call object
  vorn_u32 cross_board_mine, cross_board_theirs;
  int answer;                // what the filter answers
  bool refused;              // the client got Rc 2
  bool peer_id_written;
};

class RequestFilter : public ::testing::TestWithParam<FilterCase> {
 protected:
  MachineHarness harness;
  vorn_kova_xdi_adapter other_member{};  // the peer's member when it is another one
};

TEST_P(RequestFilter, ChecksTheNamedCall) {
  const FilterCase& c = GetParam();
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vsim::ClientEntity& peer_client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  vorn_kova_usr_entity* peer = harness.user(peer_client);
  vorn_kova_xdi_entity* mine = harness.call_object();
  vorn_kova_xdi_entity* theirs = harness.call_object();
  vorn_kova_xdi_adapter* member = mine->member;
  vsim::run("worker", [&] {
    user->xdi = c.own_call ? mine : nullptr;
    peer->xdi = theirs;
    theirs->sig_e.Id = 0x33;
    if (c.peer_on_other_member)
      theirs->member = &other_member;
    member->cross_board_support = c.cross_board_mine;
    other_member.cross_board_support = c.cross_board_theirs;
  });
  unsigned long address = reinterpret_cast<unsigned long>(&peer_client.block());
  Bytes data = {0x10, 2, c.service, 0x00};
  if (c.peer_named)
    data.insert(data.end(), {0x10, 4, static_cast<vorn_u8>(address), static_cast<vorn_u8>(address >> 8),
                             static_cast<vorn_u8>(address >> 16), static_cast<vorn_u8>(address >> 24)});
  data.push_back(0);
  harness.hold_request(client, S_SERVICE, data);
  int answer = 0;
  vsim::run("worker", [&] { answer = sig_usr_filter_illegal_request(SIG_USR_TUNNELING_REQ, user); });
  vsim::settle();
  EXPECT_EQ(answer, c.answer);
  bool refused = !client.events().empty() && client.events().back().code == WRONG_COMMAND;
  EXPECT_EQ(refused, c.refused);
  EXPECT_EQ(client.block().X->data[3], c.peer_id_written ? 0x33 : 0x00);
  vsim::run("worker", [&] {  // freed with its real member; the card never had that entity
    theirs->member = member;
    theirs->sig_e.Id = 0;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestFilter,
    ::testing::Values(
        FilterCase{"hold_of_a_call_on_the_same_member", 4, true, false, true, 0, 0, 0, false, true},
        FilterCase{"transfer_across_members_one_without_support", 6, true, true, true, 1, 0, -1, true, false},
        // Allowed, but the other card's entity id means nothing to this card (it would name one
        // of this card's own calls): the request goes on as the client gave it.
        FilterCase{"transfer_across_members_both_supporting", 6, true, true, true, 1, 1, 0, false, false},
        FilterCase{"hold_of_a_call_on_another_member", 4, true, true, true, 1, 1, 0, false, false},
        FilterCase{"service_without_a_call_of_its_own", 4, true, false, false, 1, 1, -1, true, false},
        FilterCase{"no_peer_named_member_with_support", 41, false, false, true, 1, 0, 0, false, false},
        FilterCase{"no_peer_named_member_without_support", 5, false, false, true, 0, 0, -1, true, false},
        FilterCase{"another_service_code_passes", 9, true, true, true, 0, 0, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A service request too long to be checked is refused, not passed on unchecked: here a transfer
// the members could not carry, with two long elements behind its CAIs.
TEST(RequestFilterBounds, AServiceRequestTooLongToCheckIsRefused) {
  MachineHarness harness;
  vsim::ClientEntity& client = harness.client(DSIG_ID);
  vorn_kova_usr_entity* user = harness.user(client);
  vorn_kova_xdi_entity* mine = harness.call_object();
  vsim::run("worker", [&] {
    user->xdi = mine;
    mine->member->cross_board_support = 0;
  });
  Bytes data = {0x10, 2, 6, 0x00};
  for (int i = 0; i < 2; i++) {
    data.push_back(0x1C);
    data.push_back(150);
    data.insert(data.end(), 150, 0xAB);
  }
  data.push_back(0);
  ASSERT_GT(data.size(), static_cast<size_t>(KOVA_IE_LIST_SIZE));
  harness.hold_request(client, S_SERVICE, data);
  int answer = 0;
  vsim::run("worker", [&] { answer = sig_usr_filter_illegal_request(SIG_USR_TUNNELING_REQ, user); });
  vsim::settle();
  EXPECT_EQ(answer, -1) << "answered by the filter";
  ASSERT_FALSE(client.events().empty());
  EXPECT_EQ(client.events().back().code, WRONG_COMMAND);
}

// The client's request is written back only into pieces that hold exactly what was read from
// them: pieces longer or shorter than the data are refused before a byte is written. The pieces
// lie in one area with a gap after each, so that a byte written anywhere else shows.
struct Piece {
  vorn_u16 length;
  bool data;  // a piece without a data pointer holds nothing
};

struct WriteBackCase {
  const char* name;
  std::vector<Piece> pieces;
  int length;  // of the data written back
  int answer;
};

class WriteBack : public ::testing::TestWithParam<WriteBackCase> {};

TEST_P(WriteBack, OnlyIntoPiecesThatHoldTheRequest) {
  const WriteBackCase& c = GetParam();
  constexpr vorn_u8 kUntouched = 0xEE;
  constexpr int kGap = 4;
  Bytes area(64, kUntouched);
  Bytes expected = area;
  const Bytes data = kova_test::pattern(c.length, 1);
  std::vector<vorn_buffer_descr> x;
  size_t at = 0;
  int copied = 0;
  for (const Piece& p : c.pieces) {
    x.push_back({p.length, 0, p.data ? area.data() + at : nullptr});
    for (int i = 0; p.data && i < p.length && copied < c.length; i++)
      expected[at + i] = data[copied++];
    at += p.length + kGap;
  }
  ASSERT_LE(at, area.size());
  vorn_entity e{};
  e.Req = S_SERVICE;
  e.XNum = static_cast<vorn_u8>(x.size());
  e.X = x.data();
  EXPECT_EQ(vorn_update_user_request(&e, data.data(), c.length), c.answer);
  EXPECT_EQ(area, c.answer == 0 ? expected : Bytes(64, kUntouched));
  for (size_t i = 0; i < x.size(); i++)
    EXPECT_EQ(x[i].length, c.pieces[i].length) << "the pieces keep their lengths";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteBack,
    ::testing::Values(WriteBackCase{"pieces_hold_the_request", {{3, true}, {5, true}}, 8, 0},
                      WriteBackCase{"pieces_longer_refused", {{3, true}, {7, true}}, 8, -1},
                      WriteBackCase{"pieces_shorter_refused", {{3, true}, {2, true}}, 8, -1},
                      // As the request was read: empty pieces and pieces without data hold nothing.
                      WriteBackCase{"empty_pieces_skipped", {{3, true}, {0, true}, {4, false}, {5, true}}, 8, 0},
                      WriteBackCase{"a_piece_without_data_does_not_count", {{3, true}, {5, false}}, 8, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
