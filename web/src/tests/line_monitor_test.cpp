// The line monitor value on its page, against a scripted card tree of channel states.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_idi.h"
#include "form_submit.h"
#include "management.h"
#include "namespace.h"
#include "storage.h"
#include "temp_dir.h"
#include "value_line_monitor.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

namespace {

const char* const storage =
    "NAMESPACE(l.html)={\nKEY=/l\nCLONE=200\nCGI=/l.cgi\nONSUCCESS=l.html\nONERROR=l.html\n"
    "VALUE(state)={\nTYPE=LINEMONITOR\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\n}\n}\n";
// The bars split the page into fields. @state@ must stay last, right after a bar, because
// listing() returns what follows the last one.
const char* const pageTemplate =
    "@adapter_nr@|@analog_adapter@|@adapter_name@|@red_alarm@,@yellow_alarm@,@blue_alarm@|"
    "@outgoing_total@,@outgoing_connected@,@incoming_total@,@incoming_connected@|"
    "@auto_update_started@,@auto_update_to@|@state@";

// A card's tree: directories and their variables (name, text), read as ASCIIZ elements.
using Tree = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// Channel n's directory with the variables given (name, text), under the digital naming.
std::vector<std::pair<std::string, std::string>> channel(
    int n, const std::vector<std::pair<std::string, std::string>>& variables, const char* naming = "State\\B") {
  // Each name is made a full path, as the tree's replies carry it: Line of channel 2 becomes
  // State\B2\Line, or State\Line-2\Line under the analog naming.
  std::vector<std::pair<std::string, std::string>> full;
  for (const auto& variable : variables)
    full.push_back({naming + std::to_string(n) + "\\" + variable.first, variable.second});
  return full;
}

// An idle channel still carries all six variables, five of them empty, because leaving out a
// required one fails the page.
std::vector<std::pair<std::string, std::string>> idle(int n, const char* naming = "State\\B") {
  return channel(n, {{"Framing", ""}, {"Line", "Idle"}, {"Layer2", ""}, {"Layer3", ""}, {"Remote Address", ""},
                     {"Local Address", ""}},
                 naming);
}

// Runs the page against a FakeIdi for adapter 101 that answers reads from tree. A test sets the
// tree, asks for a page and compares its text or, through executed(), the commands the fake
// received. The tree is shared with the fake's handler, so both sides take mutex.
class LineMonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    previous = here;
    root.write("l.html", pageTemplate);
    root.write("storage.ini", storage);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    setenv("VORN_DEV_DIR", root.path().c_str(), 1);
    setenv("VORN_PROC_DIR", root.file("proc").c_str(), 1);
    setenv("VORN_IDI_ANSWER_SECONDS", "2", 1);
    setenv("VORN_IDI_LOCK_SECONDS", "3", 1);
    test_post_forms();
    idi = std::make_unique<FakeIdi>(root.path(), std::set<int>{101}, [this](int, const IdiBytes& request) {
      // Code 2 is a read, answered from the tree; other requests, such as the execute with code 4,
      // are simply accepted and can be looked up later in requests().
      if (FakeIdi::code_of(request) != 2) return FakeIdi::accept(request);
      std::lock_guard<std::mutex> hold(mutex);
      auto found = tree.find(FakeIdi::path_of(request));
      // A path the tree lacks gets a return code and no indication, which is how a test makes a
      // directory or a statistic missing.
      if (found == tree.end()) return std::vector<IdiBytes>{FakeIdi::return_code(2)};
      IdiBytes elements;
      for (const auto& variable : found->second) {
        IdiBytes value(variable.second.begin(), variable.second.end());
        // The closing NUL is part of the value and of its one-byte length, so an empty text has
        // length 1 and a text may hold at most 254 characters.
        value.push_back(0);
        IdiBytes element = FakeIdi::element(variable.first, MIF_ASCIIZ, 0, static_cast<unsigned char>(value.size()),
                                            value);
        elements.insert(elements.end(), element.begin(), element.end());
      }
      elements.push_back(0);
      return std::vector<IdiBytes>{FakeIdi::return_code(0xFF), FakeIdi::indication(elements)};
    });
  }
  void TearDown() override {
    // The fake goes first: its handler uses tree and mutex, which are declared after idi and would
    // otherwise be destroyed before it.
    idi.reset();
    for (const char* name : {"VORN_DEV_DIR", "VORN_PROC_DIR", "VORN_IDI_ANSWER_SECONDS", "VORN_IDI_LOCK_SECONDS"})
      unsetenv(name);
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
  // The fake adapter's features block then names channels B channels.
  void setTree(int channels, Tree newTree) {
    std::lock_guard<std::mutex> hold(mutex);
    tree = std::move(newTree);
    idi->set_channels(101, static_cast<unsigned int>(channels));
  }
  std::string page(const std::string& path) {
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    reader.ReadNamespaces(list);
    vornMemoryFile built;
    EXPECT_EQ(list.Parse(path.c_str(), built), 0) << path;
    return built.GetData();
  }
  // The listing part of the page.
  std::string listing(const std::string& path) {
    std::string text = page(path);
    return text.substr(text.rfind('|') + 1);
  }
  std::string failure(const std::string& path) {
    try {
      page(path);
    } catch (vornException& failed) {
      return std::string(vornException::ToName(failed.GetType())) + ": " + failed.GetInfo();
    }
    return "no failure";
  }
  // Requests add up over a whole test, so a test has to count in what it executed earlier.
  std::vector<std::string> executed() {
    std::vector<std::string> paths;
    for (const IdiBytes& request : idi->requests())
      if (FakeIdi::code_of(request) == 4) paths.push_back(FakeIdi::path_of(request));
    return paths;
  }

  TempDir root;
  std::string previous;
  std::unique_ptr<FakeIdi> idi;
  std::mutex mutex;
  Tree tree;
};

}  // namespace

