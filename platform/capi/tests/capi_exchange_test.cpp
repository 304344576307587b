// The exchange over its sockets: the device socket, write statuses and the control socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vorn/capi_exchange.h>
#include <vorn/capi_socket.h>

#include "capi_test_app.h"

namespace {

using namespace capi_test;
namespace ws = vorn_capi_socket;

// mkdtemp fills in the X's in place, so the pattern is a writable local array, and the name is
// copied into the returned string before the array goes away.
std::string temp_dir() {
  char pattern[] = "/tmp/capi_exchange_XXXXXX";
  return mkdtemp(pattern);
}

// Each command uses a connection of its own. The result is empty when connecting, sending or
// receiving fails, so comparing with "ok" also catches a control socket that is not there.
std::string control(const std::string& path, const std::string& line) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && send(fd, line.data(), line.size(), 0) >= 0) {
    char buffer[512];
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) reply.assign(buffer, size_t(n));
  }
  close(fd);
  return reply;
}

class capi_exchange_test : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_dir();
    exchange = std::make_unique<vorn_capi::capi_exchange>(dir);
    std::string error;
    ASSERT_TRUE(exchange->start(&error)) << error;
  }
  // The exchange must go first: rmdir fails as long as a socket file is left in the directory.
  void TearDown() override {
    exchange.reset();
    rmdir(dir.c_str());
  }
  std::string dir;
  std::unique_ptr<vorn_capi::capi_exchange> exchange;
};

