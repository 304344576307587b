// A port's message rings at their exact end: the frame ring of received frames and the transmit
// ring of units waiting for the channel. Each sits in a block with spare bytes behind it, so a
// message written past the ring's end would pass unseen by the address sanitizer: the spare bytes
// are watched instead.
#include <cstring>
#include <vector>

#include "layers_fixture.h"

namespace ttytest {
namespace {

enum Ring { FRAMES, TRANSMIT };

struct EndCase {
  const char* what;
  Ring ring;
  std::vector<int> before;  // lengths queued first
  int length;               // then this one
  bool taken;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.what; }

class PortRingEnd : public OnePortTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  // Queues one message of `length` bytes into the ring; whether it was taken.
  bool put(Ring ring, int length) {
    std::vector<vorn_u8> data(length, 0x5A);
    bool taken = false;
    locked([&] {
      if (ring == FRAMES) {
        port_->errors = 0;
        portRxEnqueue(port_, data.data(), length, 1);
        taken = !(port_->errors & CE_RXOVER);
      } else {
        port_->tx_held = 1;  // the units wait in the ring
        taken = portXmit(port_, data.data(), length, N_DATA) == 1;
      }
    });
    return taken;
  }
};

TEST_P(PortRingEnd, TakesAMessageEndingOnTheLastUnitAndNoneOneUnitLonger) {
  const EndCase& c = GetParam();
  vorn_msg_queue* q = c.ring == FRAMES ? &port_->rx_msgs : &port_->tx_ring;
  constexpr size_t spare = 512;  // behind the ring in its block
  std::vector<vorn_u8> canary(spare, 0xC3);
  std::memcpy(q->end, canary.data(), spare);
  for (int length : c.before)
    ASSERT_TRUE(put(c.ring, length));
  vorn_u32 messages = queueMsgCount(q);
  EXPECT_EQ(put(c.ring, c.length), c.taken);
  EXPECT_EQ(queueMsgCount(q), messages + (c.taken ? 1 : 0));
  if (c.taken) {
    EXPECT_EQ(q->tail, q->end) << "the last message ends on the ring's last unit";
  }
  EXPECT_EQ(std::vector<vorn_u8>(q->end, q->end + spare), canary) << "nothing written behind the ring";
  locked([&] {
    queueReset(&port_->rx_msgs);
    PortPurge(port_, 0);
    port_->tx_held = 0;
  });
}

const std::vector<int> full_units(31, 2048);

// A received frame takes its length and a 4-byte header, rounded to 4: two frames of 2044 bytes
// fill the 4096 bytes. A transmit unit also carries its 2-byte code, a unit of 2048 bytes
// takes 2056: 31 of them leave 1800 bytes, a unit of 1794 bytes.
INSTANTIATE_TEST_SUITE_P(
    Limits, PortRingEnd,
    ::testing::Values(EndCase{"frames: the last ends on the end", FRAMES, {2044}, 2044, true},
                      EndCase{"frames: one unit longer", FRAMES, {2044}, 2048, false},
                      EndCase{"frames: far over", FRAMES, {2044}, 30000, false},
                      EndCase{"frames: one filling the ring", FRAMES, {}, 4092, true},
                      EndCase{"frames: one a unit longer than the ring", FRAMES, {}, 4096, false},
                      EndCase{"transmit: the last ends on the end", TRANSMIT, full_units, 1794, true},
                      EndCase{"transmit: one unit longer", TRANSMIT, full_units, 1798, false},
                      EndCase{"transmit: far over", TRANSMIT, full_units, 20000, false}));

}  // namespace
}  // namespace ttytest
