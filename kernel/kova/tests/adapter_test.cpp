// The virtual adapter core in-process: id pools, synchronous answers, the request ring and the
// withdrawal of card entities when an adapter goes; and the fixture's end when a test left a
// client entity assigned.
#include <gtest/gtest-spi.h>

#include <cstring>
#include <memory>

#include "kova_fixture.h"
#include "kova_member.h"
#include "kova_usr_entity.h"
#include "kova_xdi_entity.h"

namespace {

using kova_test::KovaCore;

std::vector<vorn_u8> ids_handed_out(vorn_kova_adapter* adapter, int count, std::vector<int> freed_after = {}) {
  std::vector<vorn_u8> ids;
  std::vector<vorn_entity> blocks(count + 1);
  vsim::run("ids", [&] {
    for (int i = 0; i < count; i++) {
      vorn_u32 pool = 0;
      ids.push_back(vorn_kova_create_id(adapter, reinterpret_cast<vorn_kova_usr_entity*>(1), &blocks[i], DSIG_ID, &pool));
    }
    for (int id : freed_after)
      vorn_kova_free_id(adapter, &blocks[0], DSIG_ID, 0, static_cast<vorn_u8>(id), 0, 0);
    for (size_t i = 0; i < freed_after.size(); i++) {
      vorn_u32 pool = 0;
      ids.push_back(vorn_kova_create_id(adapter, reinterpret_cast<vorn_kova_usr_entity*>(1), &blocks[count], DSIG_ID, &pool));
    }
  });
  return ids;
}

TEST(KovaIds, EightBitPoolSkipsReservedIdsAndHandsOutTheLastOneWhenItIsTheOnlyOneFree) {
  KovaCore kova;
  vorn_kova_adapter* adapter = kova.create(101);
  ASSERT_TRUE(adapter);
  auto ids = ids_handed_out(adapter, 239, {254});
  ASSERT_EQ(ids.size(), 240u);
  EXPECT_EQ(ids[0], 2);
  EXPECT_EQ(ids[28], 30);
  EXPECT_EQ(ids[29], 33) << "31 and 32 are skipped";
  EXPECT_EQ(ids[238], 254);
  EXPECT_EQ(ids[239], 254) << "the id handed out last is offered when it is the only free one";
}

TEST(KovaIds, WideIdsStartAt0x0103AndSpillIntoTheNextGroup) {
  KovaCore kova;
  vorn_kova_adapter* adapter = kova.create(101);
  ASSERT_TRUE(adapter);
  vorn_entity e{};
  std::vector<vorn_u16> ids;
  vsim::run("ids", [&] {
    for (int i = 0; i < 254; i++) {
      ASSERT_EQ(vorn_kova_alloc_16_bit_id(adapter, &e), 0);
      ids.push_back(vorn_entity_id(&e));
    }
  });
  EXPECT_EQ(ids[0], 0x0103);
  EXPECT_EQ(ids[252], 0x01FF);
  EXPECT_EQ(ids[253], 0x0201);
  vsim::run("ids", [&] { EXPECT_EQ(vorn_kova_free_16_bit_ident(&adapter->wide_ids, 2, 2), -1); });
}

TEST(KovaSync, CapiParametersStayInsideTheRequestBlock) {
  KovaCore kova;
  vorn_kova_adapter* adapter = kova.create(101);
  ASSERT_TRUE(adapter);
  struct {
    vorn_sync_req req;
    vorn_u8 guard[64];
  } block;
  for (vorn_u32 length : {3u, 8u, 0xFFFFFFFFu}) {
    std::memset(&block, 0xAA, sizeof(block));
    block.req.hdr.Req = 0;
    block.req.hdr.Rc = IDI_SYNC_REQ_GET_CAPI_PARAMETERS;
    block.req.GetCapiParameters.length = length;
    vsim::run("client", [&] { KovaCore::entry(adapter)(&block.req.head); });
    vorn_u8* area = reinterpret_cast<vorn_u8*>(&block.req) + 4;
    vorn_u32 written = length < 8 ? length : 8;
    EXPECT_EQ(area[0], written) << length;
    if (written == 8) {
      EXPECT_EQ(area[5], 1);
    }
    for (vorn_u8 byte : block.guard)
      ASSERT_EQ(byte, 0xAA) << "nothing written past the block for length " << length;
  }
}

TEST(KovaAdapter, TheRingHolds256RequestsAndDropsThe257th) {
  vorn_kova_request_queue ring{};
  vorn_entity e{};
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(vorn_kova_queue_entity(&ring, &e), 0);
  EXPECT_EQ(vorn_kova_queue_entity(&ring, &e), -1);
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(vorn_kova_get_entity(&ring), &e);
  EXPECT_EQ(vorn_kova_get_entity(&ring), nullptr);
}

// A test that forgets to remove a listening client, whose block goes with the test's scope.
void leave_a_listening_client() {
  KovaCore kova({{.name = "BRI", .channels = 2, .logical_number = 1}});
  vorn_kova_adapter* adapter = kova.create(101);
  ASSERT_TRUE(adapter);
  auto client = std::make_unique<vsim::ClientEntity>(KovaCore::entry(adapter));
  client->assign(DSIG_ID, vsim::key("A"));
  client->send(INDICATE_REQ);
  ASSERT_EQ(client->last_rc(), OK);
}

// The leftover fails the test that left it, named; the adapter's end reads nothing of the block
// the test freed (the sanitizer would end the whole test program there) and frees everything.
TEST(KovaCoreEnd, AClientEntityLeftAssignedFailsTheTestThatLeftIt) {
  EXPECT_NONFATAL_FAILURE(leave_a_listening_client(),
                          "ends with client entities still assigned:\n"
                          "  signalling entity of KEY \"A\", SigUsr in SigUsrListenOn, NetUsr in VornNetStarted");
}

// A call object holding a signalling entity on the card, as the machines leave it.
vorn_kova_xdi_entity* object_on_card(vorn_kova_adapter* adapter, vorn_kova_xdi_adapter& member, vsim::Card& card) {
  member.card_request = card.descriptor().request;
  member.adapter = adapter;
  vorn_kova_xdi_entity* object = nullptr;
  vsim::run("test", [&] {
    object = vorn_kova_alloc_xdi_entity(adapter, &member);
    object->sig_e.Id = DSIG_ID;
    object->sig_e.Req = ASSIGN;
    object->sig_e.callback = [](vorn_entity*) {};
    member.card_request(&object->sig_e);
  });
  vsim::settle();
  EXPECT_EQ(card.entities(DSIG_ID).size(), 1u);
  return object;
}

// A virtual adapter over one card and a call object holding a signalling entity on it.
class Withdrawal : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter = kova.create(101);
    ASSERT_TRUE(adapter);
    object = object_on_card(adapter, member, card);
  }
  // A call object whose member left: it waits on the adapter's cleanup list.
  void move_to_cleanup() {
    vsim::run("test", [&] {
      vorn_q_remove(&member.call_objects, &object->link);
      vorn_q_add_tail(&adapter->cleanup, &object->link);
    });
  }

  KovaCore kova{{{.name = "ISDN", .logical_number = 1}}};
  vorn_kova_adapter* adapter = nullptr;
  vsim::Card& card = *kova.core().cards()[0];
  vorn_kova_xdi_adapter member{};
  vorn_kova_xdi_entity* object = nullptr;
};

