// The host's IDI channel: binding, features, a card's own management tree, malformed messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator interface
#else
#include <malloc.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>

#include "card/core.h"
#include "host/idi_channel.h"
#include "kernel/sim.h"
#include "testing/idi_client.h"
#include "testing/unread_writes.h"
#include "vorn_man.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using vsim::Bytes;
using vsim::IdiClient;

// Both cards and the channel are built anew for each test, so a card made silent or an entity left
// open in one test is not met by the next. Logical number 1 is bri with 2 channels, 2 is pri with
// 30.
class IdiChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dev);
    services = vsim::start_idi_channel({dev, core});
  }
  void TearDown() override {
    // The services end first, while their directory and core still exist; core is destroyed only
    // after TearDown.
    services.reset();
    std::filesystem::remove_all(dev);
  }
  // The process id keeps test processes that run at the same time apart. Tests within one process
  // share the name, which is why TearDown removes the directory.
  std::string dev = (std::filesystem::temp_directory_path() / ("idi-test-" + std::to_string(getpid()))).string();
  vsim::CoreDriver core;
  // bri is still used after the second add_card, so core must not move a card it has handed out.
  vsim::Card& bri = core.add_card({.name = "BRI-1", .channels = 2, .serial = 100001, .logical_number = 1});
  vsim::Card& pri = core.add_card({.name = "PRI-1", .channels = 30, .serial = 200002, .logical_number = 2});
  std::unique_ptr<vsim::DeviceService> services;
};

std::vector<std::string> paths(const std::vector<vsim::ManElement>& elements) {
  std::vector<std::string> out;
  for (const auto& e : elements)
    out.push_back(e.path);
  return out;
}

TEST_F(IdiChannelTest, BindingFindsAdaptersByLogicalNumberOnly) {
  EXPECT_TRUE(IdiClient(dev, 1).bound());
  EXPECT_TRUE(IdiClient(dev, 2).bound());
  // Each client is a temporary that ends with its check, so no two of these bindings overlap.
  for (int number : {0, 3, 99, 101, 1004, -1})
    EXPECT_FALSE(IdiClient(dev, number).bound()) << number;
}

TEST_F(IdiChannelTest, FeaturesOfACard) {
  IdiClient client(dev, 2);
  auto features = client.features();
  ASSERT_TRUE(features);
  EXPECT_EQ(features->channels, 30u);
  EXPECT_EQ(features->serial, 200002u);
  EXPECT_EQ(features->name, "PRI-1");
}

TEST_F(IdiChannelTest, ACardsInfoAndStateTrees) {
  IdiClient client(dev, 1);
  ASSERT_EQ(client.assign(), ASSIGN_OK);
  auto root = client.read("");
  EXPECT_THAT(paths(root.elements), ElementsAre("Build", "Info", "State", "Statistics", "Config"));
  auto info = client.read("Info");
  ASSERT_EQ(info.rc, OK);
  EXPECT_THAT(paths(info.elements), ElementsAre("Info\\Name", "Info\\Serial", "Info\\Channels", "Info\\Card Type"));
  EXPECT_EQ(info.elements[0].text(), "BRI-1");
  EXPECT_EQ(info.elements[1].number(), 100001u);
  EXPECT_EQ(info.elements[2].number(), 2u);
  auto state = client.read("State");
  // With 2 channels the tree has B2 and no B3; the read of B9 further down gets a return code for
  // a path that is not there.
  EXPECT_THAT(paths(state.elements), Contains("State\\B2"));
  EXPECT_THAT(paths(state.elements), Not(Contains("State\\B3")));
  // The text changes on the card's side after State has been read, so the next read must fetch it
  // again.
  bri.management().set_text("State\\B1\\Line", "Connected");
  EXPECT_EQ(client.read("State\\B1\\Line").elements.at(0).text(), "Connected");
  EXPECT_EQ(client.read("State\\B9").rc, WRONG_COMMAND);
  EXPECT_EQ(client.execute("State\\B1\\Clear Call"), OK);
  EXPECT_THAT(bri.management().executed(), ElementsAre("State\\B1\\Clear Call"));
  // The terminating zero is part of the value sent. The same write to Info\Name gets the return
  // code that an unknown path gets.
  EXPECT_EQ(client.write("Config\\Line Name", MIF_ASCIIZ, {'x', 0}), OK);
  EXPECT_EQ(client.write("Info\\Name", MIF_ASCIIZ, {'x', 0}), WRONG_COMMAND);
}

