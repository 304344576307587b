// Simulated cards, the driver directory and the configuration service, seen by a client.
#include <gtest/gtest.h>

#include <cstring>

#include "card/core.h"
#include "kernel/sim.h"
#include "testing/client_entity.h"

namespace {

using vsim::ClientEntity;
using vsim::ClientEvent;

// Runs a driver core with one card and reaches the card as a client does, through the request
// function in its descriptor. `core` must stay declared before `card` and `adapter`, which are
// initialised from it.
class CardTest : public ::testing::Test {
 protected:
  vsim::CoreDriver core;
  vsim::Card& card = core.add_card({.name = "BRI-2", .type = 0x05, .channels = 2, .serial = 4711,
                                    .card_type = 7, .logical_number = 3, .number = "100",
                                    .extended_features = {0x81, 0x22}});
  vorn_request_fn adapter = card.descriptor().request;
};

// These requests are answered before the call returns, so nothing has to settle first. Asking for
// four bytes of extended features returns the two configured ones padded with zeros.
TEST_F(CardTest, AnswersSynchronousRequestsInPlace) {
  EXPECT_EQ(vsim::sync_get_name(adapter), "BRI-2");
  EXPECT_EQ(vsim::sync_get_serial(adapter), 4711u);
  EXPECT_EQ(vsim::sync_get_features(adapter), 0x0B9B);
  EXPECT_EQ(vsim::sync_get_card_type(adapter), 7u);
  EXPECT_EQ(vsim::sync_get_logical_adapter_number(adapter), 3u);
  EXPECT_EQ(vsim::sync_get_extended_features(adapter, 4), (std::vector<vorn_u8>{0x81, 0x22, 0, 0}));
  EXPECT_TRUE(vsim::sync_get_extended_features(adapter, 0).empty());  // answered 0x80000001
}

TEST_F(CardTest, LeavesAnUnknownSynchronousRequestUnchanged) {
  vorn_sync_req req, before;
  // Filling the whole request with a pattern lets the comparison below find a change in any byte,
  // not only in the return code.
  std::memset(&req, 0x5A, sizeof(req));
  req.hdr.Req = 0;
  req.hdr.Rc = 0x77;
  before = req;
  vsim::run("client", [&] { adapter(&req.head); });
  EXPECT_EQ(std::memcmp(&req, &before, sizeof(req)), 0);
}

// An operation field that comes back as 0 marks success. The same request is then used for the
// free, so it still holds the descriptor number and address the allocation filled in.
TEST_F(CardTest, DmaDescriptorsAreAllocatedAndFreed) {
  vorn_sync_req req;
  std::memset(&req, 0, sizeof(req));
  req.hdr.Rc = IDI_SYNC_REQ_DMA_DESCRIPTOR_OP;
  req.DmaDescriptorOp.operation = IDI_SYNC_DMA_ALLOCATE;
  vsim::run("client", [&] { adapter(&req.head); });
  EXPECT_EQ(req.DmaDescriptorOp.operation, 0u);
  EXPECT_EQ(req.DmaDescriptorOp.descriptor_number, 0);
  EXPECT_NE(req.DmaDescriptorOp.descriptor_address, 0u);
  req.DmaDescriptorOp.operation = IDI_SYNC_DMA_FREE;
  vsim::run("client", [&] { adapter(&req.head); });
  EXPECT_EQ(req.DmaDescriptorOp.operation, 0u);
}

TEST_F(CardTest, AssignTakesTheRequestAndAnswersLater) {
  ClientEntity sig(adapter);
  // Cleared by the client so that the card's 1 can be seen: it tells that the request was taken,
  // while the return code comes later.
  sig.block().wide_id_high = 0;
  vsim::run("client", [&] {
    sig.block().Id = DSIG_ID;
    sig.block().Req = ASSIGN;
    // An empty callback, so the return code is read from the block itself once the simulation has
    // settled.
    sig.block().callback = [](vorn_entity*) {};
    adapter(&sig.block());
    EXPECT_EQ(sig.block().wide_id_high, 1) << "taken";
    EXPECT_EQ(sig.block().Rc, 0) << "not yet answered";
  });
  vsim::settle();
  EXPECT_EQ(sig.block().Rc, ASSIGN_OK);
  // The low five bits of an assigned Id must not all be zero.
  EXPECT_NE(sig.id() & 0x1F, 0);
  EXPECT_EQ(card.entities(DSIG_ID), std::vector<vorn_u8>{sig.id()});
}

TEST_F(CardTest, RequestsAnswerRemoveReleasesAndTranscriptRecordsAll) {
  ClientEntity sig(adapter), net(adapter);
  sig.assign(DSIG_ID, {KEY, 2, 'A', 'B', 0});
  net.assign(NL_ID);
  ASSERT_EQ(sig.last_rc(), ASSIGN_OK);
  ASSERT_EQ(net.last_rc(), ASSIGN_OK);
  EXPECT_NE(sig.id(), net.id());
  sig.send(INDICATE_REQ);
  EXPECT_EQ(sig.last_rc(), OK);
  vorn_u8 old_id = sig.id();
  sig.remove();
  EXPECT_EQ(sig.last_rc(), OK);
  EXPECT_EQ(sig.id(), 0);
  EXPECT_TRUE(card.entities(DSIG_ID).empty());
  // Puts the released Id back into the block to show that the card refuses it with WRONG_ID. The
  // transcript counts that refused request too: two assigns, two INDICATE_REQ and one REMOVE make
  // five.
  sig.block().Id = old_id;
  sig.send(INDICATE_REQ);
  EXPECT_EQ(sig.last_rc(), WRONG_ID);

  const auto& t = card.transcript();
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].req, ASSIGN);
  EXPECT_EQ(t[0].entity_type, DSIG_ID);
  EXPECT_EQ(t[0].data, (std::vector<vorn_u8>{KEY, 2, 'A', 'B', 0}));
  EXPECT_EQ(t[1].entity_type, NL_ID);
  EXPECT_EQ(t[2].req, INDICATE_REQ);
  EXPECT_EQ(t[2].id, old_id);
  EXPECT_EQ(t[3].req, REMOVE);
}

