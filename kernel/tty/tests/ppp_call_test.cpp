// PPP across a call: where the kernel's PPP device lets pppd run, pppd on two ports of the host
// brings LCP up; otherwise an RNA port dials the far end, which a scripted PPP peer plays: the
// host's octet-framed PPP leaves as synchronous frames, the peer's frames reach the host framed
// with FCS and escapes, and LCP comes up with each side seeing the acknowledgement of exactly what
// it asked. The test says which ran. A BTX port gets a held block sequence in DLE-framed parts with their CRC.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "far_end_fixture.h"
#include "testing/host_process.h"
#include "ppp_octets.h"

extern char** environ;

namespace ttytest {
namespace {

using namespace pppoctets;

bytes unhex(const std::string& text) {
  bytes out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<vorn_u8>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

std::string text(const bytes& b) { return std::string(b.begin(), b.end()); }
bytes data(const std::string& s) { return bytes(s.begin(), s.end()); }

// Why pppd cannot run here, or empty when it can.
std::string pppd_missing() {
  if (access("/usr/sbin/pppd", X_OK) != 0)
    return "/usr/sbin/pppd is not installed";
  int fd = ::open("/dev/ppp", O_RDWR);
  if (fd < 0)
    return std::string("the kernel's PPP device /dev/ppp cannot be opened: ") + std::strerror(errno);
  ::close(fd);
  return "";
}

namespace fs = std::filesystem;

// pppd on two ports of the host: one dials the other's number, which answers at the first ring;
// both logs must show LCP acknowledged both ways within the bound.
void pppd_pair() {
  fs::path dir = fs::temp_directory_path() / ("vorntty-pppd-" + std::to_string(getpid()));
  fs::create_directories(dir);
  auto log_text = [&](const char* name) {
    std::ifstream in(dir / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto lcp_up = [&](const char* name) {
    std::string text = log_text(name);
    return text.find("rcvd [LCP ConfAck") != std::string::npos && text.find("sent [LCP ConfAck") != std::string::npos;
  };
  auto pppd = [&](const char* port, const std::string& chat, const char* log) {
    std::vector<std::string> words = {"/usr/sbin/pppd", (dir / "dev" / port).string(), "115200", "nodetach",
                                      "noauth", "local", "nolock", "nocrtscts", "debug", "logfile",
                                      (dir / log).string(), "noipdefault", "10.99.0.1:10.99.0.2", "connect",
                                      "chat -v " + chat};
    std::vector<char*> argv;
    for (auto& w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    return pid;
  };
  auto stop = [](pid_t pid) {
    if (pid <= 0)
      return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 250 && waitpid(pid, nullptr, WNOHANG) == 0; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  };
  vsim::HostRun run = vsim::run_host(
      VORNSIM,
      {"--dev", (dir / "dev").string(), "--cards", std::string(SOURCE_DIR) + "/platform/host/demo.cards", "--insmod",
       VORNTTY_MODULE},
      [&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!fs::exists(dir / "dev" / "Vorntty02") && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        pid_t answer = pppd("Vorntty02", "'' ATZ9 '' ATV1S0=1 OK \\c CONNECT \\c", "answer.log");
        std::this_thread::sleep_for(std::chrono::seconds(2));
        pid_t dial = pppd("Vorntty01", "'' ATZ9 '' ATV1 OK ATD5552000 CONNECT \\c", "dial.log");
        until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (!(lcp_up("dial.log") && lcp_up("answer.log")) && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop(dial);
        stop(answer);
      });
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(lcp_up("dial.log")) << log_text("dial.log");
  EXPECT_TRUE(lcp_up("answer.log")) << log_text("answer.log");
  fs::remove_all(dir);
}

class FarEndCall : public FarEndTest {
 protected:
  // The port on `profile`, verbose, dials the far end's 300, which answers.
  // `options` follow the number in the dial string.
  void dial(const std::string& profile, const std::string& connect = "\r\nCONNECT 64000\r\n",
            const std::string& options = "") {
    port_->write("ATZ" + profile + "\r");
    wait(10);
    port_->write("ATE0V1\r");
    wait(10);
    ASSERT_EQ(far("answer 300 on"), "ok");
    port_->write("ATD300" + options + "\r");
    EXPECT_EQ(wait(500), connect);
    id_ = far("status");
    auto at = id_.find("call ");
    ASSERT_NE(at, std::string::npos) << id_;
    id_ = id_.substr(at + 5, id_.find(' ', at + 5) - at - 5);
  }
  bytes far_received() {
    std::string r = far("receive " + id_);
    EXPECT_EQ(r.substr(0, 2), "ok") << r;
    return unhex(r.size() > 3 ? r.substr(3) : "");
  }
  void far_send(const bytes& frame) { ASSERT_EQ(far("send " + id_ + " " + hex(frame)).substr(0, 2), "ok"); }
};

TEST_F(FarEndCall, PppLcpComesUpBetweenTheHostAndAPeerAcrossTheCall) {
  std::string missing = pppd_missing();
  if (missing.empty()) {
    std::printf("pppd runs on two ports of the host across a call\n");
    RecordProperty("peer", "pppd");
    pppd_pair();
    return;
  }
  std::printf("pppd cannot run here (%s): a scripted PPP peer plays the far end\n", missing.c_str());
  RecordProperty("peer", "scripted");
  dial("9");
  const bytes accm0{0x02, 0x06, 0x00, 0x00, 0x00, 0x00};
  const bytes host_magic{0x05, 0x06, 0x11, 0x22, 0x33, 0x44};
  const bytes peer_options{0x01, 0x04, 0x05, 0xDC, 0x05, 0x06, 0x55, 0x66, 0x77, 0x88};
  // The host asks with ACCM 0: the synchronous line carries the request without it.
  bytes host_request = lcp(1, 1, cat(accm0, host_magic));
  port_->write(text(async_frame(host_request)));
  vsim::advance(200);
  EXPECT_EQ(far_received(), lcp(1, 1, host_magic));
  // The peer asks: the host reads it octet-framed with an ACCM added.
  far_send(lcp(1, 9, peer_options));
  auto to_host = decode_async(data(wait()));
  ASSERT_EQ(to_host.size(), 1u);
  EXPECT_EQ(to_host[0], lcp(1, 9, cat(peer_options, accm0)));
  // The host acknowledges what it read; the peer gets the acknowledgement of what it sent.
  port_->write(text(async_frame(lcp(2, 9, cat(peer_options, accm0)))));
  vsim::advance(200);
  EXPECT_EQ(far_received(), lcp(2, 9, peer_options));
  // The peer acknowledges the request it got; the host sees its own request acknowledged.
  far_send(lcp(2, 1, host_magic));
  to_host = decode_async(data(wait()));
  ASSERT_EQ(to_host.size(), 1u);
  EXPECT_EQ(to_host[0], lcp(2, 1, cat(accm0, host_magic)));
  // LCP is open: an IP packet crosses both ways, escaped on the tty, plain on the line.
  bytes ip{0xFF, 0x03, 0x00, 0x21, 0x45, 0x00, 0x7E, 0x11, 0x7D, 0x01};
  port_->write(text(async_frame(ip)));
  vsim::advance(200);
  EXPECT_EQ(far_received(), ip);
  far_send(ip);
  to_host = decode_async(data(wait()));
  ASSERT_EQ(to_host.size(), 1u);
  EXPECT_EQ(to_host[0], ip);
  // The tty's collector hands the port one frame at a time: two frames and a half in one write,
  // the rest in the next, make three frames on the line.
  bytes ip2 = cat(ip, {0x42});
  bytes octets = cat(cat(async_frame(ip), async_frame(ip2)), async_frame(ip));
  size_t half = octets.size() - 5;
  port_->write(text(bytes(octets.begin(), octets.begin() + half)));
  vsim::advance(50);
  port_->write(text(bytes(octets.begin() + half, octets.end())));
  vsim::advance(200);
  EXPECT_EQ(far_received(), cat(cat(ip, ip2), ip));
}

// +iG (here in the dial string) reaches the call: with its bit 0x80 LCP is not tracked, so the
// ACCM option stays on the host's request and none is added to the peer's.
TEST_F(FarEndCall, TheRnaOptionByteOfTheCallTurnsLcpTrackingOff) {
  dial("9", "\r\nCONNECT 64000\r\n", "+iG128");
  const bytes accm0{0x02, 0x06, 0x00, 0x00, 0x00, 0x00};
  const bytes magic{0x05, 0x06, 0x11, 0x22, 0x33, 0x44};
  port_->write(text(async_frame(lcp(1, 1, cat(accm0, magic)))));
  vsim::advance(200);
  EXPECT_EQ(far_received(), lcp(1, 1, cat(accm0, magic)));
  far_send(lcp(1, 9, magic));
  auto to_host = decode_async(data(wait()));
  ASSERT_EQ(to_host.size(), 1u);
  EXPECT_EQ(to_host[0], lcp(1, 9, magic));
}

// +iF reaches an answered call: framing option 1 converts PPP from the start, so a first frame
// from the network that is no LCP frame still reaches the host octet-framed.
TEST_F(FarEndCall, TheFramingOptionOfAnAnsweredCallChoosesTheConversion) {
  for (const char* line : {"ATZ9\r", "ATE0V1\r", "AT+iF1S0=1\r"}) {
    port_->write(line);
    wait(10);
  }
  std::string placed = far("call 555 200 data");
  ASSERT_EQ(placed.substr(0, 3), "ok ") << placed;
  id_ = placed.substr(3);
  EXPECT_EQ(wait(500), "\r\nRING\r\n\r\nCONNECT 64000\r\n");
  bytes ip{0xFF, 0x03, 0x00, 0x21, 0x45, 0x00, 0x7E, 0x11};
  far_send(ip);
  auto to_host = decode_async(data(wait()));
  ASSERT_EQ(to_host.size(), 1u);
  EXPECT_EQ(to_host[0], ip);
}

TEST_F(FarEndCall, RasFramesAreConvertedBothWays) {
  dial("9");
  far_send({0xF0, 0xF0, 0x10, 0x20});
  std::string got = wait();
  ASSERT_EQ(got.size(), 4u + 7u);
  EXPECT_EQ(got.substr(0, 9), std::string("\x16\x02\x00\x04\xF0\xF0\x10\x20\x03", 9));
  port_->write(std::string("\x16\x02\x00\x03\xF0\xF1\x33\x03\x00\x00", 10));
  vsim::advance(200);
  EXPECT_EQ(far_received(), bytes({0xF0, 0xF1, 0x33}));
}

// A PIAFS call waits for the card's connect information, which names its rate.
TEST_F(FarEndCall, ADialledPiafsCallConnectsAtTheRateTheCardReports) {
  dial("16", "\r\nCONNECT 32000\r\n");
  far_send({0x41, 0x42});
  EXPECT_EQ(wait(), "AB");
}

// The CRC of a BTX frame: over the block's bytes and the ETB/ETX.
vorn_u16 arc(const bytes& b) {
  vorn_u16 crc = 0;
  for (vorn_u8 v : b) {
    crc ^= v;
    for (int i = 0; i < 8; i++)
      crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

TEST_F(FarEndCall, ABtxBlockSequenceIsHeldAndFetchedInFramesWithTheirCrc) {
  dial("11");
  far_send({0x01, 0x00, 'W', 'i'});  // an ordinary block passes transparently
  EXPECT_EQ(wait(), "Wi");
  bytes part1(300, 'a');
  part1[5] = 0x10;
  far_send(cat({0x04, 0x01}, part1));  // continued
  far_send({0x04, 0x00, 'z', 0x10});   // last
  EXPECT_EQ(wait(), std::string("\x04\x10\x05", 3));
  far_send({0x01, 0x00, 's', 'd'});  // side data while the block is held
  EXPECT_EQ(wait(), "");
  bytes block = cat(part1, {'z', 0x10});
  // The first 256 bytes, DLE doubled, ETB, CRC.
  port_->write(std::string("\x10", 1) + "0");
  bytes first(block.begin(), block.begin() + 256);
  bytes framed{0x10, 0x02};
  for (vorn_u8 b : first) {
    if (b == 0x10)
      framed.push_back(0x10);
    framed.push_back(b);
  }
  framed.push_back(0x10);
  framed.push_back(0x17);
  vorn_u16 crc = arc(cat(first, {0x17}));
  framed.push_back(static_cast<vorn_u8>(crc));
  framed.push_back(static_cast<vorn_u8>(crc >> 8));
  EXPECT_EQ(data(wait()), framed);
  // The wrong acknowledgement is a protocol error.
  port_->write(std::string("\x10", 1) + "0");
  EXPECT_EQ(wait(), std::string("\x10\x04", 2));
  port_->write(std::string("\x10", 1) + "1");
  bytes rest(block.begin() + 256, block.end());
  std::string last = wait();
  crc = arc(cat(rest, {0x03}));
  EXPECT_EQ(last.substr(last.size() - 4), std::string("\x10\x03", 2) + std::string(1, static_cast<char>(crc)) +
                                              std::string(1, static_cast<char>(crc >> 8)));
  // Nothing left: EOT, then the side data.
  port_->write(std::string("\x10", 1) + "0");
  EXPECT_EQ(wait(), std::string("\x04sd", 3));
  // The host's own data go out as ordinary blocks.
  port_->write("hi");
  vsim::advance(200);
  EXPECT_EQ(far_received(), bytes({0x01, 0x00, 'h', 'i'}));
}

// A sequence beyond the 2048 bytes of the block buffer never reaches the host, and side data while
// a block is held reach it after the block up to 256 bytes.
TEST_F(FarEndCall, ABtxSequenceTooLongIsDiscardedAndSideDataStopAt256Bytes) {
  dial("11");
  far_send(cat({0x04, 0x01}, bytes(1500, 'a')));
  far_send(cat({0x04, 0x01}, bytes(600, 'b')));  // past 2048: the rest of the sequence goes
  far_send({0x04, 0x00, 'c'});
  far_send({0x01, 0x00, 'o', 'k'});
  EXPECT_EQ(wait(), "ok");
  far_send({0x04, 0x00, 'z'});
  EXPECT_EQ(wait(), std::string("\x04\x10\x05", 3));
  far_send(cat({0x01, 0x00}, bytes(200, 's')));
  far_send(cat({0x01, 0x00}, bytes(56, 't')));
  far_send({0x01, 0x00, 'u'});  // does not fit
  EXPECT_EQ(wait(), "");
  port_->write(std::string("\x10", 1) + "0");
  std::string part = wait();
  EXPECT_EQ(part.substr(0, 5), std::string("\x10\x02z\x10\x03", 5));
  port_->write(std::string("\x10", 1) + "1");
  EXPECT_EQ(wait(), "\x04" + std::string(200, 's') + std::string(56, 't'));
}

}  // namespace
}  // namespace ttytest
