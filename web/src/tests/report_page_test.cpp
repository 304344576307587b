// The system report: adapters with their ports and serials, the sections of the report table and
// their variables, and a card whose directory cannot be read.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "card/core.h"
#include "fake_idi.h"
#include "host/control_channel.h"
#include "install_fixture.h"
#include "vorn_man.h"
#include "vorns_control.h"

namespace {

using Tree = std::map<std::string, IdiBytes>;  // directory path -> its elements

// Only the low 16 bits of the value are stored, low byte first, so a value above 65535 would be
// cut: 4660 becomes 0x34 0x12 0 0.
IdiBytes number(const std::string& path, unsigned char type, unsigned int value) {
  return FakeIdi::element(path, type, 0, 4,
                          {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8), 0, 0});
}

// The text is sent with its closing NUL, and the size argument stays 32 whatever the length of the
// text.
IdiBytes text(const std::string& path, const std::string& value) {
  IdiBytes bytes(value.begin(), value.end());
  bytes.push_back(0);
  return FakeIdi::element(path, MIF_ASCIIZ, 0, 32, bytes);
}

// Puts elements one behind the other, the form in which a directory with several entries is
// answered.
IdiBytes join(std::initializer_list<IdiBytes> parts) {
  IdiBytes out;
  for (const IdiBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// What every card of these tests serves: every mandatory directory and a few optional ones.
Tree fullTree() {
  Tree tree;
  tree["Build"] = text("Build", "1.00");
  tree["State\\Layer1"] = text("State\\Layer1", "Activated");
  tree["State\\Red Alarm"] = FakeIdi::element("State\\Red Alarm", MIF_BOOLEAN, 0, 1, {1});
  tree["State\\Blue Alarm"] = FakeIdi::element("State\\Blue Alarm", MIF_BOOLEAN, 0, 1, {0});
  // The zeros are chosen to show which counters the report drops: User Busy at 0 is left out,
  // while Calls and Connected at 0 are still listed.
  tree["Statistics\\Outgoing Calls"] =
      join({number("Statistics\\Outgoing Calls\\Calls", MIF_UINT, 0),
            number("Statistics\\Outgoing Calls\\Connected", MIF_UINT, 0),
            number("Statistics\\Outgoing Calls\\User Busy", MIF_UINT, 0),
            number("Statistics\\Outgoing Calls\\No Answer", MIF_UINT, 3),
            number("Statistics\\Outgoing Calls\\Mask", MIF_HINT, 0)});
  tree["Statistics\\Incoming Calls"] = number("Statistics\\Incoming Calls\\Calls", MIF_UINT, 1);
  tree["Statistics\\B-Layer1"] = number("Statistics\\B-Layer1\\X-Frames", MIF_INT, 0);
  tree["Statistics\\B-Layer2"] = number("Statistics\\B-Layer2\\X-Frames", MIF_UINT, 9);
  // Here Connected at 0 is left out, although the same name under Outgoing Calls is listed at 0.
  tree["Statistics\\Modem"] = join({number("Statistics\\Modem\\Calls", MIF_UINT, 0),
                                    number("Statistics\\Modem\\Connected", MIF_UINT, 0),
                                    number("Statistics\\Modem\\Lost", MIF_UINT, 2)});
  tree["Statistics\\FAX"] = number("Statistics\\FAX\\Calls", MIF_UINT, 0);
  // The < and the quote must come out escaped, since the report is written into a JavaScript
  // string inside a script element.
  tree["Info"] = text("Info\\Name", "a<b\"c");
  return tree;
}

// A read's answer: the return code, then the elements ended by a 0 byte.
std::vector<IdiBytes> answer(IdiBytes elements) {
  elements.push_back(0);
  return {FakeIdi::return_code(0xFF), FakeIdi::indication(elements)};
}

// A test calls card() for each adapter, may then change its tree, and calls serve() before
// report(). The control channel presents the cards, while FakeIdi answers directory reads from the
// trees and supplies the serials. Trees are looked up at each request, but the set of adapters is
// fixed when serve() runs.
class ReportPage : public InstallTest {
 protected:
  void TearDown() override {
    // Both services work in dev.path(), so they stop before the base fixture is torn down. The idi
    // callback also reads trees, which is declared after idi and would otherwise be destroyed
    // before it.
    control.reset();
    idi.reset();
    InstallTest::TearDown();
  }
  void card(int logical, int cardType, unsigned int serial) {
    vsim::CardConfig config;
    config.card_type = static_cast<vorn_u32>(cardType);
    config.logical_number = logical;
    core.add_card(config);
    // The serial is not part of the card's configuration; serve() hands it to FakeIdi as the
    // adapter's identity.
    serials[logical] = serial;
    trees[logical] = fullTree();
  }
  void serve() {
    control = vsim::start_control_channel({dev.path(), core});
    std::set<int> adapters;
    for (const auto& tree : trees) adapters.insert(tree.first);
    idi = std::make_unique<FakeIdi>(dev.path(), adapters, [this](int adapter, const IdiBytes& request) {
      // Only requests with code 2 are answered from the tree; the others are simply accepted.
      if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
      const Tree& tree = trees[adapter];
      auto found = tree.find(FakeIdi::path_of(request));
      // A directory missing from the tree is answered with return code 2, which the report shows
      // as "Bad Arguments".
      if (found == tree.end()) return std::vector<IdiBytes>{FakeIdi::return_code(2)};
      return answer(found->second);
    });
    for (const auto& serial : serials) idi->set_identity(serial.first, "", serial.second);
  }
  std::string report() {
    declare(value("report", "REPORT", "", ""));
    page("t.html", "<script>@report@</script>");
    return build("/p.cgi");
  }

  vsim::CoreDriver core;
  std::unique_ptr<vsim::DeviceService> control;
  std::unique_ptr<FakeIdi> idi;
  std::map<int, Tree> trees;
  std::map<int, unsigned int> serials;
};

// Gives the exact script text of one adapter entry. The three builders produce whole entries, so
// searching a page for several joined together also checks that they follow each other directly.
std::string adapterEntry(int n, const std::string& name, const std::string& sn) {
  return "info[i] = new Object();\ninfo[i].entry_type=1;\ninfo[i].adapter_nr=\"" + std::to_string(n) +
         "\";\ninfo[i].name=\"" + name + "\";\ninfo[i].sn=\"" + sn + "\";\ni = i + 1;\n";
}

std::string section(const std::string& title) {
  return "info[i] = new Object();\ninfo[i].entry_type=2;\ninfo[i].name=\"" + title + "\";\ni = i + 1;\n";
}

// The value goes in unchanged, so a caller must pass it already escaped as the page shows it.
std::string variable(const std::string& name, const std::string& value) {
  return "info[i] = new Object();\ninfo[i].entry_type=3;\ninfo[i].name=\"" + name + "\";\ninfo[i].value=\"" + value +
         "\";\ni = i + 1;\n";
}

TEST_F(ReportPage, SectionsListTheirVariablesAsTheTableSays) {
  card(1, 1, 4660);
  serve();
  std::string page = report();
  // The whole page is compared, so a section out of order or a zero counter that should be missing
  // fails the test. In the last variable a<b"c has become a\x3Cb\"c.
  std::string expected = "<script>\ni = 0;\n" + adapterEntry(1, vorn_card_model_name(1), "4660") + section("Build") +
                         variable("Version", "1.00") + section("Layer 1") + variable("State", "Activated") +
                         section("Red Alarm") + variable("State", "YES") + section("Blue Alarm") +
                         variable("State", "NO") + section("Outgoing Calls") + variable("Calls", "0") +
                         variable("Connected", "0") + variable("No Answer", "3") + variable("Mask", "0x00000000") +
                         section("Incoming Calls") + variable("Calls", "1") + section("B-Layer1") +
                         variable("X-Frames", "0") + section("B-Layer2") + variable("X-Frames", "9") +
                         section("Modem") + variable("Calls", "0") + variable("Lost", "2") + section("Fax") +
                         variable("Calls", "0") + section("Information") +
                         variable("Name", "a\\x3Cb\\\"c") + "</script>";
  EXPECT_EQ(page, expected);
}

TEST_F(ReportPage, PortsOfMultiPortCardsAndAdaptersLeftOut) {
  // Adapters 1 to 4 are the four ports of one card, and 5 starts the next one at PORT 1. Ports
  // after the first add their distance from it to the serial: port 2 shows 77-1 and port 4 shows
  // 77-3, while adapter 5 shows plain 77 again.
  for (int k = 1; k <= 5; k++) card(k, 22, 77);
  // The serial carries a 2 in its top byte, 33554520 as a whole number, yet the report shows only
  // 88.
  card(7, 1, 2u << 24 | 88);
  serve();
  std::string page = report();
  std::string model = vorn_card_model_name(22);
  EXPECT_NE(page.find(adapterEntry(1, model + " - PORT 1", "77")), std::string::npos);
  EXPECT_NE(page.find(adapterEntry(2, model + " - PORT 2", "77-1")), std::string::npos);
  EXPECT_NE(page.find(adapterEntry(4, model + " - PORT 4", "77-3")), std::string::npos);
  EXPECT_NE(page.find(adapterEntry(5, model + " - PORT 1", "77")), std::string::npos);
  EXPECT_NE(page.find(adapterEntry(7, vorn_card_model_name(1), "88")), std::string::npos);
  // No card was added as number 6, so the gap in the numbering must not produce an entry.
  EXPECT_EQ(page.find("adapter_nr=\"6\""), std::string::npos);
}

TEST_F(ReportPage, ACardWhoseDirectoryCannotBeReadDoesNotFailTheReport) {
  card(1, 1, 10);
  card(2, 1, 20);
  trees[1].erase("Statistics\\Modem");
  serve();
  std::string page = report();
  // The error takes the place of the section's variables and the report goes on with Fax. The
  // path's backslash is doubled on the page because the text stands in a JavaScript string.
  EXPECT_NE(page.find(section("B-Layer2") + variable("X-Frames", "9") + section("Modem") +
                      variable("Error", "Bad Arguments (Statistics\\\\Modem)") + section("Fax")),
            std::string::npos)
      << page;
  EXPECT_NE(page.find(adapterEntry(2, vorn_card_model_name(1), "20")), std::string::npos);
  // The first card has only the error in its Modem section, so this sequence can come only from
  // the second.
  EXPECT_NE(page.find(section("Modem") + variable("Calls", "0") + variable("Lost", "2")), std::string::npos)
      << "the second card is whole";
}

TEST_F(ReportPage, ACardWithoutManagementIsLeftOut) {
  card(1, 1, 10);
  card(2, 1, 20);
  serve();
  // The control channel still presents both cards; only the FakeIdi is replaced, by one that
  // serves adapter 1 alone. The old one goes first because both use the same device folder.
  trees.erase(2);
  idi.reset();
  std::set<int> adapters = {1};
  idi = std::make_unique<FakeIdi>(dev.path(), adapters, [this](int adapter, const IdiBytes& request) {
    if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
    auto found = trees[adapter].find(FakeIdi::path_of(request));
    if (found == trees[adapter].end()) return std::vector<IdiBytes>{FakeIdi::return_code(2)};
    return answer(found->second);
  });
  std::string page = report();
  EXPECT_NE(page.find("adapter_nr=\"1\""), std::string::npos);
  EXPECT_EQ(page.find("adapter_nr=\"2\""), std::string::npos);
}

}  // namespace
