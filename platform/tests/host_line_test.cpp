// Calls through a running host: two programs on the IDI channel call each other, and the far
// end at DIR/line.ctl calls a program that listens.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "vorn_xdi.h"

namespace {

using vsim::Bytes;
using vsim::IdiClient;

vorn_u32 word(const Bytes& m, size_t at) {
  vorn_u32 v = 0;
  if (m.size() >= at + 4)
    std::memcpy(&v, m.data() + at, 4);
  return v;
}

// Reads messages until one of this kind (3 return code, 2 indication) and code; nullopt on time-out.
std::optional<Bytes> next(IdiClient& client, vorn_u32 kind, vorn_u32 code) {
  for (int i = 0; i < 20; i++) {
    auto m = client.receive(5000);
    if (!m)
      return std::nullopt;
    if (word(*m, 0) == kind && word(*m, 4) == code)
      return m;
  }
  return std::nullopt;
}

// The data of an indication message.
Bytes data_of(const Bytes& m) { return m.size() > 152 ? Bytes(m.begin() + 152, m.end()) : Bytes{}; }

bool contains(const Bytes& data, const Bytes& part) {
  return std::search(data.begin(), data.end(), part.begin(), part.end()) != data.end();
}

std::string control(const std::string& dev, const std::string& command) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dev + "/line.ctl";
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      send(fd, command.data(), command.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(command.size())) {
    char buffer[4096];
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n > 0)
      reply.assign(buffer, n);
  }
  close(fd);
  return reply;
}

// Assigns the program's entity; returns its id (0 when refused).
vorn_u8 assign(IdiClient& client, const Bytes& data = {0}) {
  if (!client.send(client.request(ASSIGN, data)))
    return 0;
  auto rc = next(client, 3, ASSIGN_OK);
  return rc ? static_cast<vorn_u8>(word(*rc, 12)) : 0;
}

TEST(HostLine, TwoProgramsCallEachOtherAndTheFarEndCallsAListener) {
  auto dir = std::filesystem::temp_directory_path() / ("vornsim-line-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string dev = (dir / "dev").string();
  vsim::HostRun run = vsim::run_host(
      VORNSIM, {"--dev", dev, "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards"}, [&] {
        IdiClient answerer(dev, 2, DSIG_ID), caller(dev, 1, DSIG_ID);
        vorn_u8 answer_sig = assign(answerer), call_sig = assign(caller);
        ASSERT_NE(answer_sig, 0);
        ASSERT_NE(call_sig, 0);
        ASSERT_TRUE(answerer.send(answerer.request(INDICATE_REQ, {0})));
        ASSERT_TRUE(next(answerer, 3, OK));
        Bytes setup = {0x70, 0x08, 0x81, '5', '5', '5', '2', '0', '0', '5', 0x04, 0x02, 0x88, 0x90};
        ASSERT_TRUE(caller.send(caller.request(CALL_REQ, setup)));
        ASSERT_TRUE(next(caller, 3, OK));
        auto offer = next(answerer, 2, INDICATE_IND);
        ASSERT_TRUE(offer);
        EXPECT_TRUE(contains(data_of(*offer), {'5', '5', '5', '2', '0', '0', '5'}));
        EXPECT_TRUE(contains(data_of(*offer), {'5', '5', '5', '1', '0', '0', '1'})) << "the caller's own number";

        IdiClient answer_net(dev, 2, NL_ID), call_net(dev, 1, NL_ID);
        ASSERT_NE(assign(answer_net, {0x10, 0x01, answer_sig}), 0);
        ASSERT_TRUE(answerer.send(answerer.request(CALL_RES, {0})));
        ASSERT_TRUE(next(answerer, 2, CALL_IND));
        ASSERT_TRUE(next(caller, 2, CALL_CON));
        ASSERT_NE(assign(call_net, {0x10, 0x01, call_sig}), 0);
        ASSERT_TRUE(call_net.send(call_net.request(N_CONNECT, {0})));
        ASSERT_TRUE(next(answer_net, 2, N_CONNECT));
        ASSERT_TRUE(answer_net.send(answer_net.request(N_CONNECT_ACK, {0})));
        ASSERT_TRUE(next(call_net, 2, N_CONNECT_ACK));
        ASSERT_TRUE(call_net.send(call_net.request(N_DATA, {'h', 'e', 'l', 'l', 'o'})));
        auto data = next(answer_net, 2, N_DATA);
        ASSERT_TRUE(data);
        EXPECT_EQ(data_of(*data), (Bytes{'h', 'e', 'l', 'l', 'o'}));

        ASSERT_TRUE(caller.send(caller.request(HANGUP, {0})));
        auto hangup = next(answerer, 2, HANGUP);
        ASSERT_TRUE(hangup);
        EXPECT_EQ(data_of(*hangup), (Bytes{0x7F, 0x03, 0x08, 0x90, 0x00}));

        // The far end calls a program listening on card 1.
        IdiClient listener(dev, 1, DSIG_ID);
        ASSERT_NE(assign(listener), 0);
        ASSERT_TRUE(listener.send(listener.request(INDICATE_REQ, {0})));
        ASSERT_TRUE(next(listener, 3, OK));
        std::string placed = control(dev, "call 7770 5551002 speech");
        EXPECT_EQ(placed.substr(0, 3), "ok ");
        auto far_offer = next(listener, 2, INDICATE_IND);
        ASSERT_TRUE(far_offer);
        EXPECT_TRUE(contains(data_of(*far_offer), {'7', '7', '7', '0'}));
        EXPECT_EQ(control(dev, "clear " + placed.substr(3)), "ok");
        EXPECT_TRUE(next(listener, 2, HANGUP));
        EXPECT_EQ(control(dev, "status"), "ok 0 calls");
        EXPECT_EQ(control(dev, "launch"), "error unknown command: launch");
      });
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace
