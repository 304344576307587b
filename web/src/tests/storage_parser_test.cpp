/*
 * Feeds whole storage.ini texts to the reader and checks either the namespaces it builds or the
 * exception it throws. The fixture's read writes a text into the document root, reads it into a
 * list and turns an exception into one comparable string; the tests of accepted and refused texts,
 * key values and limits go through it. The tests of an exception's origin and of the line cursor
 * use vornStorage and vornStorageParser directly, because that string would not show what they
 * check. The cases fix one difference in particular: a namespace's keys must come in order, a
 * value's keys need not.
 */
#include <gtest/gtest.h>

#include <string>

#include "docroot_fixture.h"
#include "namespace.h"
#include "storage.h"
#include "value.h"
#include "vorn_exception.h"

namespace {

class StorageTest : public DocrootTest {
 protected:
  // Reads text as storage.ini; returns "" or "<type>:<text>" of the exception.
  std::string read(const std::string& text, vornNamespaceList& list) {
    root.write("storage.ini", text);
    // Opening and parsing share one try block, so a fault of either comes back in the same form,
    // and a test can tell success by the empty string.
    try {
      vornStorage storage("storage.ini");
      storage.ReadNamespaces(list);
      return "";
    } catch (vornException& e) {
      return std::string(vornException::ToName(e.GetType())) + ":" + e.GetInfo();
    }
  }
  // For tests that look only at the outcome; the list is discarded.
  std::string read(const std::string& text) {
    vornNamespaceList list;
    return read(text, list);
  }
};

// Stops after the last namespace key with the namespace still open, so a user appends its value
// blocks and then "}\n". Used alone it is the case of a file that ends inside a namespace.
const std::string header = "NAMESPACE(t.html)={\nKEY=/k\nCLONE=0\nCGI=/p.cgi\nONSUCCESS=ok.html\nONERROR=err.html\n";

}  // namespace

TEST_F(StorageTest, AcceptedFiles) {
  // valuesPerNamespace has one entry for each expected namespace: {1, 0} stands for two
  // namespaces, the first with one value and the second with none, and {} for a file that declares
  // none. An indented line is a comment even when it looks like a header or a key, which is why
  // "comments only" expects {}.
  struct Case {
    const char* what;
    std::string text;
    std::vector<int> valuesPerNamespace;
  } cases[] = {
      {"empty file", "", {}},
      {"comments only", "# nothing\n  NAMESPACE(t.html)={\n", {}},
      {"namespace without values", header + "}\n", {0}},
      {"two namespaces", header + valueBlock("a", "NOTE") + "}\n" + header + "}\n", {1, 0}},
      {"empty lines vanish", "\n\n" + header + "\n\n" + valueBlock("a", "NOTE") + "\n}\n\n", {1}},
      {"comments between keys",
       "NAMESPACE(t.html)={ tail ignored\n# c\nKEY=/k\n x\nCLONE=0\n\tCGI=indented is a comment\nCGI=/p\n"
       "ONSUCCESS=ok.html\n;\nONERROR=err.html\nVALUE(a)={ tail\n# c\nTYPE=NOTE\n comment\nCFG=\nDEFAULT=\n"
       "METHOD=\nPATH=\n# c\n} tail\n}\n",
       {1}},
      {"keys in any order",
       header + "VALUE(a)={\nPATH=\nTYPE=RESULT\nMETHOD=HOT\nDEFAULT=0\nCFG=\n}\n}\n", {1}},
      {"a limit line last", header + "VALUE(a)={\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\nLIMIT=0-1\n}\n}\n", {1}},
      {"an adapter line among the keys and a limit line last",
       header + "VALUE(a)={\nTYPE=NOTE\nADAPTER=VIRTUAL\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\nLIMIT=1\n}\n}\n", {1}},
      {"a limit line among the keys",
       header + "VALUE(a)={\nTYPE=NOTE\nLIMIT=8\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\n}\n" + valueBlock("b", "NOTE") + "}\n",
       {2}},
  };
  for (const Case& c : cases) {
    vornNamespaceList list;
    EXPECT_EQ(read(c.text, list), "") << c.what;
    // This must stop the test on a mismatch, since the loop below indexes valuesPerNamespace by
    // the list's own count and would run past its end if the list were longer.
    ASSERT_EQ(list.Count(), static_cast<int>(c.valuesPerNamespace.size())) << c.what;
    for (int i = 0; i < list.Count(); i++)
      EXPECT_EQ(list[i]->GetValues().Count(), c.valuesPerNamespace[i]) << c.what;
  }
}

