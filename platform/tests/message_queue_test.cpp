// The bounded queue behind every connection the host serves: sends that never wait, what the
// program does not read kept in order up to the bound, and nothing kept for a program that is gone.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "host/message_queue.h"

namespace {

using vsim::Bytes;
using vsim::MessageQueue;

// The nth message: its number in its first bytes, then filler.
Bytes numbered(vorn_u32 n, size_t size = 16) {
  // The size must be at least the four bytes of the number, which is copied over the start of the
  // filler.
  Bytes message(size, 0xA5);
  std::memcpy(message.data(), &n, sizeof n);
  return message;
}

// Reads back what numbered() stored; copying avoids relying on the buffer's alignment.
vorn_u32 number_of(const Bytes& message) {
  vorn_u32 n;
  std::memcpy(&n, message.data(), sizeof n);
  return n;
}

class MessageQueueTest : public ::testing::Test {
 protected:
  // A SOCK_SEQPACKET socket keeps message boundaries, so one recv() gives exactly one message.
  void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0); }
  void TearDown() override {
    close(ends[0]);
    if (ends[1] >= 0)
      close(ends[1]);
  }
  // Everything the program's end holds now, in order.
  std::vector<Bytes> read_all() {
    std::vector<Bytes> out;
    Bytes buffer(4096);
    // With MSG_DONTWAIT an empty socket returns -1, which ends the loop. A message longer than the
    // buffer would be cut; the tests use at most 200 bytes.
    for (ssize_t n; (n = recv(ends[1], buffer.data(), buffer.size(), MSG_DONTWAIT)) >= 0;)
      out.emplace_back(buffer.begin(), buffer.begin() + n);
    return out;
  }
  int ends[2];  // the host's, the program's
};

TEST_F(MessageQueueTest, KeepsUpToItsBoundAndNoMore) {
  MessageQueue queue;
  size_t kept = 0;
  while (queue.keep(numbered(static_cast<vorn_u32>(kept), 100)))
    kept++;
  // Each message is charged its size plus a fixed keeping cost, and only whole messages fit.
  EXPECT_EQ(kept, MessageQueue::kLimit / (100 + MessageQueue::kKeepingCost));
  EXPECT_LE(queue.charged(), MessageQueue::kLimit);
  EXPECT_FALSE(queue.keep(Bytes(100))) << "full";
  EXPECT_FALSE(queue.keep(Bytes(MessageQueue::kLimit))) << "too large for any queue";
  for (size_t i = 0; i < kept; i++)
    ASSERT_EQ(number_of(queue.take()), i);
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.charged(), 0u);
  // Size and cost add up to exactly kLimit, so the bound itself is still allowed.
  EXPECT_TRUE(queue.keep(Bytes(MessageQueue::kLimit - MessageQueue::kKeepingCost))) << "room again";
}

TEST_F(MessageQueueTest, SendsWithoutWaitingAndKeepsWhatTheProgramHasNoRoomFor) {
  MessageQueue queue;
  vorn_u32 sent = 0;
  // The socket takes messages until its buffer is full; the first one it refuses is kept and ends
  // the loop. That one is in sent too, hence the minus one below.
  while (queue.empty()) {
    ASSERT_TRUE(queue.send(ends[0], numbered(sent)));
    sent++;
    ASSERT_LT(sent, 100000u) << "the program's end never filled";
  }
  size_t taken_at_once = sent - 1;
  for (int i = 0; i < 10; i++)
    ASSERT_TRUE(queue.send(ends[0], numbered(sent++))) << "kept behind the first one waiting";
  // The one that ended the loop and the ten after it, 16 bytes each.
  EXPECT_EQ(queue.charged(), 11 * (16 + MessageQueue::kKeepingCost));

  std::vector<Bytes> received = read_all();
  EXPECT_EQ(received.size(), taken_at_once);
  // Reading makes room in the socket, but kept messages move only on flush(), so the two take
  // turns until the queue is empty.
  while (!queue.empty()) {
    ASSERT_TRUE(queue.flush(ends[0]));
    std::vector<Bytes> more = read_all();
    received.insert(received.end(), more.begin(), more.end());
  }
  ASSERT_EQ(received.size(), sent);
  for (vorn_u32 i = 0; i < sent; i++)
    ASSERT_EQ(number_of(received[i]), i) << "in order";
}

TEST_F(MessageQueueTest, AFullQueueRefusesTheMessageThatWouldPassTheBound) {
  MessageQueue queue;
  bool refused = false;
  // The count is a limit for the test itself: a queue that never refused would fail the check
  // below instead of looping forever.
  for (vorn_u32 i = 0; i < 200000 && !refused; i++)
    refused = !queue.send(ends[0], numbered(i, 200));
  EXPECT_TRUE(refused) << "a program that never reads";
  EXPECT_LE(queue.charged(), MessageQueue::kLimit);
}

TEST_F(MessageQueueTest, NothingIsKeptForAProgramThatIsGone) {
  MessageQueue queue;
  // Something has to be waiting in the queue, or flush() would have nothing to drop.
  while (queue.empty())
    ASSERT_TRUE(queue.send(ends[0], numbered(0)));
  close(ends[1]);
  // Tells TearDown() that this end is closed already.
  ends[1] = -1;
  EXPECT_FALSE(queue.flush(ends[0]));
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.charged(), 0u);
  EXPECT_FALSE(queue.send(ends[0], numbered(1))) << "a send to a program that is gone closes the connection";
  EXPECT_TRUE(queue.empty());
}

}  // namespace
