// The card control channel and the configuration records, against the host's channels in-process.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "card/core.h"
#include "child_run.h"
#include "host/control_channel.h"
#include "host/didd_device.h"
#include "temp_dir.h"
#include "vorn_q.h"
#include "vorns_control.h"

namespace {

// Puts two cards into a simulated core and starts the control channel and the directory device on
// it, with their endpoints in a temporary directory. The library finds them through VORN_DEV_DIR,
// so a test can take the driver away by pointing that variable elsewhere.
class CardControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VORN_DEV_DIR", dev.path().c_str(), 1);
    setenv("VORN_PROC_DIR", dev.file("proc").c_str(), 1);
    vsim::CardConfig bri;
    bri.name = "BRI-1";
    bri.serial = 100001;
    bri.card_type = 1;
    bri.logical_number = 1;
    bri.state = 0;
    bri.hardware_info = {1, 2, 3};
    bri.pci = {0x10001234, 2, 3, 4, 5, 6, 7, 8, 0x0B};
    // One log entry of 144 bytes with two marked positions, 1 and 16, which the block test looks
    // for after reading it back.
    std::vector<unsigned char> entry(144, 0);
    entry[1] = 0xFF;
    entry[16] = 1;
    bri.log = {entry};
    core.add_card(bri);
    vsim::CardConfig pri;
    pri.name = "PRI-1";
    // The top byte of the serial word is 2 and the lower 24 bits are 5, the same word that the
    // serial text test shows as "5-2".
    pri.serial = (2u << 24) | 5;
    pri.card_type = 95;
    pri.logical_number = 2;
    // State 7 lies beyond the states that have a text and must come out as "unknown".
    pri.state = 7;
    // The ninth word is wider than one byte on purpose, to check the length of the configuration
    // text.
    pri.pci = {1, 2, 3, 4, 5, 6, 7, 8, 0x12345678};
    core.add_card(pri);
    control = vsim::start_control_channel({dev.path(), core});
    didd = vsim::start_didd_device({dev.path(), core});
  }
  // The services are stopped before the variables go, so that nothing serves the directory while
  // the environment changes.
  void TearDown() override {
    control.reset();
    didd.reset();
    unsetenv("VORN_DEV_DIR");
    unsetenv("VORN_PROC_DIR");
  }
  // Returns the text, or the negative result in angle brackets such as "<-1>", so one comparison
  // covers both outcomes. The buffer starts as "untouched" to expose a call that reports success
  // without writing.
  std::string property(int adapter, const char* name) {
    char text[256] = "untouched";
    int result = vorns_get_card_properties(adapter, name, text, sizeof(text));
    return result < 0 ? "<" + std::to_string(result) + ">" : text;
  }

  TempDir dev;
  vsim::CoreDriver core;
  // Declared after the directory and the core and therefore destroyed before them, also when a
  // test ends early.
  std::unique_ptr<vsim::DeviceService> control, didd;
};

}  // namespace

TEST_F(CardControlTest, CardTypesAndTheirModels) {
  EXPECT_EQ(vorns_get_card(1), 1);
  EXPECT_EQ(vorns_get_card(2), 95);
  EXPECT_EQ(vorns_get_card(3), -1) << "no card answers";
  // The flag stays 0 as long as the control channel is there, even after a card that does not
  // answer. It turns to 1 only in the test without a driver.
  EXPECT_EQ(vorn_vorns_uses_ioctl, 0);
  EXPECT_EQ(vorn_card_model_name(1), "BRI 2-channel card");
  EXPECT_EQ(vorn_card_model_name(2), "PRI 30-channel card");
  EXPECT_EQ(vorn_card_model_name(95), "Unknown card type 95");
  for (int type = 0; type < vornCardModels; type++) EXPECT_NE(CardProperties[type].name[0], 0) << type;
}

// The lower 24 bits are the number and the top byte is the port. 0xFFFFFF gives 16777215 without a
// hyphen, and 0xFFFFFFFF gives 16777215-255.
TEST(SerialText, PortBehindAHyphenOnlyWhenSet) {
  const struct {
    unsigned int word;
    const char* shown;
  } cases[] = {{0, "0"}, {4660, "4660"}, {0xFFFFFF, "16777215"}, {(2u << 24) | 5, "5-2"}, {0xFFFFFFFFu, "16777215-255"}};
  for (const auto& c : cases) EXPECT_EQ(vorn_serial_text(c.word), c.shown) << c.word;
}