TEST_F(StorageTest, NamespaceKeysAreRead) {
  vornNamespaceList list;
  ASSERT_EQ(read("NAMESPACE(t.html)={\nKEY=/setup.cgi\nCLONE=3x\nCGI=/adapter.cgi\nONSUCCESS=ok.html\n"
                 "ONERROR=err.html\n}\nNAMESPACE(ok.html)={\nKEY=/k\nCLONE=\nCGI=/c\nONSUCCESS=ok.html\n"
                 "ONERROR=err.html\n}\n",
                 list),
            "");
  EXPECT_STREQ(list[0]->GetTemplate(), "t.html");
  EXPECT_STREQ(list[0]->GetKey(), "/setup.cgi");
  // Leading digits are taken and the rest is ignored, so "3x" gives 3; the empty CLONE= of the
  // second namespace gives 0.
  EXPECT_EQ(list[0]->GetCloneCount(), 3);
  EXPECT_STREQ(list[0]->GetCgi(), "/adapter.cgi");
  EXPECT_STREQ(list[0]->GetOnSuccess(), "ok.html");
  EXPECT_STREQ(list[0]->GetOnError(), "err.html");
  EXPECT_EQ(list[1]->GetCloneCount(), 0);
}

TEST_F(StorageTest, RefusedFiles) {
  // failure is compared with the whole result of read, so nothing after the colon means that the
  // exception carries no text. Running out of lines inside an open block gives "No Memory:", while
  // a last line that lacks its LF gives "Bad Arguments:GetLine". A CR is kept as part of the
  // value, so "NOTE\r" is refused as an unknown type.
  struct Case {
    const char* what;
    std::string text;
    std::string failure;
  } cases[] = {
      {"top-level line not a header", "KEY=/x\n", "Bad Arguments:KEY=/x"},
      {"header without )={", "NAMESPACE(t.html)\n", "Bad Arguments:"},
      {"keys out of order", "NAMESPACE(t.html)={\nCLONE=0\nKEY=/k\n", "Bad Arguments:"},
      {"missing ONERROR", "NAMESPACE(t.html)={\nKEY=/k\nCLONE=0\nCGI=/p\nONSUCCESS=ok.html\n}\n", "Bad Arguments:"},
      {"stray line in namespace", header + "KEY=/k\n}\n", "Bad Arguments:"},
      {"value header without )={", header + "VALUE(a)\n", "Bad Arguments:"},
      {"key given twice", header + "VALUE(a)={\nTYPE=NOTE\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\n}\n}\n",
       "Bad Arguments:"},
      {"only four keys", header + "VALUE(a)={\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\n}\n}\n", "Bad Arguments:"},
      {"limit given twice",
       header + "VALUE(a)={\nLIMIT=1\nTYPE=NOTE\nCFG=\nDEFAULT=\nLIMIT=2\nMETHOD=\nPATH=\n}\n}\n", "Bad Arguments:"},
      {"adapter given twice",
       header + "VALUE(a)={\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\nADAPTER=VIRTUAL\nADAPTER=VIRTUAL\n}\n}\n",
       "Bad Arguments:"},
      {"a limit line in place of a key", header + "VALUE(a)={\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\nLIMIT=1\n}\n}\n",
       "Bad Arguments:"},
      {"no brace after keys", header + "VALUE(a)={\nTYPE=NOTE\nCFG=\nDEFAULT=\nMETHOD=\nPATH=\nTYPE=x\n}\n}\n",
       "Bad Arguments:"},
      {"unknown type", header + valueBlock("a", "NOSUCH") + "}\n", "Bad Arguments:NOSUCH"},
      {"type is case-sensitive", header + valueBlock("a", "note") + "}\n", "Bad Arguments:note"},
      {"CR LF line ends", header + "VALUE(a)={\r\nTYPE=NOTE\r\nCFG=\r\nDEFAULT=\r\nMETHOD=\r\nPATH=\r\n}\r\n}\n",
       "Bad Arguments:NOTE\r"},
      {"no LF after last line", header + "}", "Bad Arguments:GetLine"},
      {"file ends inside namespace header", "NAMESPACE(t.html)={\nKEY=/k\n", "No Memory:"},
      {"file ends inside namespace", header, "No Memory:"},
      {"file ends inside value", header + "VALUE(a)={\nTYPE=NOTE\n", "No Memory:"},
      {"template missing", "NAMESPACE(none.html)={\nKEY=/k\nCLONE=0\nCGI=/p\nONSUCCESS=ok.html\nONERROR=err.html\n}\n",
       "File Not Found:none.html"},
      {"error page missing", "NAMESPACE(t.html)={\nKEY=/k\nCLONE=0\nCGI=/p\nONSUCCESS=ok.html\nONERROR=e.html\n}\n",
       "File Not Found:e.html"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.text), c.failure) << c.what;
}

