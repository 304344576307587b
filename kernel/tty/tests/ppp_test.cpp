// PPP and RAS framing of an RNA port, in-process on a port record: the converters both ways, the
// first frame's choice of conversion, and the ACCM and IPCP rewriting of the negotiation.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framing.h"
#include "port.h"
#include "ppp_octets.h"

namespace {

using namespace pppoctets;

// The one frame an octet stream holds, or nothing.
bytes decode_one(const bytes& octets) {
  // An empty result stands for no frame, several frames or a wrong FCS alike, since decode_async
  // leaves out frames whose FCS fails.
  auto frames = decode_async(octets);
  return frames.size() == 1 ? frames[0] : bytes{};
}

// LCP options as type, length including these two bytes, value: an all-zero ACCM, a magic number,
// and an MRU of 0x05DC = 1500.
const bytes accm0{0x02, 0x06, 0x00, 0x00, 0x00, 0x00};
const bytes magic{0x05, 0x06, 0x12, 0x34, 0x56, 0x78};
const bytes mru{0x01, 0x04, 0x05, 0xDC};


// Holds one port for a whole test, so the conversion chosen and the negotiation tracked by one
// call carry over to the next; a test that needs a fresh connection calls rnaSetOptions and then
// rnaUp again, in that order, because rnaUp starts from the options set.
class Rna : public ::testing::Test {
 protected:
  void SetUp() override {
    port_ = std::make_unique<Port>();
    rnaSetOptions(port_.get(), RNA_UNDETERMINED, 0);  // as the RNA profiles set a call up
    rnaUp(port_.get());
  }
  rna_state& state() { return port_framing_of(port_.get())->rna; }
  // B channel to tty: what the host reads.
  bytes from_network(const bytes& frame) {
    // rnaRecv may move the pointer, so the result is read from where data points afterwards, not
    // from a fixed buffer. A dropped frame gives n = 0 and an empty vector.
    bytes in = frame;
    vorn_u8* data = in.data();
    int n = rnaRecv(port_.get(), &data, static_cast<int>(in.size()), buffer_, sizeof(buffer_));
    return bytes(data, data + n);
  }
  // tty to B channel: every unit one write makes.
  std::vector<bytes> from_host(const bytes& octets) {
    std::vector<bytes> out;
    const vorn_u8* data = octets.data();
    int left = static_cast<int>(octets.size());
    // rnaWrite advances data and left itself and may consume octets without completing a unit, so
    // the loop runs on the octets left, not on n. Each unit is copied out before the next call
    // reuses buffer_.
    while (left > 0) {
      int n = rnaWrite(port_.get(), &data, &left, buffer_, PPP_IMPLODE_MAX);
      if (n > 0)
        out.emplace_back(buffer_, buffer_ + n);
    }
    return out;
  }
  std::unique_ptr<Port> port_;
  vorn_u8 buffer_[3200];
};

TEST(PppFcs, OverAFrameAndItsFcsIsTheGoodValue) {
  bytes frame = lcp(1, 1, magic);
  // The FCS is sent complemented, low byte first; run over the frame and these two bytes, the same
  // sum ends in a constant, so a receiver need not split them off first.
  vorn_u16 fcs = static_cast<vorn_u16>(~pppfcs16(0xFFFF, frame.data(), static_cast<int>(frame.size())));
  frame.push_back(static_cast<vorn_u8>(fcs));
  frame.push_back(static_cast<vorn_u8>(fcs >> 8));
  EXPECT_EQ(pppfcs16(0xFFFF, frame.data(), static_cast<int>(frame.size())), PPP_FCS_GOOD);
}

TEST(PppFrames, TheTestsOfLcpAndRasFrames) {
  bytes l = lcp(1, 1, magic);
  EXPECT_EQ(pppSyncLcpFrame(l.data(), static_cast<int>(l.size())), 1);
  // The length field says 10 bytes from the code on, which with the 4 before it makes 14; cut to
  // 8, the frame is shorter than it claims.
  EXPECT_EQ(pppSyncLcpFrame(l.data(), 8), 0);
  l[4] = 14;
  EXPECT_EQ(pppSyncLcpFrame(l.data(), static_cast<int>(l.size())), 0);
  bytes a = async_frame(lcp(1, 1, magic));
  EXPECT_EQ(pppAsyncLcpFrame(a.data(), static_cast<int>(a.size())), 1);
  // The three octets 7E FF 7D begin an LCP frame but end inside an escape; the answer is -1,
  // distinct from the 0 of a frame that is not LCP.
  EXPECT_EQ(pppAsyncLcpFrame(a.data(), 3), -1);
  const vorn_u8 ras[] = {0xF0, 0xF1, 0x00};
  EXPECT_EQ(rasSyncFrame(ras, 3), 1);
  EXPECT_EQ(rasSyncFrame(ras, 2), 0);
}

TEST_F(Rna, TheFirstNetworkFrameChoosesTheConversion) {
  from_network(lcp(1, 1, magic));
  EXPECT_EQ(state().mode, RNA_PPP);
  EXPECT_EQ(port_framing_of(port_.get())->collect_async, 1);
  // The first frame's choice holds for the connection, so each further case has to start a new
  // one.
  rnaSetOptions(port_.get(), RNA_UNDETERMINED, 0);
  rnaUp(port_.get());
  from_network({0xF0, 0xF0, 0x01, 0x02});
  EXPECT_EQ(state().mode, RNA_RAS);
  rnaSetOptions(port_.get(), RNA_UNDETERMINED, 0);
  rnaUp(port_.get());
  EXPECT_EQ(from_network({'h', 'i'}), bytes({'h', 'i'}));
  EXPECT_EQ(state().mode, RNA_PASS);
}

TEST_F(Rna, AConnectionStartsFromTheFramingOptionAndOptionByteOfItsCall) {
  rnaSetOptions(port_.get(), RNA_PPP, RNA_NO_LCP | RNA_NO_IPCP);
  // A leftover count shows that rnaUp clears it.
  state().dropped = 3;
  rnaUp(port_.get());
  EXPECT_EQ(state().mode, RNA_PPP);
  EXPECT_EQ(state().options, RNA_NO_LCP | RNA_NO_IPCP);
  EXPECT_EQ(state().dropped, 0u);
  EXPECT_EQ(port_framing_of(port_.get())->collect_async, 1) << "the tty's writes are collected";
  // With tracking on, the ACCM option would be taken out of this request; coming through whole, it
  // proves the option byte took effect.
  bytes request = lcp(1, 7, cat(accm0, magic));
  EXPECT_EQ(from_host(async_frame(request)), std::vector<bytes>{request}) << "LCP is not tracked";
  // Framing option 0 passes everything, whatever the first frame.
  rnaSetOptions(port_.get(), RNA_PASS, 0);
  rnaUp(port_.get());
  EXPECT_EQ(from_network(lcp(1, 1, magic)), lcp(1, 1, magic));
  EXPECT_EQ(state().mode, RNA_PASS);
}

TEST_F(Rna, ARasPayloadGoesToTheHostFramedWithItsCrc) {
  bytes out = from_network({0xF0, 0xF0, 0x01, 0x02});
  // SYN, type, a two-byte length of 4, the payload, then 0x03. The CRC skips the SYN, covers the
  // type through the 0x03, and follows low byte first: 4 + 7 = 11 bytes in all.
  bytes head{0x16, 0x02, 0x00, 0x04, 0xF0, 0xF0, 0x01, 0x02, 0x03};
  vorn_u16 crc = rasCRC(head.data() + 1, static_cast<int>(head.size()) - 1);
  EXPECT_EQ(out, cat(head, {static_cast<vorn_u8>(crc), static_cast<vorn_u8>(crc >> 8)}));
  // The expectation above uses rasCRC itself, so a known value pins the function down
  // independently.
  EXPECT_EQ(rasCRC(reinterpret_cast<const vorn_u8*>("123456789"), 9), 0x31C3);  // CRC-16/XMODEM check value
  // and back: the host's frame leaves as its payload
  EXPECT_EQ(from_host(out), std::vector<bytes>{bytes({0xF0, 0xF0, 0x01, 0x02})});
}

TEST_F(Rna, TheHostsAccmStaysOffTheLineAndItsRequestIsAcknowledgedAsSent) {
  bytes request = lcp(1, 7, cat(accm0, magic));
  auto sent = from_host(async_frame(request));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], lcp(1, 7, magic));  // no ACCM on the synchronous line
  // The peer acknowledges only the magic number; identifier 7 ties this to the host's request, and
  // the ACCM goes back in where the host had put it.
  bytes ack = decode_one(from_network(lcp(2, 7, magic)));
  EXPECT_EQ(ack, lcp(2, 7, cat(accm0, magic)));  // the host sees its own request acknowledged
  EXPECT_EQ(state().tracking.host.agreed, 0u);
}