TEST_F(capi_exchange_test, serves_the_device_and_carries_a_call) {
  struct stat st;
  ASSERT_EQ(stat((dir + "/capi20").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  test_app a(exchange->device_path()), b(exchange->device_path());
  ASSERT_TRUE(a.connected() && b.connected());
  frame version;
  EXPECT_EQ(a.control(ws::op_get_version, frame(16), &version), 0);
  EXPECT_EQ(ws::get32(version.data()), 2u);
  ASSERT_GT(a.register_app(7, 128), 0);
  ASSERT_GT(b.register_app(7, 128), 0);
  EXPECT_NE(a.id(), b.id());
  using vorn_capi::message_builder;
  // The second dword is the CIP mask: 4 is bit 2, which matches the call made below with CIP value
  // 2.
  ASSERT_EQ(b.put(message_builder(0x8005, b.id(), 0, 1).dword(0).dword(4).dword(0).structure({}).structure({}).finish()), 0);
  EXPECT_EQ(code_of(b.get()), 0x8105);
  EXPECT_EQ(exchange->command("status"), "ok apps=2 registered=2 listening=1 calls=0 active=0");
  ASSERT_EQ(a.put(message_builder(0x8002, a.id(), 0, 1).word(2).structure({0x81, '7'}).structure({}).structure({})
                      .structure({}).structure({}).structure({}).structure({}).structure({}).structure({}).finish()), 0);
  frame conf = a.get();
  EXPECT_EQ(code_of(conf), 0x8102);
  EXPECT_EQ(word_at(conf, 2), a.id()) << "messages carry the receiving application's id";
  EXPECT_EQ(code_of(b.get()), 0x8202);
  // 8202 bytes of value 1 begin with the length word 0x0101, so the frame counts as a message and
  // not as a control frame; the refusal therefore has to come back as a write status.
  frame oversized(ws::max_frame + 10, 1);
  EXPECT_EQ(a.put(oversized), -EMSGSIZE);
}

// No data is sent here, so pace, clear-after and queue-full are checked only for being accepted;
// the profile and the refusal are then observed through the device socket.
TEST_F(capi_exchange_test, control_socket_sets_profile_and_faults) {
  std::string ctl = exchange->control_path();
  EXPECT_EQ(control(ctl, "profile controllers=2 b3=0x1"), "ok");
  EXPECT_EQ(control(ctl, "pace 8000"), "ok");
  EXPECT_EQ(control(ctl, "refuse 17"), "ok");
  EXPECT_EQ(control(ctl, "clear-after 1000 41"), "ok");
  EXPECT_EQ(control(ctl, "queue-full 3"), "ok");
  // rfind from position 0 can match only at the start, so a result of 0 means that the reply
  // begins with "error", whatever text follows.
  EXPECT_EQ(control(ctl, "refuse 300").rfind("error", 0), 0u);
  EXPECT_EQ(control(ctl, "profile colour=3").rfind("error", 0), 0u);
  EXPECT_EQ(control(ctl, "launch").rfind("error", 0), 0u);

  test_app a(exchange->device_path());
  frame record(64);
  ws::put32(record.data(), 2);
  frame profile;
  ASSERT_EQ(a.control(ws::op_get_profile, record, &profile), 0);
  // control() has cut off the 8-byte reply header, so offsets count from the start of the record:
  // the controller count at 0, the B3 protocols at 16.
  EXPECT_EQ(ws::get16(profile.data()), 2);
  EXPECT_EQ(ws::get32(profile.data() + 16), 1u);
  ASSERT_GT(a.register_app(7, 128), 0);
  using vorn_capi::message_builder;
  ASSERT_EQ(a.put(message_builder(0x8002, a.id(), 0, 1).word(2).structure({0x81, '7'}).structure({}).structure({})
                      .structure({}).structure({}).structure({}).structure({}).structure({}).structure({}).finish()), 0);
  EXPECT_EQ(code_of(a.get()), 0x8102);
  frame d = a.get();
  EXPECT_EQ(code_of(d), 0x8204);
  // The cause goes into the low byte with 0x80 set: 17 is 0x11, which gives 0x3491. A call that
  // merely finds no listener ends with 0x3492, so this value shows the injected refusal at work.
  EXPECT_EQ(word_at(d, 12), 0x3491) << "the refused call carries cause 17";
}

TEST_F(capi_exchange_test, stop_removes_the_sockets) {
  exchange->stop();
  struct stat st;
  EXPECT_NE(stat((dir + "/capi20").c_str(), &st), 0);
  EXPECT_NE(stat((dir + "/capi20.ctl").c_str(), &st), 0);
}

// An application that writes and never reads: the exchange stops taking its writes once its
// queue is full, instead of keeping everything it answers.
TEST_F(capi_exchange_test, application_that_never_reads_is_not_read_either) {
  test_app a(exchange->device_path());
  ASSERT_GT(a.register_app(7, 128), 0);
  // Non-blocking, so that held-back writes show up as a poll timeout or a failed send and cannot
  // hang the test.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, exchange->device_path().c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  frame reg = control_request(ws::op_register, register_record(7, 128));
  ASSERT_EQ(send(fd, reg.data(), reg.size(), 0), ssize_t(reg.size()));
  using vorn_capi::message_builder;
  // The application id stays 0 because the assigned one is in a reply that this socket never
  // reads.
  frame listen = message_builder(0x8005, 0, 0, 1).dword(0).dword(4).dword(0).structure({}).structure({}).finish();
  int sent = 0;
  for (; sent < 20000; ++sent) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 1000) <= 0 || send(fd, listen.data(), listen.size(), 0) < 0) break;
  }
  EXPECT_LT(sent, 5000) << "writes are held back once the queue is full";
  // Calls pass the full application by; another one is still served.
  ASSERT_EQ(a.put(message_builder(0x8002, a.id(), 0, 1).word(2).structure({0x81, '7'}).structure({}).structure({})
                      .structure({}).structure({}).structure({}).structure({}).structure({}).structure({}).finish()), 0);
  EXPECT_EQ(code_of(a.get()), 0x8102);
  // Cause 18 (0x12 with 0x80 set), no user responding: the only listener for CIP value 2 is the
  // application whose queue is full.
  EXPECT_EQ(word_at(a.get(), 12), 0x3492);
  close(fd);
}

}  // namespace
