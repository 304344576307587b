// The driver over the real virtual adapter module: vorn_kova joins both cards into virtual
// adapter 101, created and configured through the IDI channel as the web server does it.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/idi_channel.h"
#include "line/line_command.h"
#include "kept_memory.h"
#include "testing/host_process.h"
#include "testing/idi_client.h"
#include "tty_fixture.h"
#include "vorn_man.h"

namespace ttytest {
namespace {

vsim::Bytes u32_value(vorn_u32 value) {
  return {vorn_u8(value), vorn_u8(value >> 8), vorn_u8(value >> 16), vorn_u8(value >> 24)};
}

// Vorntty's signalling key element, in every signalling ASSIGN it sends.
const vsim::Bytes vorntty_key = {0x2C, 0x04, 'V', 'O', 'P', '0'};

class OverKova : public ::testing::Test {
 protected:
  void SetUp() override {
    vsim::clear_kernel_log();
    std::filesystem::create_directories(dev_);
    cards_.push_back(&core_->add_card({.name = "ISDN", .type = 0x05, .channels = 2, .serial = 11, .logical_number = 1, .number = "100,101"}));
    cards_.push_back(&core_->add_card({.name = "ISDN2", .type = 0x05, .channels = 30, .serial = 12, .logical_number = 2, .number = "200-229"}));
    idi_ = vsim::start_idi_channel({dev_, *core_});
    int status = 0;
    std::string error;
    kova_ = vsim::Module::insmod(KOVA_MODULE, {}, &status, &error);
    ASSERT_TRUE(kova_) << error;
    configure();
    idi_.reset();  // as the host does, before any module unloads
  }
  // Through the IDI channel, as the web server does it: 101 is created and takes both cards.
  void configure() {
    vsim::IdiClient mgmt(dev_, 1004);
    ASSERT_TRUE(mgmt.bound());
    ASSERT_EQ(mgmt.assign(), ASSIGN_OK);
    ASSERT_EQ(mgmt.write("Create", MIF_UINT, u32_value(101)), OK);
    ASSERT_EQ(mgmt.remove(), OK);
    // A virtual adapter has one management entity: this one is removed before the driver asks.
    vsim::IdiClient va(dev_, 101);
    ASSERT_TRUE(va.bound());
    ASSERT_EQ(va.assign(), ASSIGN_OK);
    for (vorn_u32 member : {1, 2}) {
      ASSERT_EQ(va.write("Cfg\\Adapters\\Adapter", MIF_UINT, u32_value(member)), OK);
      ASSERT_EQ(va.execute("Cfg\\Adapters\\Add"), OK);
    }
    ASSERT_EQ(va.remove(), OK);
  }
  void TearDown() override {
    idi_.reset();
    unload_module(tty_);  // only when the test stopped early
    if (kova_)
      kova_->rmmod();
    std::filesystem::remove_all(dev_);
  }
  // Requests Vorntty itself sent to a card: a management entity, or a signalling ASSIGN with its key.
  static size_t vorntty_requests(const vsim::Card& card) {
    size_t n = 0;
    for (const auto& r : card.transcript()) {
      bool keyed = std::search(r.data.begin(), r.data.end(), vorntty_key.begin(), vorntty_key.end()) != r.data.end();
      n += !r.sync && (keyed || r.entity_type == MAN_ID);
    }
    return n;
  }

