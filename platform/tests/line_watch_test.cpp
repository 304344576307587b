// A call between two simulated cards on virtual time, as the host's users watch it: the live
// channel state and counters, "Clear Call", the card log, the card trace read by the D-channel
// decoder, and the call log read by the call log page.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "call_log.h"
#include "card/core.h"
#include "dchan/trace_line_decoder.h"
#include "host/line_watchers.h"
#include "kernel/sim.h"
#include "testing/client_entity.h"

namespace {

using vsim::ClientEntity;
using vsim::ClientEvent;
using bytes = std::vector<vorn_u8>;

// Builds an information element as code, length, 0x81, digits. The length counts the 0x81 byte
// too: number_element(0x70, "205") gives 0x70, 4, 0x81, '2', '0', '5'.
bytes number_element(vorn_u8 code, const std::string& digits) {
  bytes e{code, static_cast<vorn_u8>(digits.size() + 1), 0x81};
  e.insert(e.end(), digits.begin(), digits.end());
  return e;
}

// Looks at indications only, so an event of another kind with the same code is not counted.
size_t count(ClientEntity& c, vorn_u8 code) {
  return std::count_if(c.events().begin(), c.events().end(),
                       [code](const ClientEvent& e) { return e.kind == ClientEvent::Ind && e.code == code; });
}

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed check on
// its lines and not as an exception.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The newline that ends the last line does not add an empty line, so the result's size can be
// compared with the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

class LineWatch : public ::testing::Test {
 protected:
  // The watchers stop before their directory is removed, because the trace and call log they were
  // started with lie in it.
  void TearDown() override {
    watchers.reset();
    std::filesystem::remove_all(dir);
  }

  // Creates an entity on the card and assigns it. The check is an EXPECT because ASSERT cannot be
  // used in a function that returns a value; a refused assignment still hands back the entity.
  std::unique_ptr<ClientEntity> entity(vsim::Card& card, vorn_u8 type, bytes data = {0}) {
    auto e = std::make_unique<ClientEntity>(card.descriptor().request);
    e->assign(type, std::move(data));
    EXPECT_EQ(e->last_rc(), ASSIGN_OK);
    return e;
  }
  // The value's last byte, its terminator, is cut off. A path that is not in the tree and a value
  // without bytes both read as "(missing)".
  std::string text_of(vsim::Card& card, const std::string& path) {
    const vsim::CardVariable* v = card.management().find(path);
    return v && !v->value.empty() ? std::string(v->value.begin(), v->value.end() - 1) : "(missing)";
  }
  // Puts the value together from its last byte to its first, as the lowest byte is stored first:
  // 0x01, 0x02 gives 0x0201, or 513. A path that is not in the tree gives 0, so expecting 0 does
  // not prove that the counter exists.
  vorn_u32 number_of(vsim::Card& card, const std::string& path) {
    const vsim::CardVariable* v = card.management().find(path);
    vorn_u32 n = 0;
    for (size_t i = v ? v->value.size() : 0; i-- > 0;)
      n = n << 8 | v->value[i];
    return n;
  }
  // The messages the card log holds, each as {direction word, Q.931 message type}.
  std::vector<std::pair<int, int>> logged_messages(vsim::Card& card) {
    std::vector<std::pair<int, int>> messages;
    // Each command fetches one more block. The loop ends when there is none or when its second
    // byte is not 0xFF.
    for (;;) {
      bool refused = false;
      auto block = card.control().command({1, vsim::CONTROL_LOG, 0, 0, 0, 0}, {}, &refused);
      if (!block || (*block)[1] != 0xFF)
        return messages;
      // A one-piece signalling message: code 21, type word 1, then {direction, 0, 0, 0, Q.931}.
      const vorn_u8* record = block->data() + 22;
      // Six bytes of record header and four of direction come before the Q.931 message.
      const vorn_u8* q931 = record + 6 + 4;
      // The message type follows the call reference, whose length is in q931[1]: with a one-byte
      // reference the type is q931[3].
      if (record[0] == 21 && record[2] == 1)
        messages.emplace_back(record[6], q931[2 + q931[1]]);
    }
  }

