// The call log page: fields, script entries of the record kinds, paging and the page's placeholders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_log.h"
#include "call_log_values.h"
#include "trace_page_fixture.h"

namespace {

// One reading of a single field. The result is the field's length, or -1 when the field has no
// valid end. The string is left alone in both the -1 and the 0 case, so an empty field has to be
// recognised by the result and not by the text that comes back.
struct FieldCase {
  const char* text;
  int last;
  int result;
  const char* field;  // after the call, which starts with "old"
  int advanced;       // how far the cursor moved
};

// With last at 0 only a comma ends a field, and the search stops at the line end: "IN\nnext,x"
// fails although a comma follows on the next line. With last at 1 the line end or the end of the
// text will do as well. A comma is stepped over, so "a b," has length 3 and moves the cursor by 4,
// while a newline stays unread.
TEST(CallLogField, TakesTextUpToTheNextCommaOfItsLine) {
  const FieldCase cases[] = {
      {"IN,rest", 0, 2, "IN", 3},
      {",rest", 0, 0, "old", 1},
      {"IN\nnext,x", 0, -1, "old", 0},
      {"IN\nnext,x", 1, 2, "IN", 2},
      {"IN", 0, -1, "old", 0},
      {"IN", 1, 2, "IN", 2},
      {"", 1, 0, "old", 0},
      {"\n,x", 1, 0, "old", 0},
      {"a b,", 0, 3, "a b", 4},
  };
  for (const FieldCase& c : cases) {
    // The field starts as "old" in each round, so that a value left over from the case before
    // cannot pass for one that was just read.
    std::string field = "old";
    const char* cursor = c.text;
    EXPECT_EQ(extract_field(&cursor, field, c.last), c.result) << c.text;
    EXPECT_EQ(field, c.field) << c.text;
    EXPECT_EQ(cursor - c.text, c.advanced) << c.text;
  }
}

// The wrapper of one converted record: the object is created first, the properties are set on the
// same index, and only then does i move on.
std::string entry(const std::string& body) { return "info[i] = new Object();\n" + body + "i++;\n"; }

// Values go in as they are, without escaping. A case whose text needs escapes must therefore spell
// out the escaped form itself.
std::string props(const std::vector<std::pair<const char*, std::string>>& values) {
  std::string text;
  for (const auto& [name, value] : values) text += std::string("info[i].") + name + " = \"" + value + "\";\n";
  return text;
}

const char* const when = "Mon Mar  3 10:00:05 2025";

// The six properties shared by the record kinds. The scripts are compared as whole strings, so the
// order here must match the order in which the converter writes them.
std::string basic(const std::string& dir, const std::string& remote, const std::string& local,
                  const std::string& type) {
  return props({{"dir", dir}, {"time", when}, {"duration", "00:01:00"}, {"remote", remote}, {"local", local},
                {"type", type}});
}

// A feature without content is written as a single blank, not as an empty string.
std::string blankFeatures() { return props({{"features", " "}, {"features1", " "}, {"features2", " "}}); }

struct RecordCase {
  std::string line;
  std::string script;  // empty: the record does not convert
};

TEST(CallLogRecord, ConvertsEachKindOrStops) {
  // The head ends behind the duration, so the text added to it starts with field 4. A leading
  // comma there means an empty remote number, which the script shows as "-".
  const std::string head = std::string("OUT,") + when + ",00:01:00,";
  const RecordCase cases[] = {
      // Six fields: field 6 must be followed by a ','.
      {head + ",4711,Voice Transparent", ""},
      {head + ",4711,Voice Transparent,", entry(basic("OUT", "-", "4711", "Voice Transparent") + blankFeatures())},
      {head + "0301,,,", entry(basic("OUT", "0301", "-", "-") + blankFeatures())},
      {std::string("IN,") + when + ",,0301,4711,x,", ""},
      {std::string(",") + when + ",00:01:00,0301,4711,x,", ""},
      {"IN,,00:01:00,0301,4711,x,", ""},
      {head + "0301", ""},
      // Modem: fields 7 to 9 skipped, 10 to 13 the speeds, empty ones read as 0.
      {head + "0301,4711,Modem V.34,x,1,2,,,28800,26400,",
       entry(basic("OUT", "0301", "4711", "Modem V.34") +
             props({{"features", "Rx:0/0 Tx:28800/26400"}, {"features1", " "}, {"features2", " "}}))},
      {head + "0301,4711,Modem V.34,x,1,2,33600,31200,28800,26400", ""},
      {head + "0301,4711,Fax over Modem,x,1,2,1,2,3,4,",
       entry(basic("OUT", "0301", "4711", "Fax over Modem") +
             props({{"features", "Rx:1/2 Tx:3/4"}, {"features1", " "}, {"features2", " "}}))},
      // Fax: fields 15 and 16 the speeds, 18 the station id, 19 a free text that may end the line.
      {head + "0301,4711,Fax G3,a,1,2,a,b,c,d,e,14400,9600,x,'+49 30 1',page 3 of 3",
       entry(basic("OUT", "0301", "4711", "Fax G3") +
             props({{"features", "Speed: 14400/9600"}, {"features1", " Station Id: '+49 30 1'"},
                    {"features2", "page 3 of 3"}}))},
      {head + "0301,4711,Fax G3,a,1,2,a,b,c,d,e,,,x,'',",
       entry(basic("OUT", "0301", "4711", "Fax G3") +
             props({{"features", "Speed: 0/0"}, {"features1", " "}, {"features2", " "}}))},
      {head + "0301,4711,Fax G3,a,1,2,a,b,c,d,e,14400,9600,x", ""},
      // Field text is escaped for a script string and keeps its markup as text.
      {"IN \"x\",Mon Mar  3 10:00:05 2025,00:01:00,<b>0301</b>,a\\b,@no_file@ </script>,",
       entry(props({{"dir", "IN \\\"x\\\""}, {"time", when}, {"duration", "00:01:00"},
                    {"remote", "\\x3Cb\\x3E0301\\x3C/b\\x3E"}, {"local", "a\\\\b"},
                    {"type", "\\x40no_file\\x40 \\x3C/script\\x3E"}}) +
             blankFeatures())},
      {"", ""},
      {"# comment,a,b,c,d,e,f,", ""},
  };
  for (const RecordCase& c : cases) {
    // A second line follows the record, so a converter that looked beyond its own line for a
    // missing field would be noticed.
    std::string text = c.line + "\nnext line";
    // Text already in the script must survive: a record is appended on success, and one that stops
    // halfway must leave no partial entry behind.
    std::string script = "kept\n";
    const char* cursor = text.c_str();
    int converted = extract_call_log_info(&cursor, script);
    EXPECT_EQ(converted, c.script.empty() ? 0 : 1) << c.line;
    EXPECT_EQ(script, "kept\n" + c.script) << c.line;
    // A converted record leaves the cursor at the start of the next line. A refused one leaves it
    // at the record's first character, so getting past that line is up to the caller.
    EXPECT_STREQ(cursor, c.script.empty() ? text.c_str() : "next line") << c.line;
  }
}

// A generated call log: record k is an outgoing call to number k.
std::string record(int k) {
  // The seconds run from 10 to 59 and so keep two digits: k = 49 gives 59 and k = 50 gives 10
  // again. The length of a record still varies with the digits of k, which is why the paging test
  // notes the offsets instead of computing them.
  return "OUT," + std::string(when) + ",00:00:" + std::to_string(10 + k % 50) + "," + std::to_string(k) +
         ",4711,Voice Transparent,x,1,1,\n";
}

// Runs the page value as a request would: a calls.log in the namespace's directory, ParseValue
// with the query, then PathValue to fill a small template. The helpers take the resulting text
// apart into placeholders and listed numbers.
class CallLogPage : public ::testing::Test {
 protected:
  std::string page(const std::string& query) {
    vornValueCallLog value("", "callog", ns.dir.file("calls.log").c_str());
    value.ParseValue(ns.get(), query.c_str());
    // The four short placeholders come before the script and are parted by bars, so the expected
    // strings below read as no_file, skipped, prev and next in that order.
    return filled("@no_file@|@skipped@|@prev@|@next@|@callog@",
                  [&](vornMemoryFile& p) { value.PathValue(ns.get(), p, 0); });
  }
  // The remote numbers listed on the page of the query, with the page's other placeholders.
  std::vector<std::string> remotes(const std::string& query, std::string* placeholders = nullptr) {
    std::string text = page(query);
    // The script text starts with a newline, so the first bar followed by one marks where the
    // placeholders end.
    size_t script = text.find("|\n");
    if (placeholders != nullptr) *placeholders = text.substr(0, script);
    // The "none" object is expected on each page, also on one with records. It has no remote
    // number and so adds nothing to the list collected below.
    EXPECT_NE(text.find("info[i]     = new Object();\ninfo[i].dir = \"none\";\n"), std::string::npos);
    std::vector<std::string> numbers;
    const std::string key = "info[i].remote = \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      size_t start = at + key.size();
      numbers.push_back(text.substr(start, text.find('"', start) - start));
    }
    return numbers;
  }
  // The upper end is not included: range(0, 48) gives the 48 numbers 0 to 47.
  static std::vector<std::string> range(int from, int to) {
    std::vector<std::string> numbers;
    for (int k = from; k < to; k++) numbers.push_back(std::to_string(k));
    return numbers;
  }
  PageNamespace ns;
};