TEST_F(IdiChannelTest, MalformedMessagesAreRefusedAndTheChannelGoesOn) {
  IdiClient client(dev, 2);
  ASSERT_EQ(client.assign(), ASSIGN_OK);
  // wrong_marker and wrong_length each differ from good in a single byte, so a refusal of either
  // comes from that byte.
  Bytes good = client.request(2, vsim::man_element("Info"));
  Bytes wrong_marker = good;
  wrong_marker[0] = 0x55;
  Bytes wrong_length = good;
  wrong_length[12] += 1;
  std::vector<Bytes> malformed = {{1, 2, 3}, Bytes(15, 0), wrong_marker, wrong_length, Bytes(70000, 0x10)};
  for (const Bytes& message : malformed) {
    // Each message must give exactly one answer. One too few fails the receive; one too many would
    // stand in front of the reply that the later read of Info waits for.
    ASSERT_TRUE(client.send(message));
    auto answer = client.receive();
    ASSERT_TRUE(answer) << message.size();
    EXPECT_EQ(answer->size(), 16u);
    // Byte 0 tells the kind of message, 3 for a return code and 2 for an indication; byte 4 of a
    // return code is its value.
    EXPECT_EQ((*answer)[0], 3);
    EXPECT_EQ((*answer)[4], WRONG_COMMAND) << message.size();
  }
  EXPECT_EQ(client.read("Info").rc, OK);
  IdiClient other(dev, 1);
  EXPECT_EQ(other.assign(), ASSIGN_OK) << "others are served meanwhile";
}

TEST_F(IdiChannelTest, RequestsSentBackToBackAreAnsweredInOrder) {
  IdiClient client(dev, 1);
  ASSERT_EQ(client.assign(), ASSIGN_OK);
  // Both requests are sent before anything is received. The first gives two messages, and the
  // second's return code must not overtake the first's indication, hence 3, 2, 3.
  ASSERT_TRUE(client.send(client.request(2, vsim::man_element("Info\\Name"))));
  ASSERT_TRUE(client.send(client.request(4, vsim::man_element("State\\B2\\Clear Call"))));
  std::vector<vorn_u32> kinds;
  for (int i = 0; i < 3; i++) {
    auto message = client.receive();
    ASSERT_TRUE(message);
    kinds.push_back((*message)[0]);
  }
  EXPECT_THAT(kinds, ElementsAre(3, 2, 3)) << "return code, its indication, the next return code";
}

TEST_F(IdiChannelTest, ASilentCardWedgesOnlyItsOwnClient) {
  IdiClient stuck(dev, 1);
  ASSERT_EQ(stuck.assign(), ASSIGN_OK);
  // The card goes silent only after the ASSIGN, which still needs its answer.
  bri.set_silent(true);
  ASSERT_TRUE(stuck.send(stuck.request(2, vsim::man_element("Info"))));
  EXPECT_FALSE(stuck.receive(100));
  // stuck stays open with its request pending while the other card's client is served.
  IdiClient other(dev, 2);
  EXPECT_EQ(other.assign(), ASSIGN_OK);
  EXPECT_EQ(other.read("Info").rc, OK);
}

// Waits until the host has done what a closed connection left (its entity removed); up to 20 s,
// as a loaded machine may leave the host's thread unscheduled for a while.
void wait_for(const std::function<bool()>& done) {
  // 2000 rounds of 10 ms make the 20 s. Running out of time is not reported, so callers check the
  // condition again themselves.
  for (int i = 0; i < 2000 && !done(); i++)
    usleep(10000);
}

TEST_F(IdiChannelTest, AnEntityIsAssignedWhenTheAnswerSaysSoWhateverTheRequest) {
  {
    // The block ends the client and its connection before the wait below begins.
    IdiClient early(dev, 1);
    ASSERT_TRUE(early.send(early.request(2, vsim::man_element("Info"))));  // READ before any ASSIGN
    auto answer = early.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[4], ASSIGN_OK) << "the card took it for an ASSIGN";
    EXPECT_EQ(bri.entities(MAN_ID).size(), 1u);
  }
  wait_for([&] { return bri.entities(MAN_ID).empty(); });
  EXPECT_TRUE(bri.entities(MAN_ID).empty()) << "removed at close";
  {
    IdiClient again(dev, 1);
    ASSERT_EQ(again.assign(), ASSIGN_OK);
    // After the REMOVE the next READ creates an entity once more. The host has to learn of it from
    // the answer, or closing would leave it on the card.
    ASSERT_EQ(again.remove(), OK);
    ASSERT_TRUE(again.send(again.request(2, vsim::man_element("Info"))));
    auto answer = again.receive();
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)[4], ASSIGN_OK);
  }
  wait_for([&] { return bri.entities(MAN_ID).empty(); });
  EXPECT_TRUE(bri.entities(MAN_ID).empty()) << "ASSIGN, REMOVE, READ, close leaves nothing behind";
}

TEST_F(IdiChannelTest, RequestCodeZeroIsRefusedAndTheChannelGoesOn) {
  IdiClient client(dev, 1);
  ASSERT_EQ(client.assign(), ASSIGN_OK);
  // The client has its entity already, so this request cannot be taken for an ASSIGN as a first
  // request would be.
  ASSERT_TRUE(client.send(client.request(0, {0})));
  auto answer = client.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[0], 3);
  EXPECT_EQ((*answer)[4], WRONG_COMMAND);
  EXPECT_EQ(client.read("Info").rc, OK);
}

