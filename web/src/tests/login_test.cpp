/*
 * Runs the web server's main function for one request at a time and checks the raw response, the
 * exit status and the log lines it leaves. Each test gets its own temporary document root, and
 * what carries over from one request to the next is what lies there: session markers and the
 * throttle table under login/. Most tests log in first, cut the session token out of the response
 * and send it back as a cookie. Templates, storage.ini and the password file are overwritten
 * between requests to set up a case, and the next request then works with the new content.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>

#include "child_run.h"
#include "micro_httpd.h"
#include "temp_dir.h"

namespace {

// Long enough to be accepted, unlike the six characters tried in UnusablePasswordFiles. The log
// checks search for this text, so it must not be a phrase that ordinary log lines contain.
const std::string password = "correct-horse";

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no request is served with
    // files of the wrong owner.
    ASSERT_EQ(geteuid(), 0u) << "markers must be owned by root, as the server runs as root: run the suite as root";
    root.write("login.html", "LOGIN PAGE");
    root.write("redirect.html", "REDIRECT");
    // The template prints the error line itself, which is how the logout test can find its refusal
    // text in the response.
    root.write("error.html", "@error_line0@");
    root.write("index.html", "INDEX");
    root.write("storage.ini", "");
    root.write("images/a.gif", "GIF");
    setPassword(password, 0600);
  }
  // The mode matters as much as the text: 0600 is accepted, while 0640 makes the server refuse the
  // right password.
  void setPassword(const std::string& line, int mode) { root.write("login/login", line + "\n", mode); }

  ChildResult serve(const std::string& request) {
    std::string docroot = root.path();
    return run_child_on_socket(
        [docroot] {
          // The arguments follow the convention of main: writable strings, a count of 2 and a
          // closing null pointer. The document root is captured by value, so the callable holds
          // its own copy.
          char name[] = "vorn_httpd";
          std::string argument = docroot;
          char* argv[] = {name, argument.data(), nullptr};
          vorn_httpd_main(2, argv);
        },
        request);
  }
  // Without a token no Cookie header is sent at all, which is the request of a visitor who never
  // logged in.
  ChildResult get(const std::string& path, const std::string& token = "") {
    std::string cookie = token.empty() ? "" : "Cookie: vorn_session=" + token + "\r\n";
    return serve("GET " + path + " HTTP/1.0\r\n" + cookie + "\r\n");
  }
  ChildResult postLogin(const std::string& body, const std::string& path = "/login", const std::string& token = "") {
    std::string cookie = token.empty() ? "" : "Cookie: vorn_session=" + token + "\r\n";
    return serve("POST " + path + " HTTP/1.0\r\n" + cookie + "Content-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body);
  }
  std::string login() {
    ChildResult result = postLogin("data=" + password);
    size_t at = result.out.find("vorn_session=");
    EXPECT_NE(at, std::string::npos) << result.out;
    // The token is the 64 characters behind "vorn_session=", which is 13 characters long. Without
    // a cookie the failure is recorded and the result is empty, so later requests go out without a
    // session.
    return at == std::string::npos ? "" : result.out.substr(at + 13, 64);
  }
  // Matches a part of a line, so callers need not know what else the line holds.
  static bool logged(const ChildResult& result, const std::string& text) {
    for (const std::string& line : result.log)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  static std::string body(const ChildResult& result) {
    // The first blank line ends the headers; its four characters are skipped. A response without
    // one yields an empty body.
    size_t at = result.out.find("\r\n\r\n");
    return at == std::string::npos ? "" : result.out.substr(at + 4);
  }

  TempDir root;
};

}  // namespace

TEST_F(LoginTest, LoginLogsAddressNeverPasswordOrToken) {
  ChildResult result = postLogin("data=" + password);
  EXPECT_EQ(body(result), "REDIRECT");
  EXPECT_TRUE(logged(result, "Login from '127.0.0.1'"));
  std::string token = result.out.substr(result.out.find("vorn_session=") + 13, 64);
  for (const std::string& line : result.log) {
    EXPECT_EQ(line.find(password), std::string::npos) << line;
    EXPECT_EQ(line.find(token), std::string::npos) << line;
  }
  // The token opens the main page, which proves that the text searched for in the log above was
  // the real session token.
  EXPECT_EQ(body(get("/", token)), "INDEX");
}

TEST_F(LoginTest, RefusedLoginsLogNoPassword) {
  // The last two attempts contain the right password, spoiled by a cut-off percent escape or by an
  // extra character and a second field, so the log check has something to find. Three tries are
  // what the throttle lets through at once; a fourth entry here could be answered with a wait
  // instead.
  for (const std::string& attempt : {std::string("data=wrong-password"), std::string("data=" + password + "%4"),
                                     std::string("data=" + password + "x&data=2")}) {
    ChildResult result = postLogin(attempt);
    EXPECT_EQ(body(result), "LOGIN PAGE") << attempt;
    EXPECT_TRUE(logged(result, "Forbidden access from '127.0.0.1'"));
    for (const std::string& line : result.log) EXPECT_EQ(line.find(password), std::string::npos) << line;
  }
}

// Before the address's turn even the right password is answered at once, unchecked, with when to
// try again; the attempt changes nothing.
TEST_F(LoginTest, AnAttemptBeforeItsTurnIsAnsweredAtOnce) {
  root.write("login.html", "LOGIN PAGE [@login_message@]");
  // A table line holds the address, a count and the time of the next turn, here 600 seconds ahead.
  std::string table = "127.0.0.1 6 " + std::to_string(time(nullptr) + 600) + "\n";
  root.write("login/throttle", table, 0600);
  ChildResult result = postLogin("data=" + password);
  // Searching backwards from position 0 can only match at the start, so this checks the status
  // line.
  EXPECT_EQ(result.out.rfind("HTTP/1.0 429 Too Many Requests\r\n", 0), 0u) << result.out;
  std::smatch retry;
  ASSERT_TRUE(std::regex_search(result.out, retry, std::regex("\r\nRetry-After: (\\d+)\r\n"))) << result.out;
  long seconds = std::stol(retry[1]);
  // The wait is computed from the clock when the request is served; the lower bound allows ten
  // seconds to pass since the table was written.
  EXPECT_GE(seconds, 590);
  EXPECT_LE(seconds, 600);
  EXPECT_EQ(body(result), "LOGIN PAGE [Too many wrong passwords from your address: try again in " + retry[1].str() +
                              " seconds.]");
  EXPECT_EQ(result.out.find("vorn_session="), std::string::npos);
  EXPECT_EQ(root.read("login/throttle"), table);
}

TEST_F(LoginTest, LoggedInLoginPostKeepsQueryOutOfLog) {
  std::string token = login();
  for (const char* path : {"/login", "/LOGIN", "/LoGiN"}) {
    ChildResult result = postLogin("data=" + password, path, token);
    // The path is logged as it was sent, in any letter case, and nothing stands between the
    // question mark and the closing bracket.
    EXPECT_TRUE(logged(result, std::string("CGI input:<") + path + "?>")) << path;
    for (const std::string& line : result.log) EXPECT_EQ(line.find(password), std::string::npos) << line;
  }
}

TEST_F(LoginTest, UnusablePasswordFiles) {
  // The posted text equals the stored one, so the refusal comes from the length and not from a
  // mismatch.
  setPassword("short6", 0600);
  ChildResult shortLine = postLogin("data=short6");
  EXPECT_EQ(body(shortLine), "LOGIN PAGE");
  EXPECT_TRUE(logged(shortLine, "Password too short"));
  setPassword(password, 0640);
  ChildResult groupReadable = postLogin("data=" + password);
  EXPECT_EQ(body(groupReadable), "LOGIN PAGE");
  EXPECT_TRUE(logged(groupReadable, "Invalid password file permission"));
}

TEST_F(LoginTest, StaticFileLogLines) {
  std::string token = login();
  ChildResult storage = get("/storage.ini", token);
  // A refused file ends the run with status 1, a served one with status 0, as for the image below.
  EXPECT_EQ(storage.status, 1);
  EXPECT_NE(storage.out.find("403 Forbidden"), std::string::npos);
  EXPECT_TRUE(logged(storage, "Forbidden access to file 'storage.ini'"));
  ChildResult directory = get("/images/", token);
  EXPECT_TRUE(logged(directory, "Forbidden access to directory 'images/'"));
  ChildResult image = get("/images/a.gif", token);
  EXPECT_EQ(image.status, 0);
  EXPECT_EQ(body(image), "GIF");
}

TEST_F(LoginTest, LogoutOnlyByThePagesForm) {
  std::string token = login();
  std::string marker = root.file("login/" + token);
  // The marker is named after the session token and contains the form token, a second value that a
  // logout has to send.
  std::string formToken = root.read("login/" + token);
  // Extra headers are put between the cookie and Content-Length, so each must bring its own line
  // end.
  auto post = [&](const std::string& body, const std::string& headers = "") {
    return serve("POST /logout.cgi HTTP/1.0\r\nHost: x\r\nCookie: vorn_session=" + token + "\r\n" + headers +
                 "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  };
  // The five requests run while the array is being filled, before the loop. The marker checks
  // therefore see the state after all of them.
  struct Refused {
    const char* what;
    ChildResult result;
  } refused[] = {
      {"a link", get("/logout.cgi", token)},
      {"a link with the token", get("/logout.cgi?form_token=" + formToken, token)},
      {"no token", post("x=1")},
      {"a wrong token", post("form_token=" + std::string(64, '0'))},
      {"another site's page", post("form_token=" + formToken, "Origin: http://elsewhere\r\n")},
  };
  for (const Refused& attempt : refused) {
    EXPECT_NE(attempt.result.out.find("403 Forbidden"), std::string::npos) << attempt.what;
    EXPECT_NE(attempt.result.out.find("Still logged in: "), std::string::npos) << attempt.what;
    EXPECT_FALSE(logged(attempt.result, "Logout from")) << attempt.what;
    EXPECT_TRUE(std::filesystem::exists(marker)) << attempt.what;
  }
  EXPECT_EQ(body(get("/", token)), "INDEX");

  ChildResult result = post("form_token=" + formToken);
  EXPECT_EQ(body(result), "REDIRECT");
  // An empty value with Max-Age=0 makes the browser drop the cookie; the marker's removal below
  // ends the session on the server's side as well.
  EXPECT_NE(result.out.find("vorn_session=; Path=/; Max-Age=0"), std::string::npos);
  EXPECT_TRUE(logged(result, "Logout from '127.0.0.1'"));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_EQ(body(get("/", token)), "LOGIN PAGE");
}

TEST_F(LoginTest, MainPageAndErrorPageCarryTheFormToken) {
  root.write("index.html", "INDEX @form_token@");
  root.write("error.html", "ERROR @form_token@");
  std::string token = login();
  std::string formToken = root.read("login/" + token);
  EXPECT_EQ(body(get("/", token)), "INDEX " + formToken);
  EXPECT_EQ(body(get("/index.html", token)), "INDEX " + formToken);
  root.write("storage.ini", "NAMESPACE(index.html)={\n");  // a faulty storage.ini: every page is the error page
  EXPECT_EQ(body(get("/any.cgi", token)), "ERROR " + formToken);
}

TEST_F(LoginTest, LoginReplacesExpiredMarker) {
  std::string token = login();
  std::string marker = root.file("login/" + token);
  // Both the access and the modification time go back 1000 seconds, which makes the marker count
  // as expired.
  struct timespec old[2] = {{time(nullptr) - 1000, 0}, {time(nullptr) - 1000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, marker.c_str(), old, 0), 0);
  // With a live session this post would be handled as a CGI request, as in
  // LoggedInLoginPostKeepsQueryOutOfLog; with an expired one it is a fresh login.
  ChildResult result = postLogin("data=" + password, "/login", token);
  EXPECT_EQ(body(result), "REDIRECT");
  EXPECT_FALSE(std::filesystem::exists(marker));
  // The two entries are the password file and the new marker. No throttle table remains, since a
  // right password removes the address and an empty table leaves no file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.file("login")), {}), 2);
}