TEST_F(LineMonitorTest, AnIdleCardWritesOnlyTheClosingEntryAndZerosForWhatItLacks) {
  // The tree has no alarms and no statistics, and each of those fields shows 0 instead of failing
  // the page. The listing ends with an entry whose line is 0; with no call it is the only one.
  setTree(2, {{"State\\B1", idle(1)}, {"State\\B2", idle(2)}});
  EXPECT_EQ(page("/l101.cgi"),
            "101|0|FAKE101, SN: 7|0,0,0|0,0,0,0|0,10|\nstate[0] = new Object();\nstate[0].line=0;\n");
}

TEST_F(LineMonitorTest, ConnectedChannelsAreListedWithDirectionNumbersAndProtocol) {
  // An outgoing call has dir 2 with the remote address in cpn and the local one in cipn; an
  // incoming call has dir 1 and swaps them, so its missing local address shows as " - " in cpn.
  // prot joins the framing with the layer that is not Transparent: X.75 from Layer2, T.90 from
  // Layer3. The quote and the angle bracket are escaped, since the address lands in a script
  // string. The blue alarm's empty text counts as 0.
  setTree(2, {
                 {"State\\B1", channel(1, {{"Framing", "HDLC"}, {"Line", "Connected-Out"}, {"Layer2", "X.75"},
                                           {"Layer3", "Transparent"}, {"Remote Address", "5551002"},
                                           {"Local Address", "5551001"}})},
                 // An incoming call without the local address.
                 {"State\\B2", channel(2, {{"Framing", "V.110"}, {"Line", "Connected-In"}, {"Layer2", "Transparent"},
                                           {"Layer3", "T.90"}, {"Remote Address", "0301234\"<"}})},
                 {"State\\Red Alarm", {{"State\\Red Alarm", "1"}}},
                 {"State\\Blue Alarm", {{"State\\Blue Alarm", ""}}},
                 {"Statistics\\Outgoing Calls\\Calls", {{"Statistics\\Outgoing Calls\\Calls", "12"}}},
                 {"Statistics\\Incoming Calls\\Connected", {{"Statistics\\Incoming Calls\\Connected", "3"}}},
             });
  EXPECT_EQ(page("/l101.cgi"),
            "101|0|FAKE101, SN: 7|1,0,0|12,0,0,3|0,10|\n"
            "state[0] = new Object();\nstate[0].line=1;\nstate[0].dir=2;\nstate[0].cpn=\"5551002\";\n"
            "state[0].cipn=\"5551001\";\nstate[0].prot=\"HDLC/X.75\";\n"
            "state[1] = new Object();\nstate[1].line=2;\nstate[1].dir=1;\nstate[1].cpn=\" - \";\n"
            "state[1].cipn=\"0301234\\\"\\x3C\";\nstate[1].prot=\"V.110/T.90\";\n"
            "state[2] = new Object();\nstate[2].line=0;\n");
}

