// vorn_kova in the real host program: loaded with --insmod, managed through the host's IDI
// channel on the real clock, and unloaded on SIGTERM with nothing left behind; a program on
// the IDI channel takes a call the far end places.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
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
// ready, and stops the host with SIGTERM; the host's log file comes back in the run's log.
vsim::HostRun run_host(const std::string& cards, const std::function<void(const std::string&)>& while_up,
                       const std::vector<std::string>& options = {}) {
  auto dir = std::filesystem::temp_directory_path() / ("kova-host-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "cards") << cards;
  std::string dev = (dir / "dev").string();
  std::vector<std::string> args = {"--dev", dev, "--cards", (dir / "cards").string(), "--log-file",
                                   (dir / "vornsim.log").string(), "--insmod", KOVA_MODULE};
  args.insert(args.end(), options.begin(), options.end());
  vsim::HostRun run = vsim::run_host(VORNSIM, args, [&] { while_up(dev); });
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
  EXPECT_NE(run.log.find("KOVA(101) add adapter nr:2 <PRI-1>"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("vorn_kova: module unloaded."), std::string::npos) << run.log;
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

const std::string two_members =
    "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001 number=100\n"
    "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002 number=200-229\n";

// Two programs on virtual adapter 101, each with its signalling and network entity.
struct TwoPrograms {
  std::optional<vsim::IdiClient> answerer, caller, answer_net, call_net;
};

// Adapter 101 over both cards; the caller calls out on the first member to a number of the
// second, the answerer takes the call, and both data connections come up.
void connect_across_the_members(const std::string& dev, TwoPrograms& p) {
  ASSERT_TRUE(vsim::create_virtual_adapter(dev, 101, {1, 2}));
  p.answerer.emplace(dev, 101, DSIG_ID);
  p.caller.emplace(dev, 101, DSIG_ID);
  vsim::IdiClient &answerer = *p.answerer, &caller = *p.caller;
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
  p.answer_net.emplace(dev, 101, NL_ID);
  p.call_net.emplace(dev, 101, NL_ID);
  vsim::IdiClient &answer_net = *p.answer_net, &call_net = *p.call_net;
  ASSERT_NE(assign_entity(answer_net, {0x10, 0x01, answer_sig, 0}), 0);
  ASSERT_TRUE(answerer.send(answerer.request(CALL_RES, {0})));
  ASSERT_TRUE(answerer.next(2, CALL_IND));
  ASSERT_TRUE(caller.next(2, CALL_CON));
  ASSERT_NE(assign_entity(call_net, {0x10, 0x01, call_sig, 0}), 0);
  ASSERT_TRUE(call_net.send(call_net.request(N_CONNECT, {0})));
  ASSERT_TRUE(answer_net.next(2, N_CONNECT));
  ASSERT_TRUE(answer_net.send(answer_net.request(N_CONNECT_ACK, {0})));
  ASSERT_TRUE(answer_net.next(3, OK));  // read here, so that no return code is left over
  ASSERT_TRUE(call_net.next(2, N_CONNECT_ACK));
}

TEST(KovaInTheHost, TwoProgramsOn101CallEachOtherAcrossTheMembersAndExchangeData) {
  size_t blocks_each_way = 0;
  bool hung_up = false;
  vsim::HostRun run = run_host(two_members, [&](const std::string& dev) {
    TwoPrograms p;
    connect_across_the_members(dev, p);
    if (testing::Test::HasFatalFailure())
      return;
    vsim::IdiClient &answer_net = *p.answer_net, &call_net = *p.call_net;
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
    ASSERT_TRUE(p.caller->send(p.caller->request(HANGUP, {0})));
    hung_up = p.answerer->next(2, HANGUP).has_value();
  });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(blocks_each_way, 16u);
  EXPECT_TRUE(hung_up);
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
}

// One program's side of a bulk exchange: it sends its data in frames, each once the line took
// the one before (0xFF; 0xFC means taken but not yet carried), and keeps what arrives.
struct BulkEnd {
  vsim::IdiClient* net;
  vsim::Bytes out, in;
  size_t sent = 0;
  bool awaiting_rc = false;
  std::string fault;
  size_t held_back = 0;  // frames answered 0xFC

  void send_next(size_t frame) {
    if (awaiting_rc || sent == out.size() || !fault.empty())
      return;
    size_t n = std::min(frame, out.size() - sent);
    if (!net->send(net->request(N_DATA, vsim::Bytes(out.begin() + sent, out.begin() + sent + n))))
      fault = "the send failed";
    sent += n;
    awaiting_rc = true;
  }
  void take(const vsim::Bytes& m) {
    vorn_u32 kind = m[0], code = m[4];
    if (kind == 3 && code == OK && awaiting_rc) {
      awaiting_rc = false;
    } else if (kind == 2 && code == N_DATA) {
      vsim::Bytes data = vsim::indication_data(m);
      in.insert(in.end(), data.begin(), data.end());
    } else if (kind == 3 && code == 0xFC && awaiting_rc) {  // taken; the 0xFF follows once carried
      held_back++;
    } else {
      fault = "unexpected message kind " + std::to_string(kind) + " code " + std::to_string(code) + " after " +
              std::to_string(sent) + " sent, " + std::to_string(in.size()) + " received";
    }
  }
  bool finished() const { return !fault.empty() || (sent == out.size() && !awaiting_rc && in.size() >= out.size()); }
};

vsim::Bytes random_bytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  vsim::Bytes out(n);
  for (vorn_u8& b : out)
    b = static_cast<vorn_u8>(gen());
  return out;
}

// Both directions at once, each end holding its next frame until the line took the last one. The
// line runs at 500000 bytes a second so that a mebibyte each way crosses in seconds.
TEST(KovaInTheHost, TwoProgramsOn101ExchangeAMebibyteEachWayByteExact) {
  constexpr size_t amount = 1 << 20, frame = 2048;
  BulkEnd caller_end, answerer_end;
  caller_end.out = random_bytes(amount, 1);
  answerer_end.out = random_bytes(amount, 2);
  std::chrono::milliseconds took{};
  vsim::HostRun run =
      run_host(two_members,
               [&](const std::string& dev) {
                 TwoPrograms p;
                 connect_across_the_members(dev, p);
                 if (testing::Test::HasFatalFailure())
                   return;
                 caller_end.net = &*p.call_net;
                 answerer_end.net = &*p.answer_net;
                 auto start = std::chrono::steady_clock::now();
                 BulkEnd* ends[] = {&caller_end, &answerer_end};
                 while (!(caller_end.finished() && answerer_end.finished()) &&
                        std::chrono::steady_clock::now() - start < std::chrono::seconds(25)) {
                   for (BulkEnd* e : ends)
                     e->send_next(frame);
                   pollfd fds[] = {{caller_end.net->fd(), POLLIN, 0}, {answerer_end.net->fd(), POLLIN, 0}};
                   if (poll(fds, 2, 5000) <= 0)
                     break;  // five silent seconds: a stalled line
                   for (int i = 0; i < 2; i++)
                     if (fds[i].revents & POLLIN)
                       if (auto m = ends[i]->net->receive(0); m && m->size() >= 16)
                         ends[i]->take(*m);
                 }
                 took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
                 ASSERT_TRUE(p.caller->send(p.caller->request(HANGUP, {0})));
                 EXPECT_TRUE(p.answerer->next(2, HANGUP));
               },
               {"--line-rate", "500000"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(caller_end.fault, "");
  EXPECT_EQ(answerer_end.fault, "");
  EXPECT_GT(caller_end.held_back, 0u) << "the line held the caller back";
  EXPECT_GT(answerer_end.held_back, 0u) << "the line held the answerer back";
  EXPECT_EQ(caller_end.sent, amount);
  EXPECT_EQ(answerer_end.sent, amount);
  EXPECT_FALSE(caller_end.awaiting_rc);
  EXPECT_FALSE(answerer_end.awaiting_rc);
  EXPECT_TRUE(answerer_end.in == caller_end.out) << "received " << answerer_end.in.size();
  EXPECT_TRUE(caller_end.in == answerer_end.out) << "received " << caller_end.in.size();
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
  std::cout << "1 MiB each way in " << took.count() << " ms\n";
}

}  // namespace