  std::string dev_ = (std::filesystem::temp_directory_path() / ("tty-kova-" + std::to_string(getpid()))).string();
  std::unique_ptr<vsim::CoreDriver> core_ = std::make_unique<vsim::CoreDriver>();
  std::vector<vsim::Card*> cards_;
  std::unique_ptr<vsim::DeviceService> idi_;
  std::unique_ptr<vsim::Module> kova_;
  std::unique_ptr<vsim::Module> tty_;
};

TEST_F(OverKova, OnlyTheVirtualAdapterIsUsedWithItsChannelCountAndUnloadsCleanly) {
  for (vsim::Card* card : cards_)
    card->clear_transcript();
  tty_ = load_module({});
  ASSERT_TRUE(tty_);

  // Attached to 101 alone, with the count its tree reads as "Info\Channels".
  EXPECT_TRUE(core_->maint().contains("Detected KOVA adapter"));
  EXPECT_TRUE(core_->maint().contains("Management ifc. channel count: 32"));
  std::vector<std::string> adapter_lines;
  for (const auto& line : vsim::kernel_log())
    if (line.text.rfind("VORN_TTY: T(", 0) == 0)
      adapter_lines.push_back(line.text.substr(0, line.text.find(", Req:")));
  EXPECT_EQ(adapter_lines, std::vector<std::string>{"VORN_TTY: T(41) A(05), Ch:32"});
  auto devices = vsim::tty_devices();
  ASSERT_EQ(devices.size(), 33u);
  EXPECT_EQ(devices.back(), "Vorntty032");
  for (vsim::Card* card : cards_)
    EXPECT_EQ(vorntty_requests(*card), 0u) << card->config().name;

  {
    int error = 0;
    auto port = vsim::TtyFile::open("Vorntty032", &error);
    ASSERT_TRUE(port) << error;
    vsim::advance(2);
    auto exchange = [&](const std::string& line) {
      EXPECT_EQ(port->write(line), static_cast<int>(line.size()));
      vsim::advance(2);
      return port->read();
    };
    EXPECT_EQ(exchange("ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(exchange("AT\r"), "\r\nOK\r\n");
    EXPECT_EQ(exchange("ATI\r"), "\r\nQuarn ISDN Modem\r\n\r\nOK\r\n");
  }

  // The virtual adapter answers the REMOVE of every channel's signalling entity itself: the
  // driver unloads without keeping anything.
  unload_module(tty_);
  EXPECT_FALSE(core_->maint().contains("A: can't remove Sig Id's"));
  EXPECT_TRUE(kept_blocks().empty());
  EXPECT_TRUE(vsim::tty_devices().empty());

  kova_->rmmod();
  kova_.reset();
  EXPECT_EQ(vsim::kernel_log().back().text, "vorn_kova: module unloaded.");
  EXPECT_EQ(core_->directory().entries().size(), 4u) << "directory adapter, maintenance driver, two cards";
  core_.reset();
  EXPECT_EQ(vsim::allocations_in_use(), 0u);
}

// The host this process started, found by its name among the children of the process's threads.
pid_t child_host() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    pid_t pid = 0;
    while (children >> pid) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (comm >> name && name == "vornsim")
        return pid;
    }
  }
  return 0;
}

// In the host program on the real clock: virtual adapter 101 is created, Vorntty loaded over it
// (its channels listen through 101), and the unload of both modules leaves nothing behind.
// Calls through the virtual adapter, as on the cards' own ports: the far end's call rings a port,
// and one port dials another; both carry data both ways.
class CallsOverKova : public OverKova {
 protected:
  void SetUp() override {
    OverKova::SetUp();
    tty_ = load_module({});
    ASSERT_TRUE(tty_);
    int error = 0;
    a_ = vsim::TtyFile::open("Vorntty01", &error);
    b_ = vsim::TtyFile::open("Vorntty02", &error);
    ASSERT_TRUE(a_ && b_);
    vsim::advance(2);
    EXPECT_EQ(exchange(*a_, "ATZ1\r"), "ATZ1\r\r\nOK\r\n");
    EXPECT_EQ(exchange(*a_, "ATE0\r"), "ATE0\r\r\nOK\r\n");
    EXPECT_EQ(exchange(*b_, "ATZ1\r"), "ATZ1\r\r\nOK\r\n");
    EXPECT_EQ(exchange(*b_, "ATE0S0=0\r"), "ATE0S0=0\r\r\nOK\r\n");
  }
  void TearDown() override {
    a_.reset();
    b_.reset();
    vsim::advance(100);
    OverKova::TearDown();
  }
  static std::string exchange(vsim::TtyFile& tty, const std::string& line, int msec = 2) {
    tty.write(line);
    vsim::advance(msec);
    return tty.read();
  }
  std::string far(const std::string& text) {
    std::string answer;
    core_->line_call([&](vsim::line::isdn_line& line) { answer = vsim::line::line_command(line, text); });
    return answer;
  }
  std::unique_ptr<vsim::TtyFile> a_, b_;
};

TEST_F(CallsOverKova, AFarEndCallRingsAPortAndCarriesDataBothWays) {
  std::string ok = far("call 555 200 data");
  ASSERT_EQ(ok.substr(0, 3), "ok ");
  std::string id = ok.substr(3);
  EXPECT_EQ(exchange(*b_, "", 500), "\r\nRING\r\n") << "the virtual adapter offered the call to no port";
  EXPECT_EQ(exchange(*b_, "ATA\r", 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(far("send " + id + " 68656c6c6f"), "ok 5");
  EXPECT_EQ(exchange(*b_, "", 200), "hello");
  EXPECT_EQ(exchange(*b_, "olleh", 200), "");
  EXPECT_EQ(far("receive " + id), "ok 6f6c6c6568");
  EXPECT_EQ(far("clear " + id).substr(0, 2), "ok");
  EXPECT_EQ(exchange(*b_, "", 200), "\r\nNO CARRIER\r\n");
}

// The call goes out through 101 on a member card and comes back in through 101 to the other port
// (offered once; the port may repeat its RING). After the hang-up both ports let go of every entity: the driver unloads
// keeping nothing, and the virtual adapter's own unload calls into no unloaded code.
TEST_F(CallsOverKova, APortDialsAnotherAndDataCrossesBothWays) {
  a_->write("ATD200\r");
  std::string dialled = exchange(*a_, "", 200);
  std::string rings = exchange(*b_, "", 500);
  EXPECT_TRUE(!rings.empty() && rings.find_first_not_of("\r\nRING") == std::string::npos)
      << "the call placed on virtual adapter 101 did not ring the other port (it saw \"" << rings
      << "\", the caller \"" << dialled << "\")";
  EXPECT_EQ(exchange(*b_, "ATA\r", 500), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(dialled + exchange(*a_, "", 10), "\r\nCONNECT 64000\r\n");
  EXPECT_EQ(exchange(*a_, "there", 300), "");
  EXPECT_EQ(exchange(*b_, "", 10), "there");
  EXPECT_EQ(exchange(*b_, "back", 300), "");
  EXPECT_EQ(exchange(*a_, "", 10), "back");
  vsim::advance(2500);
  EXPECT_EQ(exchange(*a_, "+++", 2500), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*a_, "ATH\r", 10), "\r\nOK\r\n");
  EXPECT_EQ(exchange(*b_, "", 500), "\r\nNO CARRIER\r\n");
  a_.reset();
  b_.reset();
  vsim::advance(100);
  unload_module(tty_);
  EXPECT_FALSE(core_->maint().contains("A: can't remove Sig Id's"));
  EXPECT_TRUE(kept_blocks().empty());
}

TEST(OverKovaInTheHost, VornttyOver101UnloadsWithEveryEntityRemoved) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tty-kova-host-" + std::to_string(getpid()));
  fs::create_directories(dir / "dev");
  std::ofstream(dir / "cards") << "card name=BRI-1 type=0x05 channels=2 logical=1 serial=100001 number=100\n"
                                  "card name=PRI-1 type=0x06 channels=30 logical=2 serial=200002 number=200-229\n";
  std::string dev = (dir / "dev").string();
  bool loaded = false;
  vsim::HostRun run = vsim::run_host(
      VORNSIM, {"--dev", dev, "--cards", (dir / "cards").string(), "--log-file", (dir / "vornsim.log").string(),
                "--insmod", KOVA_MODULE, "--insmod-on-usr1", VORNTTY_MODULE},
      [&] {
        ASSERT_TRUE(vsim::create_virtual_adapter(dev, 101, {1, 2}));
        pid_t host = child_host();
        ASSERT_NE(host, 0);
        kill(host, SIGUSR1);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir / "dev" / "Vorntty032") && std::chrono::steady_clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        loaded = fs::exists(dir / "dev" / "Vorntty032");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // its channels listen
      });
  fs::remove_all(dir);
  EXPECT_TRUE(loaded) << run.out;
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("loaded"), std::string::npos);
  EXPECT_EQ(run.err.find("were not freed"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("can't remove"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("still in the driver directory"), std::string::npos) << run.err;
  EXPECT_NE(run.log.find("vorn_kova: module unloaded."), std::string::npos) << run.log;
}

}  // namespace
}  // namespace ttytest