TEST_F(Rna, TheNetworksRequestReachesTheHostWithAnAccmAndItsAckGoesBackAsSent) {
  bytes request = lcp(1, 3, cat(mru, magic));
  bytes to_host = decode_one(from_network(request));
  // The added option goes last and the length grows from 14 to 20; the host's acknowledgement must
  // lose it again, as the peer never asked for it.
  EXPECT_EQ(to_host, lcp(1, 3, cat(cat(mru, magic), accm0)));
  auto sent = from_host(async_frame(lcp(2, 3, cat(cat(mru, magic), accm0))));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], lcp(2, 3, cat(mru, magic)));
  EXPECT_EQ(state().tracking.network.agreed, 0u);
}

TEST_F(Rna, AHostNakOfTheAddedAccmAloneIsDroppedAndNoneIsAddedAfterwards) {
  from_network(lcp(1, 3, magic));
  // Without the ACCM this Nak holds no option at all, so nothing is sent to the peer.
  EXPECT_TRUE(from_host(async_frame(lcp(3, 3, {0x02, 0x06, 0x00, 0x0A, 0x00, 0x00}))).empty());
  EXPECT_EQ(decode_one(from_network(lcp(1, 4, magic))), lcp(1, 4, magic));
}

TEST_F(Rna, AHostNakOfMoreGoesOnWithoutTheAccmAndTheNakedValueIsAddedNext) {
  from_network(lcp(1, 3, cat(mru, magic)));
  // The host proposes an MRU of 0x05D4 = 1492, which concerns the peer, and an ACCM of 000A0000,
  // which concerns only the option added here. The first goes out alone; the second replaces the
  // zero map in the next request.
  bytes nak = lcp(3, 3, cat({0x01, 0x04, 0x05, 0xD4}, {0x02, 0x06, 0x00, 0x0A, 0x00, 0x00}));
  auto sent = from_host(async_frame(nak));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], lcp(3, 3, {0x01, 0x04, 0x05, 0xD4}));
  EXPECT_EQ(decode_one(from_network(lcp(1, 4, magic))), lcp(1, 4, cat(magic, {0x02, 0x06, 0x00, 0x0A, 0x00, 0x00})));
}

