// The ISDN channel core in-process over a simulated card: the request pump, listening, the
// signalling entity's removal behind the network entity, the held hang-up indication, and the
// entities a card still holds when the layer goes.
#include <cstring>

#include "kept_memory.h"
#include "layers_fixture.h"

namespace ttytest {
namespace {

class IsdnCore : public LayersTest {
 protected:
  void bind(bool listen) {
    LayersTest::bind(listen);
    card_->clear_transcript();
  }
  std::vector<std::pair<vorn_u8, vorn_u8>> requests() const {  // (entity type, code)
    std::vector<std::pair<vorn_u8, vorn_u8>> list;
    for (const auto& r : card_->transcript())
      if (!r.sync)
        list.push_back({r.entity_type, r.req});
    return list;
  }
  isdn_channel* channel() { return &Machine.channels[0]; }
};

TEST_F(IsdnCore, ChannelCountsByAdapter) {
  bind(true);
  EXPECT_EQ(isdn_get_num_adapters(), 1);
  EXPECT_EQ(isdn_get_adapter_channel_count(0), 0);
  EXPECT_EQ(isdn_get_adapter_channel_count(1), 2);
  EXPECT_EQ(isdn_get_adapter_channel_count(2), 0);
  EXPECT_STREQ(channel()->name, "101");
  EXPECT_STREQ(Machine.channels[1].name, "102");
  EXPECT_EQ(channel()->state, C_IDLE);
}

TEST_F(IsdnCore, ListeningStartsOnceAndStopsOnce) {
  bind(false);
  int count = -1;
  locked([&] { count = isdnListen(0); });
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(requests().empty());
  locked([&] {
    isdnListen(1);
    count = isdnListen(1);
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(requests(), (std::vector<std::pair<vorn_u8, vorn_u8>>{{DSIG_ID, INDICATE_REQ}, {DSIG_ID, INDICATE_REQ}}));
  card_->clear_transcript();
  locked([&] {
    isdnListen(0);
    count = isdnListen(0);
  });
  EXPECT_EQ(count, 0);
  EXPECT_EQ(requests(), (std::vector<std::pair<vorn_u8, vorn_u8>>{{DSIG_ID, HANGUP}, {DSIG_ID, HANGUP}}));
  // The card indicates a hang-up only to an entity that listens or calls: listening again lets
  // the unload's hang-ups release both entities.
  locked([&] { isdnListen(1); });
}

TEST_F(IsdnCore, TheSecondRequestOfAnEntityWaitsForTheFirstOnesReturnCode) {
  bind(true);
  size_t with_card = 0;
  locked([&] {
    isdnSigEnq(channel(), INFO_REQ, nullptr, 0);
    isdnSigEnq(channel(), INFO_REQ, nullptr, 0);
    isdnPutReq(channel());
    with_card = requests().size();
  });
  EXPECT_EQ(with_card, 1u);
  EXPECT_EQ(requests().size(), 2u);  // the second went after the card answered the first
}

TEST_F(IsdnCore, TheSignallingRemoveWaitsUntilTheNetworkEntityIsGone) {
  bind(true);
  locked([&] {
    isdnNetCtlEnq(channel(), ASSIGN, nullptr, 0);
    isdnPutReq(channel());
  });
  ASSERT_NE(channel()->net.Id, NET_ID_UNASSIGNED);
  card_->clear_transcript();
  locked([&] {
    channel()->state = C_INIT;
    isdnSigEnq(channel(), REMOVE, nullptr, 0);
    isdnPutReq(channel());
  });
  EXPECT_TRUE(requests().empty());
  vorn_tty_shutdown = 1;  // no new assign after the removal
  locked([&] {
    isdnNetCtlEnq(channel(), N_REMOVE, nullptr, 0);
    isdnPutReq(channel());
  });
  EXPECT_EQ(requests(), (std::vector<std::pair<vorn_u8, vorn_u8>>{{NL_ID, N_REMOVE}, {DSIG_ID, REMOVE}}));
  EXPECT_EQ(channel()->net.Id, NET_ID_UNASSIGNED);
  EXPECT_EQ(channel()->sig.Id, 0);
}

TEST_F(IsdnCore, AHangUpDuringDataIsHeldTwentyTimesThenTaken) {
  bind(true);
  vorn_u8 id = channel()->sig.Id;
  locked([&] {
    channel()->state = C_DATA_XFER;
    channel()->hup_hold = 20;
  });
  card_->indicate(id, HANGUP, 0, {0x7F, 0x03, 0x08, 0x90, 0x00});
  vsim::advance(10);
  EXPECT_EQ(channel()->state, C_DATA_XFER);
  EXPECT_EQ(channel()->sig_hup_rnr, 1u);
  EXPECT_EQ(channel()->net_cause, 0x90);
  vsim::advance(15);
  EXPECT_EQ(channel()->hup_hold, 0u);
  EXPECT_NE(channel()->state, C_DATA_XFER);  // the 21st offer was taken: cleared and assigned again
  auto r = requests();
  EXPECT_NE(std::find(r.begin(), r.end(), std::make_pair(vorn_u8(DSIG_ID), vorn_u8(REMOVE))), r.end());
}

TEST_F(IsdnCore, DataForAChannelWithoutPortIsDiscarded) {
  bind(true);
  locked([&] {
    isdnNetCtlEnq(channel(), ASSIGN, nullptr, 0);
    isdnPutReq(channel());
  });
  vorn_u8 net = channel()->net.Id;
  ASSERT_NE(net, NET_ID_UNASSIGNED);
  card_->indicate(net, N_DATA, 0, {1, 2, 3});
  vsim::advance(3);
  EXPECT_EQ(channel()->adapter->eQueue.count, 0u);
  // Removed again before the layer goes.
  locked([&] {
    isdnNetCtlEnq(channel(), N_REMOVE, nullptr, 0);
    isdnPutReq(channel());
  });
}

TEST_F(IsdnCore, EntitiesASilentCardStillHoldsAreKeptAndStaySound) {
  bind(true);
  std::vector<vorn_u8> ids = card_->entities(DSIG_ID);
  ASSERT_EQ(ids.size(), 2u);
  void* block = Machine.base;
  unsigned long bytes = Machine.total_size;
  card_->set_silent(true);
  unload();  // the card takes the hang-ups and never answers them
  auto kept = kept_blocks();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].address, block);
  EXPECT_EQ(kept[0].bytes, bytes);
  EXPECT_EQ(kept[0].why, "channel entities still held by their adapters");
  EXPECT_EQ(vsim::allocations_in_use(), 1u);

  // The card still holds both entities: what it delivers now lands in memory that is still
  // there, and nothing more goes out to it.
  EXPECT_EQ(card_->entities(DSIG_ID), ids);
  card_->clear_transcript();
  card_->indicate(ids[0], HANGUP, 0, {0x7F, 0x03, 0x08, 0x90, 0x00});
  card_->indicate(ids[1], INFO_IND, 0, {0x00});
  vsim::advance(3);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(kept_blocks().size(), 1u) << "told once";

  core_.reset();  // the last holder is gone
  give_back(kept);
}

TEST_F(IsdnCore, AnAdapterThatLeftHoldsNothingAndItsChannelsAreFreed) {
  bind(true);
  card_->set_silent(true);
  vorn_request_fn leaving = card_->descriptor().request;
  vsim::run("card", [&] { card_->unplug(); });
  locked([&] { vorn_adapter_change(leaving, 0); });
  unload();
  EXPECT_TRUE(kept_blocks().empty());
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

// A fax call keeps at most 256 bytes of data waiting for the card: two blocks of 128 and then a
// block of 256 wait behind a request the card has, the next is refused as busy. The requests'
// own headers do not count.
TEST_F(IsdnCore, AFaxCallKeepsAt256DataBytesWaiting) {
  bind(true);
  Port* port = reinterpret_cast<Port*>(&Machine);  // a port the channel only compares
  std::vector<vorn_u8> block(256, 0x55);
  std::vector<int> answers;
  locked([&] {
    isdn_channel* ch = channel();
    ch->state = C_DATA_XFER;
    ch->protocol = 17;
    ch->port = port;
    ch->net_busy = 1;  // a request with the card: what comes waits in xQ
    answers.push_back(isdnXmit(port, ch, block.data(), 128, N_DATA));
    answers.push_back(isdnXmit(port, ch, block.data(), 128, N_DATA));
    answers.push_back(isdnXmit(port, ch, block.data(), 256, N_DATA));
    answers.push_back(isdnXmit(port, ch, block.data(), 1, N_DATA));
    queueReset(&ch->xQ);
    ch->net_busy = 0;
    ch->port = nullptr;
    ch->protocol = 0;
    ch->state = C_IDLE;
  });
  EXPECT_EQ(answers, (std::vector<int>{1, 1, 1, -1}));
}

struct EarlyCase {
  const char* what;
  int state, protocol, net_up;
  std::vector<vorn_u8> info;
  int after;  // the channel's state after the INFO
};

void PrintTo(const EarlyCase& c, std::ostream* out) { *out << c.what; }

class EarlyConnect : public IsdnCore, public ::testing::WithParamInterface<EarlyCase> {};

// The network's INFO during a dial through-connects the B channel when it carries the in-band
// progress (1E 82 81) and a cause 8x F2, both of codeset 0: a call without data link goes up, a
// fax class 2 call goes up behind its N_CONNECT, modem and fax class 1 connect their data link.
TEST_P(EarlyConnect, FollowsTheNetworksProgress) {
  const EarlyCase& c = GetParam();
  bind(true);
  int after = -1;
  locked([&] {
    isdn_channel* ch = channel();
    ch->state = (vorn_u8)c.state;
    ch->protocol = (vorn_u8)c.protocol;
    ch->net_up = (vorn_u8)c.net_up;
    std::vector<vorn_u8> info = c.info;
    s_info_ind(ch, info.data(), (int)info.size());
    after = ch->state;
    queueReset(&ch->xQ);
    ch->state = C_IDLE;
    ch->net_up = 0;
    ch->protocol = 0;
  });
  EXPECT_EQ(after, c.after) << c.what;
}

const std::vector<vorn_u8> progress = {0x7F, 0x03, 0x7A, 0x01, 0x03, 0x08, 0x02, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x81};

INSTANTIATE_TEST_SUITE_P(
    Cases, EarlyConnect,
    ::testing::Values(
        EarlyCase{"modem", C_CALL_DIAL, 19, 0, progress, C_DATA_CONN_X},
        EarlyCase{"fax class 1", C_CALL_DIAL, 16, 0, progress, C_DATA_CONN_X},
        EarlyCase{"fax class 2", C_CALL_DIAL, 17, 0, progress, C_DATA_XFER},
        EarlyCase{"no data link", C_CALL_DIAL, 11, 0, progress, C_DATA_XFER},
        EarlyCase{"X.75 waits for the answer", C_CALL_DIAL, 1, 0, progress, C_CALL_DIAL},
        EarlyCase{"not dialling", C_CALL_UP, 19, 0, progress, C_CALL_UP},
        EarlyCase{"the network is up already", C_CALL_DIAL, 19, 1, progress, C_CALL_DIAL},
        EarlyCase{"any location", C_CALL_DIAL, 19, 0, {0x08, 0x03, 0x8F, 0xF2, 0x00, 0x1E, 0x02, 0x82, 0x81},
                  C_DATA_CONN_X},
        EarlyCase{"a cause of another coding", C_CALL_DIAL, 19, 0, {0x08, 0x02, 0x90, 0xF2, 0x1E, 0x02, 0x82, 0x81},
                  C_CALL_DIAL},
        EarlyCase{"another cause", C_CALL_DIAL, 19, 0, {0x08, 0x02, 0x82, 0xF1, 0x1E, 0x02, 0x82, 0x81}, C_CALL_DIAL},
        EarlyCase{"another progress", C_CALL_DIAL, 19, 0, {0x08, 0x02, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x88},
                  C_CALL_DIAL},
        EarlyCase{"a longer progress", C_CALL_DIAL, 19, 0, {0x08, 0x02, 0x82, 0xF2, 0x1E, 0x03, 0x82, 0x81, 0x00},
                  C_CALL_DIAL},
        EarlyCase{"no cause", C_CALL_DIAL, 19, 0, {0x1E, 0x02, 0x82, 0x81}, C_CALL_DIAL},
        EarlyCase{"the cause as an escape element", C_CALL_DIAL, 19, 0,
                  {0x7F, 0x03, 0x08, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x81}, C_CALL_DIAL},
        EarlyCase{"both under a locking shift to codeset 6", C_CALL_DIAL, 19, 0,
                  {0x96, 0x08, 0x02, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x81}, C_CALL_DIAL},
        EarlyCase{"a shift for one element only", C_CALL_DIAL, 19, 0,
                  {0x9E, 0x7B, 0x01, 0x00, 0x08, 0x02, 0x82, 0xF2, 0x1E, 0x02, 0x82, 0x81}, C_DATA_CONN_X},
        EarlyCase{"the cause behind the end of the list", C_CALL_DIAL, 19, 0,
                  {0x1E, 0x02, 0x82, 0x81, 0x00, 0x08, 0x02, 0x82, 0xF2}, C_CALL_DIAL},
        EarlyCase{"a cause running past the end", C_CALL_DIAL, 19, 0, {0x1E, 0x02, 0x82, 0x81, 0x08, 0x05, 0x82, 0xF2},
                  C_CALL_DIAL}));

// A call filter stores the row of the protocol table; its names are the rows' long names.
TEST(CallFilterProtocols, AreTheLongNamesOfTheProtocolTableInRowOrder) {
  const std::vector<std::string> rows = {"HDLC", "X.75", "", "MODEM", "", "V.110", "", "V.120", "",
                                         "", "", "X.75v42bis", "PIAFS32K", "PIAFS64KFIX", "PIAFS64KVAR"};
  for (int i = 0; i < static_cast<int>(rows.size()); i++) {
    ASSERT_TRUE(vorn_tty_isdn_get_protocol_name(i)) << i;
    EXPECT_EQ(vorn_tty_isdn_get_protocol_name(i), rows[i]) << i;
  }
  EXPECT_EQ(vorn_tty_isdn_get_protocol_name(15), nullptr);
  EXPECT_EQ(vorn_tty_isdn_get_protocol_name(-1), nullptr);
}

// The word that removes an entry counts in any case, as the protocol names do: it comes as it was
// written from a caller that does not lower it.
TEST(CallFilterEntries, AreRemovedByTheWordNoneInAnyCase) {
  std::memset(&vorn_tty_call_filter, 0, sizeof(vorn_tty_call_filter));
  for (const char* none : {"NONE", "none", "None", "nOnE"}) {
    EXPECT_EQ(vorn_tty_isdn_set_call_filter_entry("100:v.120"), 9) << none;
    EXPECT_EQ(get_fixed_protocol("0100"), 6) << none;
    EXPECT_EQ(vorn_tty_isdn_set_call_filter_entry((std::string("100:") + none).c_str()), 8) << none;
    EXPECT_EQ(get_fixed_protocol("0100"), -1) << none;
    EXPECT_EQ(vorn_tty_call_filter.count, 0u) << none;
  }
  EXPECT_EQ(vorn_tty_isdn_set_call_filter_entry("100:none"), -1) << "no such entry";
  EXPECT_EQ(vorn_tty_isdn_set_call_filter_entry("100:Non"), -1) << "neither the word nor a protocol";
}

// Every channel state and every AT state has its name, in number order.
TEST(StateNames, ChannelAndAtStatesAreListedByNumber) {
  const std::vector<std::string> channel = {"C_DOWN", "C_INIT", "C_IDLE", "C_CALL_DIAL", "C_CALL_OFFER",
                                            "C_CALL_ACCEPT", "C_CALL_ANSWER", "C_CALL_UP", "C_CALL_DISC_X",
                                            "C_DATA_CONN_X", "C_DATA_WAIT", "C_DATA_XFER"};
  for (int i = 0; i < static_cast<int>(channel.size()); i++)
    EXPECT_EQ(isdnStateName(i), channel[i]);
  EXPECT_STREQ(isdnStateName(C_DATA_DISC_X), "OTHER");  // as management always showed it
  EXPECT_STREQ(isdnStateName(-1), "OTHER");
  const std::vector<std::string> at = {"IDLE", "COMMAND", "DIALING", "OFFERED", "ANSWERED", "CONNECTED", "DATA",
                                       "ESCAPE"};
  for (int i = 0; i < static_cast<int>(at.size()); i++)
    EXPECT_EQ(atState(i), at[i]);
  EXPECT_STREQ(atState(8), "OTHER");
}

}  // namespace
}  // namespace ttytest
