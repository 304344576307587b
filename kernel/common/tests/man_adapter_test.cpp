// The driver management adapter, served by a test module, reached through the IDI channel and
// as an in-process client.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "card/core.h"
#include "host/idi_channel.h"
#include "kernel/modules.h"
#include "kernel/sim.h"
#include "testing/client_entity.h"
#include "testing/idi_client.h"
#include "vorn_man.h"

namespace {

using ::testing::ElementsAre;
using vsim::Bytes;
using vsim::IdiClient;

// Loads a test module that serves a management adapter and talks to it in two ways: through the
// IDI channel with IdiClient, and by calling its request function directly with ClientEntity. A
// client first assigns, then reads, writes or executes paths, and finally removes itself. A read
// delivers its elements in indications, followed by a return code. The adapter serves one client
// at a time, so the tests also cover refused, foreign and vanished clients, oversized answers and
// malformed requests.
std::vector<std::string> paths(const std::vector<vsim::ManElement>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements)
    out.push_back(e.path);
  return out;
}

class ManAdapterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dev);
    // The directory must exist before the channel starts in it, and the module is loaded last so
    // that the core and the channel are ready when it publishes its adapter.
    services = vsim::start_idi_channel({dev, core});
    int status;
    std::string error;
    module = vsim::Module::insmod(MAN_MODULE, {}, &status, &error);
    ASSERT_TRUE(module) << error;
  }
  void TearDown() override {
    // The channel stops before the module goes, so it cannot pass a request to an adapter that is
    // no longer there. The module is null if loading failed, as the teardown runs even after a
    // failed setup.
    services.reset();
    if (module)
      module->rmmod();
    std::filesystem::remove_all(dev);
  }
  // Looks the adapter up by type in the core's directory; null means that nothing of that type is
  // published.
  vorn_request_fn adapter() {
    for (const auto& d : core.directory().entries())
      if (d.type == IDI_DRIVER_MANAGEMENT)
        return d.request;
    return nullptr;
  }
  std::unique_ptr<IdiClient> assigned_client() {
    auto client = std::make_unique<IdiClient>(dev, 1009);
    EXPECT_TRUE(client->bound());
    EXPECT_EQ(client->assign(), ASSIGN_OK);
    return client;
  }

  // The process id keeps test processes that run at the same time out of each other's directory.
  std::string dev = (std::filesystem::temp_directory_path() / ("man-test-" + std::to_string(getpid()))).string();
  vsim::CoreDriver core;
  std::unique_ptr<vsim::DeviceService> services;
  std::unique_ptr<vsim::Module> module;
};

TEST_F(ManAdapterTest, PublishedAsADriverManagementAdapterAnsweringSynchronously) {
  vorn_request_fn request = adapter();
  ASSERT_NE(request, nullptr);
  const vorn_adapter_descriptor* d = core.directory().find(request);
  EXPECT_EQ(d->features, 0x0080);
  EXPECT_EQ(d->channels, 0);
  EXPECT_EQ(vsim::sync_get_name(request), "TESTMAN");
  EXPECT_EQ(vsim::sync_get_serial(request), 202u);
  EXPECT_EQ(vsim::sync_get_features(request), 0x0080);
  vorn_sync_req req{};
  req.hdr.Rc = IDI_SYNC_REQ_GET_LOGICAL_ADAPTER_NR;
  // Filled with 5 so that the zeros checked below must have been written by the adapter.
  req.GetLogicalAdapterNr.controller = 5;
  req.GetLogicalAdapterNr.total_controllers = 5;
  vsim::run("test", [&] { request(&req.head); });
  EXPECT_EQ(req.GetLogicalAdapterNr.logical_adapter_number, 1009u);
  EXPECT_EQ(req.GetLogicalAdapterNr.controller, 0u);
  EXPECT_EQ(req.GetLogicalAdapterNr.total_controllers, 0u);
  EXPECT_TRUE(core.maint().contains("DRV(1009) GET_SERIAL=202"));
}

