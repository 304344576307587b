// The host's control channel and configuration device, spoken to as a program does.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>

#include "card/core.h"
#include "host/control_channel.h"
#include "host/didd_device.h"

namespace {

using Bytes = std::vector<vorn_u8>;

// A SOCK_SEQPACKET socket keeps message borders, so one send is one command and one recv one whole
// answer. The descriptor belongs to the caller, also when the connect failed and was reported.
int connect_to(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The copy stops one byte short of the zeroed array, so the path always ends in a zero.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0) << path;
  return fd;
}

class ControlChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The services put their sockets in this folder, so it has to exist before they start.
    std::filesystem::create_directories(dev);
    control = vsim::start_control_channel({dev, core});
    didd = vsim::start_didd_device({dev, core});
  }
  void TearDown() override {
    // The services go before the folder that holds their sockets, and before the core they were
    // started with, which as a member outlives TearDown.
    control.reset();
    didd.reset();
    std::filesystem::remove_all(dev);
  }
  // One operation: connect, one command (and data), the answer if any arrives, close.
  std::optional<Bytes> command(vorn_u32 adapter, vorn_u32 code, std::array<vorn_u32, 4> params = {},
                               const Bytes& data = {}) {
    int fd = connect_to(dev + "/Vorns");
    // A command is six 32-bit words, 24 bytes: adapter, code and four parameters. Data for the
    // card follows in the same message.
    Bytes message(24);
    vorn_u32 words[6] = {adapter, code, params[0], params[1], params[2], params[3]};
    std::memcpy(message.data(), words, 24);
    message.insert(message.end(), data.begin(), data.end());
    EXPECT_EQ(send(fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
    std::optional<Bytes> answer;
    pollfd p = {fd, POLLIN, 0};
    // No answer shows in two ways: nothing arrives within 2 s, or the host closes the connection
    // and recv returns 0. Both leave the result empty.
    if (poll(&p, 1, 2000) == 1) {
      // Whatever does not fit the buffer is cut off a SOCK_SEQPACKET message, so the buffer is far
      // larger than the answers the tests expect.
      Bytes buffer(128 * 1024);
      ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
      if (n > 0)
        answer = Bytes(buffer.begin(), buffer.begin() + n);
    }
    close(fd);
    return answer;
  }
  // The answer must hold at least at + 4 bytes; nothing here checks it.
  vorn_u32 word(const Bytes& b, size_t at = 0) {
    vorn_u32 v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }

  std::string dev = (std::filesystem::temp_directory_path() / ("ctl-test-" + std::to_string(getpid()))).string();
  vsim::CoreDriver core;
  // The commands address the card by its logical number, 2. The reference points into core, which
  // is therefore declared before it.
  vsim::Card& card = core.add_card({.name = "PRI-1",
                                    .channels = 30,
                                    .serial = 0x02000123,
                                    .card_type = 17,
                                    .logical_number = 2,
                                    .state = 1,
                                    .hardware_info = {1, 2, 3},
                                    .pci = {1, 2, 3, 4, 5, 6, 7, 8, 0x1FF},
                                    .log = {{0xAA}, {0xBB}}});
  std::unique_ptr<vsim::DeviceService> control, didd;
};

TEST_F(ControlChannelTest, AnswersEachCommandWithItsExactSize) {
  struct Case {
    vorn_u32 code;
    size_t size;
  } cases[] = {{0, 4}, {4, 4}, {5, 36}, {9, 4}, {10, 144}, {14, 12}, {15, 60}};
  for (const Case& c : cases) {
    auto answer = command(2, c.code);
    ASSERT_TRUE(answer) << c.code;
    EXPECT_EQ(answer->size(), c.size) << c.code;
  }
  EXPECT_EQ(word(*command(2, 0)), 17u);
  EXPECT_EQ(word(*command(2, 4)), 0x02000123u);
  // The answer to code 5 is the nine pci words, 9 * 4 = 36 bytes, so the last one, 0x1FF, starts
  // at byte 32.
  EXPECT_EQ(word(*command(2, 5), 32), 0x1FFu);
  // Three bytes are configured and the answer has a fixed 60, so the rest up to hw[59] is zero.
  Bytes hw = *command(2, 15);
  EXPECT_EQ(hw[0], 1);
  EXPECT_EQ(hw[59], 0);
}

// Each read takes a block off the card's queue. Every command here uses a connection of its own,
// so the queue belongs to the card and not to the connection. An empty queue still answers, with
// 144 zero bytes.
TEST_F(ControlChannelTest, LogBlocksComeOutOldestFirstThenEmpty) {
  EXPECT_EQ((*command(2, 10))[0], 0xAA);
  EXPECT_EQ((*command(2, 10))[0], 0xBB);
  EXPECT_EQ(*command(2, 10), Bytes(144, 0));
  card.control().queue_log_block({0xCC, 0xDD});
  EXPECT_EQ((*command(2, 10))[1], 0xDD);
}

TEST_F(ControlChannelTest, StopAndStartChangeTheState) {
  EXPECT_EQ(word(*command(2, 9)), 1u);
  // Code 8 stops the card and code 7 starts it. Neither answers, so the effect is read back with
  // code 9: 1, then 0, then 1 again.
  EXPECT_FALSE(command(2, 8)) << "no answer to stop";
  EXPECT_EQ(word(*command(2, 9)), 0u);
  EXPECT_FALSE(command(2, 7, {0, 0}));
  EXPECT_EQ(word(*command(2, 9)), 1u);
}

TEST_F(ControlChannelTest, MemoryWrittenIsReadBack) {
  EXPECT_FALSE(command(2, 1, {0, 0x100, 4, 4}, {9, 8, 7, 6}));
  EXPECT_EQ(*command(2, 3, {0, 0x100, 4, 0}), (Bytes{9, 8, 7, 6}));
  // In 32 bits 0xFFFFFFF0 + 0x100 wraps round to 0xF0, which would look like a valid end. The read
  // has to be refused all the same.
  EXPECT_FALSE(command(2, 3, {0, 0xFFFFFFF0, 0x100, 0})) << "beyond the card's memory";
}

TEST_F(ControlChannelTest, UnknownAdaptersAndCommandsCloseTheConnection) {
  EXPECT_FALSE(command(7, 0));
  EXPECT_FALSE(command(0, 0));
  EXPECT_FALSE(command(2, 99));
}

TEST_F(ControlChannelTest, ConfigurationRecordsArriveOnTheHandedDescriptor) {
  // The records are set with kind 10 first and kind 6 second, and are expected in the order of
  // their kinds.
  core.directory().set_config(10, "KOVA101", 0, "Debug\\AutoDumpToSec", 1, {0x2C, 0x01});
  core.directory().set_config(6, "", 1, "Global\\Options", 2, {1});
  int connection = connect_to(dev + "/VornsDIDD");
  char byte;
  iovec io = {&byte, 1};
  alignas(cmsghdr) char control_data[CMSG_SPACE(sizeof(int))];
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  message.msg_control = control_data;
  message.msg_controllen = sizeof(control_data);
  // The descriptor travels as ancillary data beside a single ordinary byte, hence the result of 1.
  ASSERT_EQ(recvmsg(connection, &message, 0), 1);
  int records;
  // The kernel made this descriptor a new one of the test's own, so it is closed apart from the
  // connection.
  std::memcpy(&records, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof(int));

  std::vector<std::string> texts;
  vorn_u32 next = 2;
  // Each 4-byte write asks for the next record. The one here fetches the first, and the loop asks
  // again after each read.
  ASSERT_EQ(write(records, &next, 4), 4);
  for (;;) {
    pollfd p = {records, POLLIN, 0};
    // The poll does not wait: a record has to be readable as soon as the write returns, and the
    // first request that brings none ends the loop.
    if (poll(&p, 1, 0) != 1)
      break;
    char buffer[4096];
    ssize_t n = read(records, buffer, sizeof(buffer));
    ASSERT_GT(n, 0);
    texts.emplace_back(buffer, n);
    ASSERT_EQ(write(records, &next, 4), 4);
  }
  close(records);
  close(connection);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "kind=6 name= instance=1 path=Global\\Options type=2 value=01");
  EXPECT_EQ(texts[1], "kind=10 name=KOVA101 instance=0 path=Debug\\AutoDumpToSec type=1 value=2c 01");
}

}  // namespace
