// The adapter list, identity and card log pages, built through storage.ini and vorn_httpd's class
// table, with simulated cards behind the host's control channel and a scripted IDI channel for
// the management adapters.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "card/card_log.h"
#include "card_kinds.h"
#include "card/core.h"
#include "fake_idi.h"
#include "host/control_channel.h"
#include "install_fixture.h"
#include "value_adapters.h"
#include "vorns_control.h"

namespace {

class AdapterPages : public InstallTest {
 protected:
  // Both services are stopped before the base class tears down, since they work on its device
  // directory. The core is declared ahead of the control channel, so it also outlives it when
  // members are destroyed.
  void TearDown() override {
    control.reset();
    idi.reset();
    InstallTest::TearDown();
  }
  vsim::Card& card(int logical, int cardType, unsigned int serial = 1000) {
    vsim::CardConfig config;
    config.name = "card" + std::to_string(logical);
    config.card_type = static_cast<vorn_u32>(cardType);
    config.logical_number = logical;
    config.serial = serial;
    return core.add_card(config);
  }
  void serve() { control = vsim::start_control_channel({dev.path(), core}); }
  // Management adapters that answer with these names.
  void managed(const std::vector<std::pair<int, std::string>>& adapters) {
    std::set<int> numbers;
    for (const auto& a : adapters) numbers.insert(a.first);
    // Each request is accepted, and the adapters differ only in number and name; the shared serial
    // 4660 is what the pages show as SN:4660.
    idi = std::make_unique<FakeIdi>(dev.path(), numbers, [](int, const IdiBytes& r) { return FakeIdi::accept(r); });
    for (const auto& a : adapters) idi->set_identity(a.first, a.second, 4660);
  }
  // Declares one value, puts it on a page between brackets and returns the built page. With a cfg
  // name the page gets a second bracket pair for that variable, as in "[text][1]". Adapter 0
  // requests "/p.cgi" without a number, and adapter 5 requests "/p5.cgi".
  std::string view(const std::string& type, int adapter, const std::string& cfg = "", const std::string& path = "",
                   const std::string& defaultText = "") {
    declare(value("v", type, cfg, path, defaultText), 1023);
    page("t.html", "[@v@]" + (cfg.empty() ? std::string() : "[@" + cfg + "@]"));
    return build(adapter == 0 ? "/p.cgi" : "/p" + std::to_string(adapter) + ".cgi");
  }

