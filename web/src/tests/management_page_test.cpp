// The management browser value on its page, against a scripted adapter tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fake_idi.h"
#include "form_submit.h"
#include "management_value.h"
#include "namespace.h"
#include "storage.h"
#include "temp_dir.h"
#include "vorn_exception.h"
#include "vorn_memory_file.h"

namespace {

// The names must agree with the templates: CFG and PATH name the placeholders for the adapter and
// its title, and the value's own name gives @dir@ and @dir_done@.
const char* const storage =
    "NAMESPACE(m.html)={\nKEY=/m\nCLONE=1023\nCGI=/m.cgi\nONSUCCESS=m.html\nONERROR=m.html\n"
    "VALUE(dir)={\nTYPE=MANAGEMENT\nCFG=adapter\nDEFAULT=\nMETHOD=\nPATH=title\n}\n}\n";

// Renders pages in the test process itself, from the storage and template written to a temporary
// directory, and reads adapter data from the scripted fake.
class ManagementPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
    // The working directory is kept so that TearDown can go back to it; the tests change it
    // because storage.ini is opened by a relative name.
    previous = here;
    root.write("m.html", "@adapter@|@title@|@title_state@|@dir@");
    root.write("storage.ini", storage);
    ASSERT_EQ(chdir(root.path().c_str()), 0);
    setenv("VORN_DEV_DIR", root.path().c_str(), 1);
    setenv("VORN_PROC_DIR", root.file("proc").c_str(), 1);
    setenv("VORN_IDI_ANSWER_SECONDS", "2", 1);
    // Requests count as sent by the page's form from here on. OnlyReadsComeAsLinks sets another
    // context, and this call puts it back for the next test.
    test_post_forms();
    idi = std::make_unique<FakeIdi>(root.path(), std::set<int>{101, 1001}, [](int, const IdiBytes& request) {
      unsigned int code = FakeIdi::code_of(request);
      if (code != 2) return FakeIdi::accept(request);
      std::string path = FakeIdi::path_of(request);
      IdiBytes elements;
      auto add = [&](const IdiBytes& e) { elements.insert(elements.end(), e.begin(), e.end()); };
      // The variable also answers to its own path, because a write first reads the variable to
      // learn its type.
      if (path.empty() || path == "Say \"hi\"") {
        if (path.empty()) add(FakeIdi::element("Info", MIF_DIR, 0, 0, {0}));
        // The value is made of characters that need escaping in a script string.
        add(FakeIdi::element("Say \"hi\"", MIF_ASCIIZ, 1, 16, {'<', '"', '@', '\n', 0}));
      } else if (path == "Info") {
        add(FakeIdi::element("Info\\Channels", MIF_UINT, 0, 1, {2}));
        add(FakeIdi::element("Info\\Reset", MIF_EXECUTE, 0, 0, {}));
      } else if (path == "Bad") {
        // An integer of three bytes cannot be rendered, which gives the failure checked in
        // MissingFieldsAndFailures.
        add(FakeIdi::element("Bad", MIF_INT, 0, 3, {1, 2, 3}));
      } else {
        return std::vector<IdiBytes>{FakeIdi::return_code(2)};
      }
      elements.push_back(0);
      return std::vector<IdiBytes>{FakeIdi::return_code(0xFF), FakeIdi::indication(elements)};
    });
  }
  void TearDown() override {
    idi.reset();
    for (const char* name : {"VORN_DEV_DIR", "VORN_PROC_DIR", "VORN_IDI_ANSWER_SECONDS"}) unsetenv(name);
    // Goes back before the fixture's members are destroyed: if the process stayed in a directory
    // that was then removed, getcwd in the next SetUp would fail.
    ASSERT_EQ(chdir(previous.c_str()), 0);
  }
  // Reads storage.ini anew on each call and adds the form token to the path. Exceptions pass
  // through to the caller, which is what failure relies on.
  std::string page(const std::string& path) {
    vornNamespaceList list;
    vornStorage reader("storage.ini");
    reader.ReadNamespaces(list);
    vornMemoryFile built;
    EXPECT_EQ(list.Parse(test_with_form_token(path).c_str(), built), 0) << path;
    return built.GetData();
  }
  std::string failure(const std::string& path) {
    try {
      page(path);
    } catch (vornException& failed) {
      // The text is the name of the exception's type and its info, such as the missing field or
      // the refused path.
      return std::string(vornException::ToName(failed.GetType())) + ": " + failed.GetInfo();
    }
    return "no failure";
  }
  std::vector<IdiBytes> requestsOf(unsigned int code) {
    std::vector<IdiBytes> found;
    for (const IdiBytes& request : idi->requests())
      if (FakeIdi::code_of(request) == code) found.push_back(request);
    return found;
  }

  TempDir root;
  std::string previous;
  std::unique_ptr<FakeIdi> idi;
};

}  // namespace

