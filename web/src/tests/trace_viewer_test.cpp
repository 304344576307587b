// The trace viewer functions: printable text, the header's end, the previous page and one page.
#include "trace_viewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "value.h"
#include "vorn_exception.h"
#include "vorn_file.h"
#include "vorn_memory_file.h"
#include "vorn_ptr.h"

namespace {

// These 25 bytes, newline included, enter the expected base offsets below.
const std::string marker = "--- START TRACE DATA ---\n";

// "line 0001" ... as one text, each line ended by a newline.
std::string numbered(int first, int count, size_t width = 9) {
  std::string text;
  for (int i = first; i < first + count; i++) {
    char line[24];
    snprintf(line, sizeof line, "line %04d", i);
    std::string padded = line;
    padded.resize(width, '.');
    text += padded + "\n";
  }
  return text;
}

// The three filled placeholders of a page, split apart again, and the offset that show_file_lines
// returned.
struct Page {
  std::string lines, prev, next;
  unsigned int result;
};

class TraceViewerTest : public ::testing::Test {
 protected:
  // Content goes to the same file name on each call, so a path from an earlier call then leads to
  // the newer content.
  std::string write(const std::string& content) {
    dir.write("trace.txt", content);
    return dir.file("trace.txt");
  }
  Page show(const std::string& content, unsigned int offset, int lines = 200) {
    std::string path = write(content);
    vornMemoryFile page;
    page += "@data@|@prev@|@next@";
    Page shown;
    shown.result = show_file_lines(path.c_str(), page, "data", lines, offset);
    std::string text = page.GetData();
    // The bars are sought from the end because trace text may hold a '|' of its own, while the
    // prev and next values are numbers.
    size_t second = text.rfind('|');
    size_t first = text.rfind('|', second - 1);
    shown.lines = text.substr(0, first);
    shown.prev = text.substr(first + 1, second - first - 1);
    shown.next = text.substr(second + 1);
    return shown;
  }
  unsigned int prevOffset(const std::string& content, unsigned int base, unsigned int offset, int lines) {
    std::string path = write(content);
    vornFile file(path.c_str());
    // This is the largest buffer the page code itself uses: a whole window and two spare bytes.
    vornPtr buffer(vornTraceWindow + 2);
    return get_prev_offset(file, buffer, base, offset, lines);
  }
  TempDir dir;
};

// The tables are brace-initialised, where a size_t variable may not narrow to unsigned int without
// a cast.
unsigned int u(size_t n) { return static_cast<unsigned int>(n); }

}  // namespace

TEST(ToPrintable, OnlyNewlinesAndPrintableAsciiStay) {
  // The length is given because the text holds a zero byte, which would otherwise end it after
  // "a.b". The final carriage return lies outside the 11 converted bytes and shows that the count
  // is kept.
  std::string text("a\tb\0c\x7f\xff\n ~\x1f\r", 12);
  to_printable(text.data(), 11);  // the last byte is left alone
  EXPECT_EQ(text, std::string("a.b.c..\n ~.\r", 12));
}

