// The port layer in-process: a port put into data state over a channel whose ISDN requests are
// replaced by a recorder, so that transmit units, refusals and receive queues can be watched.
#include <algorithm>
#include <vector>

#include "layers_fixture.h"

namespace ttytest {
namespace {

struct Unit {
  int length;
  int code;
};

std::vector<Unit> sent;
std::vector<int> answers;  // what isdnXmit answers next (1 when none is scripted)
std::vector<int> drops;
std::vector<vorn_u8> last_data;

int record_xmit(Port*, isdn_channel*, vorn_u8*, int length, int code) {
  int answer = 1;
  if (!answers.empty()) {
    answer = answers.front();
    answers.erase(answers.begin());
  }
  if (answer == 1)
    sent.push_back({length, code});
  return answer;
}

int record_drop(Port*, isdn_channel*, int code, int, int) {
  drops.push_back(code);
  return 1;
}

struct Event {
  int code;
  vorn_u32 value;
};
std::vector<Event> events;
void record_event(Port*, void*, int code, vorn_u32 value) { events.push_back({code, value}); }

class PortLayer : public LayersTest {
 protected:
  void SetUp() override {
    sent.clear();
    answers.clear();
    drops.clear();
    events.clear();
    bind(true);
    locked([&] {
      real_ = PortDriver.requests;
      fake_ = *real_;
      fake_.isdnXmit = record_xmit;
      fake_.isdnDrop = record_drop;
      PortDriver.requests = &fake_;
      int error = 0;
      port_ = PortOpen("VoPort1", &error, "", 5);
    });
    ASSERT_TRUE(port_);
  }
  void release() override {
    port_->at.call = nullptr;
    PortClose(port_);
    PortDriver.requests = real_;
  }
  // Puts the port into data state on the first channel.
  void go_online(int mode = 1) {
    port_->at.state = AT_DATA;
    port_->at.mode = (vorn_u8)mode;
    port_->at.call = &Machine.channels[0];
  }
  int write(const std::vector<vorn_u8>& data) {
    int written = -1;
    vsim::run("write", [&] {
      unsigned long saved = quarn_splimp();
      PortWrite(port_, data.data(), (int)data.size(), &written);
      quarn_splx(saved);
    });
    return written;
  }
  Requests* real_ = nullptr;
  Requests fake_{};
  Port* port_ = nullptr;
};

// A speed CONNECT has no code for is reported as a bare CONNECT, verbose and numeric alike.
TEST_F(PortLayer, AnUnknownSpeedConnectsWithoutASpeedInBothForms) {
  struct Form {
    vorn_u8 verbose;
    vorn_u32 rate;
    const char* text;
  };
  for (const Form& f : {Form{1, 12345, "\r\nCONNECT\r\n"}, Form{0, 12345, "1\r"}, Form{1, 9600, "\r\nCONNECT 9600\r\n"},
                        Form{0, 9600, "13\r"}}) {
    std::string got;
    locked([&] {
      port_->at.s.p[P_VERBOSE] = f.verbose;
      port_->at.state = AT_DIALING;
      port_->at.call = &Machine.channels[0];
      UpInfo info{};
      info.protocol = 1;
      info.rx_rate = info.tx_rate = f.rate;
      EXPECT_EQ(PortIndications.portUp(&Machine.channels[0], port_, &info), 1);
      vorn_u8 buffer[64];
      int read = 0;
      PortRead(port_, buffer, sizeof(buffer), &read);
      got.assign(reinterpret_cast<char*>(buffer), read);
      port_->at.state = AT_COMMAND;
      port_->at.call = nullptr;
    });
    EXPECT_EQ(got, f.text) << f.rate;
  }
}

TEST_F(PortLayer, ALongWriteGoesOutInUnitsOfTheTransmitFrame) {
  go_online();
  EXPECT_EQ(write(std::vector<vorn_u8>(5000, 'x')), 5000);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].length, 2048);
  EXPECT_EQ(sent[1].length, 2048);
  EXPECT_EQ(sent[2].length, 904);
  EXPECT_EQ(sent[0].code, N_DATA);
}

