// Incoming data calls whose bearer names no protocol: a port in a detecting profile answers them
// transparent, and the caller's raw bits on the B channel tell the protocol the card is then
// switched to: X.75 from its SABM, V.110 from its frames' E bits, PIAFS from its sync word.
#include "far_end_fixture.h"
#include "line/hdlc.h"
#include "raw_streams.h"

namespace ttytest {
namespace {

constexpr size_t V110_SKIP = 10240;  // the V.110 decoders look past the first bytes of a call

class Detect : public FarEndTest {
 protected:
  // The port on `profile` answers at the first ring; the far end calls it with a data call.
  void call_in(const std::string& profile) {
    std::string reset = exchange(*port_, "ATZ" + profile + "\r");
    EXPECT_EQ(reset.substr(reset.size() - 6), "\r\nOK\r\n");
    exchange(*port_, "ATE0S0=1\r");
    std::string ok = far("call 555 200 data");
    ASSERT_EQ(ok.substr(0, 3), "ok ");
    id_ = ok.substr(3);
    EXPECT_EQ(wait(), "\r\nRING\r\n") << far("status");
  }
  // Raw bytes from the far end, in sends the line takes.
  void send_raw(const bytes& data) {
    for (size_t at = 0; at < data.size(); at += 4096) {
      bytes piece(data.begin() + at, data.begin() + std::min(data.size(), at + 4096));
      ASSERT_EQ(far("send " + id_ + " " + hex(piece)).substr(0, 2), "ok");
    }
  }
  // The layer-1 codes of the RESOURCES requests the card received.
  std::vector<vorn_u8> resources_layer1() {
    std::vector<vorn_u8> codes;
    for (const auto& r : cards_[0]->transcript())
      if (!r.sync && r.entity_type == DSIG_ID && r.req == RESOURCES && r.data.size() >= 3 && r.data[0] == 0x10)
        codes.push_back(r.data[2]);
    return codes;
  }
  // Layer 2 of the last network ASSIGN's LLC (7C 02 layer-2 layer-3), 0 when none.
  vorn_u8 last_net_layer2() {
    vorn_u8 layer2 = 0;
    for (const auto& r : cards_[0]->transcript()) {
      if (r.sync || r.entity_type != NL_ID || r.req != ASSIGN)
        continue;
      for (size_t i = 0; i + 3 < r.data.size(); i += 2 + r.data[i + 1])
        if (r.data[i] == 0x7C && r.data[i + 1] == 2)
          layer2 = r.data[i + 2];
    }
    return layer2;
  }
};

TEST_F(Detect, AnX75CallIsRecognisedFromItsSabmAndConnects) {
  call_in("19");
  EXPECT_EQ(wait(500), "");  // answered transparent: the port waits for the protocol
  bytes idle(40, 0xFF);
  bytes sabm = vsim::line::hdlc_encoder().encode({0x01, 0x3F});
  idle.insert(idle.end(), sabm.begin(), sabm.end());
  send_raw(idle);
  EXPECT_EQ(wait(500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(resources_layer1(), std::vector<vorn_u8>{0x05});
  // From now on the card carries X.75 frames both ways.
  EXPECT_EQ(far("send " + id_ + " 414243"), "ok 3");
  EXPECT_EQ(wait(), "ABC");
  port_->write("xyz");
  vsim::advance(200);
  EXPECT_EQ(far("receive " + id_), "ok 78797a");
}

// The first frame names the protocol the card is switched to: its network ASSIGN's layer 2.
TEST_F(Detect, TheFirstFrameChoosesTheProtocolOfTheNewDataLink) {
  struct row {
    const char* name;
    bytes frame;
    vorn_u8 layer2;
  };
  const row rows[] = {
      {"SABM: X.75", {0x01, 0x3F}, 0x01},
      {"SABME: V.120", {0x08, 0x01, 0x7F}, 0x08},
      {"XID with a private group: X.75 with V.42bis",
       {0x01, 0xAF, 0x80, 0x00, 0x01, 0x05, 0xF0, 0x00, 0x02, 0x01, 0x02}, 0x0C},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    call_in("19");
    cards_[0]->clear_transcript();
    send_raw(vsim::line::hdlc_encoder().encode(r.frame));
    EXPECT_EQ(wait(500), "\r\nCONNECT 64000\r\n");
    EXPECT_EQ(last_net_layer2(), r.layer2);
    EXPECT_EQ(far("clear " + id_).substr(0, 2), "ok");
    EXPECT_EQ(wait(), "\r\nNO CARRIER\r\n");
  }
}

TEST_F(Detect, AnXidWithoutAPrivateGroupIsIgnoredAndTheNextFrameDecides) {
  call_in("19");
  bytes stream = vsim::line::hdlc_encoder().encode({0x01, 0xAF, 0x80, 0x00, 0x01, 0x05});
  bytes sabm = vsim::line::hdlc_encoder().encode({0x01, 0x3F});
  send_raw(stream);
  EXPECT_EQ(wait(500), "");
  send_raw(sabm);
  EXPECT_EQ(wait(500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(last_net_layer2(), 0x01);
}

TEST_F(Detect, AFrameThatIsNeitherX75NorV120GoesUpAsHdlcAndIsDelivered) {
  call_in("19");
  EXPECT_EQ(wait(500), "");
  send_raw(vsim::line::hdlc_encoder().encode({0x21, 0x22, 0x23}));
  EXPECT_EQ(wait(500), "\r\nCONNECT 64000\r\n!\"#");
  EXPECT_EQ(resources_layer1(), std::vector<vorn_u8>{0x05});
}

TEST_F(Detect, BitsWithoutAFrameKeepThePortWaiting) {
  call_in("19");
  bytes noise(3000);
  for (size_t i = 0; i < noise.size(); i++)
    noise[i] = static_cast<vorn_u8>(i * 37 + 11);
  send_raw(noise);
  EXPECT_EQ(wait(1000), "");
  EXPECT_TRUE(resources_layer1().empty());
  EXPECT_EQ(far("clear " + id_).substr(0, 2), "ok");
  EXPECT_EQ(wait(), "\r\nNO CARRIER\r\n");
}

// Raw detection gives up after 2467840 bytes that showed nothing: 308.5 s of a B channel.
TEST_F(Detect, ACallThatShowsNothingIsHungUpAfterItsBytes) {
  call_in("19");
  bytes idle(2600000, 0xFF);
  core_->line_call([&](vsim::line::isdn_line& line) { ASSERT_TRUE(line.far_send(std::stoul(id_), idle)); });
  int seconds = 0;
  std::string got;
  while (got.empty() && seconds < 330) {
    got = wait(500);  // 5 s
    seconds += 5;
  }
  EXPECT_EQ(got, "\r\nNO CARRIER\r\n");
  EXPECT_GE(seconds, 305);
  EXPECT_LE(seconds, 315);
}

TEST_F(Detect, AV110CallAt1200IsRecognisedFromItsFrames) {
  call_in("19");
  bytes stream(V110_SKIP, 0xFF);
  bytes frames = rawstream::v110(1, 0x20, 60);
  stream.insert(stream.end(), frames.begin(), frames.end());
  send_raw(stream);
  EXPECT_EQ(wait(2500), "\r\nCONNECT 1200\r\n");
  EXPECT_EQ(resources_layer1(), std::vector<vorn_u8>{0x0D});
  EXPECT_EQ(far("send " + id_ + " 6f6b"), "ok 2");
  EXPECT_EQ(wait(), "ok");
}

TEST_F(Detect, WithoutRawDetectionTheFirstHdlcFrameDecides) {
  call_in("14");  // answered as HDLC: the card hands over whole frames
  EXPECT_EQ(far("send " + id_ + " 013f"), "ok 2");
  EXPECT_EQ(wait(500), "\r\nCONNECT 64000\r\n");
  EXPECT_TRUE(resources_layer1().empty());
  EXPECT_EQ(far("send " + id_ + " 6869"), "ok 2");
  EXPECT_EQ(wait(), "hi");
}

TEST_F(Detect, WithoutRawDetectionAnyOtherFrameGoesUpAsHdlcAtOnce) {
  call_in("14");
  EXPECT_EQ(far("send " + id_ + " ff03c021010100040000"), "ok 10");
  std::string got = wait(500);
  EXPECT_EQ(got.substr(0, 17), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(got.substr(17), std::string("\xff\x03\xc0\x21\x01\x01\x00\x04\x00\x00", 10));
}

class DetectPiafs : public Detect, public ::testing::WithParamInterface<bool> {};

TEST_P(DetectPiafs, APiafsCallIsRecognisedAtItsRate) {
  bool k32 = GetParam();
  call_in("19");
  bytes stream(500, 0xFF);
  bytes frames = rawstream::piafs(k32, 4);
  stream.insert(stream.end(), frames.begin(), frames.end());
  send_raw(stream);
  EXPECT_EQ(wait(500), k32 ? "\r\nCONNECT 32000\r\n" : "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(resources_layer1(), std::vector<vorn_u8>{0x23});
  EXPECT_EQ(far("clear " + id_).substr(0, 2), "ok");
  EXPECT_EQ(wait(), "\r\nNO CARRIER\r\n");
}

INSTANTIATE_TEST_SUITE_P(Rates, DetectPiafs, ::testing::Bool());

}  // namespace
}  // namespace ttytest