TEST_F(ManAdapterTest, ReadsRootAndADirectoryOfEveryTypeThroughTheIdiChannel) {
  auto client = assigned_client();
  auto features = client->features();
  ASSERT_TRUE(features);
  EXPECT_EQ(features->name, "TESTMAN");
  EXPECT_EQ(features->serial, 202u);

  auto root = client->read("");
  EXPECT_EQ(root.rc, OK);
  ASSERT_EQ(root.indications.size(), 1u);
  EXPECT_EQ(root.indications[0].back(), 0) << "the list ends with a zero byte";
  EXPECT_THAT(paths(root.elements), ElementsAre("Name", "Run", "Values", "Many"));
  EXPECT_EQ(root.elements[0].text(), "TESTMAN");

  auto values = client->read("Values");
  EXPECT_THAT(paths(values.elements), ElementsAre("Values\\Counter", "Values\\Level", "Values\\Mask", "Values\\On",
                                                  "Values\\Bits", "Values\\Text", "Values\\Executed",
                                                  "Values\\Flag3", "Values\\Guard"));
  EXPECT_EQ(values.elements[0].type, MIF_UINT);
  EXPECT_EQ(values.elements[0].number(), 42u);
  EXPECT_EQ(values.elements[1].type, MIF_INT);
  // The value is -5 held in two bytes: 0x10000 - 5 = 0xFFFB. It is read back as unsigned, without
  // sign extension.
  EXPECT_EQ(values.elements[1].number(), 0xFFFBu);
  EXPECT_EQ(values.elements[1].access, MAN_ACCESS_WRITABLE);
  EXPECT_EQ(values.elements[2].number(), 0xBEEFu);
  EXPECT_EQ(values.elements[5].text(), "initial");
  // The size is the capacity of the variable and not the length of the seven-letter text.
  EXPECT_EQ(values.elements[5].size, 32);
  EXPECT_EQ(values.elements[7].value, (Bytes{0, 0, 0}));
}

TEST_F(ManAdapterTest, WritesExecutesAndRefusals) {
  auto client = assigned_client();
  // Values travel with the low byte first, so 78 56 34 12 reads back as 0x12345678.
  EXPECT_EQ(client->write("Values\\Mask", MIF_HINT, {0x78, 0x56, 0x34, 0x12}), OK);
  EXPECT_EQ(client->read("Values\\Mask").elements.at(0).number(), 0x12345678u);
  EXPECT_EQ(client->write("Values\\Text", MIF_ASCIIZ, {'n', 'e', 'w', 0}), OK);
  EXPECT_EQ(client->read("Values\\Text").elements.at(0).text(), "new");
  EXPECT_EQ(client->write("Values\\Counter", MIF_UINT, {1, 0, 0, 0}), WRONG_COMMAND) << "read-only";
  EXPECT_EQ(client->read("Values\\Nothing").rc, WRONG_COMMAND);
  EXPECT_TRUE(client->receive(100) == std::nullopt) << "a failed read has no indication";

  EXPECT_EQ(client->execute("Run"), OK);
  EXPECT_EQ(client->execute("Run"), OK);
  // Executing an unknown path is answered with OK as well, so the return code does not prove that
  // anything ran. The counter does: it stands at 2, from the two calls of "Run".
  EXPECT_EQ(client->execute("Nowhere"), OK);
  EXPECT_EQ(client->read("Values\\Executed").elements.at(0).number(), 2u);
}

TEST_F(ManAdapterTest, AThreeByteFlagIsStoredInThreeBytes) {
  auto client = assigned_client();
  EXPECT_EQ(client->write("Values\\Flag3", MIF_BOOLEAN, {7, 0, 0}), OK);
  EXPECT_EQ(client->read("Values\\Flag3").elements.at(0).value, (Bytes{1, 0, 0}));
  // A store of four bytes would have overwritten the guard value behind the flag with zero.
  EXPECT_EQ(client->read("Values\\Guard").elements.at(0).number(), 0x5Au) << "the byte behind the flag";
}

TEST_F(ManAdapterTest, OneClientAtATime) {
  auto first = assigned_client();
  IdiClient second(dev, 1009);
  ASSERT_TRUE(second.bound());
  EXPECT_EQ(second.assign(), ASSIGN_RC + OUT_OF_RESOURCES);
  // Without an id the read is taken as a failed assign, hence the assign return code in place of a
  // plain one.
  EXPECT_EQ(second.read("").rc, ASSIGN_RC + OUT_OF_RESOURCES) << "an entity without id";
  EXPECT_EQ(first->read("Name").rc, OK) << "the first is not disturbed";
  EXPECT_EQ(first->remove(), OK);
  EXPECT_EQ(second.assign(), ASSIGN_OK);
}

