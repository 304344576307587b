/*
 * Checks the helpers that take values out of a query, edit entry names and management paths, and
 * run shell commands. The text helpers are run over tables of inputs and expected results, with
 * the returned or filled buffers compared as strings. The command tests judge ExecuteCommand by
 * its return value, by its exception and by files the commands leave in a scratch folder. One of
 * them runs in a child process whose standard input and output are a socket, as they are for the
 * server.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "child_run.h"
#include "namespace.h"
#include "temp_dir.h"
#include "value.h"
#include "value_table.h"
#include "vorn_exception.h"
#include "vorn_ptr.h"

namespace {

// The member ParseString looks for the value's own name, so the name is the one field filled with
// something of the test's.
std::unique_ptr<vornValue> makeValue(const char* name) {
  vornValueBlock block{name, "", "", vornMethodHot, ""};
  return std::unique_ptr<vornValue>(vornFindValueClass("RESULT")->create(block));
}

// Takes over the text and frees it with delete[]. Null becomes "<null>", so that a missing key can
// be told from an empty value.
std::string take(char* text) {
  if (text == nullptr) return "<null>";
  std::string copy = text;
  delete[] text;
  return copy;
}

}  // namespace

// Both forms turn '+' into a blank, but the free function alone decodes escapes. It must not treat
// a decoded "%2B" as a blank afterwards: "%41%42+%2B" gives "AB +". A key counts only after '?' or
// '&', and the search ends at its first occurrence, even one inside "xname".
TEST(ParseString, MemberKeepsEscapesFreeFunctionDecodes) {
  struct Case {
    const char* query;
    const char* raw;      // member ParseString for the value "name"
    const char* decoded;  // free ParseString with the key "name"
  } cases[] = {
      {"key?a=1&name=x+y%20z", "x y%20z", "x y z"},
      {"name=1", "<null>", "<null>"},                  // at the very start
      {"?xname=1&name=2", "<null>", "<null>"},         // the first occurrence alone counts
      {"?a=1&name=", "", ""},                          // empty, not null
      {"?a=1", "<null>", "<null>"},
      {"/p?name=a&b=c", "a", "a"},
      {"/p?name=%41%42+%2B", "%41%42 %2B", "AB +"},
      {"/p?name=%4a%7E", "%4a%7E", "J~"},
  };
  TempDir dir;
  dir.write("t.html", "");
  std::string page = dir.file("t.html");
  vornNamespace ns(page.c_str(), "/k", 0, "/p", page.c_str(), page.c_str());
  auto value = makeValue("name");
  for (const Case& c : cases) {
    EXPECT_EQ(take(value->ParseString(ns, c.query)), c.raw) << c.query;
    EXPECT_EQ(take(ParseString(c.query, "name")), c.decoded) << c.query;
  }
}

TEST(ParseString, TruncatedEscapeThrowsWithWholeQuery) {
  // In the last query the '&' ends the value after "%4", so the escape may not take its second
  // digit from beyond it.
  for (const char* query : {"?data=ab%4", "?data=ab%", "?data=%4&x=1"}) {
    try {
      take(ParseString(query, "data"));
      ADD_FAILURE() << query;
    } catch (vornException& e) {
      EXPECT_EQ(e.GetType(), vornExcBadArguments);
      EXPECT_EQ(e.GetError(), 0);
      EXPECT_STREQ(e.GetInfo(), query);
      EXPECT_STREQ(e.GetFile(), "src/value");
    }
  }
  EXPECT_EQ(take(ParseString("?data=ab%41", "data")), "abA");
}

static std::string cloned(const char* text, int number) {
  // The buffer fits the text exactly. "x[N]" grows from 4 to 11 characters with the largest
  // number, so CloneEntry has to be given the holder itself to provide more room.
  vornPtr holder(new char[strlen(text) + 1]);
  strcpy(holder, text);
  CloneEntry(holder, "[N]", number);
  return static_cast<char*>(holder);
}

TEST(CloneEntry, ReplacesFirstMarkerByAdapterNumber) {
  EXPECT_EQ(cloned("CARD[N]_TYPE", 12), "CARD12_TYPE");
  EXPECT_EQ(cloned("CARD[N]_TYPE", -1), "CARD[N]_TYPE");
  EXPECT_EQ(cloned("A[N]B[N]", 3), "A3B[N]");
  EXPECT_EQ(cloned("[N]", 0), "0");
  EXPECT_EQ(cloned("NONE", 5), "NONE");
  EXPECT_EQ(cloned("x[N]", 2147483647), "x2147483647");
}

TEST(dublicateBackSlash, DoublesEveryBackslash) {
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {{"Info\\Channels", "Info\\\\Channels"}, {"\\", "\\\\"}, {"", ""}, {"a\\\\b", "a\\\\\\\\b"}};
  for (const Case& c : cases) {
    // A text of backslashes alone doubles in length, and one more byte holds the closing zero.
    vornPtr out(static_cast<int>(2 * strlen(c.text) + 1));
    dublicateBackSlash(out, c.text);
    EXPECT_STREQ(static_cast<char*>(out), c.result);
  }
}

// The parent is the text before the last backslash, so "A\B\" loses just its trailing one and
// "\Info" leaves an empty text. Without a backslash the parent is the root "\", which is also its
// own parent.
TEST(extractPreviousPath, ParentOfManagementPath) {
  struct Case {
    const char* path;
    const char* parent;
  } cases[] = {{"\\", "\\"},         {"Info", "\\"},   {"Info\\Channels", "Info"},
               {"A\\B\\", "A\\B"}, {"\\Info", ""},   {"A\\B\\C", "A\\B"}};
  for (const Case& c : cases) {
    vornPtr out(static_cast<int>(strlen(c.path) + 2));
    extractPreviousPath(out, c.path);
    EXPECT_STREQ(static_cast<char*>(out), c.parent) << c.path;
  }
}

TEST(ExecuteCommand, RunsLineAndJudgesExitStatus) {
  TempDir dir;
  std::string target = dir.file("f");
  EXPECT_EQ(vornValue::ExecuteCommand("echo", "b", (" > " + target).c_str()), 0);
  EXPECT_EQ(dir.read("f"), "b\n");
  // Status 1 is handed back to the caller; higher ones throw.
  EXPECT_EQ(vornValue::ExecuteCommand("exit", "1", ""), 1);
  try {
    // The shell kills itself here, so it ends by a signal and has no exit status to return.
    vornValue::ExecuteCommand("kill -9 $$", "", "");
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_EQ(e.GetError(), 0);
    EXPECT_STREQ(e.GetInfo(), "kill -9 $$");
  }
}

// An exit status is no system error number: the error page would show it as one.
TEST(ExecuteCommand, ExitStatusAboveOneIsSaidInWordsNamingTheCommand) {
  TempDir dir;
  // Without execute permission the shell ends with status 126, and for a missing file with 127.
  // Both are worded as a command that could not be run, and so is a plain "exit 127;", because the
  // status is all there is to tell them apart.
  dir.write("plain", "not a program", 0644);
  struct Case {
    std::string command;
    std::string text;
  } cases[] = {
      {"exit 2;", "the command ended with exit status 2: exit 2;"},
      {dir.file("missing-tool") + " -x", "the command could not be run: " + dir.file("missing-tool") + " -x"},
      {dir.file("plain"), "the command could not be run: " + dir.file("plain")},
      {"exit 127;", "the command could not be run: exit 127;"},
  };
  for (const Case& c : cases) {
    try {
      vornValue::ExecuteCommand(c.command.c_str(), "", "");
      ADD_FAILURE() << c.command;
    } catch (vornException& e) {
      EXPECT_EQ(e.GetType(), vornExcFileNotFound) << c.command;
      EXPECT_EQ(e.GetError(), 0) << c.command;
      EXPECT_EQ(std::string(e.GetInfo()), c.text);
    }
  }
}

// The server's standard input and output are the client's connection: no command of a list may
// read it or write into the reply, whatever its redirection covers.
TEST(ExecuteCommand, CommandsReadNothingAndWriteNothingOfTheConnection) {
  TempDir dir;
  std::string kept = dir.file("kept");
  ChildResult result = run_child_on_socket(
      [&] {
        // Standard error is made the connection as well, so that the "echo Y >&2" below would show
        // up in the reply if it got through.
        dup2(1, 2);
        // The redirection at the end binds to "true" alone, which leaves both echoes and tee
        // uncovered. An empty file from tee shows that the client's bytes were not read.
        vornValue::ExecuteCommand(("echo X; echo Y >&2; tee " + kept + "; true").c_str(), "", " > /dev/null 2>&1");
        vornValue::ExecuteCommand("echo Z", "", "");
        std::string line = "cat > " + dir.file("read");
        vornValue::ExecuteCommand(line.c_str(), "", "");
      },
      "the client's bytes");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.read("kept"), "");
  EXPECT_EQ(dir.read("read"), "");
}

TEST(ExecuteCommand, LineHasOneBlankAfterCommand) {
  TempDir dir;
  // The command sees its own line through $0-free echo of the arguments.
  std::string script = dir.file("args.sh");
  // The script writes each argument in brackets, which shows how the shell split the line.
  dir.write("args.sh", "#!/bin/sh\nprintf '[%s]' \"$@\" > " + dir.file("seen") + "\n", 0755);
  EXPECT_EQ(vornValue::ExecuteCommand(script.c_str(), "a  b", ""), 0);
  EXPECT_EQ(dir.read("seen"), "[a][b]");
  EXPECT_EQ(vornValue::ExecuteCommand(script.c_str(), "", ""), 0);
  // With no arguments printf still uses its format once, so "[]" stands for none.
  EXPECT_EQ(dir.read("seen"), "[]");
}
