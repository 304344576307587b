// The values that bring files into pages: downloads only of the installation's files, file text
// escaped in the page, the start-up report coloured, help topics as HTML.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "every_occurrence.h"
#include "http_reply.h"
#include "install_fixture.h"
#include "value_files.h"

namespace {

class FileValues : public InstallTest {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    page("t.html", "view [@file@]");
    page("ok.html", "ok [@file@]");
  }
  std::string download(const std::string& path) {
    declare(value("file", "FILEDOWNLOAD", "", path));
    std::string name;
    std::string built = build("/p.cgi", &name);
    return name + "|" + built;
  }
};

}  // namespace

TEST_F(FileValues, DownloadReplacesTheReplyByTheFile) {
  // The length 9 keeps the zero byte in the content; without it the string would end after tar.
  // The same nine bytes must come back.
  install.write("support.tar", std::string("tar\0bytes", 9));
  std::string name;
  // The declared path is the fixed installation path while the file is in the test's own folder:
  // the one is mapped to the other, and the reported name stays as declared.
  declare(value("file", "FILEDOWNLOAD", "", "/usr/lib/quarn/vorns/support.tar"));
  EXPECT_EQ(build("/p.cgi", &name), std::string("tar\0bytes", 9));
  EXPECT_EQ(name, "/usr/lib/quarn/vorns/support.tar");
  EXPECT_STREQ(get_mime_type(name.c_str()), "application/x-tar");
  EXPECT_EQ(download("support.tar"), "support.tar|" + std::string("tar\0bytes", 9)) << "relative to the installation";
  EXPECT_EQ(build("/k?x=1", &name), std::string("tar\0bytes", 9)) << "a submit: the file can be opened";
}

TEST_F(FileValues, DownloadRefusesEveryFileOutsideTheInstallation) {
  root.write("login/login", "secret hash");
  root.write("page.txt", "in the document root");
  install.write("sub/inner.txt", "inner");
  ASSERT_EQ(symlink("/etc/passwd", install.file("passwd").c_str()), 0);
  ASSERT_EQ(symlink(root.file("page.txt").c_str(), install.file("page.txt").c_str()), 0);
  // The list has absolute paths, ways out through .., a relative name that exists only in the
  // document root, the two links made above, which lie inside but lead out, and names that are no
  // regular file, such as the folder itself.
  const std::string outside[] = {
      "/etc/passwd",
      root.file("login/login"),
      "login/login",
      "../" + root.path().substr(root.path().rfind('/') + 1) + "/page.txt",
      "/usr/lib/quarn/vorns/../../../../etc/passwd",
      "sub/../../etc/passwd",
      "passwd",
      "page.txt",
      "missing.txt",
      "",
      ".",
      install.path(),
  };
  for (const std::string& path : outside) {
    SCOPED_TRACE(path);
    declare(value("file", "FILEDOWNLOAD", "", path));
    EXPECT_EQ(failure("/p.cgi"), vornExcFileNotFound) << path;
    EXPECT_EQ(failure("/k?x=1"), vornExcFileNotFound) << path;
  }
  EXPECT_EQ(download("sub/../sub/inner.txt"), "sub/../sub/inner.txt|inner");
  vornNamespace ns("t.html", "/k", 0, "/p.cgi", "ok.html", "err.html");
  // ExecuteValue() makes the same decision without a page being built: 0 for a file that may be
  // sent, -1 for the link that leads out.
  EXPECT_EQ(vornValueFileDownload("", "file", "sub/inner.txt").ExecuteValue(ns, 0), 0);
  EXPECT_EQ(vornValueFileDownload("", "file", "passwd").ExecuteValue(ns, 0), -1);
}

// Before the file exists its page names it where this server looks for it: in the installation
// folder it was given, not where the page description's own path would put it.
TEST_F(FileValues, AMissingDownloadNamesItsPlaceInTheInstallationFolder) {
  for (const char* path : {"/usr/lib/quarn/vorns/startup.txt", "startup.txt"}) {
    declare(value("file", "FILEDOWNLOAD", "", path));
    std::string text;
    EXPECT_EQ(failure("/p.cgi", &text), vornExcFileNotFound) << path;
    EXPECT_EQ(text, install.file("startup.txt")) << path;
  }
}

TEST_F(FileValues, FileTextIsEscapedInThePage) {
  struct Case {
    const char* content;
    const char* shown;
  } cases[] = {
      {"plain text\n", "plain text\n"},
      {"<script>alert(1)</script>", "&lt;script>alert(1)&lt;/script>"},
      {"a & b", "a &amp; b"},
      {"@file@ and @other@", "&#64;file&#64; and &#64;other&#64;"},
      {"FAILED", "FAILED"},  // only the start-up report is coloured
  };
  // other is a real value of this page, so an unescaped @other@ in the file's text could be filled
  // with that value's content.
  page("t.html", "view [@file@] [@other@]");
  install.write("other.txt", "other");
  for (const Case& c : cases) {
    install.write("shown.txt", c.content);
    declare(value("file", "FILECONTEXT", "", "/usr/lib/quarn/vorns/shown.txt", "none") +
            value("other", "FILECONTEXT", "", "/usr/lib/quarn/vorns/other.txt", "none"));
    EXPECT_EQ(build("/p.cgi"), std::string("view [") + c.shown + "] [other]") << c.content;
  }
}