TEST_F(CallLogPage, PagesFiftyLinesAPageAfterTheLeadingComments) {
  std::string log = "# call log\n# started\n";
  std::vector<size_t> lineStarts;
  for (int k = 0; k < 120; k++) {
    // Taken before the record is appended, so lineStarts[k] is the byte offset of record k in the
    // file, the two comment lines included.
    lineStarts.push_back(log.size());
    log += record(k);
  }
  ns.dir.write("calls.log", log);
  std::string placeholders;
  // The first page holds the two comments and 48 records.
  EXPECT_EQ(remotes("/callog?", &placeholders), range(0, 48));
  EXPECT_EQ(placeholders, "0|0|0|" + std::to_string(lineStarts[48]));
  // Offset 9 lies inside the first comment line, which is 11 bytes long with its newline. It and
  // the text that is no number both lead to the first page.
  for (const char* first : {"/callog?offset=0", "/callog?offset=9", "/callog?offset=abc"})
    EXPECT_EQ(remotes(first), range(0, 48)) << first;
  std::string second = "/callog?offset=" + std::to_string(lineStarts[48]);
  // Record 48 is the 51st line of the file, so the page before it starts at offset 0. This page
  // has no comments and holds the full 50 records, 48 to 97.
  EXPECT_EQ(remotes(second, &placeholders), range(48, 98));
  EXPECT_EQ(placeholders, "0|0|0|" + std::to_string(lineStarts[98]));
  // Only 22 records are left here. A next offset of -1 says that no page follows.
  EXPECT_EQ(remotes("/callog?offset=" + std::to_string(lineStarts[98]), &placeholders), range(98, 120));
  EXPECT_EQ(placeholders, "0|0|" + std::to_string(lineStarts[48]) + "|-1");
  // Offset -1 asks for the last 50 lines, counted from the end: records 70 to 119. The previous
  // page then starts 50 lines earlier, at record 20, and not at one of the starts met while paging
  // forward.
  EXPECT_EQ(remotes("/callog?offset=-1", &placeholders), range(70, 120));
  EXPECT_EQ(placeholders, "0|0|" + std::to_string(lineStarts[20]) + "|-1");
}

TEST_F(CallLogPage, BadRecordsAreLeftOutAndCounted) {
  // Three lines count as skipped: the record without a time, the garbage line and the 300
  // characters without a comma. The blank line and the "# note" comment are passed over without
  // being counted.
  std::string log = record(1) + "IN,,00:01:00,0301,4711,x,\n\n# note\n" + record(2) + "garbage\x01\xff<,\n" +
                    record(3) + std::string(300, 'x') + "\n" + record(4);
  ns.dir.write("calls.log", log);
  std::string placeholders;
  EXPECT_EQ(remotes("/callog?", &placeholders), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(placeholders, "0|3|0|-1");
}

TEST_F(CallLogPage, MissingCallLogIsShownAsNoFile) {
  std::string text = page("/callog?offset=500");
  EXPECT_EQ(text, "1|0|0|-1|\ninfo[i]     = new Object();\ninfo[i].dir = \"none\";\n");
  // An empty log is still a file that is there, so the first placeholder turns to 0 while the rest
  // of the page stays the same.
  ns.dir.write("calls.log", "");
  EXPECT_EQ(page("/callog?"), "0|0|0|-1|\ninfo[i]     = new Object();\ninfo[i].dir = \"none\";\n");
}

}  // namespace
