/*
 * Checks a growable in-memory buffer that holds page content: appending, growing, replacing by
 * pattern or by position, indexing, and loading from files. The tests fill a buffer with += or
 * from a file in a temporary directory, then compare its bytes by length, so that NUL bytes inside
 * the content count. Several also pin the capacity: it starts at 8192, moves in steps of 8192 and
 * keeps spare room past the content after growth.
 */
#include <gtest/gtest.h>

#include <string>

#include "every_occurrence.h"
#include "platform.h"
#include "syslog_capture.h"
#include "temp_dir.h"

// Takes pointer and length, because a string built from GetData() alone would end at the first NUL
// inside the content.
static std::string text(const vornMemoryFile& file) { return std::string(file.GetData(), file.Length()); }

TEST(vornMemoryFile, StartsEmptyWithDefaultName) {
  vornMemoryFile file;
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_EQ(file.Capacity(), 8192u);
  EXPECT_STREQ(file.GetData(), "");
  EXPECT_STREQ(file.GetName(), "name.html");
  EXPECT_EQ(file.GetModifyTime(), -1);
  file.SetName("picture.jpg");
  file.SetModifyTime(77);
  EXPECT_STREQ(file.GetName(), "picture.jpg");
  EXPECT_EQ(file.GetModifyTime(), 77);
}

TEST(vornMemoryFile, LargeAppendKeepsSpareRoomAndContent) {
  vornMemoryFile file;
  file += "ab";
  std::string big(100000, 'q');
  file += big.c_str();
  EXPECT_EQ(file.Length(), 100002u);
  EXPECT_EQ(text(file), "ab" + big);
  // The 1 is for the closing NUL: 100002 + 1 + 8192 = 108195, so the smallest multiple of 8192
  // that passes both checks is 114688.
  EXPECT_GE(file.Capacity(), file.Length() + 1 + 8192);
  EXPECT_EQ(file.Capacity() % 8192, 0u);
  EXPECT_EQ(file.GetData()[file.Length()], 0);
}

TEST(vornMemoryFile, GrowOnlyInStepsAndNeverShrinks) {
  vornMemoryFile file;
  // The figures fit the requested total plus 8192, rounded up to a multiple of 8192: 1 gives 8193
  // and so 16384, 8192 gives exactly 16384, and 8193 gives 16385 and so 24576.
  file.Grow(1);
  EXPECT_EQ(file.Capacity(), 16384u);
  file.Grow(8192);
  EXPECT_EQ(file.Capacity(), 16384u);
  file.Grow(8193);
  EXPECT_EQ(file.Capacity(), 24576u);
  file.Grow(0);
  EXPECT_EQ(file.Capacity(), 24576u);
}

TEST(vornMemoryFile, ReplaceEveryPlaceholder) {
  struct Case {
    const char* content;
    const char* pattern;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"a @x@ b @x@", "@x@", "1", "a 1 b 1"},
      {"@x@", "@x@", "[@x@]", "[@x@]"},              // replacement holding the pattern: inserted once
      {"tail @x@", "@x@", "end", "tail end"},        // at the very end
      {"@x@@x@", "@x@", "", ""},
      {"no match", "@x@", "1", "no match"},
      {"unchanged", "", "z", "unchanged"},           // empty pattern
      {"@error_code@ ok", "@error_code@", "a long replacement text", "a long replacement text ok"},
      {"aaa", "aa", "X", "Xa"},                      // occurrences do not overlap
      {"aaaa", "aa", "aab", "aabaab"},
      {"x__y__", "__", "", "xy"},
  };
  // Each case gets a fresh buffer. The search goes on behind the inserted text: "aaaa" with "aa"
  // replaced by "aab" gives "aabaab", and the new "aa" is not matched again.
  for (const Case& c : cases) {
    vornMemoryFile file;
    file += c.content;
    file.Replace(c.pattern, c.replacement);
    EXPECT_EQ(text(file), c.result) << c.content;
  }
}

TEST(vornMemoryFile, ReplaceGrowsForLongReplacements) {
  vornMemoryFile file;
  file += "<@v@><@v@>";
  // The result is 2 * 20002 = 40004 bytes, far past the first 8192, so the buffer has to grow
  // without losing the text around the placeholders.
  std::string long_text(20000, 'w');
  file.Replace("@v@", long_text.c_str());
  EXPECT_EQ(text(file), "<" + long_text + "><" + long_text + ">");
}