TEST_F(ManagementPageTest, AViewListsTheRootOfAManagementOnlyAdapter) {
  // Entry 0 stands for the directory being shown, the tree's elements follow, and an entry with
  // attribute 0 closes the list. In the value, <, @ and the newline become \x3C, \x40 and \x0A,
  // and the quote gets a backslash.
  EXPECT_EQ(page("/m101.cgi"),
            "101|FAKE101, SN: 7||\n"
            "dir[0] = new Object();\ndir[0].Name = \".\";\ndir[0].Value = \"x\";\ndir[0].Attribute = 4;\n"
            "dir[0].itype = \"DIR\";\ndir[0].dtype = 1;\ndir[0].dname = \"\\\\\";\n"
            "dir[1] = new Object();\ndir[1].Name = \"Info\";\ndir[1].Value = \"\";\ndir[1].Attribute = 4;\n"
            "dir[1].itype = \"DIR\";\ndir[1].dtype = 0;\ndir[1].dname = \"\\\\\";\n"
            "dir[2] = new Object();\ndir[2].Name = \"Say \\\"hi\\\"\";\ndir[2].Value = \"\\x3C\\\"\\x40\\x0A\";\n"
            "dir[2].Attribute = 2;\ndir[2].itype = \"ASCIIZ\";\ndir[2].dtype = 0;\ndir[2].dname = \"\\\\\";\n"
            "dir[3] = new Object();\ndir[3].Attribute = 0;\n");
}

TEST_F(ManagementPageTest, ASubDirectoryHasParentAndRootEntries) {
  // Entry 0 is the directory itself, 1 its parent and 2 the root, so the two elements of Info come
  // at 3 and 4 and the closing entry at 5.
  std::string text = page("/m101?operation=Read&ls=Info");
  EXPECT_NE(text.find("dir[0].dname = \"Info\";"), std::string::npos) << text;
  EXPECT_NE(text.find("dir[1].Name = \".&nbsp;.\";"), std::string::npos);
  EXPECT_NE(text.find("dir[1].dname = \"\\\\\";"), std::string::npos);
  EXPECT_NE(text.find("dir[2].Name = \"\\\\\";"), std::string::npos);
  EXPECT_NE(text.find("dir[3].Name = \"Info\\\\Channels\";\ndir[3].Value = \"2\";"), std::string::npos) << text;
  EXPECT_NE(text.find("dir[4].Attribute = 5;"), std::string::npos);
  EXPECT_NE(text.find("dir[5].Attribute = 0;"), std::string::npos);
}

TEST_F(ManagementPageTest, FormOperations) {
  // This template shows only the message of the operation; the full one is put back below for the
  // check on the listing.
  root.write("m.html", "@dir_done@");
  EXPECT_EQ(page("/m101?operation=Exec&dir=Info&fn=Info%5CReset"), "Ran Info\\\\Reset.");  // as a script string
  ASSERT_EQ(requestsOf(4).size(), 1u);
  EXPECT_EQ(FakeIdi::path_of(requestsOf(4)[0]), "Info\\Reset");
  // The form encoding is undone first: + becomes a space, %22 a quote and %3C a <. The adapter
  // receives the plain text, and only the message on the page is escaped for the script.
  EXPECT_EQ(page("/m101?operation=Write&dir=%5C&var=Say+%22hi%22&val=a+b%3C"), "Wrote a b\\x3C to Say \\\"hi\\\".");
  // A read changes nothing and so leaves the message empty.
  EXPECT_EQ(page("/m101?operation=Read&ls=Info"), "");
  root.write("m.html", "@adapter@|@title@|@title_state@|@dir@");
  ASSERT_EQ(requestsOf(3).size(), 1u);
  EXPECT_EQ(FakeIdi::value_of(requestsOf(3)[0]), (IdiBytes{'a', ' ', 'b', '<', 0}));
  size_t requests = idi->requests().size();
  // Operation names are compared with their case: "read" is not "Read", so ls is ignored, the root
  // is listed and nothing is written.
  std::string text = page("/m101?operation=read&ls=Info");
  EXPECT_NE(text.find("dir[1].Name = \"Info\";"), std::string::npos) << "another operation lists the root";
  EXPECT_EQ(requestsOf(3).size(), 1u);
  EXPECT_GT(idi->requests().size(), requests);
}