  // The members are built in this order and need it: the cards are added to core, and the watchers
  // take both dir and core. The process id keeps test programs running at the same time out of
  // each other's directory.
  std::string dir = std::filesystem::temp_directory_path() / ("line_watch_" + std::to_string(getpid()));
  vsim::CoreDriver core;
  vsim::Card& bri = core.add_card({.name = "BRI", .type = 0x05, .channels = 2, .logical_number = 1, .number = "100,101"});
  vsim::Card& pri = core.add_card({.name = "PRI", .type = 0x06, .channels = 30, .logical_number = 2, .number = "200-229"});
  // The comma operator creates the directory before the watchers start with paths inside it.
  std::unique_ptr<vsim::DeviceService> watchers =
      (std::filesystem::create_directories(dir),
       vsim::start_line_watchers({dir, core}, {dir + "/vorntrace.txt", std::set<int>{}, dir + "/calls.log"}));
};

TEST_F(LineWatch, ACallShowsOnTheCardsAndIsClearedFromTheManagementTree) {
  auto answerer = entity(pri, DSIG_ID);
  // The answerer has to ask for indications before the call is made.
  answerer->send(INDICATE_REQ);
  auto caller = entity(bri, DSIG_ID);
  // 0x70 carries the number called and 0x6C the caller's own, as the Remote Address and Local
  // Address checks below show. 205 lies in card 2's range 200-229, and 100 is one of card 1's
  // numbers.
  caller->send(CALL_REQ, 0,
               [] {
                 bytes d = number_element(0x70, "205");
                 for (vorn_u8 b : number_element(0x6C, "100"))
                   d.push_back(b);
                 for (vorn_u8 b : {0x04, 0x02, 0x88, 0x90})
                   d.push_back(b);
                 return d;
               }());
  ASSERT_EQ(caller->last_rc(), OK);
  answerer->send(CALL_ALERT);
  answerer->send(CALL_RES);
  ASSERT_EQ(count(*caller, CALL_CON), 1u);

  // While the call is up.
  EXPECT_EQ(text_of(bri, "State\\B1\\Line"), "Connected-Out");
  EXPECT_EQ(text_of(bri, "State\\B1\\Remote Address"), "205");
  EXPECT_EQ(text_of(bri, "State\\B1\\Local Address"), "100");
  EXPECT_EQ(text_of(pri, "State\\B1\\Line"), "Connected-In");
  EXPECT_EQ(text_of(pri, "State\\B1\\Remote Address"), "100");
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Calls"), 1u);
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Connected"), 1u);
  EXPECT_EQ(number_of(pri, "Statistics\\Incoming Calls\\Calls"), 1u);
  EXPECT_EQ(number_of(pri, "Statistics\\Incoming Calls\\Connected"), 1u);

  // "Clear Call" on card 1's channel: both ends are told.
  auto manager = entity(bri, MAN_ID);
  const std::string clear = "State\\B1\\Clear Call";
  // The second byte counts all that follows it: 0x80, four zeros, the path's length byte and the
  // path. The path has 19 characters, so it is 25.
  bytes request = {0x7F, static_cast<vorn_u8>(6 + clear.size()), 0x80, 0, 0, 0, 0, static_cast<vorn_u8>(clear.size())};
  request.insert(request.end(), clear.begin(), clear.end());
  manager->send(MAN_EXECUTE, 0, request);
  EXPECT_EQ(manager->last_rc(), OK);
  // Clearing takes virtual time, so the clock has to move before the hangups are counted.
  vsim::advance(5);
  EXPECT_EQ(count(*caller, HANGUP), 1u);
  EXPECT_EQ(count(*answerer, HANGUP), 1u);
  EXPECT_EQ(core.line().calls(), 0u);
  EXPECT_EQ(text_of(bri, "State\\B1\\Line"), "Idle");

  // The card log holds the call's messages: the SETUP it sent, the CONNECT it received.
  auto logged = logged_messages(bri);
  EXPECT_NE(std::find(logged.begin(), logged.end(), std::make_pair(0x20, 0x05)), logged.end());
  EXPECT_NE(std::find(logged.begin(), logged.end(), std::make_pair(0x10, 0x07)), logged.end());

  // The trace holds card 1's SETUP and CONNECT; the D-channel decoder reads the same numbers.
  std::string setup, connect;
  for (const std::string& line : lines_of(read_file(dir + "/vorntrace.txt"))) {
    char label[128] = {};
    // Card 2 traces the same call from its own side, so only lines marked A1 count. A line without
    // a message label is passed over.
    if (line.find(" A1 ") == std::string::npos || vorn_mt_get_message_label(line.c_str(), label, sizeof label) < 1)
      continue;
    if (std::string(label) == "SETUP")
      setup = line;
    if (std::string(label) == "CONN")
      connect = line;
  }
  ASSERT_FALSE(setup.empty()) << read_file(dir + "/vorntrace.txt");
  ASSERT_FALSE(connect.empty()) << read_file(dir + "/vorntrace.txt");
  // Direction 0 is a message the card sent, 1 one it received.
  EXPECT_EQ(vorn_mt_get_message_direction(setup.c_str()), 0);
  EXPECT_EQ(vorn_mt_get_message_direction(connect.c_str()), 1);
  std::vector<char> text(65536);
  ASSERT_GT(vorn_mt_translate_message(setup.c_str(), text.data(), static_cast<int>(text.size())), 0);
  std::string decoded = text.data();
  EXPECT_NE(decoded.find("Called party number"), std::string::npos);
  // The digits are looked for one by one, each in quotes: 2, 0 and 5 belong to the called number,
  // 1 to the caller's 100. Their order is not checked.
  for (const char* digit : {"'2'", "'0'", "'5'", "'1'"})
    EXPECT_NE(decoded.find(digit), std::string::npos) << digit << "\n" << decoded;

  // The call log: one record for each card's side of the finished call, each read by the page.
  std::vector<std::string> records;
  for (const std::string& line : lines_of(read_file(dir + "/calls.log")))
    if (line[0] != '#')
      records.push_back(line);
  ASSERT_EQ(records.size(), 2u) << read_file(dir + "/calls.log");
  for (const std::string& record : records) {
    std::string script;
    const char* cursor = record.c_str();
    EXPECT_EQ(extract_call_log_info(&cursor, script), 1) << record;
  }
  // Sorting puts "IN," before "OUT,", whichever card's record was written first.
  std::sort(records.begin(), records.end());
  EXPECT_EQ(records[0].substr(0, 3), "IN,");
  // The other party's number comes first, then the card's own, so the two records hold the same
  // numbers the other way round.
  EXPECT_NE(records[0].find(",100,205,"), std::string::npos) << records[0];
  // The 2 here and the 1 in the outgoing record match the logical numbers of the two cards.
  EXPECT_NE(records[0].find(",0x10,2,1,"), std::string::npos) << records[0];
  EXPECT_EQ(records[1].substr(0, 4), "OUT,");
  EXPECT_NE(records[1].find(",205,100,"), std::string::npos) << records[1];
  EXPECT_NE(records[1].find(",0x10,1,1,"), std::string::npos) << records[1];
}

TEST_F(LineWatch, AFailedCallIsCountedAndLoggedAsAFailure) {
  auto caller = entity(bri, DSIG_ID);
  caller->send(CALL_REQ, 0, number_element(0x70, "299"));  // nobody listens on card 2
  ASSERT_EQ(count(*caller, HANGUP), 1u);
  bool failure_logged = false;
  for (;;) {
    bool refused = false;
    auto block = bri.control().command({1, vsim::CONTROL_LOG, 0, 0, 0, 0}, {}, &refused);
    if (!block || (*block)[1] != 0xFF)
      break;
    // A failure is a record with code 22 where a message has 21. The offsets are those of
    // logged_messages(), whose record starts at byte 22 of the block.
    failure_logged |= (*block)[22] == 22 && (*block)[24] == 1;
  }
  EXPECT_TRUE(failure_logged);
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Calls"), 1u);
  EXPECT_EQ(number_of(bri, "Statistics\\Outgoing Calls\\Connected"), 0u);
  std::vector<std::string> lines = lines_of(read_file(dir + "/calls.log"));
  // The heading and one record: the call left a record for card 1 only.
  ASSERT_EQ(lines.size(), 2u) << read_file(dir + "/calls.log");
  EXPECT_EQ(lines[1].substr(0, 4), "OUT,");
  // A call that never connected is logged with a duration of zero.
  EXPECT_NE(lines[1].find(",00:00:00,299,"), std::string::npos) << lines[1];
}

}  // namespace
