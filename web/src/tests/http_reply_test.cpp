/*
 * Checks the replies the server writes for a page, an error or a path that no page takes. The
 * writers run inside run_child, because some of them end their process; the test then reads the
 * collected output, log and exit status. The first tests call the header, error and data writers
 * directly. The ServeCgiTest cases write storage.ini before they serve a path, because serving
 * reads the configuration from that file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "child_run.h"
#include "docroot_fixture.h"
#include "http_reply.h"
#include "micro_httpd.h"

// The suffix is matched with its case, so a.HTML falls back to plain text like a name without a
// suffix. The end of the name decides: a.tar.gz is gzip, not tar, and the dot in dir.d/file gives
// the file no type.
TEST(get_mime_type, SuffixTable) {
  struct Case {
    const char* name;
    const char* type;
  } cases[] = {
      {"a.html", "text/html; charset=iso-8859-1"}, {"a.htm", "text/html; charset=iso-8859-1"},
      {"a.HTML", "text/plain; charset=iso-8859-1"}, {"a.jpg", "image/jpeg"},
      {"a.jpeg", "image/jpeg"},                    {"a.gif", "image/gif"},
      {"a.png", "image/png"},                      {"a.css", "text/css"},
      {"a.au", "audio/basic"},                     {"a.tar", "application/x-tar"},
      {"a.tar.gz", "application/x-gzip"},          {"a.wav", "audio/wav"},
      {"a.avi", "video/x-msvideo"},                {"a.mov", "video/quicktime"},
      {"a.qt", "video/quicktime"},                 {"a.mpeg", "video/mpeg"},
      {"a.mpe", "video/mpeg"},                     {"a.vrml", "model/vrml"},
      {"a.wrl", "model/vrml"},                     {"a.midi", "audio/midi"},
      {"a.mid", "audio/midi"},                     {"a.mp3", "audio/mpeg"},
      {"a.pac", "application/x-ns-proxy-autoconfig"}, {"README", "text/plain; charset=iso-8859-1"},
      {"a.ico", "image/x-icon"}, {"dir.d/file", "text/plain; charset=iso-8859-1"},
  };
  for (const Case& c : cases) EXPECT_STREQ(get_mime_type(c.name), c.type) << c.name;
}

TEST(send_headers, LinesInOrder) {
  // A modification time of 0 counts as a real time and prints as the start of 1970; the next test
  // passes -1 for no time.
  ChildResult result = run_child([] { send_headers(200, "Ok", "Location: /x/", "text/css", 12, 0); });
  std::regex expected(
      "HTTP/1.0 200 Ok\r\nServer: vorn_httpd\r\nDate: [A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} \\d{4} \\d\\d:\\d\\d:\\d\\d "
      "GMT\r\nLocation: /x/\r\nContent-Type: text/css\r\nContent-Length: 12\r\n"
      "Last-Modified: Thu, 01 Jan 1970 00:00:00 GMT\r\nX-Frame-Options: DENY\r\n"
      "Content-Security-Policy: frame-ancestors 'none'\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n"
      "Connection: close\r\n\r\n");
  EXPECT_TRUE(std::regex_match(result.out, expected)) << result.out;
}

TEST(send_headers, OptionalLinesLeftOut) {
  // The time 1000 is given and still no Last-Modified appears: for image/jpeg the line is dropped,
  // while text/css above gets it even for time 0.
  ChildResult jpeg = run_child([] { send_headers(200, "Ok", nullptr, "image/jpeg", 5, 1000); });
  EXPECT_NE(jpeg.out.find("Content-Length: 5\r\n"), std::string::npos);
  EXPECT_EQ(jpeg.out.find("Last-Modified"), std::string::npos);
  ChildResult html = run_child([] { send_headers(200, "Ok", nullptr, nullptr, -1, -1); });
  EXPECT_EQ(html.out.find("Content-Type"), std::string::npos);
  EXPECT_EQ(html.out.find("Content-Length"), std::string::npos);
  EXPECT_EQ(html.out.find("Last-Modified"), std::string::npos);
}

TEST(send_error, ShortPageAndExitStatus1) {
  ChildResult result = run_child([] { send_error(404, "Not Found", nullptr, "File not found."); });
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out.rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u);
  EXPECT_NE(result.out.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_NE(result.out.find("<HTML><HEAD><TITLE>404 Not Found</TITLE></HEAD>\n<BODY BGCOLOR=\"#cc9999\"><H4>404 "
                            "Not Found</H4>\nFile not found.\n"),
            std::string::npos);
}

TEST(vorn_out_html_data, WritesAllOrNothing) {
  ChildResult result = run_child([] {
    // The block is large enough that a single write may take only part of it. The two calls after
    // it, a null pointer with length 5 and a length of 0, must add nothing, so the output is
    // exactly 100000 letters.
    std::string big(100000, 'b');
    vorn_out_html_data(big.c_str(), static_cast<unsigned int>(big.size()));
    vorn_out_html_data(nullptr, 5);
    vorn_out_html_data("x", 0);
  });
  EXPECT_EQ(result.out, std::string(100000, 'b'));
}

namespace {

// VORN_PROC_DIR points into the test's own folder, so the probe for the configuration library
// finds just the files a test has written there. It is unset again in TearDown, or it would reach
// later tests.
class ServeCgiTest : public DocrootTest {
 protected:
  void SetUp() override {
    DocrootTest::SetUp();
    root.write("error.html", "<h3>@error_words@</h3><p>@error_line0@</p><p>@error_line1@</p>");
    setenv("VORN_PROC_DIR", root.file("proc").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VORN_PROC_DIR");
    DocrootTest::TearDown();
  }
  ChildResult serve(const std::string& path) {
    return run_child([path] { exit(vorn_serve_cgi(path.c_str()) == 0 ? 0 : 3); });
  }
  static bool logged(const ChildResult& result, const std::string& text) {
    for (const std::string& line : result.log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(ServeCgiTest, PageFromEngine) {
  // The value a fills its place in the template; no value is named b or c, so their placeholders
  // stay. The body "view hello @b@ @c@" has 4+1+5+1+3+1+3 = 18 characters, the LEN in the log.
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "NOTE", "hello")));
  ChildResult result = serve("/p.cgi");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Content-Type: text/html; charset=iso-8859-1\r\n"), std::string::npos);
  EXPECT_EQ(result.out.find("Content-Length"), std::string::npos);
  EXPECT_NE(result.out.find("\r\n\r\nview hello @b@ @c@"), std::string::npos);
  EXPECT_TRUE(logged(result, "RETURN RESPONSE(text/html; charset=iso-8859-1), LEN=18\n"));
  EXPECT_TRUE(logged(result, "CGI input:</p.cgi>\n"));
}

TEST_F(ServeCgiTest, UnknownPathSendsNothing) {
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi"));
  ChildResult result = serve("/other.cgi");
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out, "");
}

TEST_F(ServeCgiTest, ValueExceptionBecomesErrorPage) {
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "FAULT", "bad <input>")));
  ChildResult result = serve("/p.cgi");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("HTTP/1.0 200 Ok\r\n", 0), 0u);
  std::regex page("<p>Exception 'Bad Arguments' in file 'src/value' at line '\\d+'</p><p>bad &lt;input&gt;</p>$");
  EXPECT_TRUE(std::regex_search(result.out, page)) << result.out;
  EXPECT_TRUE(logged(result, "in file src/value at line"));
}

// The page says in words what failed; an empty text leaves no placeholder behind.
TEST_F(ServeCgiTest, ErrorPageInWords) {
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "FAULT", "")));
  ChildResult result = serve("/p.cgi");
  EXPECT_NE(result.out.find("<h3>The request was refused.</h3>"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("</p><p></p>"), std::string::npos) << result.out;
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "FAULT", "KOVA101_NAME holds a quote")));
  result = serve("/p.cgi");
  EXPECT_NE(result.out.find("<h3>The request was refused: KOVA101_NAME holds a quote.</h3>"), std::string::npos)
      << result.out;
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", "", "missing.html"));
  result = serve("/p.cgi");
  EXPECT_NE(result.out.find("<h3>A file could not be opened: missing.html (No such file or directory).</h3>"),
            std::string::npos) << result.out;
}

// A form's token never reaches the log.
TEST_F(ServeCgiTest, FormTokenIsNotLogged) {
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "NOTE", "", "a.txt")));
  ChildResult result = serve("/k?a=1&form_token=" + formToken + "&b=2");
  EXPECT_TRUE(logged(result, "CGI input:</k?a=1&form_token=*&b=2>\n"));
  for (const std::string& line : result.log) EXPECT_EQ(line.find(formToken), std::string::npos) << line;
  // The form was still carried out: the 1 sent for a reached a.txt. Only the logged copy of the
  // token is masked, and the parameters around it stay readable.
  EXPECT_EQ(root.read("a.txt"), "1");
}

TEST_F(ServeCgiTest, FaultyStorageShowsErrorPage) {
  root.write("storage.ini", namespaceBlock("/k", 0, "/p.cgi", valueBlock("a", "NOSUCH")));
  // The storage is read before the path is looked up, so an unknown value type fails even a path
  // that no namespace declares.
  ChildResult result = serve("/anything");
  EXPECT_NE(result.out.find("Exception 'Bad Arguments' in file 'src/parser'"), std::string::npos);
  EXPECT_NE(result.out.find("<p>NOSUCH</p>"), std::string::npos);
}

TEST_F(ServeCgiTest, MissingErrorPageEndsWithoutReply) {
  root.write("storage.ini", "garbage");
  // The broken storage calls for the error page, and that is now gone too: the process must end
  // with a failure status and no half-written reply.
  unlink("error.html");
  ChildResult result = serve("/p.cgi");
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(result.out, "");
}

TEST_F(ServeCgiTest, LoginQueryNeverLogged) {
  root.write("storage.ini", "");
  for (const char* path : {"/login?data=secret-pass", "/LoGiN?data=secret-pass"}) {
    ChildResult result = serve(path);
    for (const std::string& line : result.log) EXPECT_EQ(line.find("secret-pass"), std::string::npos) << line;
    // The first seven characters are "/login?", so the log keeps the path as typed with its
    // question mark and drops the rest. The second spelling shows that a change of case does not
    // let the data through.
    EXPECT_TRUE(logged(result, std::string("CGI input:<") + std::string(path, 7) + ">"));
  }
}

TEST_F(ServeCgiTest, ProbeSetsConfigurationLibraryFlag) {
  struct Case {
    const char* file;
    const char* text;
    int available;
  } cases[] = {
      {nullptr, nullptr, 0},
      {"proc/net/quarn/vorndidd", "cfglib loaded\ncfgstate 1\n", 1},
      {"proc/net/isdn/quarn/vorndidd", "cfgstate cfglib", 1},
      {"proc/net/quarn/vorndidd", "cfglib only\n", 0},
      {"proc/net/quarn/vorndidd", "", 0},
  };
  root.write("storage.ini", "");
  for (const Case& c : cases) {
    // A file left from the case before would answer for this one: the first case's text holds both
    // words, cfglib and cfgstate, and sets the flag.
    std::filesystem::remove_all(root.file("proc"));
    if (c.file != nullptr) root.write(c.file, c.text);
    // The flag is a global set while serving; a child for each case starts from the parent's
    // untouched value and hands the result back as its exit status.
    ChildResult result = run_child([] {
      vorn_serve_cgi("/none");
      exit(cfg_lib_available);
    });
    EXPECT_EQ(result.status, c.available) << (c.text ? c.text : "absent");
  }
}
