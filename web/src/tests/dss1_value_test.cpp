// The D-channel page value: its query fields and the script data of one decoded line; the script
// string escaping it relies on.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "page_text.h"
#include "trace_page_fixture.h"
#include "trace_values.h"

namespace {

class Dss1Test : public ::testing::Test {
 protected:
  // The page "[@dss1@]@offset@" after parsing query and filling.
  std::string page(const std::string& query) {
    vornValueDSS1 value("", "dss1");
    value.ParseValue(ns.get(), query.c_str());
    return filled("[@dss1@]@offset@", [&](vornMemoryFile& p) { value.PathValue(ns.get(), p, 10); });
  }
  // Every byte goes out as a percent code, so blanks, & and + in the line cannot split or change
  // the query.
  std::string pageForLine(const std::string& line) { return page("/dss1?dss1=" + percent(line) + "&offset=215"); }
  static std::string percent(const std::string& text) {
    std::string out;
    char code[4];
    // The bytes are taken as unsigned: a signed 0xE9 would widen to FFFFFFE9 and be cut to %FF in
    // the four-byte buffer, which holds a percent sign, two digits and the closing zero.
    for (unsigned char c : text) {
      snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    }
    return out;
  }
  PageNamespace ns;
};

// The text of the script string that follows key in the block, with its escapes undone.
std::string scriptString(const std::string& block, const std::string& key) {
  size_t at = block.find(key + " = \"");
  if (at == std::string::npos) return "<missing>";
  std::string text;
  // The 4 skips the blank, the equals sign, the blank and the opening quote behind key. An escaped
  // quote does not end the loop, since the branches below step over it.
  for (size_t i = at + key.size() + 4; i < block.size() && block[i] != '"'; i++) {
    if (block[i] != '\\') {
      text.push_back(block[i]);
    } else if (block[i + 1] == 'x') {
      // With i on the backslash of \x3C, the digits are at i + 2 and i + 3; i then moves to the
      // last digit and the loop's own step leaves it.
      text.push_back(static_cast<char>(std::stoi(block.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      text.push_back(block[++i]);
    }
  }
  return text;
}

}  // namespace

TEST_F(Dss1Test, SentSetupIsDecodedIntoRows) {
  std::string block = pageForLine("12:00:01 D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90");
  // The time before D-X is dropped from msg, the X gives direction 1 and the message type 05 gives
  // SETUP. The bracket in front comes from the template.
  std::string head =
      "[\n\nlabel = \"SETUP\";\ndirection = 1;\nmsg = \"D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90\";\n"
      "msg_color = \"3\";\n";
  EXPECT_EQ(block.substr(0, head.size()), head);
  // Offset 1 is the first 08 of the line, so the rows start behind the four bytes 02 01 5A 10.
  EXPECT_NE(block.find("info[0] = new Object();\ninfo[0].table = 2;\ninfo[0].offset = \" 1\";\ninfo[0].hex = \"08\";\n"
                       "info[0].bin = \"00001000\";\ninfo[0].note = \"Protocol Discriminator\\x09"),
            std::string::npos);
  EXPECT_NE(block.find("info[7] = new Object();\ninfo[7].table = 1;\n"
                       "info[7].label = \"Information Element\\x09 Bearer capability\";\ninfo[7].offset = \" 1\";\n"),
            std::string::npos);
  // The list ends with an entry of table 0, and the back link's offset follows the block.
  EXPECT_TRUE(std::regex_search(
      block, std::regex("info\\[(\\d+)\\] = new Object\\(\\);\ninfo\\[\\1\\]\\.table = 0;\n\\]215$")));
}

TEST_F(Dss1Test, ReceivedMessageHasDirectionZero) {
  std::string block = pageForLine("SIG-R(008) 08 01 81 45 08 02 80 90");
  EXPECT_NE(block.find("label = \"DISC\";\ndirection = 0;\nmsg = \"SIG-R(008) 08 01 81 45 08 02 80 90\";\n"
                       "msg_color = \"1\";\n"),
            std::string::npos);
}

TEST_F(Dss1Test, OutsideTextStaysInsideItsScriptStrings) {
  // The line holds what could end the string, the script or the statement, and also @offset@,
  // which is a placeholder of the page around it.
  const char raw[] = "SIG-R(008) 08 01 81 45 08 02 80 90 \"q\" \\ </script><b>@offset@\n\r\x01";
  std::string line(raw, sizeof raw - 1);
  std::string block = pageForLine(line);
  EXPECT_EQ(scriptString(block, "msg"), line);
  EXPECT_EQ(block.find_first_of("<>"), std::string::npos);
  EXPECT_EQ(block.find("@"), std::string::npos);
  // Every line of the block is one whole statement.
  std::stringstream lines(block.substr(1, block.rfind(']') - 1));
  std::string statement;
  while (std::getline(lines, statement)) {
    if (statement.empty()) continue;
    EXPECT_EQ(statement.back(), ';') << statement;
  }
}

TEST_F(Dss1Test, RowListEndsAtTheDecodersLimit) {
  // This line has more elements than the list can take: entries 0 to 510 are rows and 511 is the
  // closing entry of table 0, which makes 512 in all.
  std::string line = "SIG-X(999) 08 01 01 05";
  for (int i = 0; i < 400; i++) line += " A1";
  std::string block = pageForLine(line);
  EXPECT_NE(block.find("info[510].table = 2;\n"), std::string::npos);
  EXPECT_NE(block.find("info[511] = new Object();\ninfo[511].table = 0;\n]"), std::string::npos);
  EXPECT_EQ(block.find("info[512]"), std::string::npos);
}

TEST_F(Dss1Test, BackLinkOffset) {
  // The offset is 0 when it is absent or not a number, 3000000000 shows that it is not cut to 32
  // signed bits, and the last case has it before the line.
  struct Case {
    const char* query;
    const char* offset;
  } cases[] = {
      {"/dss1?dss1=SIG-R(008)+08+01+81+45+08+02+80+90", "0"},
      {"/dss1?dss1=SIG-R(008)+08+01+81+45+08+02+80+90&offset=3000000000", "3000000000"},
      {"/dss1?dss1=SIG-R(008)+08+01+81+45+08+02+80+90&offset=x1", "0"},
      {"/dss1?dss1=SIG-R(008)+08+01+81+45+08+02+80+90&offset=-1", "-1"},
      {"/dss1?offset=77&dss1=SIG-R(008)+08+01+81+45+08+02+80+90", "77"},
  };
  for (const Case& c : cases) {
    std::string shown = page(c.query);
    EXPECT_EQ(shown.substr(shown.rfind(']') + 1), c.offset) << c.query;
  }
}

TEST_F(Dss1Test, MissingOrUndecodableLineFails) {
  vornValueDSS1 value("", "dss1");
  // ParseValue() itself fails on a missing field and on a broken percent code, while a line that
  // is present but cannot be decoded is refused only by PathValue() below.
  vornException missing = thrown([&] { value.ParseValue(ns.get(), "/dss1?offset=1"); });
  EXPECT_EQ(missing.GetType(), vornExcHtmlKeyNotFound);
  EXPECT_STREQ(missing.GetInfo(), "dss1");
  EXPECT_EQ(thrown([&] { value.ParseValue(ns.get(), "/dss1?dss1=ab%4"); }).GetType(), vornExcBadArguments);

  struct Case {
    const char* query;
    const char* text;
  } cases[] = {
      {"/dss1?dss1=", "no trace line to decode"},
      {"/dss1?dss1=hello+world", "not a decodable D-channel message"},
      {"/dss1?dss1=SIG-R(004)+08+01+81+7D", "not a decodable D-channel message"},  // STATUS has no label
      {"/dss1?dss1=SIG-R(003)+08+01+81", "not a decodable D-channel message"},
      {"/dss1?dss1=SIG-x(008)+08+01+81+45+08+02+80+90", "not a decodable D-channel message"},
  };
  for (const Case& c : cases) {
    vornValueDSS1 fresh("", "dss1");
    fresh.ParseValue(ns.get(), c.query);
    vornMemoryFile target;
    vornException e = thrown([&] { fresh.PathValue(ns.get(), target, 10); });
    EXPECT_EQ(e.GetType(), vornExcBadArguments) << c.query;
    EXPECT_STREQ(e.GetInfo(), c.text) << c.query;
  }
  // Without a query the page has no line to decode.
  vornValueDSS1 viewed("", "dss1");
  vornMemoryFile target;
  EXPECT_EQ(thrown([&] { viewed.PathValue(ns.get(), target, 0); }).GetType(), vornExcBadArguments);
}

TEST(ScriptString, EscapesWhatCouldEndTheStringOrFormMarkup) {
  EXPECT_EQ(vorn_script_string("plain text, 100% (ok)"), "plain text, 100% (ok)");
  EXPECT_EQ(vorn_script_string("say \"hi\" \\ <b>@x@\n\t\x7F\x1F"),
            "say \\\"hi\\\" \\\\ \\x3Cb\\x3E\\x40x\\x40\\x0A\\x09\\x7F\\x1F");
  EXPECT_EQ(vorn_script_string(""), "");
  // Every other byte, the high ones included, passes as it is.
  for (int c = 1; c < 256; c++) {
    // The letters around the byte give a length of 3 when it passes, 4 when a backslash is put
    // before it and 6 when it becomes a \x code. Counting starts at 1 because a zero would end the
    // text.
    const char text[] = {'a', static_cast<char>(c), 'z', 0};
    bool escaped = c < 0x20 || c == 0x7F || std::string("\\\"<>@").find(static_cast<char>(c)) != std::string::npos;
    EXPECT_EQ(vorn_script_string(text).size(), escaped ? (c == '\\' || c == '"' ? 4u : 6u) : 3u) << c;
  }
  std::string out = "kept ";
  // What out already holds stays as it is; only the added text is escaped.
  vorn_append_script_string(out, "<");
  EXPECT_EQ(out, "kept \\x3C");
}
