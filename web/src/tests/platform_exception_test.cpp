/*
 * Pins down the exception type, the log line and the two small containers that the rest of the
 * server builds on. Building an exception already logs a line, so tests that compare log output
 * empty the captured lines first. The container tests check which misuse throws which exception
 * type, and who owns a buffer or entry after a refused call.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform.h"
#include "syslog_capture.h"

// The lengths sit on both sides of the limit: 255 characters still fit whole, while 256 lose the
// last one.
TEST(vornException, KeepsAtMost255CharactersOfText) {
  struct Case {
    size_t length;
    size_t kept;
  } cases[] = {{0, 0}, {254, 254}, {255, 255}, {256, 255}, {300, 255}};
  for (const Case& c : cases) {
    std::string text(c.length, 'x');
    vornException e("src/platform", 7, 0, vornExcBadArguments, text.c_str());
    EXPECT_EQ(strlen(e.GetInfo()), c.kept) << c.length;
  }
}

TEST(vornException, LogsOneLineWhenBuilt) {
  captured_log_lines().clear();
  vornException e("src/parser", 42, 2, vornExcFileNotFound, "storage.ini");
  ASSERT_EQ(captured_log_lines().size(), 1u);
  // The first number is the exception type, the second the errno value passed in. The text
  // "storage.ini" is not part of this line.
  EXPECT_EQ(captured_log_lines()[0], "vorn_httpd:<W: Exception (2)(errno=2) in file src/parser at line 42\n>\n");
  EXPECT_EQ(e.GetFile(), std::string("src/parser"));
  EXPECT_EQ(e.GetLine(), 42);
  EXPECT_EQ(static_cast<_vornExceptionType>(e), vornExcFileNotFound);
}

TEST(vornException, PrintLogsTextOnlyWhenThere) {
  captured_log_lines().clear();
  vornException withText("src/value", 3, 0, vornExcHtmlKeyNotFound, "KEY=");
  vornException without("src/value", 4, 0, vornExcHtmlKeyNotFound, "");
  withText.Print();
  without.Print();
  EXPECT_TRUE(log_contains("Exception (5)(errno=0) in file src/value at line 3, 'KEY='\n"));
  EXPECT_TRUE(log_contains("Exception (5)(errno=0) in file src/value at line 4\n>"));
}

// A line that does not fit is dropped, not cut: the buffer then holds an empty string. The size
// has to count the NUL, so a line of n characters needs n + 1. The cause is added when the errno
// value is not 0.
TEST(vornException, PrintIntoBufferNeedsRoomForWholeLine) {
  vornException noError("src/parser", 12, 0, vornExcBadArguments, "");
  const std::string line = "Exception 'Bad Arguments' in file 'src/parser' at line '12'";
  char buffer[256];
  noError.Print(buffer, sizeof(buffer));
  EXPECT_EQ(buffer, line);
  noError.Print(buffer, static_cast<int>(line.size()));  // one byte short for the NUL
  EXPECT_STREQ(buffer, "");
  noError.Print(buffer, static_cast<int>(line.size()) + 1);
  EXPECT_EQ(buffer, line);

  vornException withError("src/platform", 9, ENOENT, vornExcFileNotFound, "x");
  withError.Print(buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer),
            "Exception 'File Not Found' in file 'src/platform' at line '9', cause: 'No such file or directory'");
  withError.Print(nullptr, 10);
  // The marker shows that a size of 0 leaves the buffer alone, without even a NUL being written.
  buffer[0] = 'q';
  withError.Print(buffer, 0);
  EXPECT_EQ(buffer[0], 'q');
}

// The names go by position, so a type inserted into the enum shifts those after it, and with them
// the numbers in the log lines. Values just outside either end give "Illegal".
TEST(vornException, ToNameOfEveryType) {
  const char* names[] = {"No Memory",          "Bad Arguments",      "File Not Found",
                         "Array Index Overflow", "Bad Array Index",  "HTML Key Not Found",
                         "Wrong Name Definition", "Adapter not running"};
  for (int i = 0; i < 8; i++) EXPECT_STREQ(vornException::ToName(static_cast<_vornExceptionType>(i)), names[i]);
  EXPECT_STREQ(vornException::ToName(static_cast<_vornExceptionType>(8)), "Illegal");
  EXPECT_STREQ(vornException::ToName(static_cast<_vornExceptionType>(-1)), "Illegal");
}

TEST(vornLog, CutsAt4095Characters) {
  captured_log_lines().clear();
  std::string text(5000, 'a');
  vorn_report_log_string("%s", text.c_str());
  ASSERT_EQ(captured_log_lines().size(), 1u);
  // The limit covers the text alone; the prefix, the closing bracket and the newline come on top
  // of the 4095 characters.
  EXPECT_EQ(captured_log_lines()[0], "vorn_httpd:<" + std::string(4095, 'a') + ">\n");
}

// Takes a plain function pointer, so the lambdas can't capture anything and each one builds its
// own object. An action that returns normally fails the test.
static void expectThrows(_vornExceptionType type, void (*action)()) {
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), type);
  }
}

TEST(vornPtr, RefusesNullAndReleasedBuffers) {
  expectThrows(vornExcNoMemory, [] { vornPtr p(0); });
  expectThrows(vornExcNoMemory, [] { vornPtr p(static_cast<const char*>(nullptr)); });
  // Release hands the buffer to the caller, who must delete it, and leaves the holder empty. Each
  // of the three pointer conversions then has to throw instead of handing out a null pointer.
  expectThrows(vornExcBadArguments, [] {
    vornPtr p(4);
    delete[] p.Release();
    (void)static_cast<char*>(p);
  });
  expectThrows(vornExcBadArguments, [] {
    vornPtr p(4);
    delete[] p.Release();
    (void)static_cast<unsigned char*>(p);
  });
  expectThrows(vornExcBadArguments, [] {
    vornPtr p(4);
    delete[] p.Release();
    (void)static_cast<void*>(p);
  });
}

// A holder made from a length knows its bound, so with 4 the indexes 0 to 3 are valid. One that
// adopts a buffer reports length 0, which means unknown, and its index goes unchecked.
TEST(vornPtr, IndexIsCheckedOnlyWhenLengthKnown) {
  vornPtr sized(4);
  sized[3] = 'z';
  EXPECT_EQ(sized[3], 'z');
  expectThrows(vornExcArrayIndexOverflow, [] {
    vornPtr p(4);
    p[4] = 0;
  });
  expectThrows(vornExcArrayIndexOverflow, [] {
    vornPtr p(4);
    p[-1] = 0;
  });
  vornPtr adopted(new char[10]);
  EXPECT_EQ(adopted.Length(), 0);
  adopted[9] = 'y';  // no known bound: the caller keeps inside
  EXPECT_EQ(adopted[9], 'y');
}

TEST(vornPtr, SetAdoptsOnlyIntoAnEmptyHolder) {
  vornPtr p(8);
  char* text = new char[6];
  strcpy(text, "hello");
  // The refused Set leaves the text with the caller, which is why the same pointer can be handed
  // over again below.
  EXPECT_THROW(p.Set(text), vornException);
  delete[] p.Release();
  p.Set(text);
  // The length comes from the string, not from the allocation: 5 for "hello" in a buffer of 6.
  EXPECT_EQ(p.Length(), 5);
  EXPECT_STREQ(static_cast<char*>(p), "hello");
}

TEST(vornArray, FullArrayAndIndexOutsideFilledEntries) {
  vornArray<std::string*> array(200);
  for (int i = 0; i < 200; i++) array += new std::string(std::to_string(i));
  EXPECT_EQ(*array[199], "199");
  std::string* extra = new std::string("extra");
  try {
    array += extra;
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcArrayIndexOverflow);
    EXPECT_STREQ(e.GetFile(), "include/namespace");
  }
  // The full array did not take the entry, so it still belongs to the caller.
  delete extra;
  // One of three places is filled. Index 1 is inside the capacity but still refused, because the
  // filled count is the bound.
  vornArray<std::string*> small(3);
  small += new std::string("a");
  try {
    (void)small[1];
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcBadArrayIndex);
  }
  EXPECT_THROW((void)small[-1], vornException);
  EXPECT_THROW(small += nullptr, vornException);
}