TEST_F(IdiChannelTest, AProgramChoosesTheEntityTypeAtBindOrAssign) {
  IdiClient sig(dev, 2, DSIG_ID);
  ASSERT_TRUE(sig.bound());
  ASSERT_TRUE(sig.send(sig.request(1, {0})));
  auto answer = sig.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[4], ASSIGN_OK);
  ASSERT_EQ(pri.entities(DSIG_ID).size(), 1u);
  EXPECT_EQ((*answer)[12], pri.entities(DSIG_ID)[0]) << "the return code names the entity";
  IdiClient net(dev, 2);
  // The last byte is the id of sig's entity, so sig has to stay open until this ASSIGN is
  // answered.
  Bytes assign = net.request(1, {0x10, 0x01, pri.entities(DSIG_ID)[0]});
  // The type in the message replaces the one net was bound with; byte 8 is the low byte and byte 9
  // adds 0x100.
  assign[8] = NL_ID;
  assign[9] = 0x01;  // 0x100 + type
  ASSERT_TRUE(net.send(assign));
  answer = net.receive();
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)[4], ASSIGN_OK);
  EXPECT_EQ(pri.entities(NL_ID).size(), 1u);
  EXPECT_FALSE(IdiClient(dev, 2, 0x60).bound()) << "no such entity type";
}

// Bytes of heap this process holds in use (under the address sanitizer its own count, in which
// the freed blocks it keeps aside do not count).
long heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return static_cast<long>(__sanitizer_get_current_allocated_bytes());
#else
  // Large blocks that the allocator maps on their own are counted in hblkhd and not in uordblks,
  // so both are added.
  struct mallinfo2 m = mallinfo2();
  return static_cast<long>(m.uordblks + m.hblkhd);
#endif
}

// A program that floods the channel with malformed requests and never reads the refusals: what
// the host keeps for it stays within its bound, the host closes the connection at the bound, and
// everything it kept is freed when the connection goes, whoever closes it.
TEST_F(IdiChannelTest, AFloodOfUnreadRefusalsDoesNotGrowTheHost) {
  const Bytes malformed(15, 0);
  long baseline = 0;
  // baseline is captured by reference and set later. The difference is signed, as the heap may
  // also shrink below the baseline.
  auto back_to_baseline = [&] { return heap_in_use() - baseline < 64 * 1024; };
  {
    // One whole exchange comes first, so that what is allocated once, at first use, is already in
    // the baseline.
    IdiClient warm(dev, 2);
    ASSERT_TRUE(warm.send(malformed));
    ASSERT_TRUE(warm.receive());
  }
  baseline = heap_in_use();

  {
    IdiClient leaving(dev, 2);
    vsim::Written written = vsim::write_without_reading(leaving.fd(), malformed.data(), malformed.size(), 1000);
    ASSERT_EQ(written.taken, 1000) << "fewer than the host keeps";
  }
  wait_for(back_to_baseline);
  EXPECT_LT(heap_in_use() - baseline, 64 * 1024) << "freed once the program closed";

  IdiClient flooding(dev, 2);
  long most_kept = 0;
  vsim::Written written;
  // Writing in batches of 500 lets the heap be measured in between. The loop ends when the host
  // closes, when writing stalls, or after 300000 messages; only the first passes the test.
  while (!written.closed && !written.stalled && written.taken < 300000) {
    vsim::Written more = vsim::write_without_reading(flooding.fd(), malformed.data(), malformed.size(), 500);
    // The count adds up over the batches, while closed and stalled are those of the latest batch.
    written = {written.taken + more.taken, more.closed, more.stalled};
    most_kept = std::max(most_kept, heap_in_use() - baseline);
  }
  EXPECT_TRUE(written.closed) << written.taken << " refusals unread, the connection still open";
  EXPECT_LT(most_kept, 1024 * 1024) << "bytes held for one program that does not read";
  // flooding is still alive here, so the memory must come back through the host's own close.
  wait_for(back_to_baseline);
  EXPECT_LT(heap_in_use() - baseline, 64 * 1024) << "freed once the host closed the connection";
  IdiClient other(dev, 1);
  EXPECT_EQ(other.assign(), ASSIGN_OK) << "the channel goes on";
}

// Requests wait behind one the adapter has not answered; a program that piles up more than the
// host keeps is disconnected, and others are served meanwhile.
TEST_F(IdiChannelTest, RequestsWaitingBehindAnUnansweredOneAreBounded) {
  IdiClient stuck(dev, 1);
  ASSERT_EQ(stuck.assign(), ASSIGN_OK);
  bri.set_silent(true);
  Bytes read = stuck.request(2, vsim::man_element("Info"));
  // The same READ is repeated up to 200000 times; the count is only a ceiling, as the host is
  // expected to close the connection before it is reached.
  vsim::Written written = vsim::write_without_reading(stuck.fd(), read.data(), read.size(), 200000);
  EXPECT_TRUE(written.closed) << written.taken << " requests waiting, the connection still open";
  IdiClient other(dev, 2);
  EXPECT_EQ(other.assign(), ASSIGN_OK);
  EXPECT_EQ(other.read("Info").rc, OK);
}

}  // namespace