TEST_F(CardTest, ScriptedReturnCodeAndSilence) {
  ClientEntity sig(adapter);
  // A scripted code replaces the card's own answer to the next request. The assign below is
  // refused with it, so the block keeps the entity type in Id and can be assigned again.
  card.answer_next_with(ASSIGN_RC + 3);
  sig.assign(DSIG_ID);
  EXPECT_EQ(sig.last_rc(), 0xE3);
  EXPECT_EQ(sig.id(), DSIG_ID) << "a refused ASSIGN leaves the Id";
  sig.assign(DSIG_ID);
  card.answer_next_with(OUT_OF_RESOURCES);
  sig.send(CALL_REQ);
  EXPECT_EQ(sig.last_rc(), OUT_OF_RESOURCES);
  card.set_silent(true);
  // A silent card sends no return code at all, so the number of events has to stay the same.
  size_t events = sig.events().size();
  sig.send(CALL_REQ);
  EXPECT_EQ(sig.events().size(), events);
}

// `complete` is the completion expected when the client takes the data in the first phase; with
// `phase2` set it is not looked at, which is why those rows hold 0.
struct IndicationCase {
  size_t size;
  vorn_u8 complete;
  bool phase2;
};

class IndicationTest : public CardTest, public ::testing::WithParamInterface<IndicationCase> {};

