// Trace lines of D-channel messages, as the project's D-channel decoder reads them, and the trace
// file's start, lines of traced cards only, and stop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "card/card_trace.h"
#include "dchan/trace_line_decoder.h"

namespace {

using Octets = std::vector<uint8_t>;

// A Q.931 SETUP: 08 is the protocol discriminator, 01 02 a one-byte call reference, 05 the message
// type. Elements follow as code, length, content: bearer capability (04), channel identification
// (18), then the calling number (6C) and the called number (70). Each number has length 5, one
// type octet and four ASCII digits, so 35 35 35 31 is 5551 and 35 35 35 32 is 5552.
const Octets kSetup = {0x08, 0x01, 0x02, 0x05, 0x04, 0x03, 0x80, 0x90, 0xA3, 0x18, 0x01, 0x83,
                       0x6C, 0x05, 0x81, 0x35, 0x35, 0x35, 0x31, 0x70, 0x05, 0x81, 0x35, 0x35, 0x35, 0x32};

TEST(TraceLine, FormOfSentAndReceivedMessages) {
  struct Case {
    int card;
    bool from_card;
    Octets q931;
    uint64_t msec;
    const char* line;
  };
  for (const Case& c : {
           // The time is milliseconds, shown as a time of day: 12 * 3600000 + 1340 gives
           // 12:00:01.340. SIG-X marks a message the card sent and SIG-R one it received, and the
           // number in brackets is the count of octets, three digits wide.
           Case{1, true, {0x08, 0x01, 0x02, 0x0F}, 12 * 3600000 + 1340, "12:00:01.340 A1 SIG-X(004) 08 01 02 0F\n"},
           Case{2, false, {0x08, 0x01, 0x82, 0x45, 0x08, 0x02, 0x80, 0x90}, 5,
                "00:00:00.005 A2 SIG-R(008) 08 01 82 45 08 02 80 90\n"},
           // Line time of day: a day later reads the same.
           Case{12, true, {0x08, 0x01, 0x02, 0x0F}, 86400000ull + 23 * 3600000 + 59 * 60000 + 59999,
                "23:59:59.999 A12 SIG-X(004) 08 01 02 0F\n"},
       })
    EXPECT_EQ(vsim::trace_line(c.card, c.from_card, c.q931, c.msec), c.line);
}

// The rows the D-channel page shows for a line: the caption of an element's first row (empty on
// the others), then the row's note.
using Notes = std::vector<std::pair<std::string, std::string>>;
// The line comes by value because the decoder gets a writable pointer into it. The label and
// direction go out through the pointers, also when decoding fails; the notes are then empty.
Notes decoded_notes(std::string line, std::string* label, int* direction) {
  char label_text[128] = {};
  std::vector<char> text(65536);
  std::vector<_vorn_dchan_msg_parse_entry> rows(512);
  char* message = nullptr;
  int colour = 0;
  int result = translate_message(line.data(), &message, direction, &colour, label_text, sizeof label_text, text.data(),
                                 text.size(), rows.data(), static_cast<int>(rows.size()));
  EXPECT_EQ(result, 0) << line;
  *label = label_text;
  Notes notes;
  // The list ends at the first row whose octet is zero. After a failed decode the rows are not
  // looked at.
  for (size_t i = 0; result == 0 && rows[i].octet; i++)
    notes.emplace_back(rows[i].caption ? rows[i].caption : "", rows[i].note);
  // The captions and notes are copied into strings by now, so the rows can be given back. Only a
  // successful decode has rows to free.
  if (result == 0)
    free_ie(rows.data());
  return notes;
}

// The digits the rows of one element show.
std::string digits_of(const Notes& notes, const std::string& element) {
  std::string digits;
  bool inside = false;
  for (const auto& [caption, note] : notes) {
    // A row with a caption opens a new element, and the rows without one after it belong to the
    // same element, so the flag changes at captions only.
    if (!caption.empty())
      inside = caption == "Information Element\t " + element;
    // The search leaves out the first letter of the word, so it matches in either case. A matching
    // row gives one digit, the character after its first quote.
    if (inside && note.find("igits\t'") != std::string::npos)
      digits += note.substr(note.find('\'') + 1, 1);
  }
  return digits;
}

TEST(TraceLine, TheDChannelDecoderReadsTheSameMessage) {
  std::string label;
  int direction = -1;
  std::string line = vsim::trace_line(1, true, kSetup, 0);
  // trace_line ends its line with a newline, which the decoder is not given.
  line.pop_back();
  EXPECT_EQ(vorn_dss1_known_message(line.c_str()), 1);
  Notes notes = decoded_notes(line, &label, &direction);
  EXPECT_EQ(label, "SETUP");
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(digits_of(notes, "Calling party number"), "5551");
  EXPECT_EQ(digits_of(notes, "Called party number"), "5552");

  // A CONNECT (07) the card received. Its call reference byte 82 is the 02 of the SETUP with the
  // flag bit 80 set, as the answering side sends it. Direction reads 1 here and 0 for a message
  // the card sent.
  line = vsim::trace_line(2, false, {0x08, 0x01, 0x82, 0x07, 0x18, 0x01, 0x89}, 0);
  line.pop_back();
  decoded_notes(line, &label, &direction);
  EXPECT_EQ(label, "CONN");
  EXPECT_EQ(direction, 1);
}

// A file that cannot be opened reads as empty text, so a comparison with expected content fails
// instead of throwing.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The folder name holds the process id, so test programs running at once do not share a trace
// file.
class CardTraceFile : public ::testing::Test {
 protected:
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string dir = std::filesystem::temp_directory_path() / ("card_trace_" + std::to_string(getpid()));
  // Members are set in the order they are declared, so dir is known here. The comma expression
  // creates the folder first and then yields the path.
  std::string path = (std::filesystem::create_directories(dir), dir + "/vorntrace.txt");
};

TEST_F(CardTraceFile, WritesTheLinesOfTracedCardsWhileItRuns) {
  vsim::CardTrace trace(path);
  const Octets conn_ack = {0x08, 0x01, 0x02, 0x0F};
  trace.message(1, true, conn_ack, 0);  // not running yet
  std::string why;
  // Only card 2 is asked for. Of the four messages in this test, one comes before the start, one
  // is card 1's and one follows the stop, which leaves a single line in the file.
  ASSERT_TRUE(trace.start({2}, &why)) << why;
  EXPECT_TRUE(trace.running());
  trace.message(1, true, conn_ack, 0);
  trace.message(2, false, conn_ack, 0);
  trace.stop();
  trace.message(2, true, conn_ack, 0);
  EXPECT_FALSE(trace.running());
  EXPECT_EQ(read_file(path),
            "vornsim card trace\nAdapters traced: 2\n --- START TRACE DATA ---\n"
            "00:00:00.000 A2 SIG-R(004) 08 01 02 0F\n");
}

TEST_F(CardTraceFile, ANewTraceStartsANewFileOfEveryCard) {
  vsim::CardTrace trace(path);
  std::string why;
  ASSERT_TRUE(trace.start({}, &why));
  trace.message(1, true, {0x08, 0x01, 0x02, 0x0F}, 0);
  // A second start without a stop in between begins the file anew, so card 1's line is gone and
  // the header stands once. The empty card list means all cards.
  ASSERT_TRUE(trace.start({}, &why));
  trace.message(3, true, {0x08, 0x01, 0x02, 0x0F}, 0);
  // The trace still runs here, so each line has to reach the file when it is written, not at the
  // stop.
  EXPECT_EQ(read_file(path),
            "vornsim card trace\nAdapters traced: all\n --- START TRACE DATA ---\n"
            "00:00:00.000 A3 SIG-X(004) 08 01 02 0F\n");
}

TEST_F(CardTraceFile, WithATimeBaseLinesShowTheLocalTimeOfDay) {
  // The lines show local time, so the zone is fixed before the trace is used, and tzset makes the
  // C library take it over.
  setenv("TZ", "UTC", 1);
  tzset();
  vsim::CardTrace trace(path);
  trace.set_time_base(1797516000000ll);  // 2026-12-17 14:00:00 UTC
  std::string why;
  ASSERT_TRUE(trace.start({}, &why));
  // The message's time counts from the base: 61234 ms after 14:00:00 is 14:01:01.234.
  trace.message(1, true, {0x08, 0x01, 0x02, 0x0F}, 61234);
  trace.stop();
  EXPECT_NE(read_file(path).find("\n14:01:01.234 A1 SIG-X(004) 08 01 02 0F\n"), std::string::npos) << read_file(path);
}

TEST_F(CardTraceFile, AFileThatCannotBeWrittenLeavesTheTraceAsItWas) {
  // Start does not create the missing folder, so opening the file fails; the reason comes back in
  // the string and the trace stays stopped.
  vsim::CardTrace trace(dir + "/missing/vorntrace.txt");
  std::string why;
  EXPECT_FALSE(trace.start({}, &why));
  EXPECT_NE(why.find("cannot be written"), std::string::npos);
  EXPECT_FALSE(trace.running());
}

}  // namespace