TEST_F(CardControlTest, TextProperties) {
  EXPECT_EQ(property(1, "serial number"), "100001");
  // The property gives the whole word as one number, here 33554437, and not the form with the
  // hyphen.
  EXPECT_EQ(property(2, "serial number"), std::to_string((2 << 24) | 5));
  EXPECT_EQ(property(1, "card state"), "ready");
  EXPECT_EQ(property(2, "card state"), "unknown");
  EXPECT_EQ(property(1, "pci hw config"),
            "0x10001234 0x00000002 0x00000003 0x00000004 0x00000005 0x00000006 0x00000007 0x00000008 0x0b");
  std::string wide = property(2, "pci hw config");
  // Eight words of 10 characters, eight blanks and "0x78" make 92 characters, and the terminator
  // fills the 93rd byte. Only the low byte of 0x12345678 is shown.
  EXPECT_EQ(wide.size(), 92u) << "a ninth word above 0xFF stays inside the 93 bytes";
  EXPECT_EQ(wide.substr(88), "0x78");
  EXPECT_EQ(property(3, "serial number"), "<-1>");
  struct State {
    int32_t word;
    const char* text;
  } states[] = {{0, "ready"}, {1, "active"}, {2, "trapped"}, {3, "out of service"}, {4, "unknown"}, {-1, "unknown"}};
  for (const State& s : states) EXPECT_STREQ(vorns_card_state_text(s.word), s.text);
}

TEST_F(CardControlTest, BlockProperties) {
  unsigned char block[256];
  EXPECT_EQ(vorns_get_card_properties(1, "hw_info_struct", block, sizeof(block)), 1);
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[2], 3);
  // The block was never initialised here, so a 0 behind the three configured bytes must have been
  // written by the call.
  EXPECT_EQ(block[3], 0);
  EXPECT_EQ(vorns_get_card_properties(1, "xlog", block, sizeof(block)), 144);
  EXPECT_EQ(block[1], 0xFF);
  EXPECT_EQ(block[16], 1);
  // Reading takes the entry out of the log. The second call still returns 144 but delivers zeros,
  // so the length does not tell whether there was an entry.
  EXPECT_EQ(vorns_get_card_properties(1, "xlog", block, sizeof(block)), 144);
  EXPECT_EQ(block[1], 0) << "the log has nothing more";
}

// A null buffer asks for the size of a property, which needs no driver. A buffer one byte too
// small is refused, and names must match in upper and lower case.
TEST_F(CardControlTest, PropertyTableWithoutTheDriver) {
  setenv("VORN_DEV_DIR", dev.file("none").c_str(), 1);
  struct Case {
    const char* name;
    int maximum;
  } cases[] = {{"hw_info_struct", 60}, {"serial number", 64}, {"xlog", 144}, {"pci hw config", 93}, {"card state", 64}};
  char buffer[256];
  for (const Case& c : cases) {
    EXPECT_EQ(vorns_get_card_properties(1, c.name, nullptr, 1000), c.maximum) << c.name;
    EXPECT_EQ(vorns_get_card_properties(1, c.name, buffer, c.maximum - 1), -1) << c.name;
  }
  EXPECT_EQ(vorns_get_card_properties(1, "Serial Number", nullptr, 1000), -1);
  EXPECT_EQ(vorns_get_card_properties(1, "nothing", buffer, sizeof(buffer)), -1);
  // This call has to come before the next check, because the attempt to reach the card is what
  // sets the flag.
  EXPECT_EQ(vorns_get_card(1), -1);
  EXPECT_EQ(vorn_vorns_uses_ioctl, 1) << "the /proc fallback was tried";
}