TEST_F(StorageTest, ParserFaultsCarryTheirUnit) {
  root.write("storage.ini", "KEY=/x\n");
  // Construction succeeds because the file exists; its content is refused only by ReadNamespaces,
  // so only that call stands in the try block.
  vornStorage storage("storage.ini");
  vornNamespaceList list;
  try {
    storage.ReadNamespaces(list);
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_STREQ(e.GetFile(), "src/parser");
  }
  try {
    // A missing file already fails in the constructor, before any parsing, and the exception names
    // the file as it was given.
    vornStorage missing("absent.ini");
    ADD_FAILURE();
  } catch (vornException& e) {
    EXPECT_EQ(e.GetType(), vornExcFileNotFound);
    EXPECT_STREQ(e.GetInfo(), "absent.ini");
  }
}


TEST_F(StorageTest, AtMost200ValuesAndNamespaces) {
  std::string values;
  // The names v0 to v199 fill one namespace exactly to the limit; the block "extra" is then the
  // 201st value and overflows.
  for (int i = 0; i < 200; i++) values += valueBlock("v" + std::to_string(i), "NOTE");
  EXPECT_EQ(read(header + values + "}\n"), "");
  EXPECT_EQ(read(header + values + valueBlock("extra", "NOTE") + "}\n"), "Array Index Overflow:");
  std::string namespaces;
  // The same header is repeated, so equal templates and keys are accepted and only the number of
  // namespaces decides: 200 pass, one more overflows.
  for (int i = 0; i < 200; i++) namespaces += header + "}\n";
  EXPECT_EQ(read(namespaces), "");
  EXPECT_EQ(read(namespaces + header + "}\n"), "Array Index Overflow:");
}

TEST_F(StorageTest, ParserCursorRules) {
  vornStorageParser parser("a\n\n\nb\n");
  // GetLine skips empty lines, so the second call gives "b" although two blank lines lie between.
  // Each line is an array that the caller must release with delete[]; null marks the end of the
  // text.
  char* line = parser.GetLine();
  EXPECT_STREQ(line, "a");
  delete[] line;
  line = parser.GetLine();
  EXPECT_STREQ(line, "b");
  delete[] line;
  EXPECT_EQ(parser.GetLine(), nullptr);
  vornStorageParser closed("}\n");
  EXPECT_THROW(closed.GetValue(), vornException);  // no namespace open
}
