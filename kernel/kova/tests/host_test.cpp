// vorn_kova in the real host program: loaded with --insmod, managed through the host's IDI
// channel on the real clock, and unloaded on SIGTERM with nothing left behind; a program on
// the IDI channel takes a call the far end places.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "man_client.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "vorn_man.h"

namespace {

using kova_test::idi_value;
using kova_test::text_value;
using kova_test::u32_value;

// Starts vornsim with `cards` and the module, runs `while_up` with the device folder once it is
// ready, and stops the host with SIGTERM.
vsim::HostRun run_host(const std::string& cards, const std::function<void(const std::string&)>& while_up) {
  auto dir = std::filesystem::temp_directory_path() / ("kova-host-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "cards") << cards;
  std::string dev = (dir / "dev").string();
  vsim::HostRun run = vsim::run_host(
      VORNSIM, {"--dev", dev, "--cards", (dir / "cards").string(), "--insmod", KOVA_MODULE}, [&] { while_up(dev); });
  std::filesystem::remove_all(dir);
  return run;
}

TEST(KovaInTheHost, ACreatedVirtualAdapterJoinsTheCardsAndTheUnloadLeavesNothing) {
  const std::string cards =
      "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001\n"
      "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002\n"
      // read by the virtual adapter named KOVA101 when it is created (the service's type 2 is
      // the module's type 1)
      "config kind=10 name=KOVA101 path=Cfg\\Ctrl\\ECT\\Emulation type=2 value=0x01\n";
  vorn_u32 created = 0, channels = 0, members = 0, emulation = 0;
  std::string second_member;
  vsim::HostRun run = run_host(cards, [&](const std::string& dev) {
    vsim::IdiClient mgmt(dev, 1004);
    ASSERT_TRUE(mgmt.bound());
    ASSERT_EQ(mgmt.assign(), ASSIGN_OK);
    ASSERT_EQ(mgmt.write("Create", MIF_UINT, u32_value(0)), OK);
    created = idi_value(mgmt, "Create").number();

    vsim::IdiClient va(dev, 101);
    ASSERT_TRUE(va.bound());
    ASSERT_EQ(va.assign(), ASSIGN_OK);
    EXPECT_EQ(va.write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(1)), OK);
    EXPECT_EQ(va.execute("Cfg\\Adapters\\Add"), OK);
    EXPECT_EQ(va.write("Cfg\\AdaptersByName\\Adapter", MIF_ASCIIZ, text_value("PRI-1")), OK);
    EXPECT_EQ(va.execute("Cfg\\AdaptersByName\\Add"), OK);
    members = idi_value(va, "Status\\XDI\\Count").number();
    second_member = idi_value(va, "Status\\XDI\\A2\\Name").text();
    channels = idi_value(va, "Info\\Channels").number();
    emulation = idi_value(va, "Cfg\\Ctrl\\ECT\\Emulation").number();
    // The program leaves with its entities assigned: the host removes them.
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(created, 101u);
  EXPECT_EQ(members, 2u);
  EXPECT_EQ(second_member, "PRI-1");
  EXPECT_EQ(channels, 32u);
  EXPECT_EQ(emulation, 1u);
  EXPECT_NE(run.err.find("KOVA(101) add adapter nr:2 <PRI-1>"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("vorn_kova: module unloaded."), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("still in the driver directory"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

TEST(KovaInTheHost, AProgramListeningOn101AnswersACallFromTheFarEndAndSeesItCleared) {
  const std::string cards =
      "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001 number=100\n"
      "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002 number=200-229\n";
  bool offered = false, answered = false, connected = false;
  vsim::Bytes cause;
  vsim::HostRun run = run_host(cards, [&](const std::string& dev) {
    ASSERT_TRUE(vsim::create_virtual_adapter(dev, 101, {1, 2}));
    vsim::IdiClient program(dev, 101, DSIG_ID);
    ASSERT_TRUE(program.bound());
    ASSERT_TRUE(program.send(program.request(ASSIGN, {0x2C, 4, 'P', 'R', 'O', 'G', 0})));
    ASSERT_TRUE(program.next(3, ASSIGN_OK));
    ASSERT_TRUE(program.send(program.request(INDICATE_REQ, {0})));
    ASSERT_TRUE(program.next(3, OK));
    // The listeners on the cards come after the program's INDICATE_REQ: until they are there a
    // call finds nobody listening, and the far end tries again.
    std::string placed;
    for (int attempt = 0; attempt < 50 && !offered; attempt++) {
      placed = vsim::far_end(dev, "call 999 205 data");
      ASSERT_EQ(placed.rfind("ok ", 0), 0u) << placed;
      auto m = program.receive(200);
      offered = m && m->size() >= 8 && (*m)[0] == 2 && (*m)[4] == INDICATE_IND;
    }
    ASSERT_TRUE(program.send(program.request(CALL_RES, {0})));
    answered = program.next(3, OK).has_value();
    connected = program.next(2, CALL_IND).has_value();
    std::string cleared = vsim::far_end(dev, "clear " + placed.substr(3) + " 16");
    EXPECT_EQ(cleared.rfind("ok", 0), 0u) << cleared;
    auto hangup = program.next(2, HANGUP);
    if (hangup)
      cause = vsim::indication_data(*hangup);
    ASSERT_TRUE(program.send(program.request(REMOVE, {0})));
    EXPECT_TRUE(program.next(3, OK));
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(offered);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(connected);
  ASSERT_GE(cause.size(), 4u) << "the program sees the call cleared";
  EXPECT_EQ(vsim::Bytes(cause.begin(), cause.begin() + 4), (vsim::Bytes{0x7F, 3, 0x08, 0x90})) << "the far end's cause";
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

// Whether a call object listens on the card, asked for at most 5 s.
bool listener_on_card(vsim::IdiClient& va) {
  for (int attempt = 0; attempt < 100; attempt++) {
    vorn_u32 objects = idi_value(va, "Status\\EXdi\\Count").number();
    for (vorn_u32 n = 1; n <= objects; n++)
      if (idi_value(va, "Status\\EXdi\\E" + std::to_string(n) + "\\listen_active").number())
        return true;
    usleep(50 * 1000);
  }
  return false;
}

// The Status views of a virtual adapter, read through the host's IDI channel while a call from
// the far end is connected to a client of the adapter.
TEST(KovaInTheHost, StatusShowsTheMemberTheCallObjectAndTheClientDuringACall) {
  const std::string cards = "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001 number=100\n";
  std::string exdi_state, eusr_state, xcpt_status, member_name;
  vorn_u32 objects = 0, users = 0, call_owner = 0, client_call = 0, ect = 0;
  vsim::HostRun run = run_host(cards, [&](const std::string& dev) {
    ASSERT_TRUE(vsim::create_virtual_adapter(dev, 101, {1}));
    vsim::IdiClient va(dev, 101);
    ASSERT_EQ(va.assign(), ASSIGN_OK);
    vsim::IdiClient listener(dev, 101, DSIG_ID);
    ASSERT_TRUE(listener.send(listener.request(ASSIGN, {0x2C, 0x02, 'T', 'V', 0x00})));
    ASSERT_TRUE(listener.next(3, ASSIGN_OK));
    ASSERT_TRUE(listener.send(listener.request(INDICATE_REQ, {0})));
    ASSERT_TRUE(listener.next(3, OK));
    // The card-side listener is assigned in the worker after the answer; the call waits for it.
    ASSERT_TRUE(listener_on_card(va));
    std::string placed = vsim::far_end(dev, "call 999 100 speech");
    ASSERT_EQ(placed.rfind("ok ", 0), 0u) << placed;
    ASSERT_TRUE(listener.next(2, INDICATE_IND));
    ASSERT_TRUE(listener.send(listener.request(CALL_RES, {0})));
    ASSERT_TRUE(listener.next(2, CALL_IND));

    member_name = idi_value(va, "Status\\XDI\\A1\\Name").text();
    objects = idi_value(va, "Status\\EXdi\\Count").number();
    users = idi_value(va, "Status\\EUsr\\Count").number();
    // the call object that has an owner, and the client entity that has a call
    for (vorn_u32 n = 1; n <= objects; n++) {
      std::string e = "Status\\EXdi\\E" + std::to_string(n);
      if (idi_value(va, e + "\\associated").number()) {
        call_owner = idi_value(va, e + "\\associated").number();
        exdi_state = idi_value(va, e + "\\SigState").text();
      }
    }
    for (vorn_u32 n = 1; n <= users; n++) {
      std::string e = "Status\\EUsr\\E" + std::to_string(n);
      if (idi_value(va, e + "\\Ident").number() == call_owner) {
        client_call = idi_value(va, e + "\\associated").number();
        eusr_state = idi_value(va, e + "\\SigState").text();
      }
    }
    xcpt_status = idi_value(va, "Status\\Exception\\Xcpt status").text();
    ect = idi_value(va, "Status\\ECTAppl\\Count").number();
    EXPECT_EQ(vsim::far_end(dev, "clear " + placed.substr(3)).rfind("ok", 0), 0u);
    EXPECT_TRUE(listener.next(2, HANGUP));
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(member_name, "BRI-1");
  EXPECT_GE(objects, 2u) << "the member's watchdog and the call";
  EXPECT_EQ(users, 2u) << "the management entity and the listener";
  EXPECT_NE(call_owner, 0u);
  EXPECT_NE(client_call, 0u) << "the client's entity names its call object";
  EXPECT_FALSE(exdi_state.empty());
  EXPECT_EQ(eusr_state, "SigUserConnected");
  EXPECT_EQ(xcpt_status, "NONE");
  EXPECT_EQ(ect, 0u);
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

// Assigns an entity on the program's channel; its id on the adapter (0 when refused).
vorn_u8 assign_entity(vsim::IdiClient& client, const vsim::Bytes& data) {
  if (!client.send(client.request(ASSIGN, data)))
    return 0;
  auto rc = client.next(3, ASSIGN_OK);
  return rc && rc->size() >= 13 ? (*rc)[12] : 0;
}

TEST(KovaInTheHost, TwoProgramsOn101CallEachOtherAcrossTheMembersAndExchangeData) {
  const std::string cards =
      "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001 number=100\n"
      "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002 number=200-229\n";
  size_t blocks_each_way = 0;
  bool hung_up = false;
  vsim::HostRun run = run_host(cards, [&](const std::string& dev) {
    ASSERT_TRUE(vsim::create_virtual_adapter(dev, 101, {1, 2}));
    vsim::IdiClient answerer(dev, 101, DSIG_ID), caller(dev, 101, DSIG_ID);
    vorn_u8 answer_sig = assign_entity(answerer, {0x2C, 1, 'A', 0});
    vorn_u8 call_sig = assign_entity(caller, {0x2C, 1, 'C', 0});
    ASSERT_NE(answer_sig, 0);
    ASSERT_NE(call_sig, 0);
    ASSERT_TRUE(answerer.send(answerer.request(INDICATE_REQ, {0})));
    ASSERT_TRUE(answerer.next(3, OK));
    // Out on the first member (card 1), in on card 2's number: once the listeners are there.
    std::optional<vsim::Bytes> offer;
    for (int attempt = 0; attempt < 50 && !offer; attempt++) {
      ASSERT_TRUE(caller.send(caller.request(CALL_REQ, {0x70, 4, 0x81, '2', '0', '7', 0})));
      auto answer = caller.next(3, OK);
      auto m = answerer.receive(200);
      if (m && m->size() >= 8 && (*m)[0] == 2 && (*m)[4] == INDICATE_IND)
        offer = m;
      else if (answer && caller.next(2, HANGUP))
        continue;
    }
    ASSERT_TRUE(offer) << "the call reached the program listening on 101";
    vsim::IdiClient answer_net(dev, 101, NL_ID), call_net(dev, 101, NL_ID);
    ASSERT_NE(assign_entity(answer_net, {0x10, 0x01, answer_sig, 0}), 0);
    ASSERT_TRUE(answerer.send(answerer.request(CALL_RES, {0})));
    ASSERT_TRUE(answerer.next(2, CALL_IND));
    ASSERT_TRUE(caller.next(2, CALL_CON));
    ASSERT_NE(assign_entity(call_net, {0x10, 0x01, call_sig, 0}), 0);
    ASSERT_TRUE(call_net.send(call_net.request(N_CONNECT, {0})));
    ASSERT_TRUE(answer_net.next(2, N_CONNECT));
    ASSERT_TRUE(answer_net.send(answer_net.request(N_CONNECT_ACK, {0})));
    ASSERT_TRUE(call_net.next(2, N_CONNECT_ACK));
    for (size_t i = 0; i < 16; i++) {
      vsim::Bytes block(256);
      for (size_t b = 0; b < block.size(); b++)
        block[b] = static_cast<vorn_u8>(i * 7 + b);
      ASSERT_TRUE(call_net.send(call_net.request(N_DATA, block)));
      auto there = answer_net.next(2, N_DATA);
      ASSERT_TRUE(there);
      ASSERT_EQ(vsim::indication_data(*there), block);
      std::reverse(block.begin(), block.end());
      ASSERT_TRUE(answer_net.send(answer_net.request(N_DATA, block)));
      auto back = call_net.next(2, N_DATA);
      ASSERT_TRUE(back);
      ASSERT_EQ(vsim::indication_data(*back), block);
      blocks_each_way++;
    }
    ASSERT_TRUE(caller.send(caller.request(HANGUP, {0})));
    hung_up = answerer.next(2, HANGUP).has_value();
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(blocks_each_way, 16u);
  EXPECT_TRUE(hung_up);
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

}  // namespace