// The first phase holds 270 bytes. An indication of 270 arrives whole; one of 271 is marked
// partial and the client sees the first 270 unless it asked for the second phase, which brings all
// of them.
TEST_P(IndicationTest, DeliversInOneOrTwoPhases) {
  const IndicationCase& c = GetParam();
  ClientEntity man(adapter);
  man.assign(MAN_ID);
  if (c.phase2)
    man.receive_in_phase2(4096);
  std::vector<vorn_u8> data(c.size);
  // A running pattern instead of a constant, so that shifted or missing bytes show: byte 37 is 259
  // cut to 3.
  for (size_t i = 0; i < data.size(); i++)
    data[i] = static_cast<vorn_u8>(i * 7);
  card.indicate(man.id(), MAN_INFO_IND, 0, data);
  vsim::settle();
  const ClientEvent& ind = man.events().back();
  EXPECT_EQ(ind.kind, ClientEvent::Ind);
  EXPECT_EQ(ind.code, MAN_INFO_IND);
  EXPECT_EQ(ind.complete, c.phase2 ? vorn_u8{COMPLETE_PHASE2} : c.complete);
  EXPECT_EQ(ind.data, c.phase2 ? data : std::vector<vorn_u8>(data.begin(), data.begin() + std::min<size_t>(c.size, 270)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, IndicationTest,
                         ::testing::Values(IndicationCase{270, COMPLETE_PHASE1_WHOLE, false},
                                           IndicationCase{271, COMPLETE_PHASE1_PARTIAL, false},
                                           IndicationCase{271, 0, true}, IndicationCase{2000, 0, true}));

// An indication answered with not ready is kept and offered again on the next tick, and the one
// queued behind it must not overtake it: {1, 2, 3} comes before {4}. One answered with discard is
// gone, and three more ticks do not bring it back.
TEST_F(CardTest, NotReadyOffersAgainOnTheNextTickAndDiscardDrops) {
  ClientEntity net(adapter);
  net.assign(NL_ID);
  net.answer_indications_with(RNR_NOT_READY);
  card.indicate(net.id(), N_DATA, 1, {1, 2, 3});
  card.indicate(net.id(), N_DATA, 1, {4});
  vsim::settle();
  EXPECT_EQ(net.events().size(), 1u) << "only the ASSIGN answer";
  net.answer_indications_with(RNR_TAKEN);
  vsim::advance(1);
  ASSERT_EQ(net.events().size(), 3u);
  EXPECT_EQ(net.events()[1].data, (std::vector<vorn_u8>{1, 2, 3}));
  EXPECT_EQ(net.events()[2].data, (std::vector<vorn_u8>{4}));
  net.answer_indications_with(RNR_DISCARD);
  card.indicate(net.id(), N_DATA, 1, {5});
  vsim::settle();
  vsim::advance(3);
  EXPECT_EQ(net.events().size(), 3u);
}

// The client still holds the card's request function after the unplugging. Calling it must stay
// possible and simply bring no event.
TEST_F(CardTest, UnpluggedCardLeavesTheDirectoryAndAnswersNothing) {
  ClientEntity sig(adapter);
  sig.assign(DSIG_ID);
  ASSERT_NE(core.directory().find(adapter), nullptr);
  vsim::run("test", [&] { card.unplug(); });
  EXPECT_EQ(core.directory().find(adapter), nullptr);
  size_t events = sig.events().size();
  sig.send(INDICATE_REQ);
  EXPECT_EQ(sig.events().size(), events);
}

int notifications;
// Notes each notification in the vector passed as context, as the adapter type followed by + for
// arrival or - for removal.
int count_notifications(void* context, vorn_adapter_descriptor* d, int removal) {
  static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(d->type) + (removal ? "-" : "+"));
  notifications++;
  return 0;
}

TEST_F(CardTest, DirectoryTellsRegisteredClientsOfArrivalAndRemoval) {
  std::vector<std::string> seen;
  // The first entry is the directory's own adapter, and its request function takes the directory
  // requests used below.
  vorn_adapter_descriptor dadapter = core.directory().entries()[0];
  ASSERT_EQ(dadapter.type, IDI_DADAPTER);
  vorn_didd_req req;
  std::memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_REGISTER_NOTIFY;
  req.info.notify.callback = count_notifications;
  req.info.notify.context = &seen;
  vsim::run("client", [&] { dadapter.request(&req.head); });
  ASSERT_EQ(req.head.Rc, OK);
  vsim::Card& second = core.add_card({.type = 0x02, .logical_number = 4});
  vsim::run("test", [&] { second.unplug(); });
  // The card that was there before the registration is not announced, so only the second card,
  // type 2, appears.
  EXPECT_EQ(seen, (std::vector<std::string>{"2+", "2-"}));

  // The handle lies inside the request, so it has to be saved before the request is cleared for
  // reuse.
  void* handle = req.info.notify.handle;
  std::memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_DEREGISTER_NOTIFY;
  req.info.notify.handle = handle;
  vsim::run("client", [&] { dadapter.request(&req.head); });
  EXPECT_EQ(req.head.Rc, OK);
  // Plugging the card in again must not reach the callback once it is deregistered.
  vsim::run("test", [&] { second.plug(); });
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(CardTest, DirectoryReadFillsOnlyTheRoomGiven) {
  vorn_adapter_descriptor table[VORN_DIDD_ENTRIES];
  // The fill makes written entries recognisable: with room for two, the third must still hold
  // 0xEE, and after the full read a null request function behind the card can only have been
  // written by the directory.
  std::memset(table, 0xEE, sizeof(table));
  VORN_DIDD_Read(table, 2 * sizeof(vorn_adapter_descriptor));
  EXPECT_EQ(table[0].type, IDI_DADAPTER);
  EXPECT_EQ(table[1].type, IDI_DIMAINT);
  EXPECT_EQ(table[2].type, 0xEE);
  VORN_DIDD_Read(table, sizeof(table));
  EXPECT_EQ(table[2].type, 0x05);
  EXPECT_EQ(table[2].request, adapter);
  EXPECT_EQ(table[3].request, nullptr);
}

// One value is stored under a name and the other under instance 101. A read by name does not find
// the instance's value, and an adapter type other than the stored one finds nothing either.
TEST_F(CardTest, ConfigurationValuesByNameThenByInstance) {
  core.directory().set_config(10, "KOVA101", 0, "Debug\\AutoDumpToSec", 2, {0x2C, 0x01});
  core.directory().set_config(10, "", 101, "Cfg\\Ctrl\\ECT\\Emulation", 2, {1});
  vorn_didd_req req;
  std::memset(&req, 0, sizeof(req));
  req.head.Rc = DIDD_GET_CFG_INTERFACE;
  core.directory().entries()[0].request(&req.head);
  ASSERT_EQ(req.head.Rc, OK);
  vorn_cfg_interface* cfg = req.info.get_cfg.cfg;
  vorn_u8 value[4] = {};
  unsigned long length = 2;
  EXPECT_EQ(cfg->read(cfg, 10, 0, "KOVA101", 7, "Debug\\AutoDumpToSec", 2, &length, value), 0);
  EXPECT_EQ(length, 2u);
  // The value is stored with its low byte first: 0x2C and 0x01 give 300.
  EXPECT_EQ(value[0] | (value[1] << 8), 300);
  length = 1;
  EXPECT_NE(cfg->read(cfg, 10, 0, "KOVA101", 7, "Cfg\\Ctrl\\ECT\\Emulation", 2, &length, value), 0);
  EXPECT_EQ(cfg->read(cfg, 10, 101, nullptr, 0, "Cfg\\Ctrl\\ECT\\Emulation", 2, &length, value), 0);
  EXPECT_EQ(value[0], 1);
  EXPECT_NE(cfg->read(cfg, 6, 101, nullptr, 0, "Cfg\\Ctrl\\ECT\\Emulation", 2, &length, value), 0) << "other kind";
  cfg->release(cfg);
}

// With the assign, 5001 requests are sent. The lower bound leaves the card free to drop old
// entries in blocks instead of one at a time, but the newest has to be there.
TEST_F(CardTest, TheTranscriptKeepsOnlyTheLatestRequests) {
  ClientEntity man(adapter);
  man.assign(MAN_ID);
  for (int i = 0; i < 5000; i++)
    man.send(MAN_EXECUTE, 0, {0});
  EXPECT_LE(card.transcript().size(), 4096u);
  EXPECT_GE(card.transcript().size(), 2048u);
  EXPECT_EQ(card.transcript().back().req, MAN_EXECUTE);
}

}  // namespace
