// The software HDLC receiver on bit streams built here: frames at every bit offset, flags shared
// and repeated, the shortest frames, and what it drops and counts: a wrong FCS, an abort, a bit
// slip, a frame longer than its buffer.
#include <gtest/gtest.h>

#include <vector>

#include "hdlc_rx.h"
#include "isdn.h"
#include "line/hdlc.h"

namespace {

using bytes = std::vector<vorn_u8>;

// Bits least significant first, as the line sends them.
struct bit_writer {
  bytes out;
  int used = 0;
  void bit(int b) {
    if (used % 8 == 0)
      out.push_back(0);
    if (b)
      out.back() |= static_cast<vorn_u8>(1 << (used % 8));
    used++;
  }
  void flag() {
    for (int b : {0, 1, 1, 1, 1, 1, 1, 0})
      bit(b);
  }
  // The bytes zero-stuffed, with their FCS unless told otherwise.
  void frame(const bytes& data, bool with_fcs = true) {
    bytes all = data;
    if (with_fcs) {
      vorn_u16 fcs = static_cast<vorn_u16>(~vsim::line::fcs16(0xFFFF, data.data(), data.size()));
      all.push_back(static_cast<vorn_u8>(fcs));
      all.push_back(static_cast<vorn_u8>(fcs >> 8));
    }
    int ones = 0;
    for (vorn_u8 byte : all)
      for (int i = 0; i < 8; i++) {
        int b = (byte >> i) & 1;
        bit(b);
        ones = b ? ones + 1 : 0;
        if (ones == 5) {
          bit(0);
          ones = 0;
        }
      }
  }
  void ones(int n) {
    for (int i = 0; i < n; i++)
      bit(1);
  }
  bytes done() {
    while (used % 8)
      bit(1);
    return out;
  }
};

struct receiver {
  hdlc_rx rx;
  receiver() { vorn_init_hdlc_rx_process(&rx, nullptr, "test"); }
  std::vector<bytes> feed(const bytes& data) {
    std::vector<bytes> frames;
    for (vorn_u8 b : data) {
      int n = -1;
      const vorn_u8* f = vorn_hdlc_rx_process(&rx, b, &n);
      if (f)
        frames.emplace_back(f, f + n);
      else
        EXPECT_EQ(n, 0);
    }
    return frames;
  }
};

TEST(HdlcReceiver, FindsAFrameAtEveryBitOffset) {
  for (int offset = 0; offset < 8; offset++) {
    bit_writer w;
    w.ones(offset + 3);
    w.flag();
    w.frame({0x01, 0x3F});
    w.flag();
    receiver r;
    EXPECT_EQ(r.feed(w.done()), std::vector<bytes>{bytes({0x01, 0x3F})}) << "offset " << offset;
    EXPECT_EQ(r.rx.counts.frames, 1u);
  }
}

TEST(HdlcReceiver, TakesWhatTheLineEncoderSends) {
  bytes data;
  for (int i = 0; i < 300; i++)
    data.push_back(static_cast<vorn_u8>(i * 7));  // many runs of ones to stuff
  receiver r;
  EXPECT_EQ(r.feed(vsim::line::hdlc_encoder().encode(data)), std::vector<bytes>{data});
}

TEST(HdlcReceiver, OneByteAndItsFcsIsAFrameButTheFcsAloneIsNot) {
  bit_writer w;
  w.flag();
  w.frame({0x42});
  w.flag();
  w.frame({});
  w.flag();
  receiver r;
  EXPECT_EQ(r.feed(w.done()), std::vector<bytes>{bytes({0x42})});
  EXPECT_EQ(r.rx.counts.too_short, 1u);
}

TEST(HdlcReceiver, RepeatedAndSharedFlagsSeparateFrames) {
  bit_writer w;
  w.flag();
  w.flag();
  w.flag();
  w.frame({1, 2, 3});
  w.flag();  // closes the first and opens the second
  w.frame({4, 5});
  for (int b : {0, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0})  // two flags sharing a zero
    w.bit(b);
  w.frame({6});
  w.flag();
  receiver r;
  EXPECT_EQ(r.feed(w.done()), (std::vector<bytes>{{1, 2, 3}, {4, 5}, {6}}));
  EXPECT_EQ(r.rx.counts.misaligned + r.rx.counts.too_short + r.rx.counts.bad_fcs, 0u);
}

TEST(HdlcReceiver, DropsAndCountsWhatIsNotAGoodFrame) {
  struct damage {
    const char* name;
    void (*write)(bit_writer&);
    vorn_u32 hdlc_rx_counts::*counter;
  };
  const damage cases[] = {
      {"wrong FCS", [](bit_writer& w) { w.frame({1, 2, 3, 4, 0x55, 0x55}, false); }, &hdlc_rx_counts::bad_fcs},
      {"abort", [](bit_writer& w) { w.frame({1, 2, 3}); w.ones(9); w.flag(); }, &hdlc_rx_counts::aborts},
      {"bit slip", [](bit_writer& w) { w.frame({1, 2, 3}); w.bit(0); }, &hdlc_rx_counts::misaligned},
      {"overlong", [](bit_writer& w) { w.frame(bytes(2100, 0x5A)); }, &hdlc_rx_counts::overlong},
  };
  for (const damage& d : cases) {
    bit_writer w;
    w.flag();
    d.write(w);
    w.flag();
    w.frame({9, 8, 7});
    w.flag();
    receiver r;
    EXPECT_EQ(r.feed(w.done()), std::vector<bytes>{bytes({9, 8, 7})}) << d.name;
    EXPECT_EQ(r.rx.counts.*d.counter, 1u) << d.name;
  }
}

// The buffer keeps two bytes free beyond the data and its FCS.
TEST(HdlcReceiver, TheLongestFrameFitsAndOneByteMoreDoesNot) {
  for (int n : {HDLC_RX_FRAME_MAX - 4, HDLC_RX_FRAME_MAX - 3}) {
    bit_writer w;
    w.flag();
    w.frame(bytes(n, 0xA5));
    w.flag();
    receiver r;
    auto frames = r.feed(w.done());
    if (n == HDLC_RX_FRAME_MAX - 4) {
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].size(), static_cast<size_t>(n));
    } else {
      EXPECT_TRUE(frames.empty());
      EXPECT_EQ(r.rx.counts.overlong, 1u);
    }
  }
}