TEST_F(TraceViewerTest, BaseOffsetIsTheFirstByteAfterTheMarkerLine) {
  std::string header = "tool 2.4\nadapter 1\n";
  std::string big(200000, 'h');
  // Ten of the marker's 25 bytes fall into the first window and 15 after it, so a search that
  // takes each window by itself would miss it.
  std::string beforeCut(vornTraceWindow - 10, 'x');  // the marker straddles the first window's end
  struct Case {
    const char* name;
    std::string content;
    // A result of 0 means that no header is skipped, also when nothing follows the marker line. In
    // the "xx START TRACE DATA yy" case the line has 22 characters and its newline, so the data
    // starts at 23.
    unsigned int base;
  } cases[] = {
      {"no marker", numbered(1, 3), 0},
      {"marker line", header + marker + "data\n", u(header.size() + marker.size())},
      {"marker with text before it on its line", "xx START TRACE DATA yy\ndata\n", 23},
      {"marker line last in the file", header + marker, 0},
      {"marker without newline", header + "--- START TRACE DATA", 0},
      {"binary before the marker", std::string("\0\x01\xff\n", 4) + marker + "d\n", u(4 + marker.size())},
      {"marker past the first window", big + "\n" + marker + "d\n", u(big.size() + 1 + marker.size())},
      {"marker cut by the window's end", beforeCut + marker + "d\n", u(beforeCut.size() + marker.size())},
      {"empty file", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(get_trace_file_base_offset(write(c.content).c_str()), c.base) << c.name;
}

TEST_F(TraceViewerTest, MissingTraceFileIsFileNotFound) {
  std::string path = dir.file("none.txt");
  try {
    get_trace_file_base_offset(path.c_str());
    FAIL() << "no exception";
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_STREQ(e.GetInfo(), path.c_str());
  }
  // The page function opens the file before it fills anything in, so a missing file ends it with
  // an exception too.
  vornMemoryFile page;
  EXPECT_THROW(show_file_lines(path.c_str(), page, "data", 200, 0), vornException);
}

// Checks the walk back from an offset by a number of lines. A newline directly before the offset
// ends the line being counted: from 6 in "a\nb\nc\n", one line back is 4. Reaching past the base
// gives 0, not the base; readPage raises such an offset to the base when it looks for the last
// page. The walk covers one window at most, so 200 lines of 1000 bytes stop at 250000 less the
// window, while 100 lines reach 150000.
TEST_F(TraceViewerTest, PreviousOffsetGoesBackWholeLines) {
  std::string text = "a\nb\nc\n";                 // lines start at 0, 2 and 4
  std::string longLines = numbered(1, 300, 999);  // 1000 bytes a line
  struct Case {
    const char* name;
    std::string content;
    unsigned int base, offset;
    int lines;
    unsigned int prev;
  } cases[] = {
      {"one line back from the end", text, 0, 6, 1, 4},
      {"two lines back", text, 0, 6, 2, 2},
      {"back to the first byte of the file", text, 0, 6, 3, 0},
      {"more lines than there are", text, 0, 6, 200, 0},
      {"no lines: the start of the line", text, 0, 5, 0, 4},
      {"from within a line: that line's start", text, 0, 3, 1, 2},
      {"from within a line, two lines", text, 0, 3, 2, 0},
      {"a last line without newline counts", "a\nb\nc", 0, 5, 1, 4},
      {"a last line without newline, two lines", "a\nb\nc", 0, 5, 2, 2},
      {"at the base", text, 2, 2, 1, 0},
      {"before the base", text, 4, 2, 1, 0},
      {"past the base into the header", text, 2, 6, 5, 0},
      {"the window ends the walk", longLines, 0, 250000, 200, 250000 - vornTraceWindow},
      {"within the window", longLines, 0, 250000, 100, 150000},
  };
  for (const Case& c : cases) EXPECT_EQ(prevOffset(c.content, c.base, c.offset, c.lines), c.prev) << c.name;
}

// A last page has "-1" as its next offset, so following that link must ask for the last page
// again. 4294967294 is the largest size that fileSize reports and must stay an ordinary offset;
// 4294967296 does not fit 32 bits and must not wrap round to 0.
TEST(TraceQueryOffset, NegativeAndHugeAskForTheLastPage) {
  struct Case {
    const char* text;
    unsigned int offset;
  } cases[] = {
      {"0", 0},
      {"215", 215},
      {" 12x", 12},
      {"abc", 0},
      {"", 0},
      {"-1", vornTraceLastPage},
      {"-7", vornTraceLastPage},
      {"99999999999999999999", vornTraceLastPage},
      {"4294967294", 4294967294u},
      {"4294967296", vornTraceLastPage},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn_trace_query_offset(c.text), c.offset) << c.text;
}

TEST_F(TraceViewerTest, PagesThroughTheTraceAfterItsHeader) {
  std::string header = "tool\n" + marker;
  std::string content = header + numbered(1, 450);  // 10 bytes a line
  unsigned int base = u(header.size());
  struct Case {
    const char* name;
    unsigned int offset;
    int lines;
    int first, count;  // lines shown
    std::string prev, next;
  } cases[] = {
      {"first page", 0, 200, 1, 200, "0", std::to_string(base + 2000)},
      {"an offset in the header is raised to the base", 3, 200, 1, 200, "0", std::to_string(base + 2000)},
      {"second page", base + 2000, 200, 201, 200, std::to_string(base), std::to_string(base + 4000)},
      // A short last page still leads a whole page back.
      {"last page reached by next", base + 4000, 200, 401, 50, std::to_string(base + 2000), "-1"},
      {"last page asked for", vornTraceLastPage, 200, 251, 200, std::to_string(base + 500), "-1"},
      {"past the end: the last page", base + 99999, 200, 251, 200, std::to_string(base + 500), "-1"},
      {"pages of 50 lines", base + 500, 50, 51, 50, std::to_string(base), std::to_string(base + 1000)},
  };
  for (const Case& c : cases) {
    Page page = show(content, c.offset, c.lines);
    EXPECT_EQ(page.lines, numbered(c.first, c.count)) << c.name;
    EXPECT_EQ(page.prev, c.prev) << c.name;
    EXPECT_EQ(page.next, c.next) << c.name;
    // The link says "-1" at the end of the trace, but the returned offset is then the file's size.
    unsigned int after = c.next == "-1" ? u(content.size()) : static_cast<unsigned int>(std::stoul(c.next));
    EXPECT_EQ(page.result, after) << c.name;
  }
}

TEST_F(TraceViewerTest, LastLineWithoutNewlineAndEmptyLines) {
  // The page code adds the newline after "two" itself and must not count it, so the result is the
  // file's 7 bytes and not 8.
  Page unterminated = show("one\ntwo", 0);
  EXPECT_EQ(unterminated.lines, "one\ntwo\n");
  EXPECT_EQ(unterminated.next, "-1");
  EXPECT_EQ(unterminated.result, 7u);
  Page last = show("one\ntwo", vornTraceLastPage, 1);
  EXPECT_EQ(last.lines, "two\n");
  EXPECT_EQ(last.prev, "0");

  // Two empty lines take a byte each and "three" takes 6 with its newline, so the next page starts
  // at 8, with one empty line still to show.
  Page blank = show("\n\nthree\n\n", 0, 3);  // empty lines count as lines
  EXPECT_EQ(blank.lines, "\n\nthree\n");
  EXPECT_EQ(blank.next, "8");

  // With no bytes read the line loop does not run, and an offset of 0 has already reached the size
  // of 0.
  Page empty = show("", 0);
  EXPECT_EQ(empty.lines, "");
  EXPECT_EQ(empty.prev, "0");
  EXPECT_EQ(empty.next, "-1");
}

TEST_F(TraceViewerTest, PageLargerThanTheWindowEndsWithThePartialLine) {
  std::string content = numbered(1, 300, 999);  // 200 lines of 1000 bytes exceed the window
  Page first = show(content, 0);
  EXPECT_EQ(first.lines, content.substr(0, vornTraceWindow) + "\n");
  EXPECT_EQ(first.next, std::to_string(vornTraceWindow));
  // The second page starts within a line, where the first one stopped. Its previous page is 0
  // because the window holds fewer than 200 of these lines, so the walk back meets the start of
  // the file.
  Page second = show(content, vornTraceWindow);
  EXPECT_EQ(second.lines.substr(0, 10), content.substr(vornTraceWindow, 10));
  EXPECT_EQ(second.prev, "0");

  // One line far longer than a page is shown a window at a time.
  std::string huge(3 * vornTraceWindow, 'x');
  // The page must move on by a full window even though it meets no newline; otherwise next would
  // lead to the same page for ever.
  Page part = show(huge + "\nend\n", vornTraceWindow);
  EXPECT_EQ(part.lines, std::string(vornTraceWindow, 'x') + "\n");
  EXPECT_EQ(part.next, std::to_string(2 * vornTraceWindow));
}

// The placeholders for prev and next are replaced after the lines have been put into the page. An
// '@' in the trace must therefore be escaped, or trace text such as "@prev@" would be filled in as
// well. The tab, the zero byte and the byte above ASCII become the three dots.
TEST_F(TraceViewerTest, TraceTextIsShownAsTextNeverAsMarkup) {
  const char raw[] = "<script>alert(\"x\")</script> & @prev@ @next@ @data@\t\0\xe9 end";
  // The size comes from the array, since the text has a zero byte in its middle; one is taken off
  // for the closing zero.
  std::string line(raw, sizeof raw - 1);
  Page page = show(line + "\n", 0);
  EXPECT_EQ(page.lines,
            "&lt;script>alert(\"x\")&lt;/script> &amp; &#64;prev&#64; &#64;next&#64; &#64;data&#64;... end\n");
  EXPECT_EQ(page.next, "-1");
}

TEST_F(TraceViewerTest, DecodableLinesLinkToTheirDecodedView) {
  std::string header = marker;
  std::string setup = "12:00:01 D-X(012) 02 01 5A 10 08 01 01 05 04 02 88 90";
  std::string disc = "12:00:02 SIG-R(008) 08 01 81 45 08 02 80 90";
  std::string connect = "12:00:03 SIG-X(007) 08 01 81 07 18 01 89";
  std::string content = header + setup + "\n" + disc + "\n" + connect + "\n";
  Page page = show(content, 0);
  // The page was asked for at 0 and raised to the base, and all three links carry that raised
  // offset, not the offset of their own line.
  std::string offset = std::to_string(header.size());
  EXPECT_EQ(
      page.lines,
      "<A HREF=\"dss1?dss1=12%3A00%3A01%20D-X%28012%29%2002%2001%205A%2010%2008%2001%2001%2005%2004%2002%2088%2090"
      "&offset=" +
          offset + "\"><FONT COLOR=#ffff00>" + setup +
          "</FONT></A>\n"
          "<A HREF=\"dss1?dss1=12%3A00%3A02%20SIG-R%28008%29%2008%2001%2081%2045%2008%2002%2080%2090"
          "&offset=" +
          offset + "\"><FONT COLOR=#ff0000>" + disc +
          "</FONT></A>\n"
          "<A HREF=\"dss1?dss1=12%3A00%3A03%20SIG-X%28007%29%2008%2001%2081%2007%2018%2001%2089"
          "&offset=" +
          offset + "\"><FONT COLOR=#00ff00>" + connect + "</FONT></A>\n");
}

// The D-channel decoder is asked first, so a line that also holds " Audio" gets one link. A
// message the decoder gives no colour stays plain text.
TEST_F(TraceViewerTest, AudioAndOtherLines) {
  struct Case {
    const char* name;
    std::string line;
    std::string entry;  // with OFFSET for the page's offset
  } cases[] = {
      {"audio line", "12:00 Audio ch1 SAMPLE 0101",
       "<A HREF=\"analysis?offset=OFFSET\"><FONT COLOR=#C0C0C0>12:00 Audio ch1 SAMPLE 0101</FONT></A>"},
      {"audio without the blank before it", "12:00 [Audio] SAMPLE 0101", "12:00 [Audio] SAMPLE 0101"},
      {"D-channel message and audio: only the D-channel link", "SIG-R(008) 08 01 81 45 08 02 80 90 Audio",
       "<A HREF=\"dss1?dss1=SIG-R%28008%29%2008%2001%2081%2045%2008%2002%2080%2090%20Audio&offset=OFFSET\">"
       "<FONT COLOR=#ff0000>SIG-R(008) 08 01 81 45 08 02 80 90 Audio</FONT></A>"},
      {"lower-case token", "12:00 SIG-x(008) 08 01 81 45 08 02 80 90", "12:00 SIG-x(008) 08 01 81 45 08 02 80 90"},
      {"message type without a label", "SIG-R(004) 08 01 81 7D", "SIG-R(004) 08 01 81 7D"},
      {"cut header", "SIG-R(003) 08 01 81", "SIG-R(003) 08 01 81"},
  };
  for (const Case& c : cases) {
    // The line "x" takes two bytes, so the page starts at 2 and a link with a fixed offset of 0
    // would be noticed.
    Page page = show("x\n" + c.line + "\n", 2);
    std::string entry = c.entry;
    size_t at = entry.find("OFFSET");
    if (at != std::string::npos) entry.replace(at, 6, "2");
    EXPECT_EQ(page.lines, entry + "\n") << c.name;
  }
}

TEST_F(TraceViewerTest, LinkCarriesQuotesAmpersandsAndBlanksUnchanged) {
  std::string line = "12:00 D-R(012) 02 01 06 06 08 01 01 5A 08 02 8A A2 \"a&b=c\" 100%";
  Page page = show(line + "\n", 0);
  size_t start = page.lines.find("HREF=\"") + 6;
  std::string address = page.lines.substr(start, page.lines.find('"', start) - start);
  // The first byte that could end the address or its dss1 value must be the '&' the viewer writes
  // before offset; those of the trace line have to be percent-encoded.
  EXPECT_EQ(address.find_first_of(" \"&<>", 0), address.find("&offset="));
  // Decoding the address has to give back the very line, since the decoded view works from this
  // text alone.
  char* decoded = ParseString(address.c_str(), "dss1");
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(std::string(decoded), line);
  delete[] decoded;
}