TEST_F(PortLayer, WhileUnitsWaitANewWriteQueuesBehindThem) {
  go_online();
  answers = {-1};  // the channel is busy: the unit waits
  EXPECT_EQ(write(std::vector<vorn_u8>(100, 'a')), 100);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(port_->tx_count, 100u);
  EXPECT_EQ(write(std::vector<vorn_u8>(50, 'b')), 50);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(port_->tx_count, 150u);
  locked([&] { PortIndications.portGo(&Machine.channels[0], port_); });
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].length, 100);
}

TEST_F(PortLayer, AUnitThatDoesNotFitInTheMiddleFailsTheWholeTransmit) {
  go_online();
  std::vector<vorn_u8> frame(2048, 'f');
  // Hold the transmitter and fill the ring until 2164 bytes are left at its end: room for one
  // frame unit (2056) and one small unit (108), not for a second frame.
  locked([&] {
    port_->tx_held = 1;
    for (int i = 0; i < 30; i++)
      ASSERT_EQ(portXmit(port_, frame.data(), 2048, N_DATA), 1);
    ASSERT_EQ(portXmit(port_, frame.data(), 1684, N_DATA), 1);
  });
  int result = -1;
  std::vector<vorn_u8> data(2048 + 2048 + 100, 'd');
  locked([&] { result = portXmit(port_, data.data(), (int)data.size(), N_DATA); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(port_->tx_ring.count, 0u);  // the transmit side was purged
  EXPECT_EQ(port_->tx_count, 0u);
}

TEST_F(PortLayer, ARefusedUnitPurgesAndReportsNothingWritten) {
  go_online();
  answers = {0};
  EXPECT_EQ(write(std::vector<vorn_u8>(10, 'z')), 0);
  EXPECT_TRUE(port_->errors & CE_TXFULL);
}

TEST_F(PortLayer, SevenBitBytesCarryTheParityOnTransmit) {
  go_online();
  port_->dcb.byte_size = 7;
  port_->dcb.parity = 2;  // even
  fake_.isdnXmit = [](Port*, isdn_channel*, vorn_u8* data, int length, int) {
    last_data.assign(data, data + length);
    return 1;
  };
  write({0x41, 0x43, 0xC1});  // 'A' has two one bits, 'C' three; the top bit is masked first
  EXPECT_EQ(last_data, (std::vector<vorn_u8>{0x41, 0xC3, 0x41}));
}

TEST_F(PortLayer, TheByteRingTakes4096AndDropsAnOverrunWhole) {
  go_online();
  std::vector<vorn_u8> full(4096, 'r');
  locked([&] {
    portRxEnqueue(port_, full.data(), 4096, 0);
    vorn_u8 one = 'o';
    portRxEnqueue(port_, &one, 1, 0);
  });
  EXPECT_EQ(port_->QInCount, 4096u);
  EXPECT_TRUE(port_->errors & CE_RXOVER);
  vorn_u8 buffer[10];
  int read = 0;
  locked([&] {
    PortPurge(port_, 1);
    std::vector<vorn_u8> hundred(100, 'h');
    portRxEnqueue(port_, hundred.data(), 100, 0);
    PortRead(port_, buffer, 10, &read);
  });
  EXPECT_EQ(read, 10);
  EXPECT_EQ(port_->QInCount, 90u);
}

// Data that runs over the end of the byte ring continues at its start, in order, whatever the
// sizes of the pieces that arrive and of the reads; bytes of seven bits are masked on the way in.
TEST_F(PortLayer, TheByteRingKeepsTheOrderAcrossItsEnd) {
  go_online();
  const std::vector<int> pieces = {3000, 1000, 777, 2048, 4096, 1, 1500, 1000};
  std::vector<vorn_u8> in, out;
  for (int i = 0; i < 13422; i++)  // the pieces' sum
    in.push_back(static_cast<vorn_u8>(i * 7 + i / 256));
  locked([&] {
    size_t at = 0;
    for (int piece : pieces) {
      portRxEnqueue(port_, in.data() + at, piece, 0);
      at += piece;
      vorn_u8 buffer[4096];
      for (int want : {1000, 3000, 4096}) {
        int read = 0;
        PortRead(port_, buffer, want, &read);
        out.insert(out.end(), buffer, buffer + read);
      }
    }
  });
  EXPECT_EQ(out, in);
  port_->dcb.byte_size = 7;
  std::vector<vorn_u8> high(4000, 0xC1);
  vorn_u8 buffer[4096];
  int read = 0;
  locked([&] {
    portRxEnqueue(port_, high.data(), 4000, 0);  // wraps: the ring's write position is past 0
    PortRead(port_, buffer, 4096, &read);
  });
  ASSERT_EQ(read, 4000);
  EXPECT_TRUE(std::all_of(buffer, buffer + read, [](vorn_u8 b) { return b == 0x41; }));
}

TEST_F(PortLayer, AFrameLongerThanTheReadIsCut) {
  go_online(6);
  std::vector<vorn_u8> frame(300, 'F');
  vorn_u8 buffer[100];
  int read = 0;
  locked([&] {
    portRxEnqueue(port_, frame.data(), 300, 1);
    PortRead(port_, buffer, 100, &read);
  });
  EXPECT_EQ(read, 100);
  EXPECT_EQ(PortReadSize(port_), 0);
}

TEST_F(PortLayer, CarrierOnNotifiesTheEventWithoutTheStateBit) {
  locked([&] {
    PortSetEventMask(port_, EV_RLSD, nullptr);
    PortEnableNotification(port_, record_event, nullptr);
    portSetMsr(port_, MS_RLSD_ON, MS_RLSD_ON);
    portEvNotify(port_);
  });
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, CN_EVENT);
  EXPECT_EQ(events[0].value, vorn_u32(EV_RLSD));
}

TEST_F(PortLayer, AnIdleConnectedPortIsDroppedByTheWatchdog) {
  go_online();
  port_->at.s.idle = 3;
  port_->at.s.p[P_ECHO] = 0;
  port_->activity = PortDriver.watchdog_count;
  vsim::advance_ms(30000);
  EXPECT_TRUE(drops.empty());  // 30 s are not more than 3 periods
  vsim::advance_ms(10100);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], 0xC3);
  EXPECT_EQ(port_->at.state, AT_COMMAND);
  vorn_u8 buffer[64] = {};
  int read = 0;
  locked([&] { PortRead(port_, buffer, sizeof(buffer), &read); });
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "\r\nNO CARRIER\r\n");
}