  vsim::CoreDriver core;
  std::unique_ptr<vsim::DeviceService> control;
  std::unique_ptr<FakeIdi> idi;
};

// One 144-byte block with a text entry.
std::vector<uint8_t> textBlock(uint32_t msec, const std::string& text, uint8_t processor = 0, uint8_t code = 1) {
  std::vector<uint8_t> block(144, 0);
  block[1] = 0xFF;
  block[16] = code;
  // The processor number; the tests expect 2 to be printed as P(2) and 0 to be left out.
  block[17] = processor;
  // The time is stored as two 16-bit halves, the high one first, each with its low byte first.
  // 3723004 is 0x38CEFC, so bytes 18 to 21 become 38 00 FC CE.
  block[18] = static_cast<uint8_t>(msec >> 16);
  block[19] = static_cast<uint8_t>(msec >> 24);
  block[20] = static_cast<uint8_t>(msec);
  block[21] = static_cast<uint8_t>(msec >> 8);
  // The text area runs from byte 22 to the end of the block, 144 - 22 = 122 bytes. Longer text is
  // cut, and text of exactly 122 bytes leaves no terminating zero.
  std::copy(text.begin(), text.begin() + std::min<size_t>(text.size(), 122), block.begin() + 22);
  return block;
}

// Each row gives a card type and the expected answer of the five predicates. The answers are
// independent: 23 is both PRI and frozen, while 53 is multiport with NT mode but not frozen. Types
// 1 and -1 must fail all five.
TEST_F(AdapterPages, CardTypePredicates) {
  const struct {
    int type, multiport, pri, analog, nt, frozen;
  } cases[] = {{77, 0, 0, 1, 0, 0}, {70, 0, 1, 0, 1, 0}, {22, 1, 0, 0, 0, 1}, {53, 1, 0, 0, 1, 0},
               {52, 1, 0, 0, 0, 1}, {21, 0, 0, 0, 0, 1}, {23, 0, 1, 0, 1, 1}, {1, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(vorn_is_multiport_adapter(c.type), c.multiport) << c.type;
    EXPECT_EQ(vorn_is_pri_adapter(c.type), c.pri) << c.type;
    EXPECT_EQ(vorn_is_analog_adapter(c.type), c.analog) << c.type;
    EXPECT_EQ(vorn_is_nt_mode_supported(c.type), c.nt) << c.type;
    EXPECT_EQ(vorn_is_frozen_adapter(c.type), c.frozen) << c.type;
  }
}

TEST_F(AdapterPages, EntryLinesCarryTheTimeStampAndTheText) {
  // 3723004 ms is 1 hour, 123 seconds and 4 milliseconds. The middle field counts seconds within
  // the hour, not minutes and seconds, so it reads 0123. The entry itself starts at byte 16 of the
  // block.
  std::vector<uint8_t> block = textBlock(3723004, "hello");
  EXPECT_EQ(vorn_xlog_entry_line(block.data() + 16), "    1:0123:004 - hello\n");
  block = textBlock(1000, "x", 2);
  EXPECT_EQ(vorn_xlog_entry_line(block.data() + 16), "    0:0001:000 - P(2)x\n");
  // An unknown code is printed as an error line in place of the text.
  block = textBlock(0, "", 0, 7);
  EXPECT_EQ(vorn_xlog_entry_line(block.data() + 16), "    0:0000:000 - ERROR: unknown log_code 0x07\n");
  block = textBlock(0, std::string(122, 'z'));
  EXPECT_EQ(vorn_xlog_entry_line(block.data() + 16), "    0:0000:000 - " + std::string(122, 'z') + "\n")
      << "a text without terminator ends with the entry";
}

TEST_F(AdapterPages, LogShowsMaxLinesThenMoreAndTheNextViewTheRest) {
  vsim::Card& c = card(1, 1);
  // Entry i carries the time i ms and the text "e" with its number, so the page shows exactly
  // where a view stops.
  for (int i = 0; i < 30; i++) c.control().queue_log_block(textBlock(static_cast<uint32_t>(i), "e" + std::to_string(i)));
  serve();
  std::string first = view("XLOG", 1, "number", "Nothing logged", "10");
  // The first view ends with e21 and the second must begin with e22, so nothing is lost or
  // repeated between them. The third view finds the log used up and shows the "Nothing logged"
  // text.
  EXPECT_NE(first.find("    0:0000:021 - e21\n\n -- MORE --\n][1]"), std::string::npos) << first;
  EXPECT_EQ(first.find("e22"), std::string::npos);
  std::string second = build("/p1.cgi");
  EXPECT_EQ(second.rfind("[    0:0000:022 - e22\n", 0), 0u) << second;
  EXPECT_NE(second.find("e29\n][1]"), std::string::npos) << second;
  EXPECT_EQ(second.find("MORE"), std::string::npos);
  EXPECT_EQ(build("/p1.cgi"), "[Nothing logged][1]");
}

TEST_F(AdapterPages, LogOfACallDecodesItsSignalling) {
  vsim::Card& c = card(1, 1);
  // A SETUP message of 13 bytes, which is the 013 in the expected line. The called number at its
  // end is 32 3C, the characters 2 and <, chosen so that the page has something to escape.
  std::vector<uint8_t> setup = {0x08, 0x01, 0x05, 0x05, 0x04, 0x02, 0x88, 0x90, 0x70, 0x03, 0x81, 0x32, 0x3C};
  // The time 61000 ms appears as 0061:000, 61 whole seconds.
  for (auto& block : vsim::signalling_log(61000, true, setup)) c.control().queue_log_block(block);
  serve();
  std::string page = view("XLOG", 1, "number", "Nothing logged");
  EXPECT_NE(page.find("    0:0061:000 - SIG-X(013) 08 01 05 05 04 02 88 90 70 03 81 32 3C\n"), std::string::npos)
      << page;
  EXPECT_NE(page.find("Q.931  CR05 SETUP"), std::string::npos);
  EXPECT_NE(page.find("Called Party Number 81 '2&lt;'"), std::string::npos) << "page text is escaped";
}

TEST_F(AdapterPages, LogOfAnAdapterThatCannotBeRead) {
  card(1, 1);
  serve();
  // A card that cannot be reached gives an error text inside the page, whereas a request without
  // an adapter number fails the whole page. The view call comes first because it also declares the
  // value and page that failure requests.
  EXPECT_EQ(view("XLOG", 2, "number", "Nothing logged"), "[Error: 'access failed'.][2]");
  EXPECT_EQ(failure("/p.cgi"), vornExcBadArguments) << "no adapter number";
}

// A card that refuses its log while stopped: the control channel closes on the log command and
// answers the state command with "ready". Serves the given number of connections.
class StoppedCard {
 public:
  // Binds and listens before the thread starts, so a client can connect as soon as the constructor
  // returns.
  StoppedCard(const std::string& dev, int connections) {
    listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = dev + "/Vorns";
    // Copying one byte less than the field holds keeps the terminator from the zero
    // initialisation.
    strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    // Bounds the wait in accept, so a test that connects fewer times than announced ends after
    // five seconds instead of hanging in the destructor.
    timeval limit{5, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0)
      throw std::runtime_error("cannot serve " + path);
    thread = std::thread([this, connections] {
      for (int i = 0; i < connections; i++) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        uint32_t command[6] = {};
        uint32_t ready = 0;
        // Only a complete command of six words that asks for the state is answered; for anything
        // else the connection closes without a reply, which the client sees as a refusal.
        if (recv(fd, command, sizeof(command), 0) == sizeof(command) && command[1] == vornsState)
          send(fd, &ready, sizeof(ready), MSG_NOSIGNAL);
        close(fd);
      }
    });
  }
  ~StoppedCard() {
    // The thread must be finished before the listener closes, since it still accepts on that
    // descriptor.
    thread.join();
    close(listener);
  }

 private:
  int listener;
  std::thread thread;
};

TEST_F(AdapterPages, LogOfACardInTheWrongStateNamesTheState) {
  // Two connections are needed, one for the refused log command and one for the state query that
  // follows it.
  StoppedCard stopped(dev.path(), 2);
  EXPECT_EQ(view("XLOG", 1, "number", "Nothing logged"), "[Error: wrong adapter state 'ready'.][1]");
}

TEST_F(AdapterPages, NameNumberAndInterfaceOfCards) {
  card(1, 77, 12);
  // The top byte of the serial holds the port counted from zero and the lower part the number: 2
  // and 4660 are shown as PORT 3 and SN:4660-2. With a top byte of 0 a multiport card is PORT 1,
  // as adapter 7 shows.
  card(5, 22, 2u << 24 | 4660);
  card(6, 70);
  card(7, 53);
  serve();
  // Serial numbers are padded to four digits, so 12 becomes 0012.
  EXPECT_EQ(view("ADAPTERNAME", 1), "[" + vorn_card_model_name(77) + ", SN:0012]");
  EXPECT_EQ(view("ADAPTERNAME", 5), "[" + vorn_card_model_name(22) + " - PORT 3, SN:4660-2]");
  EXPECT_EQ(view("ADAPTERNAME", 6), "[" + vorn_card_model_name(70) + ", SN:1000]");
  EXPECT_EQ(view("ADAPTERNAME", 7), "[" + vorn_card_model_name(53) + " - PORT 1, SN:1000]");
  EXPECT_EQ(view("ADAPTERNUMBER", 6), "[6]");
  const struct {
    int adapter;
    const char* type;
    // The type is "2" for the analog card, "1" for the PRI card and "0" for the others; the NT
    // column agrees with the predicate table above.
    const char* nt;
  } cases[] = {{1, "2", "0"}, {6, "1", "1"}, {5, "0", "0"}, {7, "0", "1"}};
  for (const auto& c : cases) {
    EXPECT_EQ(view("ADAPTERINTERFACETYPE", c.adapter), std::string("[") + c.type + "]") << c.adapter;
    EXPECT_EQ(view("ADAPTERINTERFACENTSUPPORT", c.adapter), std::string("[") + c.nt + "]") << c.adapter;
  }
}

TEST_F(AdapterPages, MissingAdaptersEndWithTheErrorPage) {
  card(1, 21);
  serve();
  // Number 1004 exists only as a management adapter, so its name comes from the IDI identity and
  // not from a card.
  managed({{1004, "KOVAMGMT"}});
  declare(value("v", "ADAPTERNAME", "", ""), 1023);
  page("t.html", "[@v@]");
  EXPECT_EQ(failure("/p.cgi"), vornExcBadArguments) << "a namespace without clone count";
  EXPECT_EQ(failure("/p3.cgi"), vornExcBadArguments) << "no card";
  EXPECT_EQ(failure("/p1003.cgi"), vornExcBadArguments) << "no management adapter";
  EXPECT_EQ(view("ADAPTERNAME", 1004), "[KOVAMGMT, SN:4660]");
  EXPECT_EQ(view("ADAPTERINTERFACETYPE", 1004), "[0]");
  // CARDBRI1 does not fail for a missing adapter: it answers 0 both without a number and for
  // number 3, where ADAPTERNAME ends with the error page.
  EXPECT_EQ(view("CARDBRI1", 1), "[1]");
  EXPECT_EQ(view("CARDBRI1", 0), "[0]");
  EXPECT_EQ(view("CARDBRI1", 3), "[0]");
}

TEST_F(AdapterPages, ListWithNoCardsAndNoModules) {
  managed({});
  std::string list = view("ADAPTERLIST", 0);
  // Samples the first, a middle and the last slot: empty slots are still written, with "none", 0
  // and "0".
  for (int k : {1, 50, 100}) {
    EXPECT_NE(list.find("    adapter_name[" + std::to_string(k) + "]=\"none\";\n    adapter_frozen[" + std::to_string(k) +
                        "]=0;\n    adapter_sn[" + std::to_string(k) + "]=\"0\";\n"),
              std::string::npos);
  }
  EXPECT_NE(list.find("n_adapters=0;\n"), std::string::npos);
  EXPECT_NE(list.find("drivers[cur_drv] = Object();\ndrivers[cur_drv].type = 0;\nn_drivers=0;\n"), std::string::npos);
  EXPECT_NE(list.find("kova[cur_kova] = Object();\nkova[cur_kova].type = 0;\nn_kova=0;\n]"), std::string::npos);
}

TEST_F(AdapterPages, ListNumbersPortsAndNamesDriversAndVirtualAdapters) {
  card(1, 21);
  // Eight cards in a row make two groups of four ports. Card 6 has port byte 2 in its serial, yet
  // the list must call it PORT 2 by its position, (6 - 5) % 4 + 1, while its serial still shows as
  // 4660-2.
  for (int k = 5; k <= 12; k++) card(k, 52, k == 6 ? (2u << 24 | 4660) : 1000);
  card(14, 53);
  // Slot 15 is left empty so that card 16 begins a new group at PORT 1 instead of continuing from
  // card 14.
  card(16, 53);
  serve();
  managed({{1001, "TTY"}, {1004, "KOVA\"MGMT"}, {101, "KOVA101"}});
  std::string list = view("ADAPTERLIST", 0);
  std::string model = vorn_card_model_name(52);
  for (int k = 5; k <= 12; k++)
    EXPECT_NE(list.find("adapter_name[" + std::to_string(k) + "]=\"" + model + " - PORT " + std::to_string((k - 5) % 4 + 1) +
                        "\";"),
              std::string::npos)
        << k;
  EXPECT_NE(list.find("adapter_name[16]=\"" + vorn_card_model_name(53) + " - PORT 1\";"), std::string::npos)
      << "an adapter without card restarts the ports";
  EXPECT_NE(list.find("adapter_sn[6]=\"4660-2\";"), std::string::npos);
  EXPECT_NE(list.find("adapter_frozen[1]=1;"), std::string::npos);
  EXPECT_NE(list.find("adapter_frozen[5]=1;"), std::string::npos);
  EXPECT_NE(list.find("adapter_frozen[14]=0;"), std::string::npos);
  // Eleven cards are present and the highest is 16, yet the count is 100, so it cannot be read as
  // the number of cards.
  EXPECT_NE(list.find("n_adapters=100;"), std::string::npos);
  // Management adapters 1001 and 1004 go to the drivers array and 101 to the kova array, each with
  // its own count.
  EXPECT_NE(list.find("drivers[cur_drv].name=\"TTY\";\ndrivers[cur_drv].type=1001;\n"), std::string::npos);
  EXPECT_NE(list.find("drivers[cur_drv].name=\"KOVA\\\"MGMT\";\ndrivers[cur_drv].type=1004;\n"), std::string::npos)
      << "names are escaped";
  EXPECT_NE(list.find("n_drivers=2;"), std::string::npos);
  EXPECT_NE(list.find("kova[cur_kova].name=\"KOVA101\";\nkova[cur_kova].type=101;\n"), std::string::npos);
  EXPECT_NE(list.find("n_kova=1;"), std::string::npos);
}

TEST_F(AdapterPages, ManagementAdapterAtHundredIsListed) {
  serve();
  // An adapter with an empty name is listed as "Vorn". Number 100 appears among the adapters, not
  // in the two arrays for drivers and kova.
  managed({{100, ""}});
  std::string list = view("ADAPTERLIST", 0);
  EXPECT_NE(list.find("adapter_name[100]=\"Vorn\";\n    adapter_frozen[100]=1;\n    adapter_sn[100]=\"4660\";"),
            std::string::npos)
      << list.substr(list.find("adapter_name[100]"), 120);
  EXPECT_NE(list.find("n_adapters=100;"), std::string::npos);
}

TEST_F(AdapterPages, ListRunsItsCommandAndTheConfigurator) {
  script("Config.dlg", "echo \"Config.dlg $*\" >> \"$VORN_INSTALL_DIR/calls\"");
  // The command records its arguments and exits with 1. The expected calls show that Config.dlg
  // then runs and the command is tried once more.
  script("lister", "echo \"lister $*\" >> \"$VORN_INSTALL_DIR/calls\"; exit 1");
  managed({});
  view("ADAPTERLIST", 0, install.path() + "/lister");
  EXPECT_EQ(install.read("calls"), "lister 1\nConfig.dlg 2\nlister 1\n");
  install.write("calls", "");
  // With "none" no command runs, but the configurator still does.
  view("ADAPTERLIST", 0, "none");
  EXPECT_EQ(install.read("calls"), "Config.dlg 2\n");
}

}  // namespace