TEST_F(FileValues, MissingFileShowsTheDefault) {
  // Unlike file text, the default comes from the page description and goes out with its markup.
  declare(value("file", "FILECONTEXT", "", "/usr/lib/quarn/vorns/missing.txt", "<I>No report yet</I>"));
  EXPECT_EQ(build("/p.cgi"), "view [<I>No report yet</I>]");
}

TEST_F(FileValues, AdapterEntriesAndTheSecondProcPlace) {
  // adapter3 exists only below net/isdn/quarn and adapter4 only below net/quarn, yet one declared
  // path finds both; the number in p3.cgi takes the place of [N]. Adapter 5 is in neither place
  // and gives the default.
  proc.write("net/isdn/quarn/adapter3/info", "at isdn 3");
  proc.write("net/quarn/adapter4/info", "at quarn 4");
  declare(value("file", "FILECONTEXT", "", "/proc/net/isdn/quarn/adapter[N]/info", "none"), 9);
  EXPECT_EQ(build("/p3.cgi"), "view [at isdn 3]");
  EXPECT_EQ(build("/p4.cgi"), "view [at quarn 4]");
  EXPECT_EQ(build("/p5.cgi"), "view [none]");
}

TEST_F(FileValues, TheIsdnEntryItselfIsReadAsWritten) {
  // net/isdn is a plain file here, so the path has to work with nothing behind isdn.
  proc.write("net/isdn", "the entry itself");
  declare(value("file", "FILECONTEXT", "", "/proc/net/isdn", "none"));
  EXPECT_EQ(build("/p.cgi"), "view [the entry itself]");
}