TEST_F(PortLayer, NamesAreFoundInAnyCaseAndABusyPortIsRefused) {
  locked([&] {
    int error = 0;
    EXPECT_FALSE(PortOpen("VOPORT1", &error, "", 5));  // open already (not IDLE)
    EXPECT_EQ(error, -2);
    EXPECT_FALSE(PortOpen("VoPort9", &error, "", 5));
    EXPECT_EQ(error, -1);
    Port* second = PortOpen("VOPORT2", &error, "", 5);
    ASSERT_TRUE(second);
    EXPECT_STREQ(second->name, "voport2");
    EXPECT_EQ(PortClose(second), 1);
    EXPECT_EQ(PortClose(second), 0);
  });
}

TEST_F(PortLayer, BusyIsReducedByTheResultCodeSet) {
  struct Row {
    int x;
    const char* text;
  };
  for (Row row : {Row{0, "\r\nNO CARRIER\r\n"}, Row{3, "\r\nBUSY\r\n"}, Row{4, "\r\nBUSY\r\n"}}) {
    vorn_u8 buffer[64] = {};
    int read = 0;
    locked([&] {
      port_->at.s.p[P_XSET] = (vorn_u8)row.x;
      atRsp(port_, 7);
      PortRead(port_, buffer, sizeof(buffer), &read);
    });
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), row.text) << "X" << row.x;
  }
}

}  // namespace
}  // namespace ttytest