TEST_F(LineMonitorTest, ModemAndFaxCallsShowTheirDetails) {
  // A speed of 0 is left out, and an Event of 0 shows [Connecting] in place of the speeds; without
  // an Event the details are shown. Features is hexadecimal: 1013 has four bits set and gives four
  // labels, 4c has three and gives three.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> details;
    const char* framing;
    const char* protocol;
  } cases[] = {
      {"modem with both speeds",
       {{"State\\B1\\Modem\\TX Speed", "33600"}, {"State\\B1\\Modem\\RX Speed", "31200"},
        {"State\\B1\\Modem\\Event", "1"}},
       "Modem", "Modem/V.42\\x3CBR\\x3ETX:&nbsp;33600 RX:&nbsp;31200"},
      {"modem with only a receive speed",
       {{"State\\B1\\Modem\\TX Speed", "0"}, {"State\\B1\\Modem\\RX Speed", "9600"}},
       "Modem", "Modem/V.42\\x3CBR\\x3ERX:&nbsp;9600"},
      {"modem still connecting",
       {{"State\\B1\\Modem\\TX Speed", "33600"}, {"State\\B1\\Modem\\Event", "0"}},
       "Modem", "Modem/V.42\\x3CBR\\x3E[Connecting]"},
      {"fax with speed, station id and features 1013",
       {{"State\\B1\\FAX\\Speed", "14400"}, {"State\\B1\\FAX\\Station ID", "4930 555"},
        {"State\\B1\\FAX\\Features", "1013"}, {"State\\B1\\FAX\\Event", "1"}},
       "Fax", "Fax\\x3CBR\\x3ESpeed:&nbsp;14400\\x3CBR\\x3EID:&nbsp;'4930 555'\\x3CBR\\x3E[Fine] [ECM] [T6] [V.34]"},
      {"fax features 4c: ECM 64, 2D and polling",
       {{"State\\B1\\FAX\\Features", "4c"}}, "Fax", "Fax\\x3CBR\\x3E[ECM 64] [2D] [Polling]"},
      {"fax still connecting", {{"State\\B1\\FAX\\Speed", "9600"}, {"State\\B1\\FAX\\Event", "0"}}, "Fax",
       "Fax\\x3CBR\\x3E[Connecting]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string details = std::string("State\\B1\\") + (std::string(c.framing) == "Fax" ? "FAX" : "Modem");
    setTree(2, {{"State\\B1", channel(1, {{"Framing", c.framing}, {"Line", "Connected-Out"}, {"Layer2", "V.42"},
                                         {"Layer3", "Transparent"}, {"Remote Address", "1"},
                                         {"Local Address", "2"}})},
                {"State\\B2", idle(2)},
                {details, c.details}});
    std::string text = listing("/l101.cgi");
    EXPECT_NE(text.find(std::string("state[0].prot=\"") + c.protocol + "\";"), std::string::npos) << text;
  }
}

// The details of a modem call come over a second channel while the page's own is open: on a virtual
// adapter that takes the channel lock, the page must not wait for itself.
TEST_F(LineMonitorTest, TheSecondChannelOfTheModemDetailsDoesNotWaitForThePagesOwnLock) {
  setTree(2, {{"State\\B1", channel(1, {{"Framing", "Modem"}, {"Line", "Connected-In"}, {"Layer2", "Transparent"},
                                       {"Layer3", "Transparent"}, {"Remote Address", "1"}, {"Local Address", "2"}})},
              {"State\\B2", idle(2)},
              {"State\\B1\\Modem", {{"State\\B1\\Modem\\TX Speed", "2400"}}}});
  // A page that waited for its own lock would take the 3 seconds of VORN_IDI_LOCK_SECONDS set in
  // SetUp. The bound of 2 must stay below that, so neither number can be changed alone.
  auto start = std::chrono::steady_clock::now();
  std::string text = listing("/l101.cgi");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_NE(text.find("state[0].prot=\"Modem\\x3CBR\\x3ETX:&nbsp;2400\";"), std::string::npos) << text;
}

TEST_F(LineMonitorTest, AnAnalogCardIsReadThroughItsLineNaming) {
  // No State\B1 exists here, so the card is read as State\Line-1 and the second field becomes 1.
  // For PIAFS the layers x and y do not show in prot.
  setTree(2, {{"State\\Line-1", channel(1, {{"Framing", "PIAFS"}, {"Line", "Connected-Out"}, {"Layer2", "x"},
                                            {"Layer3", "y"}, {"Remote Address", "9"}, {"Local Address", "8"}},
                                        "State\\Line-")},
              {"State\\Line-2", idle(2, "State\\Line-")}});
  std::string text = page("/l101.cgi");
  EXPECT_EQ(text.substr(0, 6), "101|1|");
  EXPECT_NE(text.find("state[0].line=1;\nstate[0].dir=2;\nstate[0].cpn=\"9\";\nstate[0].cipn=\"8\";\n"
                      "state[0].prot=\"PIAFS\";"),
            std::string::npos)
      << text;
}