TEST_F(CardControlTest, MemoryInChunksStartStopAndDma) {
  // 100 bytes more than 64 KiB, so that a transfer split at that size has a short last piece to
  // handle.
  std::vector<unsigned char> image(65536 + 100);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<unsigned char>(i * 7);
  EXPECT_EQ(vorns_ram_write(1, 0, image.data(), 1000, static_cast<uint32_t>(image.size())), 0);
  std::vector<unsigned char> back(image.size());
  EXPECT_EQ(vorns_ram_read(1, 0, back.data(), 1000, static_cast<uint32_t>(back.size())), 0);
  EXPECT_EQ(back, image);
  // The read starts 10 bytes below 1 MiB and asks for 20, so it would run 10 bytes past the end.
  // It must fail as a whole.
  EXPECT_EQ(vorns_ram_read(1, 0, back.data(), (1u << 20) - 10, 20), -1) << "beyond the card's memory";
  // Writing nothing succeeds, even with a null pointer.
  EXPECT_EQ(vorns_ram_write(1, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(vorns_start_adapter(1, 0, 0), 0);
  EXPECT_EQ(property(1, "card state"), "active");
  EXPECT_EQ(vorns_stop_adapter(1), 0);
  EXPECT_EQ(property(1, "card state"), "ready");
  int handle = vorn_alloc_dma_map_entry(1);
  EXPECT_GE(handle, 0);
  vorn_dma_entry* entry = nullptr;
  uint32_t word = 0;
  vorn_get_dma_map_entry(nullptr, handle, &entry, &word);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(word, 0x10000000u);
  // The entry pointer still holds the valid entry from before, so finding null shows that an
  // unknown handle clears both outputs.
  vorn_get_dma_map_entry(nullptr, handle + 1, &entry, &word);
  EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(vorn_alloc_dma_map_entry(3), -1);
}

TEST_F(CardControlTest, ConfigurationRecords) {
  core.directory().set_config(10, "KOVA101", 0, "Debug\\AutoDumpToSec", 1, {0x2C, 0x01});
  core.directory().set_config(6, "", 1, "Global\\Options", 2, {1});
  // The list must start with both links null. The reader appends its records to it and returns how
  // many there are.
  vorn_q_header list = {nullptr, nullptr};
  ASSERT_EQ(vorn_cfg_lib_read_configuration(&list), 2);
  std::vector<std::string> texts;
  // The caller owns the records: each is unlinked before it is freed, since the queue would
  // otherwise still point to released memory. The text of a record starts directly behind its link
  // header.
  while (vorn_q_link* record = vorn_q_get_head(&list)) {
    vorn_q_remove(&list, record);
    texts.push_back(reinterpret_cast<const char*>(record + 1));
    vorn_os_free(nullptr, record);
  }
  // Sorted before the comparison, so that the test does not depend on the order in which the
  // directory hands out its entries.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"kind=10 name=KOVA101 instance=0 path=Debug\\AutoDumpToSec type=1 value=2c 01",
                                             "kind=6 name= instance=1 path=Global\\Options type=2 value=01"}));
  setenv("VORN_DEV_DIR", dev.file("none").c_str(), 1);
  EXPECT_EQ(vorn_cfg_lib_read_configuration(&list), -1);
}

// A driver that takes commands and never answers: the request ends at its time with an error reply,
// whatever operation waited.
TEST(CardControlStalled, AnAnswerThatDoesNotComeEndsTheRequestAtItsTime) {
  TempDir dev;
  // A listening socket that is never accepted from: connecting and sending succeed, but no answer
  // comes.
  int driver = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address was zeroed and one byte is held back, so the path stays terminated even if it had
  // to be cut.
  std::strncpy(address.sun_path, dev.file("Vorns").c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(bind(driver, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(driver, 16), 0);  // connections wait in its backlog, commands in theirs
  setenv("VORN_DEV_DIR", dev.path().c_str(), 1);
  setenv("VORN_REQUEST_SECONDS", "1", 1);
  struct Case {
    const char* what;
    std::function<void()> operation;
  } cases[] = {
      {"card type", [] { vorns_get_card(1); }},
      {"memory", [] {
         unsigned char memory[16];
         vorns_ram_read(1, 0, memory, 0, sizeof(memory));
       }},
  };
  for (const Case& c : cases) {
    auto start = std::chrono::steady_clock::now();
    // The timeout writes an HTTP error and ends the process with status 1, so each operation runs
    // in a child whose output, log and status can be examined.
    ChildResult reply = run_child([&] {
      alarm(10);  // ends a child that waits for ever
      c.operation();
    });
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply.out.substr(0, reply.out.find('\r')), "HTTP/1.0 504 Gateway Timeout") << c.what << ": " << reply.status;
    EXPECT_NE(reply.out.find("The card driver did not answer in time."), std::string::npos) << c.what;
    EXPECT_EQ(reply.status, 1) << c.what;
    // The lower bound is a little under the configured second to allow for timer rounding. The
    // upper bound of 5 seconds lies well below the alarm at 10, so a child ended by the alarm
    // cannot pass.
    EXPECT_GE(waited, std::chrono::milliseconds(900)) << c.what << ": the answer is waited for the request's time";
    EXPECT_LT(waited, std::chrono::seconds(5)) << c.what;
    EXPECT_TRUE(std::any_of(reply.log.begin(), reply.log.end(), [](const std::string& line) {
      return line == "vorn_httpd:<The card control channel did not answer within 1 seconds>\n";
    })) << c.what;
  }
  unsetenv("VORN_DEV_DIR");
  unsetenv("VORN_REQUEST_SECONDS");
  close(driver);
}