TEST(StartupReport, StatusWordsAreColoured) {
  // The words are found inside others too, as in UNFAILEDX. OK counts only with the blank before
  // it, which goes inside the tag, so a report of just OK stays plain.
  struct Case {
    const char* report;
    const char* coloured;
  } cases[] = {
      {"Starting adapter 1 ... FAILED", "Starting adapter 1 ... <FONT COLOR=#FF0000><B>FAILED</B></FONT>"},
      {"Loading driver OK", "Loading driver<FONT COLOR=#00FF00> OK</FONT>"},
      {"OK", "OK"},
      {"RESTART needed", "<FONT COLOR=#FFFF00><B>RESTART</B></FONT> needed"},
      {"ERROR: failed", "<FONT COLOR=#FF0000><B>ERROR</B></FONT>: <FONT COLOR=#FF0000><B>failed</B></FONT>"},
      {"Successfully succeeded", "<FONT COLOR=#00FF00>Successfully</FONT> <FONT COLOR=#00FF00>succeeded</FONT>"},
      {"UNFAILEDX", "UN<FONT COLOR=#FF0000><B>FAILED</B></FONT>X"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn_colour_startup_report(c.report), c.coloured) << c.report;
  // A long report: each line coloured as it would be alone.
  std::string report, coloured;
  for (int round = 0; round < 1000; round++)
    for (const Case& c : cases) {
      report += std::string(c.report) + "\n";
      coloured += std::string(c.coloured) + "\n";
    }
  EXPECT_EQ(vorn_colour_startup_report(report), coloured);
}

// The colouring as first written: for each word in turn, every occurrence replaced by its wrapper
// around the marker, then every marker by the word.
static std::string colouredWordByWord(std::string text) {
  static const char* const yellow = "<FONT COLOR=#FFFF00><B>__LABEL1__</B></FONT>";
  static const char* const red = "<FONT COLOR=#FF0000><B>__LABEL1__</B></FONT>";
  static const char* const green = "<FONT COLOR=#00FF00>__LABEL1__</FONT>";
  // The order counts: in ERRORESTART the two words share an R, and RESTART, being first, takes it
  // and leaves ERRO.
  static const char* const words[][2] = {{"RESTART", yellow}, {"FAILED", red},         {"failed", red},
                                         {"ERROR", red},      {"Successfully", green}, {" OK", green},
                                         {"succeeded", green}};
  for (const auto& word : words)
    text = every_occurrence_replaced(every_occurrence_replaced(text, word[0], word[1]), "__LABEL1__", word[0]);
  return text;
}

// Reports made of pieces that make words meet, overlap and form across a marker, against the colouring
// done word by word.
TEST(StartupReport, ColouringInOnePassPerWordMatchesWordByWord) {
  static const char* const pieces[] = {"RESTART", "FAILED", "failed", "ERROR", "ERRO", "R", "ESTART", "Successfully",
                                       " OK", "OK", " ", "succeeded", "__LABEL1__", "__LABEL", "1__", "_", "x", "\n"};
  const int count = sizeof(pieces) / sizeof(pieces[0]);
  // A fixed seed gives the same reports on each run. The type is unsigned so that the
  // multiplication may wrap, and the index comes from the upper bits because the low ones of such
  // a generator repeat quickly.
  unsigned seed = 12345;
  for (int round = 0; round < 3000; round++) {
    std::string report;
    for (int piece = 0; piece < 12; piece++) {
      seed = seed * 1103515245 + 12345;
      report += pieces[(seed >> 16) % count];
    }
    ASSERT_EQ(vorn_colour_startup_report(report), colouredWordByWord(report)) << "round " << round << ": " << report;
  }
  EXPECT_EQ(vorn_colour_startup_report("ERRORESTART"), "ERRO<FONT COLOR=#FFFF00><B>RESTART</B></FONT>");
  // The marker in the report itself becomes RESTART in the first round, which gives ERRORESTART.
  // The turn of RESTART is over by then, so ERROR is found in its own turn and ESTART is left
  // plain.
  EXPECT_EQ(vorn_colour_startup_report("ERRO__LABEL1__"), "<FONT COLOR=#FF0000><B>ERROR</B></FONT>ESTART");
}

TEST_F(FileValues, StartupInfoIsWrappedAndFillsEveryLabel) {
  // The bare marker in the template is filled as well, with the same report but without the FONT
  // SIZE wrapper.
  page("t.html", "<P>@startup_info@</P><P>__LABEL1__</P>");
  install.write("startup.txt", "<b>Stop</b> ... FAILED\n");
  declare(value("startup_info", "FILECONTEXT", "", "/usr/lib/quarn/vorns/startup.txt", "none"));
  // The text's own tags are escaped and the colour tags are not, so escaping has to come before
  // colouring.
  std::string report = "&lt;b>Stop&lt;/b> ... <FONT COLOR=#FF0000><B>FAILED</B></FONT>\n";
  EXPECT_EQ(build("/p.cgi"), "<P><FONT SIZE=\"+2\">" + report + "</FONT></P><P>" + report + "</P>");
}

TEST(HelpSection, TextBreaksAndLists) {
  // A plus sign makes a list item only at the start of a line. Inside a list a line break adds
  // nothing, so a and more join to amore, and a list still open at the end is closed. A carriage
  // return is dropped.
  struct Case {
    const char* section;
    const char* html;
  } cases[] = {
      {"\n+a\n+b\n", "<BR>\n<UL>\n<LI>\na<LI>\nb\n</UL>\n"},
      {"x\ny", "x<BR>\ny"},
      {"x\r\ny", "x<BR>\ny"},
      {"a+b", "a+b"},
      {"+a\nmore\n+b", "<UL>\n<LI>\namore<LI>\nb\n</UL>\n"},
      {"<other>tag</other> & @x@", "&lt;other>tag&lt;/other> &amp; &#64;x&#64;"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn_help_section_html(c.section), c.html) << c.section;
}

TEST_F(FileValues, HelpShowsTheSubmittedTopic) {
  // A topic runs from its name in angle brackets to the same name with the slash behind it, not
  // before it. The topic open has no such end, and empty has nothing between its two.
  root.write("help/vorns.hlp",
             "<start>Starts the cards.\n+Start\n+Stop\n<start/>\n<empty><empty/>\n<open>no end\n"
             "<xss><script>x</script><xss/>\n");
  page("ok.html", "ok [@file@]");
  declare(value("file", "CHELP", "", "help/vorns.hlp", "Choose a topic."));
  EXPECT_EQ(build("/p.cgi"), "view [Choose a topic.]");
  EXPECT_EQ(build("/k?file=start"), "ok [Starts the cards.<BR>\n<UL>\n<LI>\nStart<LI>\nStop\n</UL>\n]");
  EXPECT_EQ(build("/k?file=xss"), "ok [&lt;script>x&lt;/script>]");
  for (const char* topic : {"empty", "open", "missing", ""})
    EXPECT_EQ(build(std::string("/k?file=") + topic), "ok [Choose a topic.]") << topic;
  std::string text;
  // A topic that cannot be shown falls back to the default, but a submit without the field is an
  // error that names the field.
  EXPECT_EQ(failure("/k?topic=start", &text), vornExcHtmlKeyNotFound);
  EXPECT_EQ(text, "file");
  declare(value("file", "CHELP", "", "help/missing.hlp", "Choose a topic."));
  EXPECT_EQ(build("/k?file=start"), "ok [Choose a topic.]");
}