TEST_F(Rna, ALongNakIsPassedAsItIsRatherThanRewritten) {
  from_network(lcp(1, 3, magic));
  bytes options{0x02, 0x06, 0x00, 0x0A, 0x00, 0x00};
  while (options.size() < 200)
    options.insert(options.end(), {0x7F, 0x04, 0x00, 0x00});  // options the tracking does not know
  bytes nak = lcp(3, 3, options);
  // The options come to 6 + 49 * 4 = 202 bytes, so the length is 206. Both length bytes are
  // written because lcp() fills in only the low one, and before async_frame, which computes the
  // FCS over them.
  nak[6] = static_cast<vorn_u8>((options.size() + 4) >> 8);
  nak[7] = static_cast<vorn_u8>(options.size() + 4);
  EXPECT_EQ(from_host(async_frame(nak)), std::vector<bytes>{nak});
}

TEST_F(Rna, WithIpcpSubstitutionTheHostsAddressRequestGoesOutEmptyAndIsAcknowledgedAsSent) {
  state().options = RNA_IPCP_SUBST;
  // The options are changed after rnaUp, so the tracking is initialised again to take them.
  pppInit(&state().tracking, state().options);
  from_network(lcp(1, 1, magic));  // PPP conversion
  // An IPCP request, identifier 9, length 10, whose single option (type 3, length 6) carries the
  // address. With the option removed the length is 4, and the empty acknowledgement has to be
  // filled from the remembered request.
  bytes request{0xFF, 0x03, 0x80, 0x21, 0x01, 0x09, 0x00, 0x0A, 0x03, 0x06, 0x0A, 0x00, 0x00, 0x01};
  auto sent = from_host(async_frame(request));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], bytes({0xFF, 0x03, 0x80, 0x21, 0x01, 0x09, 0x00, 0x04}));
  bytes ack = decode_one(from_network({0xFF, 0x03, 0x80, 0x21, 0x02, 0x09, 0x00, 0x04}));
  bytes expected = request;
  expected[4] = 2;
  EXPECT_EQ(ack, expected);
}

TEST_F(Rna, EveryFrameOfOneWriteGoesOutAndBrokenOnesAreDroppedAndCounted) {
  from_network(lcp(1, 1, magic));
  bytes data{0x21, 0x45, 0x00, 0x00};
  bytes two = cat(async_frame(data), async_frame(cat(data, {0x01})));
  EXPECT_EQ(from_host(two), (std::vector<bytes>{data, cat(data, {0x01})}));
  bytes cut = async_frame(data);
  // The octets become 7E 21 45 7D 7E and then 7D 20 7D 20, the FCS and a flag: the first part is
  // aborted, the rest unescapes to 00 00 and its last two bytes are taken off as FCS.
  cut.insert(cut.begin() + 3, {0x7D, 0x7E});  // an escaped flag cuts the frame off; the rest is a frame
  EXPECT_EQ(from_host(cut), std::vector<bytes>{bytes({0x00, 0x00})});  // the host's FCS is not checked
  bytes huge(3000, 0x41);
  bytes big = async_frame(huge);
  EXPECT_TRUE(from_host(big).empty());
  EXPECT_EQ(from_host(async_frame(data)), std::vector<bytes>{data});
  // The aborted frame and the 3000-byte one; the good frame sent between them and this check shows
  // that conversion recovers.
  EXPECT_EQ(state().implode.dropped, 2u);
}

