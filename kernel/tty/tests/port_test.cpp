// The port layer in-process: a port put into data state over a channel whose ISDN requests are
// replaced by a recorder, so that transmit units, refusals and receive queues can be watched.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fax.h"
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

TEST_F(PortLayer, AUnitThatDoesNotFitInTheMiddleRefusesTheWholeTransmitAndKeepsWhatWaits) {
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
  vorn_u32 units = 0, waiting = port_->tx_count;
  std::vector<vorn_u8> data(2048 + 2048 + 100, 'd');
  locked([&] {
    units = queueMsgCount(&port_->tx_ring);
    result = portXmit(port_, data.data(), (int)data.size(), N_DATA);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(queueMsgCount(&port_->tx_ring), units);  // nothing of it queued, nothing before it lost
  EXPECT_EQ(port_->tx_count, waiting);
  locked([&] { EXPECT_EQ(portXmit(port_, data.data(), 2048 + 100, N_DATA), 1); });  // what fits still goes
  EXPECT_EQ(port_->tx_count, waiting + 2048 + 100);
  locked([&] { PortPurge(port_, 0); });
}

TEST_F(PortLayer, ARefusedUnitPurgesAndReportsNothingWritten) {
  go_online();
  answers = {0};
  EXPECT_EQ(write(std::vector<vorn_u8>(10, 'z')), 0);
  EXPECT_TRUE(port_->errors & CE_TXFULL);
}

// Class-2 page data as a program writes it: T.4 bits least significant first, each line behind
// an EOL, DLE doubled; cut after `length` bytes.
std::vector<vorn_u8> page_data(const std::string& line_bits, size_t length) {
  std::vector<vorn_u8> out;
  unsigned byte = 0, filled = 0;
  const std::string line = "000000000001" + line_bits;
  for (size_t i = 0; out.size() < length; i = (i + 1) % line.size()) {
    byte |= (line[i] == '1') << filled;
    if (++filled < 8)
      continue;
    out.push_back(static_cast<vorn_u8>(byte));
    if (byte == 0x10 && out.size() < length)
      out.push_back(0x10);
    byte = filled = 0;
  }
  return out;
}

struct PageLines {
  const char* what;
  std::string bits;  // one scan line
};

void PrintTo(const PageLines& c, std::ostream* out) { *out << c.what; }

class FaxPageWrite : public PortLayer, public ::testing::WithParamInterface<PageLines> {
 protected:
  // A class-2 port sending a page, its transmitter held so that everything waits in the ring.
  void sending() {
    go_online(2);
    port_->at.fax_class = 2;
    port_->at.direction = 1;
    port_->at.s.fax.c2.phase = F2_C;
    port_->tx_held = 1;
  }
  // Empties the ring and fills it with three units until `free` bytes are left at its end (at
  // most 8000).
  void fill_leaving(vorn_u32 free) {
    PortPurge(port_, 0);
    port_->tx_held = 1;
    std::memset(static_cast<void*>(fax2Work(port_)), 0, sizeof(Fax2Work));
    if (free == PORT_TX_RING_SIZE)
      return;
    static std::vector<vorn_u8> filler(28672, 'f');
    port_->max_frame = 28672;
    vorn_u32 used = PORT_TX_RING_SIZE - free, big = (28672 + 2 + 7) & ~3u;
    ASSERT_EQ(portXmit(port_, filler.data(), 28672, N_DATA), 1);
    ASSERT_EQ(portXmit(port_, filler.data(), 28672, N_DATA), 1);
    ASSERT_EQ(portXmit(port_, filler.data(), (int)(used - 2 * big - 8), N_DATA), 1);
    port_->max_frame = 0;
    if (free >= 4) {  // a message whose slot is `free` bytes fits, none longer
      ASSERT_TRUE(queueSpace(&port_->tx_ring, free - 4));
    }
    ASSERT_FALSE(queueSpace(&port_->tx_ring, free + 1));
  }
};

// A write of page data into a ring near its end, at every fill level: the port either finds room
// for all the write becomes (its records outgrow it) and takes it whole, or the write waits; a
// write made without asking is refused whole. What waits in the ring is never dropped.
TEST_P(FaxPageWrite, IsTakenWholeOrWaitsAtEveryFillLevel) {
  std::vector<vorn_u8> data = page_data(GetParam().bits, 2048);
  sending();
  vorn_u32 records = 0;  // what the write becomes, with the ring empty
  locked([&] {
    fill_leaving(PORT_TX_RING_SIZE);
    vorn_u32 before = port_->tx_count;
    int written = 0;
    PortWrite(port_, data.data(), (int)data.size(), &written);
    ASSERT_EQ(written, (int)data.size());
    records = port_->tx_count - before;
  });
  EXPECT_GT(records, data.size()) << "the records outgrow the data";
  int taken = 0, waited = 0;
  for (vorn_u32 free = 0; free <= 6000; free += 4) {
    locked([&] {
      fill_leaving(free);
      vorn_u32 units = queueMsgCount(&port_->tx_ring), bytes = port_->tx_count;
      int room = PortWriteRoom(port_, (int)data.size());
      int written = -1;
      port_->errors = 0;
      PortWrite(port_, data.data(), (int)data.size(), &written);
      if (room) {
        taken++;
        EXPECT_EQ(written, (int)data.size()) << free;
        EXPECT_EQ(port_->tx_count, bytes + records) << free;
        EXPECT_FALSE(port_->errors & CE_TXFULL) << free;
      } else {
        waited++;
        EXPECT_EQ(written, 0) << free;
        EXPECT_EQ(port_->tx_count, bytes) << free << " bytes free: what waited is kept";
        EXPECT_EQ(queueMsgCount(&port_->tx_ring), units) << free;
      }
    });
    if (HasFailure())
      break;
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(waited, 0);
  locked([&] { PortPurge(port_, 0); });
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FaxPageWrite,
    ::testing::Values(PageLines{"white lines", "010011011" "00110101"},  // make-up 1728, terminating 0
                      PageLines{"the shortest lines", "1"}),
    [](const auto& info) { return std::string(info.param.what[0] == 'w' ? "WhiteLines" : "ShortestLines"); });

// Received page data grow for the application (every line's end of line, DLE doubled): at every
// fill level of the receive queue a block is let in only when all it becomes fits, else the card
// keeps it; nothing let in is cut.
TEST_F(PortLayer, ReceivedPageDataIsLetInOnlyWhenItFitsAfterGrowing) {
  go_online(2);
  port_->at.fax_class = 2;
  port_->at.direction = 2;
  port_->at.s.fax.c2.phase = F2_C;
  std::vector<vorn_u8> block;  // lines of one byte that becomes DLE: 512 bytes for the application
  for (int i = 0; i < 128; i++) {
    block.push_back(1);
    block.push_back(0x08);
  }
  std::vector<vorn_u8> filler(PORT_QIN_SIZE, 'q');
  int taken = 0, kept = 0;
  for (vorn_u32 fill = 3000; fill <= PORT_QIN_SIZE && !HasFailure(); fill++) {
    locked([&] {
      PortPurge(port_, 1);
      Fax2Work* w = fax2Work(port_);
      w->sff_state = 3;  // line records: the document and page headers have passed
      w->page_begun = 1;
      portRxEnqueue(port_, filler.data(), (int)fill, 0);
      port_->errors = 0;
      int want = PortIndications.portWant(&Machine.channels[0], port_, (int)block.size());
      if (want == 1) {
        taken++;
        PortIndications.portRecv(&Machine.channels[0], port_, block.data(), (int)block.size(), N_DATA);
        EXPECT_EQ(port_->QInCount, fill + 512) << fill;
        EXPECT_FALSE(port_->errors & CE_RXOVER) << fill;
      } else {
        kept++;
        EXPECT_EQ(want, 0) << fill;
      }
    });
  }
  EXPECT_GT(taken, 0);
  EXPECT_GT(kept, 0);
  locked([&] { PortPurge(port_, 1); });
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