TEST_F(ManagementPageTest, MissingFieldsAndFailures) {
  struct Case {
    const char* path;
    const char* failure;
  } cases[] = {
      {"/m101?ls=Info", "HTML Key Not Found: operation"},
      {"/m101?operation=Read", "HTML Key Not Found: ls"},
      {"/m101?operation=Exec&fn=x", "HTML Key Not Found: dir"},
      {"/m101?operation=Exec&dir=x", "HTML Key Not Found: fn"},
      {"/m101?operation=Write&dir=x&val=1", "HTML Key Not Found: var"},
      {"/m101?operation=Write&dir=x&var=y", "HTML Key Not Found: val"},
      {"/m101?operation=Read&ls=Bad", "Bad Arguments: Bad"},       // an element that cannot be rendered
      {"/m101?operation=Read&ls=Nothing", "Bad Arguments: Nothing"},
      {"/m5.cgi", "Bad Arguments: "},                               // no card at 5
      {"/m102.cgi", "Bad Arguments: "},                             // no adapter 102
  };
  for (const Case& c : cases) EXPECT_EQ(failure(c.path), c.failure) << c.path;
}

TEST_F(ManagementPageTest, TitlesOfManagementOnlyAdapters) {
  // An empty name is shown as "Vorn". Only the title line is compared, so the listing behind it
  // does not matter.
  idi->set_identity(1001, "", 5);
  EXPECT_EQ(page("/m1001.cgi").substr(0, 19), "1001|Vorn, SN: 5||\n");
  // The low 24 bits are the serial number, and the part above them follows behind a dash when it
  // is not zero: (1 << 24) | 5 is shown as 5-1.
  idi->set_identity(1001, "TTY", (1u << 24) | 5);
  EXPECT_EQ(page("/m1001.cgi").substr(0, 20), "1001|TTY, SN: 5-1||\n");
}

// Opening a directory is a link; a write or run needs the page's form (a POST with the form token).
TEST_F(ManagementPageTest, OnlyReadsComeAsLinks) {
  vornFormContext link;
  // The token and the origin are both right, so the refusals below come from the request being a
  // link and from nothing else.
  link.token = test_form_token();
  link.sameOrigin = true;
  vorn_set_form_context(link);
  EXPECT_NE(page("/m101?operation=Read&ls=Info").find("Info\\\\Channels"), std::string::npos);
  // Whatever is not a plain read is refused, even an unknown operation. The last path lacks the
  // operation field, yet it gets this refusal and not the missing-key failure that the form gets
  // in MissingFieldsAndFailures.
  for (const char* path : {"/m101?operation=Write&dir=x&var=Info%5CChannels&val=3",
                           "/m101?operation=Exec&dir=x&fn=Info%5CReset", "/m101?operation=Other", "/m101?ls=Info"})
    EXPECT_EQ(failure(path), "Bad Arguments: a change must be sent by the page's form, not by a link") << path;
  // The adapter saw no write and no execution, so the refusal came before any such request was
  // sent.
  for (const IdiBytes& request : idi->requests()) {
    EXPECT_NE(FakeIdi::code_of(request), 3u);  // MAN_WRITE
    EXPECT_NE(FakeIdi::code_of(request), 4u);  // MAN_EXECUTE
  }
}
