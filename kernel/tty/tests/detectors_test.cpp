// The V.110 and PIAFS detectors alone, on streams built by raw_streams.h.
#include <gtest/gtest.h>

#include "piafs_detect.h"
#include "raw_streams.h"
#include "v110_detect.h"

namespace {

using rawstream::bytes;

// Feeds the stream in blocks as the card delivers them; the first result and its rate.
struct v110_run {
  int code = 0;
  vorn_u32 rate = 0;
  size_t fed = 0;
};

// Starts from fresh decoders and stops at the first nonzero code, so fed is exact only to the
// block size; tests that count frames pass 80, one frame at one bit per octet.
v110_run run_v110(const bytes& stream, size_t block = 2048) {
  v110_decoder decoders[V110_DECODERS];
  vorn_init_v110_detector(nullptr, "test", decoders);
  vorn_i32 last = -1;
  v110_run r;
  for (size_t at = 0; at < stream.size() && !r.code; at += block) {
    size_t n = std::min(block, stream.size() - at);
    r.code = vorn_v110_detector_process(decoders, stream.data() + at, static_cast<int>(n), &r.rate, &last);
    r.fed = at + n;
  }
  return r;
}

bytes after_skip(const bytes& frames) {
  bytes stream(V110_SKIP_BYTES, 0xFF);
  stream.insert(stream.end(), frames.begin(), frames.end());
  return stream;
}

TEST(V110Detector, ReadsTheUserRateFromTheEBitsAtEachIntermediateRate) {
  struct row {
    int bits_per_octet;
    vorn_u8 e_pattern;
    int code;
    vorn_u32 rate;
  };
  // The E bits alone do not fix the rate: 0x20 means 1200 at one bit per octet but 19200 at four.
  const row rows[] = {
      {1, 0x20, 2, 1200}, {1, 0x40, 1, 600},   {1, 0x30, 4, 4800},   {1, 0x70, 3, 2400},
      {2, 0x00, 5, 9600}, {4, 0x20, 6, 19200}, {8, 0x40, 7, 38400},
  };
  for (const row& c : rows) {
    // A frame has 80 bits, so the scaled count keeps each stream at 8000 bytes of frames: 100
    // frames of 80 bytes, or 800 of 10.
    v110_run r = run_v110(after_skip(rawstream::v110(c.bits_per_octet, c.e_pattern, 100 * c.bits_per_octet)));
    EXPECT_EQ(r.code, c.code) << c.bits_per_octet << " bits, E " << int(c.e_pattern);
    EXPECT_EQ(r.rate, c.rate) << c.bits_per_octet << " bits, E " << int(c.e_pattern);
  }
}

TEST(V110Detector, NeedsTenGoodFramesInARow) {
  // Small blocks: the first report sets the rate, then ten frames must follow.
  v110_run r = run_v110(after_skip(rawstream::v110(1, 0x20, 40)), 80);
  EXPECT_EQ(r.code, 2);
  // One frame for the rate and ten to confirm it make 11 blocks; with ten frames in all only nine
  // follow the first, and nothing is reported.
  EXPECT_EQ(r.fed, V110_SKIP_BYTES + 80 * 11u);
  EXPECT_EQ(run_v110(after_skip(rawstream::v110(1, 0x20, 10)), 80).code, 0);
}

TEST(V110Detector, SeesNothingOfTheFirstBytesOfTheCall) {
  bytes stream = rawstream::v110(1, 0x20, 128);  // 10240 bytes of good frames
  // 128 frames of 80 bytes fill the ignored stretch exactly; any more would reach the decoders and
  // blur what the zero below proves.
  ASSERT_EQ(stream.size(), size_t{V110_SKIP_BYTES});
  EXPECT_EQ(run_v110(stream).code, 0);
  bytes more = rawstream::v110(1, 0x20, 60);
  stream.insert(stream.end(), more.begin(), more.end());
  EXPECT_EQ(run_v110(stream).code, 2);
}

TEST(V110Detector, AFrameWithABrokenOctetStartsTheCountAgain) {
  bytes stream = rawstream::v110(1, 0x20, 40);
  // Breaks frames 5, 11, 17 and so on, counted from zero, which leaves at most five good frames in
  // a row, short of the ten needed.
  for (int f = 5; f < 40; f += 6)
    stream[f * 80 + 8 + 3 * 8] &= 0xFE;  // octet 3's start bit of every sixth frame
  v110_decoder decoders[V110_DECODERS];
  vorn_init_v110_detector(nullptr, "test", decoders);
  bytes all = after_skip(stream);
  vorn_i32 last = -1;
  vorn_u32 rate = 0;
  int code = 0;
  for (size_t at = 0; at < all.size(); at += 80)
    code |= vorn_v110_detector_process(decoders, all.data() + at, 80, &rate, &last);
  EXPECT_EQ(code, 0);
  // Shows that the frames were examined and rejected rather than never found.
  EXPECT_GT(decoders[0].failed, 0u);
}

TEST(V110Detector, AFrameWhoseLastOctetStartsWithZeroLeavesTheCountAsItWas) {
  bytes stream = rawstream::v110(1, 0x20, 40);
  stream[5 * 80 + 8 + 8 * 8] &= 0xFE;  // octet 9's start bit of the sixth frame
  // The first frame names the rate and starts the count; the sixth is lost, the count goes on:
  // the tenth good frame after the first is the twelfth.
  v110_run r = run_v110(after_skip(stream), 80);
  EXPECT_EQ(r.code, 2);
  // A restarted count would need ten good frames after the sixth, hence at least 16 blocks; 12
  // shows that it was kept.
  EXPECT_EQ(r.fed, V110_SKIP_BYTES + 80 * 12u);
}

TEST(V110Detector, RefusesARateItCannotTake) {
  v110_decoder d{};
  EXPECT_EQ(softv110_init(&d, 0), 0);
  EXPECT_EQ(softv110_init(&d, 13), 0);
  EXPECT_EQ(softv110_init(&d, 9), 4);
}

struct piafs_run {
  int protocol = 0;
  vorn_u32 rate = 0;
  vorn_u8 code = 0;
};

piafs_run run_piafs(const bytes& stream, size_t block = 1000) {
  piafs_detector d[2];
  init_piafs_detectors(d, nullptr, "test");
  piafs_run r;
  for (size_t at = 0; at < stream.size() && !r.protocol; at += block) {
    size_t n = std::min(block, stream.size() - at);
    r.protocol = piafs_detector_process(d, stream.data() + at, static_cast<int>(n), &r.rate, &r.code);
  }
  return r;
}

TEST(PiafsDetector, A64kStreamIsProtocol15AndA32kStreamProtocol13) {
  bytes lead(333, 0xFF);
  for (bool k32 : {false, true}) {
    bytes stream = lead;
    bytes frames = rawstream::piafs(k32, 3);
    stream.insert(stream.end(), frames.begin(), frames.end());
    // Blocks of 1 and 7 bytes split the frames across calls, so the detector has to carry its
    // state from one call to the next.
    for (size_t block : {size_t{1}, size_t{7}, size_t{1000}}) {
      piafs_run r = run_piafs(stream, block);
      EXPECT_EQ(r.protocol, k32 ? 13 : 15) << "block " << block;
      EXPECT_EQ(r.rate, k32 ? 32000u : 64000u);
      EXPECT_EQ(r.code, k32 ? 57 : 14);
    }
  }
}

// Six frames are twice what suffices above, so only the CRC can be what keeps the result at 0.
TEST(PiafsDetector, FramesWithABadCrcAreNotEnough) {
  for (bool k32 : {false, true})
    EXPECT_EQ(run_piafs(rawstream::piafs(k32, 6, false)).protocol, 0) << (k32 ? "32K" : "64K");
}

TEST(PiafsDetector, V110AndNoiseAreNotPiafs) {
  EXPECT_EQ(run_piafs(rawstream::v110(8, 0x20, 100)).protocol, 0);
  bytes noise(20000);
  vorn_u32 v = 1;
  for (auto& b : noise) {
    // The fixed seed repeats the same noise on every run; the low bits of such a generator have
    // short periods, hence the shift.
    v = v * 1103515245u + 12345u;
    b = static_cast<vorn_u8>(v >> 16);
  }
  EXPECT_EQ(run_piafs(noise).protocol, 0);
}

}  // namespace