TEST(vornMemoryFile, ReplaceOfManyOccurrencesLengthensAndShortens) {
  std::string content;
  for (int line = 0; line < 20000; line++) content += "adapter " + std::to_string(line) + " ... OK\n";
  vornMemoryFile file;
  file += content.c_str();
  // Each line gets 27 bytes longer, 540000 in all, and the replacement contains the pattern " OK"
  // itself.
  file.Replace(" OK", "<FONT COLOR=#00FF00> OK</FONT>");
  std::string longer = every_occurrence_replaced(content, " OK", "<FONT COLOR=#00FF00> OK</FONT>");
  EXPECT_EQ(text(file), longer);
  EXPECT_GE(file.Capacity(), file.Length() + 1 + 8192);
  EXPECT_EQ(file.Capacity() % 8192, 0u);
  unsigned int capacity = file.Capacity();
  file.Replace("<FONT COLOR=#00FF00>", "");
  EXPECT_EQ(text(file), every_occurrence_replaced(longer, "<FONT COLOR=#00FF00>", ""));
  EXPECT_EQ(file.Capacity(), capacity) << "never shrinks";
  EXPECT_EQ(file.GetData()[file.Length()], 0);
}

// The search ends at a NUL byte; what follows it stays as it was.
TEST(vornMemoryFile, ReplaceStopsAtNulAndKeepsTheRest) {
  TempDir dir;
  // The length 9 is given because the literal holds a NUL. The content comes through a file since
  // += is used with C strings, which end there.
  dir.write("t", std::string("a@v@\0@v@b", 9));
  vornMemoryFile file;
  vornFile source(dir.file("t").c_str());
  file.Set(source);
  file.Replace("@v@", "12");
  EXPECT_EQ(text(file), std::string("a12\0@v@b", 8));
}

TEST(vornMemoryFile, PositionalReplaceRefusesRangeOutsideContent) {
  vornMemoryFile file;
  file += "abcdef";
  file.Replace(2, reinterpret_cast<const unsigned char*>("XY"), 2, 2);
  EXPECT_EQ(text(file), "abXYef");
  // Offset 6 is the end of the content; with nothing to remove this appends.
  file.Replace(6, reinterpret_cast<const unsigned char*>("!"), 0, 1);
  EXPECT_EQ(text(file), "abXYef!");
  captured_log_lines().clear();
  try {
    // 5 + 3 = 8 lies past the 7 bytes of content, so the call throws and must leave the content as
    // it was.
    file.Replace(5, reinterpret_cast<const unsigned char*>("Z"), 3, 1);
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcArrayIndexOverflow);
  }
  EXPECT_TRUE(log_contains("E: offset:5, pattern_length:3, m_offset:7"));
  EXPECT_EQ(text(file), "abXYef!");
}

TEST(vornMemoryFile, IndexBoundIsTheCapacity) {
  vornMemoryFile file;
  // The buffer is still empty here: the index is checked against the capacity of 8192 and not
  // against the length.
  file[8191] = 'x';
  EXPECT_EQ(file[8191], 'x');
  EXPECT_THROW(file[8192], vornException);
}

TEST(vornMemoryFile, ReadsWholeFile) {
  TempDir dir;
  std::string content(30000, 'c');
  dir.write("page.html", content);
  vornMemoryFile file(dir.file("page.html").c_str());
  EXPECT_EQ(text(file), content);
  EXPECT_GE(file.Capacity(), 30000u + 8192);
  // Loading from a path does not change the name the buffer reports.
  EXPECT_STREQ(file.GetName(), "name.html");
  EXPECT_THROW(vornMemoryFile missing(dir.file("missing").c_str()), vornException);
}

TEST(vornMemoryFile, SetReplacesContentFromFilePosition) {
  TempDir dir;
  dir.write("t", "template text");
  vornMemoryFile page;
  // Longer than the new text, so that any leftover of it would show.
  page += "old content that is longer";
  vornFile file(dir.file("t").c_str());
  page.Set(file);
  EXPECT_EQ(text(page), "template text");
}

TEST(vornMemoryFile, SetOnProcFileOfSizeZeroReadsUpTo16384) {
  vornFile status("/proc/self/status");
  // Files in /proc report size 0 although they have content, so reading by the reported size would
  // give nothing.
  ASSERT_EQ(status.Size(), 0);
  vornMemoryFile page;
  page.Set(status);
  EXPECT_GT(page.Length(), 0u);
  EXPECT_LE(page.Length(), 16384u);
  EXPECT_EQ(text(page).rfind("Name:", 0), 0u);
}