// Both entities carry id 2, so the adapter cannot go by the id alone and has to recognise the
// entity that assigned. The refusal comes without ASSIGN_RC, because the request does carry an id.
TEST_F(ManAdapterTest, AForeignAssignedEntityGetsSeven) {
  vsim::ClientEntity first(adapter()), foreign(adapter());
  first.assign(MAN_ID);
  ASSERT_EQ(first.last_rc(), ASSIGN_OK);
  EXPECT_EQ(first.id(), 2);
  foreign.block().Id = 2;  // it believes it holds an id
  foreign.send(MAN_READ, 0, vsim::man_element(""));
  EXPECT_EQ(foreign.last_rc(), OUT_OF_RESOURCES);
}

// The refused read must not make its sender the owner, or the proper client after it could not
// assign.
TEST_F(ManAdapterTest, AReadBeforeAssignIsRefusedAndLeavesTheAdapterFree) {
  IdiClient early(dev, 1009);
  EXPECT_EQ(early.read("").rc, ASSIGN_RC + OUT_OF_RESOURCES);
  EXPECT_TRUE(core.maint().contains("M-ASSIGN failed Id:e0, Req:02"));
  auto client = assigned_client();
  EXPECT_EQ(client->read("Name").rc, OK);
}

TEST_F(ManAdapterTest, AClientThatClosesWithoutRemoveDoesNotLockOutTheNext) {
  {
    auto client = assigned_client();
    // Sent without waiting for the answer, so the client disappears while its write is still under
    // way.
    client->send(client->request(3, vsim::man_element("Values\\Level", MIF_INT, {9, 0})));
  }  // closed with the write's answer outstanding
  auto next = std::make_unique<IdiClient>(dev, 1009);
  vorn_u8 rc = 0;
  // The adapter becomes free only some time after the close, so an assign may be refused at first.
  // Each attempt uses a fresh client.
  for (int attempt = 0; attempt < 100 && rc != ASSIGN_OK; attempt++) {
    next = std::make_unique<IdiClient>(dev, 1009);
    rc = next->assign();
  }
  EXPECT_EQ(rc, ASSIGN_OK);
  EXPECT_EQ(next->read("Values\\Level").elements.at(0).number(), 9u) << "the write was carried out";
}

TEST_F(ManAdapterTest, MultiIndicationSpreadsAListingOverSeveralBuffers) {
  IdiClient client(dev, 1009);
  // The low layer element with content 0x01 asks for several indications per read; without it the
  // adapter uses a single one.
  ASSERT_EQ(client.assign({LLI, 1, 0x01, 0}), ASSIGN_OK);
  auto many = client.read("Many");
  EXPECT_EQ(many.rc, OK);
  ASSERT_GE(many.indications.size(), 3u);
  const Bytes& count = many.indications[0];
  ASSERT_EQ(count.size(), 19u);
  EXPECT_EQ(Bytes(count.begin(), count.begin() + 8), (Bytes{0x7F, 0x11, 0x80, 0x82, 0x04, 0x00, 0x01, 0x09}));
  // The first indication holds only a count element. Its path length, 9, stands at offset 7 and
  // the path starts at 8, so the value is at 8 + 9 = 17. It gives the number of indications that
  // follow, not counting itself.
  EXPECT_EQ(count[17], many.indications.size() - 1);
  EXPECT_EQ(count[18], 0);
  size_t entries = 0;
  for (size_t i = 1; i < many.indications.size(); i++) {
    EXPECT_LE(many.indications[i].size(), 2152u);
    EXPECT_EQ(many.indications[i].back(), 0);
    entries += vsim::parse_elements(many.indications[i]).size();
  }
  EXPECT_EQ(entries, 120u);
  // Index 0 is the count element, so the entries start at 1.
  EXPECT_EQ(many.elements[1].path, "Many\\Entry1");
  EXPECT_EQ(many.elements.back().path, "Many\\Entry120");
}

// Without the multi-indication request the listing is cut to one buffer. The read still returns
// OK, so a client cannot tell from the return code that entries were left out; only the log says
// so.
TEST_F(ManAdapterTest, SingleModeKeepsWhatFitsAndSaysSo) {
  auto client = assigned_client();
  auto many = client->read("Many");
  EXPECT_EQ(many.rc, OK);
  ASSERT_EQ(many.indications.size(), 1u);
  EXPECT_LE(many.indications[0].size(), 2152u);
  EXPECT_GT(many.elements.size(), 10u);
  EXPECT_LT(many.elements.size(), 120u);
  EXPECT_TRUE(core.maint().contains("I.E. ignored due to buffer overflow"));
}