TEST_F(LineMonitorTest, AMissingRequiredVariableOrChannelFailsThePage) {
  // Layer2 and the local address are both missing, but only Layer2 is required, and the failure
  // names it.
  setTree(2, {{"State\\B1", channel(1, {{"Framing", "HDLC"}, {"Line", "Idle"}, {"Layer3", ""},
                                       {"Remote Address", ""}})},
              {"State\\B2", idle(2)}});
  EXPECT_EQ(failure("/l101.cgi"), "Bad Arguments: Layer2");
  // Two channels are announced and the second has no directory under either naming; the failure
  // names the analog path, State\Line-2.
  setTree(2, {{"State\\B1", idle(1)}});
  EXPECT_EQ(failure("/l101.cgi"), "Bad Arguments: State\\Line-2");
  // A connected modem call whose details cannot be read.
  setTree(2, {{"State\\B1", channel(1, {{"Framing", "Modem"}, {"Line", "Connected-In"}, {"Layer2", "Transparent"},
                                       {"Layer3", "Transparent"}, {"Remote Address", "1"}})},
              {"State\\B2", idle(2)}});
  EXPECT_EQ(failure("/l101.cgi"), "Bad Arguments: State\\B1\\Modem");
  // An adapter that cannot be reached.
  EXPECT_EQ(failure("/l150.cgi"), "Bad Arguments: ");
}

// A virtual adapter's tree has no channel states: its page says so, not which path was missing.
TEST_F(LineMonitorTest, AVirtualAdapterHasNoLineStateOfItsOwn) {
  // Thirty channels are announced but the tree holds only Info, with no channel state at all. That
  // sets a virtual adapter apart from the card above, where just one of two channels was missing.
  setTree(30, {{"Info", {{"Info\\Name", "KOVA101"}}}});
  EXPECT_EQ(failure("/l101.cgi"),
            "Bad Arguments: virtual adapter 101 has no line state of its own (its management tree holds no channel "
            "states, State\\B<n>): its calls show on the line monitors of its member cards");
}

TEST_F(LineMonitorTest, TheReloadSettingsComeFromTheQuery) {
  setTree(2, {{"State\\B1", idle(1)}, {"State\\B2", idle(2)}});
  // The delay is held between 10 and 2147483 seconds: 5 and -7 become 10, while 2147484 s would be
  // 2147484000 ms, past 2147483647, and drops to the largest value. A number of fourteen digits
  // ends at the same limit instead of wrapping.
  struct Case {
    const char* query;
    const char* shown;
  } cases[] = {
      {"/l101?auto_update_started=1&auto_update_to=5", "1,10"},
      {"/l101?auto_update_started=1&auto_update_to=30", "1,30"},
      {"/l101?auto_update_started=0&auto_update_to=30", "0,30"},
      {"/l101?auto_update_to=30", "0,10"},  // the interval counts only with the started flag
      {"/l101?auto_update_started=1&auto_update_to=-7", "1,10"},
      // The longest delay the page's timer holds in whole seconds: 2^31 - 1 ms.
      {"/l101?auto_update_started=1&auto_update_to=2147483", "1,2147483"},
      {"/l101?auto_update_started=1&auto_update_to=2147484", "1,2147483"},
      {"/l101?auto_update_started=1&auto_update_to=99999999999999", "1,2147483"},
  };
  for (const Case& c : cases) {
    std::string text = page(c.query);
    EXPECT_NE(text.find(std::string("|") + c.shown + "|"), std::string::npos) << c.query << ": " << text;
  }
  EXPECT_TRUE(executed().empty());
}

TEST_F(LineMonitorTest, ClearingACallExecutesTheChannelsClearCall) {
  setTree(2, {{"State\\B1", idle(1)}, {"State\\B2", idle(2)}});
  page(test_with_form_token("/l101?operation=clear&channel=2"));
  EXPECT_EQ(executed(), std::vector<std::string>{"State\\B2\\Clear Call"});
  // None of these queries may execute: %5C decodes to a backslash and would lengthen the path, and
  // the operation is compared with its case. The page is still built, and the count stays at the 1
  // from the valid request.
  for (const char* query : {"/l101?operation=clear&channel=2%5CX", "/l101?operation=clear&channel=",
                            "/l101?operation=clear&channel=-1", "/l101?operation=Clear&channel=1",
                            "/l101?operation=clear"}) {
    page(test_with_form_token(query));
    EXPECT_EQ(executed().size(), 1u) << query;
  }
}

TEST_F(LineMonitorTest, ClearingTakesOnlyThePagesOwnPostedForm) {
  setTree(2, {{"State\\B1", idle(1)}, {"State\\B2", idle(2)}});
  EXPECT_NE(failure("/l101?operation=clear&channel=1"), "no failure") << "no form token";
  // This context replaces the one test_post_forms set in SetUp. It holds the right token but is
  // not marked as posted, so the token alone must not be enough.
  vornFormContext link;
  link.token = test_form_token();
  vorn_set_form_context(link);
  EXPECT_NE(failure(test_with_form_token("/l101?operation=clear&channel=1")), "no failure") << "not a POST";
  EXPECT_EQ(failure("/l101?auto_update_started=1&auto_update_to=20"), "no failure") << "a reload is a link";
  EXPECT_TRUE(executed().empty());
}