TEST(HdlcReceiver, ALongMessageIsCutToTheBuffer) {
  hdlc_rx rx;
  vorn_init_hdlc_rx_process(&rx, nullptr, "test");
  ddalfax_rx_begin_message(&rx, 5000);
  EXPECT_EQ(rx.max_length, HDLC_RX_MAX_LENGTH);
}

// The XID walk of X.75 with V.42bis reads group lengths only where the field holds them.
TEST(XidWalk, FindsThePrivateGroupAndNeverReadsPastTheField) {
  struct row {
    bytes field;
    int found;
  };
  const row rows[] = {
      {{0xF0, 0x00, 0x01, 0x00}, 1},
      {{0x80, 0x00, 0x01, 0x05, 0xF0, 0x00, 0x00}, 1},
      {{0x80, 0x00, 0x01, 0x05, 0xFF, 0x00, 0x00}, 0},
      {{0x80, 0x00, 0x00, 0xF0, 0x00}, 0},  // a group of length 0 ends the walk
      {{0x80, 0x00}, 0},
      {{0x80}, 0},
      {{0x80, 0x00, 0x09, 0xF0, 0x00, 0x01}, 1},  // a group longer than the field: the walk goes inside
      {{}, 0},
  };
  static isdn_channel channel;
  for (const row& r : rows) {
    std::vector<vorn_u8> exact(r.field);  // exactly as long, so that a read past it is caught
    EXPECT_EQ(isdnDetX75v42(&channel, exact.data(), static_cast<int>(exact.size())), r.found);
  }
}

}  // namespace