TEST_F(Withdrawal, DestroyingAnAdapterTakesBackEntitiesTheCardStillHolds) {
  move_to_cleanup();
  ASSERT_EQ(card.entities(DSIG_ID).size(), 1u);
  kova.destroy(adapter);
  EXPECT_TRUE(card.entities(DSIG_ID).empty()) << "no callback into freed memory can follow";
}

TEST_F(Withdrawal, IsDoneOnlyOnTheAnswerToItsOwnRemove) {
  int result = 0;
  vsim::call("test", [&] {
    object->sig_e.Req = INDICATE_REQ;  // a request whose answer is still on its way
    object->sig_e.XNum = 0;
    member.card_request(&object->sig_e);
    card.set_silent(true);  // the card takes the REMOVE and never answers it
    result = vorn_kova_withdraw_card_entities(object);
  });
  EXPECT_EQ(result, -1) << "the earlier request's answer does not stand for the REMOVE's";
  EXPECT_TRUE(kova.logged("kept: the card did not give its entities back"));
  vsim::run("test", [&] {
    vorn_q_remove(&member.call_objects, &object->link);
    vorn_os_free(nullptr, object);
  });
}

TEST_F(Withdrawal, SendsNothingToACardThatLeft) {
  move_to_cleanup();
  vsim::run("card", [&] { card.unplug(); });
  vsim::settle();
  EXPECT_EQ(object->card_request, nullptr) << "the card's entities went with it";
  kova.destroy(adapter);
  EXPECT_FALSE(kova.logged("kept: the card did not give its entities back")) << "no REMOVE waited for an answer";
}

}  // namespace