TEST_F(Rna, BeforeTheNetworkSpeaksAFrameSplitOverTwoWritesIsStillConverted) {
  bytes octets = async_frame(lcp(1, 2, magic));
  // Nine octets end on the 7D that escapes the identifier, so the pending escape has to survive
  // until the second write.
  bytes first(octets.begin(), octets.begin() + 9), rest(octets.begin() + 9, octets.end());
  EXPECT_TRUE(from_host(first).empty());
  EXPECT_EQ(from_host(rest), std::vector<bytes>{lcp(1, 2, magic)});
  // Host writes are converted without settling the mode; that is left to the first network frame.
  EXPECT_EQ(state().mode, RNA_UNDETERMINED);
}

TEST_F(Rna, AFrameTooLongForTheHostsBufferIsDroppedAndCounted) {
  from_network(lcp(1, 1, magic));
  // The 1999 escaped bytes alone take 3998 octets, more than the 3200 of buffer_.
  bytes frame(2000, 0x7E);  // every byte escaped
  frame[0] = 0x21;
  EXPECT_TRUE(from_network(frame).empty());
  EXPECT_EQ(state().dropped, 1u);
}

// A RAS payload whose frame does not fit the host's buffer is dropped, not passed unframed: its
// bytes among the host's frames could pass for a frame header (SYN, type, length) and swallow the
// good frames after it.
TEST_F(Rna, ARasFrameTooLongForTheHostsBufferIsDroppedAndTheNextOneGoesOn) {
  // Framing adds 7 bytes, so a payload of 3193 fills the 3200-byte buffer exactly and 3194 is one
  // too many.
  for (size_t payload : {sizeof(buffer_) - 7, sizeof(buffer_) - 6}) {
    rnaSetOptions(port_.get(), RNA_RAS, 0);
    rnaUp(port_.get());
    bytes frame{0xF0, 0xF0};
    // The filler repeats what looks like a header announcing 0x7FFF bytes, the worst content to
    // let through unframed. It grows by four bytes at a time, so resize trims the overshoot.
    while (frame.size() < payload)
      frame.insert(frame.end(), {0x16, 0x02, 0x7F, 0xFF});
    frame.resize(payload);
    bytes out = from_network(frame);
    bool fits = payload + 7 <= sizeof(buffer_);
    EXPECT_EQ(out.size(), fits ? payload + 7 : 0u) << payload;
    EXPECT_EQ(state().dropped, fits ? 0u : 1u) << payload;
    bytes next = from_network({0xF0, 0xF1, 0x42});
    EXPECT_EQ(rasAsyncFrame(next.data(), static_cast<int>(next.size())), 1) << payload;
  }
}

TEST(PppCollector, HandsOutWholeFramesAndDropsOverlongOnes) {
  auto c = std::make_unique<ppp_collector>();
  pppCollectInit(c.get());
  // The 'x' before the first flag is discarded, and the middle flag both closes the first frame
  // and opens the second.
  bytes in{'x', 0x7E, 1, 2, 0x7E, 3, 4, 0x7E};
  std::vector<bytes> frames;
  size_t at = 0;
  while (at < in.size()) {
    int n = 0;
    // pppCollect returns how many octets it took and sets n only when a frame is complete, so n is
    // zeroed for each call and the buffer copied at once.
    at += pppCollect(c.get(), in.data() + at, static_cast<int>(in.size() - at), &n);
    if (n)
      frames.emplace_back(c->buffer, c->buffer + n);
  }
  EXPECT_EQ(frames, (std::vector<bytes>{{0x7E, 1, 2, 0x7E}, {0x7E, 3, 4, 0x7E}}));
  bytes long_frame(PPP_COLLECT_MAX + 10, 0x41);
  long_frame[0] = 0x7E;
  long_frame.push_back(0x7E);
  int n = 0;
  for (at = 0; at < long_frame.size();)
    at += pppCollect(c.get(), long_frame.data() + at, static_cast<int>(long_frame.size() - at), &n);
  EXPECT_EQ(c->overlong, 1u);
}

}  // namespace
