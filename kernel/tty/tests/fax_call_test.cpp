// Fax calls between two ports across the simulated line, driven by AT commands as a fax program
// drives them: class 1 (frames and page data on the card's modulations) and class 2 (the cards'
// T.30 engines, page data as T.4 lines), the hang-up codes and the fax statistics.
#include <unistd.h>

#include <cstring>

#include <filesystem>

#include <linux24/tty.h>

#include "host/device_service.h"
#include "host/idi_channel.h"
#include "testing/client_entity.h"
#include "testing/idi_client.h"
#include "tty_fixture.h"
#include "vorn_man.h"

namespace ttytest {
namespace {

using Bits = std::vector<int>;

unsigned char reverse_bits(unsigned char b);

// Scan lines as T.4 bits, each behind an EOL and followed by fill[i % fill.size()] zero bits (none
// when empty), packed least significant bit first (most significant first for +FBOR=1),
// DLE-escaped and closed by DLE ETX as a class-2 program sends a page.
std::string t4_page(const std::vector<Bits>& lines, bool msb_first = false, const std::vector<int>& fill = {}) {
  Bits bits;
  auto eol = [&] {
    bits.insert(bits.end(), 11, 0);
    bits.push_back(1);
  };
  eol();
  for (size_t i = 0; i < lines.size(); i++) {
    bits.insert(bits.end(), lines[i].begin(), lines[i].end());
    if (!fill.empty())
      bits.insert(bits.end(), fill[i % fill.size()], 0);
    eol();
  }
  std::string out;
  for (size_t at = 0; at < bits.size(); at += 8) {
    unsigned char byte = 0;
    for (size_t k = 0; k < 8 && at + k < bits.size(); k++)
      byte |= static_cast<unsigned char>(bits[at + k] << k);
    if (msb_first)
      byte = reverse_bits(byte);
    out += static_cast<char>(byte);
    if (byte == 0x10)
      out += '\x10';
  }
  return out + "\x10\x03";
}

unsigned char reverse_bits(unsigned char b) {
  unsigned char r = 0;
  for (int k = 0; k < 8; k++)
    if (b & (1 << k))
      r |= static_cast<unsigned char>(0x80 >> k);
  return r;
}

// The scan lines of received page data (DLE-escaped, up to DLE ETX), bytes reversed as class 2
// delivers them with +FBOR=0; trailing zero bits are fill and dropped.
std::vector<Bits> lines_of(const std::string& data, bool reversed) {
  Bits bits;
  for (size_t i = 0; i < data.size(); i++) {
    unsigned char b = static_cast<unsigned char>(data[i]);
    if (b == 0x10) {
      if (i + 1 < data.size() && data[i + 1] == 0x03)
        break;
      i++;
    }
    if (reversed)
      b = reverse_bits(b);
    for (int k = 0; k < 8; k++)
      bits.push_back((b >> k) & 1);
  }
  std::vector<Bits> lines;
  Bits line;
  int zeros = 0;
  for (int bit : bits) {
    if (!bit) {
      zeros++;
      continue;
    }
    if (zeros >= 11) {
      if (!line.empty())
        lines.push_back(line);
      line.clear();
    } else {
      line.insert(line.end(), zeros, 0);
      line.push_back(1);
    }
    zeros = 0;
  }
  if (!line.empty())
    lines.push_back(line);
  return lines;
}

// Lines of pseudo-random bits, never eleven zeros in a row, each ending in a one.
std::vector<Bits> some_lines(int count, int seed, int length = 120) {
  std::vector<Bits> lines;
  unsigned v = static_cast<unsigned>(seed);
  for (int i = 0; i < count; i++) {
    Bits line;
    for (int k = 0; k < length + i % 7; k++) {
      v = v * 1103515245u + 12345u;
      line.push_back(k % 6 == 5 ? 1 : static_cast<int>((v >> 16) & 1));
    }
    line.push_back(1);
    lines.push_back(line);
  }
  return lines;
}

class FaxCall : public TtyTest {
 protected:
  void SetUp() override {
    start({2, 2}, params_, {"100,101", "200,201"});
    a_ = open("Vorntty01");
    b_ = open("Vorntty02");
    ASSERT_TRUE(a_ && b_);
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    vsim::advance(200);
    client_.reset();
    idi_.reset();
    folder_.reset();
    if (!dir_.empty())
      std::filesystem::remove_all(dir_);
    TtyTest::TearDown();
  }
  // A variable of the driver's management tree "TTY", read over the IDI channel.
  unsigned statistic(const std::string& path) {
    if (!client_) {
      dir_ = std::filesystem::temp_directory_path() / ("tty_fax_" + std::to_string(getpid()));
      std::filesystem::create_directories(dir_);
      folder_ = std::make_unique<vsim::DeviceFolder>(vsim::DeviceFolder{dir_.string(), *core_});
      idi_ = vsim::start_idi_channel(*folder_);
      client_ = std::make_unique<vsim::IdiClient>(dir_.string(), 1001);
      EXPECT_EQ(client_->assign(), ASSIGN_OK);
    }
    for (const auto& e : client_->read(path).elements)
      if (e.path == path)
        return e.number();
    ADD_FAILURE() << path << " not listed";
    return 0;
  }
  std::filesystem::path dir_;
  std::unique_ptr<vsim::DeviceFolder> folder_;
  std::unique_ptr<vsim::DeviceService> idi_;
  std::unique_ptr<vsim::IdiClient> client_;
  // Lets virtual time run until the tty has shown `text` (or 60 s passed); returns all it showed.
  static std::string until(vsim::TtyFile& tty, const std::string& text, int max_ms = 60000) {
    std::string got;
    for (int t = 0; t < max_ms && got.find(text) == std::string::npos; t += 20) {
      vsim::advance(20);
      got += tty.read();
    }
    return got;
  }
  void command(vsim::TtyFile& tty, const std::string& line) {
    tty.write(line + "\r");
    std::string got = until(tty, "OK\r\n", 2000);
    ASSERT_NE(got.find("OK"), std::string::npos) << line << ": " << got;
  }
  // Both ports in this class, with these settings; a dials b, b answers.
  void call(int fax_class, const std::string& settings = "") {
    for (auto* t : {a_.get(), b_.get()}) {
      command(*t, "ATZ13");  // the fax profile: fax mode, telephony service
      command(*t, "ATE0");
      command(*t, "AT+FCLASS=" + std::to_string(fax_class) + settings);
    }
    command(*a_, "AT+FLID=\"SENDER 1\"");
    command(*b_, "AT+FLID=\"RECEIVER 2\";S0=0");
    a_->write("ATD200\r");
    ASSERT_NE(until(*b_, "RING").find("RING"), std::string::npos);
    b_->write("ATA\r");
  }
  // The answering side in phase C, its page-data parser waiting for the document header.
  void receive_pages(const std::string& settings = "") {
    call(2, settings);
    ASSERT_NE(until(*a_, "OK\r\n").find("+FDIS"), std::string::npos);
    a_->write("AT+FDT\r");
    ASSERT_NE(until(*b_, "OK\r\n").find("+FCON"), std::string::npos);
    b_->write("AT+FDR\r");
    ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
    ASSERT_NE(until(*a_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  }
  // Writes page data in pieces, as a program does, while time runs.
  static void write_all(vsim::TtyFile& tty, const std::string& data) {
    size_t sent = 0;
    for (int i = 0; i < 2000 && sent < data.size(); i++) {
      sent += static_cast<size_t>(std::max(0, tty.write(data.substr(sent, 512))));
      vsim::advance(10);
    }
    ASSERT_EQ(sent, data.size());
  }
  std::vector<std::string> params_;  // the module's
  std::unique_ptr<vsim::TtyFile> a_, b_;
};

TEST_F(FaxCall, ClassTwoSendsTwoPagesLineForLine) {
  call(2);
  std::string offer = until(*a_, "OK\r\n");
  EXPECT_NE(offer.find("+FCON"), std::string::npos) << offer;
  EXPECT_NE(offer.find("+FCSI:\"RECEIVER 2\""), std::string::npos) << offer;
  EXPECT_NE(offer.find("+FDIS: 1,5,2,0,0,0,0,0"), std::string::npos) << offer;

  a_->write("AT+FDT\r");
  std::string trained = until(*b_, "OK\r\n");
  EXPECT_NE(trained.find("+FTSI:SENDER 1"), std::string::npos) << trained;
  EXPECT_NE(trained.find("+FDCS: 1,5,2,0,0,0,0,0"), std::string::npos) << trained;
  b_->write("AT+FDR\r");
  std::string ready = until(*b_, "CONNECT\r\n");
  EXPECT_NE(ready.find("+FCFR"), std::string::npos) << ready;
  std::string go = until(*a_, "CONNECT\r\n");
  EXPECT_NE(go.find("+FDCS: 1,5,2,0,0,0,0,0"), std::string::npos) << go;

  std::vector<Bits> page1 = some_lines(40, 1), page2 = some_lines(30, 2, 300);
  write_all(*a_, t4_page(page1));
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  a_->write("AT+FET=0\r");
  std::string received = until(*b_, "+FET: 0\r\n\r\n\r\nOK\r\n");
  EXPECT_EQ(lines_of(received, true), page1);
  EXPECT_NE(received.find("+FPTS: 1,40"), std::string::npos) << received.substr(received.size() - 60);
  b_->write("AT+FDR\r");
  EXPECT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  EXPECT_NE(until(*a_, "+FPTS: 1\r\n").find("+FPTS: 1"), std::string::npos);
  vsim::advance(100);
  a_->read();

  a_->write("AT+FDT\r");
  EXPECT_NE(until(*a_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  write_all(*a_, t4_page(page2));
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  a_->write("AT+FET=2\r");
  received = until(*b_, "+FET: 2\r\n\r\n\r\nOK\r\n");
  EXPECT_EQ(lines_of(received, true), page2);
  b_->write("AT+FDR\r");
  std::string end_a = until(*a_, "+FHNG: 0\r\n\r\n\r\nOK\r\n");
  EXPECT_NE(end_a.find("+FHNG: 0"), std::string::npos) << end_a;
  std::string end_b = until(*b_, "+FHNG: 0\r\n\r\n\r\nOK\r\n");
  EXPECT_NE(end_b.find("+FHNG: 0"), std::string::npos) << end_b;
  EXPECT_EQ(statistic("Statistics\\FAX\\Speed\\Total\\Total"), 2u);
  EXPECT_EQ(statistic("Statistics\\FAX\\Speed\\Total\\14400"), 2u);
  EXPECT_EQ(statistic("Statistics\\FAX\\FHNG\\Total\\0"), 2u);
}

// Frames as a class-1 program writes them: DLE doubled, DLE ETX at the end.
std::string frame_out(const std::string& frame) {
  std::string out;
  for (char c : frame) {
    out += c;
    if (c == '\x10')
      out += c;
  }
  return out + "\x10\x03";
}

TEST_F(FaxCall, ClassOneCarriesFramesAndDataOnTheModulations) {
  call(1);
  // the answering side transmits first: V.21 HDLC
  ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  std::string dis("\xFF\x13\x80\x00\x10\x4E", 6);
  b_->write(frame_out(dis));
  std::string got_a = until(*a_, "OK\r\n");
  EXPECT_EQ(got_a.substr(0, 11), "\r\nCONNECT\r\n");
  std::string body = got_a.substr(11);
  // the frame with its FCS, the doubled DLE, then DLE ETX and OK
  ASSERT_GE(body.size(), 7u + 2 + 2 + 6);
  EXPECT_EQ(body.substr(0, 7), std::string("\xFF\x13\x80\x00\x10\x10\x4E", 7));
  EXPECT_EQ(body.substr(body.size() - 8), "\x10\x03\r\nOK\r\n");
  EXPECT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);  // the carrier dropped after the frame

  // the caller answers with a frame, the answerer receives it
  a_->write("AT+FTH=3\r");
  ASSERT_NE(until(*a_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  b_->write("AT+FRH=3\r");
  a_->write(frame_out(std::string("\xFF\x13\x83\x00\x46", 5)));
  std::string got_b = until(*b_, "OK\r\n");
  EXPECT_NE(got_b.find(std::string("CONNECT\r\n\xFF\x13\x83\x00\x46", 14)), std::string::npos);
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);

  // page data on V.29 9600
  b_->write("AT+FRM=96\r");
  a_->write("AT+FTM=96\r");
  ASSERT_NE(until(*a_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  std::string data;
  for (int i = 0; i < 3000; i++)
    data += static_cast<char>(i * 7);
  std::string escaped;
  for (char c : data) {
    escaped += c;
    if (c == '\x10')
      escaped += c;
  }
  write_all(*a_, escaped + "\x10\x03");
  std::string page = until(*b_, "NO CARRIER\r\n");
  ASSERT_GE(page.size(), 11u);
  EXPECT_EQ(page.substr(0, 11), "\r\nCONNECT\r\n");
  // the carrier's tail brings fill after the data before it drops
  EXPECT_EQ(page.substr(11), escaped + std::string(32, '\0') + "\x10\x03\r\nNO CARRIER\r\n");
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
}

// Class 1 times each phase of its call: the answerer's first transmission runs under a 5 s
// watchdog. Its port, escaped from the call by a dropped DTR (&D1) in that phase, loads its profile
// again (ATZ, which ends the call). Nothing of class 1 may run on after it.
class FaxClassOneLeft : public FaxCall {
 protected:
  void SetUp() override {
    FaxCall::SetUp();
    call(1, ";&D1");
    ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
    unsigned int dtr = TIOCM_DTR;
    ASSERT_EQ(b_->ioctl(TIOCMBIC, reinterpret_cast<unsigned long>(&dtr)), 0);
    ASSERT_NE(until(*b_, "OK\r\n", 200).find("OK"), std::string::npos);
    ASSERT_EQ(exchange(*b_, "ATZ\r"), "\r\nOK\r\n");
    ASSERT_NE(until(*a_, "NO CARRIER\r\n", 200).find("NO CARRIER"), std::string::npos);
  }
};

TEST_F(FaxClassOneLeft, GivesNoLateResultAndNoWayBackOnline) {
  vsim::advance(6000);
  EXPECT_EQ(b_->read(), "");
  EXPECT_EQ(exchange(*b_, "ATO\r"), "ATO\r\r\nERROR\r\n");
}

// Closed and opened again at once, the class-1 area is cleared for the next call.
TEST_F(FaxClassOneLeft, OpensAgainAtOnceAsAFreshPort) {
  b_.reset();
  b_ = open("Vorntty02");
  ASSERT_TRUE(b_);
  vsim::advance(6000);
  EXPECT_EQ(b_->read(), "");
  EXPECT_EQ(exchange(*b_, "AT\r"), "AT\r\r\nOK\r\n");
}

// The id of the network entity a card's port last used for its call.
static vorn_u8 net_entity(const vsim::Card& card) {
  const auto& t = card.transcript();
  for (auto r = t.rbegin(); r != t.rend(); ++r)
    if (!r->sync && r->entity_type == NL_ID && (r->req & 0x0F) >= N_CONNECT && (r->req & 0x0F) <= N_UDATA)
      return r->id;
  ADD_FAILURE() << "no network entity in the card's transcript";
  return 0;
}

// A T.30 record as a card indicates it: code, rate code, resolution, width and a station id
// whose length byte says more than an id may hold.
static std::vector<vorn_u8> t30_record(vorn_u8 code, vorn_u8 rate, vorn_u8 resolution, vorn_u8 width) {
  std::vector<vorn_u8> r(36, 'X');
  std::fill(r.begin(), r.begin() + 16, 0);
  r[0] = code;
  r[1] = rate;
  r[2] = resolution;
  r[6] = 1;
  r[11] = width;
  r[14] = 200;
  return r;
}

TEST_F(FaxCall, TrainingRecordOutOfRangeEndsTheSendingCall) {
  call(2);
  ASSERT_NE(until(*a_, "OK\r\n").find("+FDIS"), std::string::npos);
  // phase B: the card reports a training at a rate code its tables do not know
  cards_[0]->indicate(net_entity(*cards_[0]), N_EDATA, 1, t30_record(130, 99, 1, 0));
  std::string end = until(*a_, "+FHNG: 23\r\n\r\n\r\nOK\r\n", 3000);
  EXPECT_NE(end.find("+FHNG: 23"), std::string::npos) << end;
  EXPECT_EQ(end.find("CONNECT"), std::string::npos) << end;
  EXPECT_EQ(statistic("Statistics\\FAX\\FHNG\\Total\\23"), 1u);
}

struct BadRecord {
  vorn_u8 rate, resolution, width;
};

class FaxBadRecord : public FaxCall, public ::testing::WithParamInterface<BadRecord> {};

TEST_P(FaxBadRecord, EndsTheReceivingCallWithHangupCode72) {
  call(2);
  ASSERT_NE(until(*a_, "OK\r\n").find("+FDIS"), std::string::npos);
  // phase A of the answering side: the far end's DCS as its card reports it, out of range
  const BadRecord& c = GetParam();
  cards_[1]->indicate(net_entity(*cards_[1]), N_EDATA, 1, t30_record(130, c.rate, c.resolution, c.width));
  std::string end = until(*b_, "+FHNG: 72\r\n\r\n\r\nOK\r\n", 3000);
  EXPECT_NE(end.find("+FHNG: 72"), std::string::npos) << end;
  EXPECT_EQ(end.find("+FCON"), std::string::npos) << end;
}

INSTANTIATE_TEST_SUITE_P(Values, FaxBadRecord,
                         ::testing::Values(BadRecord{15, 1, 0}, BadRecord{255, 1, 0}, BadRecord{6, 5, 0},
                                           BadRecord{6, 200, 0}, BadRecord{6, 1, 3}));

TEST_F(FaxCall, OverlongStationIdIsCappedAtTwenty) {
  call(2);
  ASSERT_NE(until(*a_, "OK\r\n").find("+FDIS"), std::string::npos);
  cards_[1]->indicate(net_entity(*cards_[1]), N_EDATA, 1, t30_record(130, 6, 1, 0));
  std::string trained = until(*b_, "OK\r\n", 3000);
  EXPECT_NE(trained.find("+FTSI:" + std::string(20, 'X') + "\r\n"), std::string::npos) << trained;
}

struct BadPageData {
  const char* what;
  std::vector<vorn_u8> data;
};

class FaxBadPageData : public FaxCall, public ::testing::WithParamInterface<BadPageData> {};

TEST_P(FaxBadPageData, EndsTheReceivingCallWithHangupCode90) {
  receive_pages();
  // page data as a far end's card could deliver them: refused cleanly, never past a buffer
  cards_[1]->indicate(net_entity(*cards_[1]), N_DATA, 1, GetParam().data);
  std::string end = until(*b_, "+FHNG: 90\r\n\r\n\r\nOK\r\n", 3000);
  EXPECT_NE(end.find("\x10\x03"), std::string::npos) << GetParam().what;
  EXPECT_NE(end.find("+FHNG: 90"), std::string::npos) << GetParam().what << ": " << end;
  EXPECT_NE(until(*a_, "+FHNG").find("+FHNG"), std::string::npos);  // the sender hears of it too
}

// The sender's document and page headers have passed: these records follow them.
INSTANTIATE_TEST_SUITE_P(
    Cases, FaxBadPageData,
    ::testing::Values(BadPageData{"a line one byte longer than the assembly buffer", {0, 0x01, 0x10, 0xAA}},
                      BadPageData{"the longest length a record can give", {0, 0xFF, 0xFF, 1, 2}},
                      BadPageData{"an overlong line after good records and white-line skips",
                                  {3, 1, 2, 3, 220, 255, 0, 255, 2, 9, 9, 0, 0x00, 0x20}}));

TEST_F(FaxCall, OverlongAndBrokenLinesFromTheApplicationAreCutNotOverrun) {
  receive_pages();
  std::vector<Bits> lines = some_lines(5, 7);
  Bits overlong(40000, 1);  // 5000 bytes without an EOL: cut at the 4096 bytes of a line
  std::vector<Bits> page = {lines[0], overlong, lines[1], lines[2]};
  std::string data = t4_page(page);
  // garbage around: DLE followed by a byte that is neither DLE nor ETX drops both
  data.insert(data.size() - 2, std::string("\x10\x41", 2));
  write_all(*a_, data);
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  a_->write("AT+FET=2\r");
  std::string received = until(*b_, "+FET: 2\r\n\r\n\r\nOK\r\n");
  std::vector<Bits> got = lines_of(received, true);
  ASSERT_EQ(got.size(), 4u) << received.size();
  EXPECT_EQ(got[0], lines[0]);
  EXPECT_EQ(got[1], Bits(4096 * 8, 1));
  EXPECT_EQ(got[2], lines[1]);
  EXPECT_EQ(got[3], lines[2]);
  b_->write("AT+FDR\r");
  EXPECT_NE(until(*a_, "+FHNG: 0\r\n").find("+FHNG: 0"), std::string::npos);
}

// The last class-1 control element a card was given: its delay field (milliseconds × 8).
static int last_element_delay(const vsim::Card& card) {
  const auto& t = card.transcript();
  for (auto r = t.rbegin(); r != t.rend(); ++r)
    if (!r->sync && r->entity_type == NL_ID && (r->req & 0x0F) == N_UDATA && r->data.size() == 6)
      return r->data[1] | (r->data[2] << 8);
  ADD_FAILURE() << "no control element";
  return -1;
}

TEST_F(FaxCall, ClassOneTransmitWaitsAtLeastTheTurnaround) {
  call(1);
  ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  b_->write(frame_out(std::string("\xFF\x13\x80\x00", 4)));
  ASSERT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);
  ASSERT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  // +FTS=5 asks for 50 ms; a transmission waits 75 ms at least
  b_->write("AT+FTS=5\r");
  ASSERT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);
  b_->write("AT+FTH=3\r");
  ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  EXPECT_EQ(last_element_delay(*cards_[1]), 75 * 8);
  b_->write(frame_out(std::string("\xFF\x13\x80\x00", 4)));
  ASSERT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);
  b_->write("AT+FTS=20\r");
  ASSERT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);
  b_->write("AT+FTM=96\r");
  ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  EXPECT_EQ(last_element_delay(*cards_[1]), 200 * 8);
}

TEST_F(FaxCall, ClassOneTurnaroundAfterAReceptionCountsFromItsEnd) {
  call(1);
  ASSERT_NE(until(*b_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  b_->write(frame_out(std::string("\xFF\x13\x80\x00", 4)));
  ASSERT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  // a received the frame a moment ago: what is left of the 75 ms, never more
  vsim::advance(40);
  a_->write("AT+FTH=3\r");
  ASSERT_NE(until(*a_, "CONNECT\r\n").find("CONNECT"), std::string::npos);
  int delay = last_element_delay(*cards_[0]);
  EXPECT_GE(delay, 0);
  EXPECT_LE(delay, (75 - 40) * 8);
}

// A fax application on card 1 that polls: it calls 200 and asks, after the answerer's DIS, for
// the document offered (the poll request in its record's control bits, 0x0080), then receives
// the pages as its card's engine hands them over and confirms each.
class FaxPoller {
 public:
  explicit FaxPoller(vsim::Card& card) : sig_(card.descriptor().request), net_(card.descriptor().request) {}
  // Its entities leave the card before their blocks go.
  ~FaxPoller() {
    for (vsim::ClientEntity* e : {&net_, &sig_})
      if (e->id())
        e->remove();
  }
  // Calls 200; the port there rings.
  void call() {
    sig_.assign(DSIG_ID);
    ASSERT_EQ(sig_.last_rc(), ASSIGN_OK);
    // called 200, service 1 with additional information 2 (fax), fax B-channel protocol
    sig_.send(CALL_REQ, 0, {0x70, 0x04, 0x81, '2', '0', '0', 0x96, 0x01, 0x02, 0x01, 0x02, 0x10, 0x01, 0x10, 0});
    ASSERT_EQ(sig_.last_rc(), OK);
  }
  // Once connected: the data connection with its fax record; the answerer's DIS follows.
  void connect() {
    ASSERT_TRUE(vsim::heard(sig_, CALL_CON));
    std::vector<vorn_u8> assign{0x10, 0x01, sig_.id(), 0x21, 36};
    std::vector<vorn_u8> r = record(0);
    assign.insert(assign.end(), r.begin(), r.end());
    assign.push_back(0);
    net_.receive_in_phase2(4096);
    net_.assign(NL_ID, assign);
    ASSERT_EQ(net_.last_rc(), ASSIGN_OK);
    net_.send(N_CONNECT, 1);
    ASSERT_EQ(net_.last_rc(), OK);
  }
  // Its record: 14400 bit/s, fine, A4, station id "POLLER 1", polling when asked.
  static std::vector<vorn_u8> record(vorn_u16 control) {
    std::vector<vorn_u8> r(36, 0);
    r[1] = 6;
    r[2] = 1;
    r[6] = 1;
    r[7] = static_cast<vorn_u8>(control);
    r[8] = static_cast<vorn_u8>(control >> 8);
    const std::string id = "POLLER 1";
    r[14] = static_cast<vorn_u8>(id.size());
    std::copy(id.begin(), id.end(), r.begin() + 16);
    return r;
  }
  void send_record(vorn_u16 control) { net_.send(N_EDATA, 1, record(control)); }
  // The T.30 events its card told it, by code, in order.
  std::vector<std::vector<vorn_u8>> events(vorn_u8 code) const {
    std::vector<std::vector<vorn_u8>> found;
    for (const vsim::ClientEvent& e : net_.events())
      if (e.kind == vsim::ClientEvent::Ind && (e.code & 0x0F) == N_EDATA && !e.data.empty() && e.data[0] == code)
        found.push_back(e.data);
    return found;
  }
  // Everything received as page data, joined.
  std::vector<vorn_u8> pages() const {
    std::vector<vorn_u8> all;
    for (const vsim::ClientEvent& e : net_.events())
      if (e.kind == vsim::ClientEvent::Ind && (e.code & 0x0F) == N_DATA)
        all.insert(all.end(), e.data.begin(), e.data.end());
    return all;
  }
  bool heard_disconnect() const { return vsim::heard(net_, N_DISC); }

 private:
  vsim::ClientEntity sig_, net_;
};

// The scan lines of structured fax file data: past the document header, every line record's
// bits, least significant first, without the fill after the line's last one.
std::vector<Bits> sff_lines(const std::vector<vorn_u8>& sff) {
  std::vector<Bits> lines;
  for (size_t at = 20; at < sff.size();) {
    vorn_u8 b = sff[at];
    size_t from = at + 1, n = b;
    if (b == 254 || b == 255) {
      at += 2 + (at + 1 < sff.size() ? sff[at + 1] : 0);
      continue;
    }
    if (b == 0) {
      if (at + 2 >= sff.size())
        break;
      n = sff[at + 1] | (sff[at + 2] << 8);
      from = at + 3;
    } else if (b > 216) {
      at++;
      continue;
    }
    if (from + n > sff.size())
      break;
    Bits line;
    for (size_t i = from; i < from + n; i++)
      for (int k = 0; k < 8; k++)
        line.push_back((sff[i] >> k) & 1);
    while (!line.empty() && !line.back())
      line.pop_back();
    lines.push_back(line);
    at = from + n;
  }
  return lines;
}

class FaxPolling : public FaxCall {
 protected:
  // Port b in fax class 2 with `setup` is called by the poller and answers; the poller's data
  // connection comes up and the answerer's DIS reaches it.
  void answer(std::vector<std::string> setup) {
    setup.insert(setup.begin(), {"ATZ13", "ATE0", "AT+FCLASS=2", "ATS0=0"});
    for (const std::string& line : setup)
      command(*b_, line);
    poller_ = std::make_unique<FaxPoller>(*cards_[0]);
    FaxPoller& poller = *poller_;
    poller.call();
    ASSERT_NE(until(*b_, "RING").find("RING"), std::string::npos);
    b_->write("ATA\r");
    vsim::advance(200);
    poller.connect();
    for (int t = 0; t < 100 && poller.events(1).empty(); t++)
      vsim::advance(20);
    ASSERT_EQ(poller.events(1).size(), 1u) << "the answerer's DIS";
  }
  void TearDown() override {
    poller_.reset();
    FaxCall::TearDown();
  }
  std::unique_ptr<FaxPoller> poller_;
};

TEST_F(FaxPolling, HandsTheOfferedDocumentToThePoller) {
  ASSERT_NO_FATAL_FAILURE(answer({"AT+FLID=\"POLLED 2\"", "AT+FLPL=1"}));  // a document waits to be polled
  FaxPoller& poller = *poller_;
  auto dis = poller.events(1);
  ASSERT_GE(dis[0].size(), 36u);
  EXPECT_TRUE(dis[0][7] & 0x40) << "it offers a document";
  EXPECT_EQ(std::string(dis[0].begin() + 16, dis[0].begin() + 16 + dis[0][14]), "POLLED 2");

  poller.send_record(0x0080);  // DTC
  std::string polled = until(*b_, "OK\r\n", 3000);
  EXPECT_NE(polled.find("+FCON"), std::string::npos) << polled;
  EXPECT_NE(polled.find("+FCIG:POLLER 1"), std::string::npos) << polled;
  EXPECT_NE(polled.find("+FDTC: 1,5,0,0,0,0,0,0"), std::string::npos) << polled;
  EXPECT_EQ(polled.find("+FTSI"), std::string::npos) << polled;

  // The polled port sends as a caller would: +FDT trains, the poller confirms it.
  b_->write("AT+FDT\r");
  for (int t = 0; t < 100 && poller.events(130).empty(); t++)
    vsim::advance(20);
  ASSERT_EQ(poller.events(130).size(), 1u) << "TRAIN_OK at the poller";
  poller.send_record(0);  // CFR
  std::string go = until(*b_, "CONNECT\r\n", 3000);
  EXPECT_NE(go.find("+FDCS: 1,5,"), std::string::npos) << go;
  std::vector<Bits> page = some_lines(25, 3);
  write_all(*b_, t4_page(page));
  EXPECT_NE(until(*b_, "OK\r\n").find("OK"), std::string::npos);
  b_->write("AT+FET=2\r");
  for (int t = 0; t < 3000 && poller.events(131).empty(); t++)
    vsim::advance(20);
  ASSERT_EQ(poller.events(131).size(), 1u) << "EOP after the page";
  EXPECT_EQ(sff_lines(poller.pages()), page);

  poller.send_record(0);  // MCF
  std::string end = until(*b_, "+FHNG: 0\r\n\r\n\r\nOK\r\n", 3000);
  EXPECT_NE(end.find("+FPTS: 1"), std::string::npos) << end;
  EXPECT_NE(end.find("+FHNG: 0"), std::string::npos) << end;
  for (int t = 0; t < 100 && !poller.heard_disconnect(); t++)
    vsim::advance(20);
  EXPECT_TRUE(poller.heard_disconnect());
}

TEST_F(FaxPolling, APortWithoutADocumentEndsTheFax) {
  ASSERT_NO_FATAL_FAILURE(answer({}));
  FaxPoller& poller = *poller_;
  EXPECT_FALSE(poller.events(1)[0][7] & 0x40) << "nothing offered";
  poller.send_record(0x0080);
  std::string end = until(*b_, "+FHNG: 3\r\n\r\n\r\nOK\r\n", 3000);
  EXPECT_NE(end.find("+FHNG: 3"), std::string::npos) << end;
  EXPECT_EQ(end.find("+FCON"), std::string::npos) << end;
  EXPECT_TRUE(poller.heard_disconnect());
}

// The card's N_DATA blocks of a port's network entity, in order.
static std::vector<std::vector<vorn_u8>> data_blocks(const vsim::Card& card) {
  std::vector<std::vector<vorn_u8>> blocks;
  for (const auto& r : card.transcript())
    if (!r.sync && r.entity_type == NL_ID && r.id != NL_ID && (r.req & 0x0F) == N_DATA)
      blocks.push_back(r.data);
  return blocks;
}

// Page data in the other bit order (+FBOR=1): the sender's bytes give their bit 7 first, the
// receiver gets the card's bytes as they are, its end of line 00 80.
TEST_F(FaxCall, ClassTwoCarriesPageDataInTheOtherBitOrder) {
  receive_pages(";+FBOR=1");
  std::vector<Bits> page = some_lines(30, 5);
  write_all(*a_, t4_page(page, true));
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  a_->write("AT+FET=2\r");
  std::string received = until(*b_, "+FET: 2\r\n\r\n\r\nOK\r\n");
  EXPECT_EQ(lines_of(received, false), page);
  EXPECT_EQ(received.substr(0, 2), std::string("\x00\x80", 2)) << "the page's leading EOL";
}

// Each scan line of the application is one record of the card's structured fax file, whole in
// its block of at most 256 bytes; of the zero bits that fill a line before its EOL, a whole zero
// byte is kept once (never more).
TEST_F(FaxCall, PageRecordsStayWholeInTheirBlocksAndKeepOneFillByte) {
  receive_pages();
  std::vector<Bits> page;
  for (int i = 0; i < 60; i++)
    page.push_back(some_lines(1, i, 8 + (i * 37) % 300)[0]);
  const std::vector<int> fill = {0, 3, 9, 30, 7};
  cards_[0]->clear_transcript();
  write_all(*a_, t4_page(page, false, fill));
  EXPECT_NE(until(*a_, "OK\r\n").find("OK"), std::string::npos);
  std::vector<vorn_u8> expected;  // the records the lines make
  for (size_t i = 0; i < page.size(); i++) {
    const Bits& line = page[i];
    size_t n = (line.size() + 7) / 8;
    std::vector<vorn_u8> bytes(n, 0);
    for (size_t k = 0; k < line.size(); k++)
      bytes[k / 8] |= static_cast<vorn_u8>(line[k] << (k % 8));
    if (static_cast<size_t>(fill[i % fill.size()]) > n * 8 - line.size())
      bytes.push_back(0);
    expected.push_back(static_cast<vorn_u8>(bytes.size()));
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  std::vector<vorn_u8> records;
  for (const auto& block : data_blocks(*cards_[0])) {
    EXPECT_LE(block.size(), 256u);
    size_t at = 0;
    while (at < block.size())
      at += 1 + block[at];
    EXPECT_EQ(at, block.size()) << "a record runs past its block";
    records.insert(records.end(), block.begin(), block.end());
  }
  EXPECT_EQ(records, expected);
  a_->write("AT+FET=2\r");
  EXPECT_EQ(lines_of(until(*b_, "+FET: 2\r\n\r\n\r\nOK\r\n"), true), page);
}

class HiresFaxCall : public FaxCall {
 protected:
  HiresFaxCall() { params_ = {"global_options=16"}; }  // VORN_FAX_ALLOW_HIRES
};

// With high resolutions allowed the page header the card gets names them: vertical 0x86 for a
// resolution above fine, horizontal 0x86 and the doubled line length with bit 0x04 (the 4864
// pixels of width code 2).
TEST_F(HiresFaxCall, PageHeadersGiveTheHighResolution) {
  struct Case {
    const char* settings;
    std::vector<vorn_u8> header;
  } cases[] = {
      {"", {254, 16, 0x86, 0x86, 0, 0, 0x00, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {";+FDIS=3", {254, 16, 0x86, 0, 0, 0, 0x80, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {";+FDIS=1", {254, 16, 0x01, 0, 0, 0, 0x80, 0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    cards_[0]->clear_transcript();
    receive_pages(c.settings);
    std::vector<vorn_u8> header;
    for (const auto& block : data_blocks(*cards_[0]))
      if (block.size() >= 38 && !std::memcmp(block.data(), "Sfff", 4))
        header.assign(block.begin() + 20, block.begin() + 38);
    EXPECT_EQ(header, c.header);
    a_->write("AT+FK\r");
    until(*a_, "OK\r\n", 3000);
    until(*b_, "OK\r\n", 3000);
    vsim::advance(500);
    a_->read();
    b_->read();
  }
}

// A page far longer than the port's transmit ring, of short white lines whose records outgrow
// the data: the writer waits while the ring is full, and every line arrives.
TEST_F(FaxCall, APageLongerThanTheTransmitRingArrivesWhole) {
  receive_pages();
  const Bits white = {0, 1, 0, 0, 1, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1};  // make-up 1728, terminating 0
  std::vector<Bits> page(20000, white);
  std::string data = t4_page(page), sender, received;
  size_t sent = 0;
  for (int t = 0; t < 120000 && sender.find("OK\r\n") == std::string::npos; t += 20) {
    if (sent < data.size())
      sent += static_cast<size_t>(std::max(0, a_->write(data.substr(sent, 2048))));
    vsim::advance(20);
    sender += a_->read();
    received += b_->read();
  }
  EXPECT_EQ(sent, data.size());
  EXPECT_EQ(sender, "\r\nOK\r\n");
  a_->write("AT+FET=2\r");
  received += until(*b_, "+FET: 2\r\n\r\n\r\nOK\r\n");
  std::vector<Bits> lines = lines_of(received, true);
  EXPECT_EQ(lines.size(), page.size());
  EXPECT_TRUE(lines == page);
}

struct ReceivedPage {
  const char* what;
  std::vector<vorn_u8> records;  // line records of one byte 0x08 each (DLE once bit-reversed)
  size_t lines, line_bytes;
};

void PrintTo(const ReceivedPage& c, std::ostream* out) { *out << c.what; }

ReceivedPage dle_lines(const char* what, size_t lines, size_t bytes) {
  ReceivedPage page{what, {}, lines, bytes};
  for (size_t i = 0; i < lines; i++) {
    if (bytes <= 216) {
      page.records.push_back(static_cast<vorn_u8>(bytes));
    } else {
      page.records.insert(page.records.end(), {0, static_cast<vorn_u8>(bytes), static_cast<vorn_u8>(bytes >> 8)});
    }
    page.records.insert(page.records.end(), bytes, 0x08);
  }
  return page;
}

class FaxReceive : public FaxCall, public ::testing::WithParamInterface<ReceivedPage> {};

// Page data grow on their way to the application (an end of line for every line, DLE doubled):
// blocks the card offers while the receive buffer is nearly full wait with the card until they
// fit after growing, a line longer than the buffer goes out as it comes, and nothing is cut.
TEST_P(FaxReceive, PageDataNearAFullBufferWaitAndArriveWhole) {
  const ReceivedPage& page = GetParam();
  receive_pages();
  vorn_u8 net = net_entity(*cards_[1]);
  for (size_t at = 0; at < page.records.size(); at += 256)
    cards_[1]->indicate(net, N_DATA, 1,
                        std::vector<vorn_u8>(page.records.begin() + at,
                                             page.records.begin() + std::min(at + 256, page.records.size())));
  vsim::advance(2000);  // nobody reads: the tty and then the port fill up
  std::string line;
  for (size_t i = 0; i < page.line_bytes; i++)
    line += "\x10\x10";
  std::string expected("\x00\x01", 2);  // the page's leading EOL
  for (size_t i = 0; i < page.lines; i++)
    expected += line + std::string("\x00\x01", 2);
  std::string got;
  for (int t = 0; t < 20000 && got.size() < expected.size(); t += 20) {
    vsim::advance(20);
    got += b_->read();
  }
  EXPECT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

INSTANTIATE_TEST_SUITE_P(Pages, FaxReceive,
                         ::testing::Values(dle_lines("short lines", 3072, 1), dle_lines("lines of 200", 40, 200),
                                           dle_lines("a line longer than the buffer", 2, 3000)));

}  // namespace
}  // namespace ttytest
