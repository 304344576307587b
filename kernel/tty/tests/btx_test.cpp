// The BTX converter of a port on its own: a block sequence from the B channel collected up to
// 2048 bytes and discarded to its end beyond, and the side data kept while a block is held.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framing.h"
#include "port.h"

namespace {

using bytes = std::vector<vorn_u8>;

constexpr vorn_u16 ordinary = 0x0001, continued = 0x0104, last = 0x0004;

class Btx : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = std::make_unique<Port>();
    btxUp(port_.get());
  }
  btx_state& state() { return port_framing_of(port_.get())->btx; }
  // A block of `size` bytes of `fill` from the B channel; what goes to the tty.
  bytes block(vorn_u16 header, size_t size, vorn_u8 fill = 'a') {
    bytes in{static_cast<vorn_u8>(header), static_cast<vorn_u8>(header >> 8)};
    in.insert(in.end(), size, fill);
    vorn_u8* data = in.data();
    int n = btxRecv(port_.get(), &data, static_cast<int>(in.size()), buffer_, sizeof(buffer_));
    return bytes(data, data + n);
  }
  std::unique_ptr<Port> port_;
  vorn_u8 buffer_[3200];
};

const bytes block_ready{0x04, 0x10, 0x05};

struct Sequence {
  const char* what;
  std::vector<std::pair<vorn_u16, size_t>> blocks;  // header and size of each
  bytes last_answer;                                 // what the tty got for the last block
  vorn_u8 state;
  vorn_u16 filled;
  vorn_u32 dropped;
  bool passes_after = true;  // an ordinary block then passes (else it is side data of the held block)
};

class BtxSequence : public Btx, public ::testing::WithParamInterface<Sequence> {};

TEST_P(BtxSequence, EndsInItsState) {
  const Sequence& c = GetParam();
  bytes answer;
  for (auto [header, size] : c.blocks)
    answer = block(header, size);
  EXPECT_EQ(answer, c.last_answer) << c.what;
  EXPECT_EQ(state().state, c.state);
  EXPECT_EQ(state().filled, c.filled);
  EXPECT_EQ(state().dropped, c.dropped);
  EXPECT_EQ(block(ordinary, 2, 'k'), c.passes_after ? bytes({'k', 'k'}) : bytes{}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, BtxSequence,
    ::testing::Values(
        Sequence{"exactly 2048 bytes are held", {{continued, 1000}, {continued, 1000}, {last, 48}}, block_ready, 3,
                 2048, 0, false},
        Sequence{"a continued block beyond 2048 discards to the sequence's end",
                 {{continued, 2000}, {continued, 49}}, {}, 2, 2000, 1},
        Sequence{"while discarding, continued blocks are dropped", {{continued, 2000}, {continued, 49}, {continued, 5}},
                 {}, 2, 2000, 1},
        Sequence{"the last block ends the discarding, itself dropped",
                 {{continued, 2000}, {continued, 49}, {last, 5}}, {}, 0, 2000, 1},
        Sequence{"a last block beyond 2048 drops the sequence at once", {{continued, 2000}, {last, 49}}, {}, 0, 2000, 1},
        Sequence{"an ordinary block while discarding passes and ends it", {{continued, 2000}, {continued, 49}, {ordinary, 3}},
                 bytes(3, 'a'), 0, 2000, 1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(Btx, WhileABlockIsHeldSideDataIsKeptUpTo256Bytes) {
  ASSERT_EQ(block(last, 10), block_ready);
  EXPECT_TRUE(block(ordinary, 200, 's').empty());
  EXPECT_TRUE(block(ordinary, 56, 't').empty());
  EXPECT_EQ(state().side_length, 256);
  EXPECT_TRUE(block(ordinary, 1, 'u').empty());
  EXPECT_TRUE(block(continued, 1, 'v').empty());
  EXPECT_EQ(state().side_length, 256) << "what does not fit is dropped whole";
  EXPECT_EQ(state().dropped, 2u);
  bytes side(state().side, state().side + state().side_length);
  bytes expected(200, 's');
  expected.insert(expected.end(), 56, 't');
  EXPECT_EQ(side, expected);
  EXPECT_EQ(state().filled, 10) << "the held block stays as it was";
}

}  // namespace