TEST_F(ManAdapterTest, IllegalElementsAndOverlongRequestsAreRefused) {
  auto client = assigned_client();
  // A length of 7 ends the element right after the "I", although its path length of 4 calls for
  // the whole "Info".
  Bytes bad = {0x7F, 0x07, 0x80, 0, 0, 0, 0, 4, 'I', 'n', 'f', 'o', 0};  // L does not match
  ASSERT_TRUE(client->send(client->request(2, bad)));
  auto answer = client->receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[4], WRONG_COMMAND);
  EXPECT_TRUE(core.maint().contains("MIF: got illegal info element(p0=0x7,p5=0x0,p6=0x4,PS=0x81,VS=0x7a)!"));

  Bytes long_request = vsim::man_element("Name");
  // The added shifts are valid single octets and the element behind them is sound, so the refusal
  // is due to the size alone.
  long_request.insert(long_request.begin(), 300, 0x96);  // 300 shifts ahead of the element
  // Shows that the illegal element before it has not left the adapter stuck.
  EXPECT_EQ(client->read("Name").rc, OK);
  ASSERT_TRUE(client->send(client->request(2, long_request)));
  answer = client->receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[4], WRONG_COMMAND) << "more than the 270-byte request area";
  EXPECT_EQ(client->read("Name").rc, OK) << "the adapter goes on serving";
}

TEST_F(ManAdapterTest, ARequestWhileBusyIsDroppedAndARefusedIndicationIsLost) {
  vsim::ClientEntity client(adapter());
  client.assign(MAN_ID);
  Bytes element = vsim::man_element("Name");
  vorn_buffer_descr x = {static_cast<vorn_u16>(element.size()), 0, element.data()};
  vsim::run("test", [&] {
    vorn_entity& e = client.block();
    e.Req = MAN_READ;
    e.XNum = 1;
    e.X = &x;
    // Both calls happen inside one run, before the worker gets its turn, so the second finds the
    // first still pending and is dropped without an answer.
    adapter()(&e);
    adapter()(&e);  // the worker has not run yet
  });
  // Lets the worker finish, as the answers arrive only then and the count below depends on them.
  vsim::settle();
  EXPECT_TRUE(core.maint().contains("M-REQ: ignore request"));
  EXPECT_EQ(client.events().size(), 3u) << "ASSIGN answer, one indication, one return code";

  client.answer_indications_with(RNR_NOT_READY);
  client.send(MAN_READ, 0, element);
  EXPECT_EQ(client.events().size(), 4u) << "only the return code: the refused indication is not offered again";
  EXPECT_EQ(client.last_rc(), OK);
}

TEST_F(ManAdapterTest, ALongIndicationGoesInTwoPhases) {
  vsim::ClientEntity client(adapter());
  client.assign(MAN_ID);
  // The client takes the data in a second step, into a buffer larger than the 2152 bytes an
  // indication may have.
  client.receive_in_phase2(4096);
  client.send(MAN_READ, 0, vsim::man_element("Many"));
  ASSERT_EQ(client.events().size(), 3u);
  const vsim::ClientEvent& ind = client.events()[1];
  EXPECT_EQ(ind.complete, COMPLETE_PHASE2);
  EXPECT_GT(ind.data.size(), 270u);
  EXPECT_EQ(ind.data.back(), 0);
  EXPECT_EQ(client.events()[2].code, OK) << "the indication comes before the return code";
}

// Does without the fixture, whose setup insists that the module loads. A failed start must return
// no module and leave no descriptor behind, since a published one would point to an adapter
// without a worker.
TEST(ManAdapterStart, AWorkerThatCannotStartFailsTheStart) {
  vsim::CoreDriver core;
  int status = 0;
  std::string error;
  EXPECT_FALSE(vsim::Module::insmod(MAN_MODULE, {"fail_worker=1"}, &status, &error));
  EXPECT_EQ(status, -12);
  for (const auto& d : core.directory().entries())
    EXPECT_NE(d.type, IDI_DRIVER_MANAGEMENT) << "nothing published";
}

}  // namespace
