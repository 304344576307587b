/*
 * Feeds raw request text to vornReadRequest through an in-memory stream and checks the request it
 * fills in or the refusal it returns. Most tests go through readRequest, which flattens both into
 * an Outcome that tables can compare; tests that need the stream position or other fields hold the
 * request themselves. A null refusal means that the request may be served, and the path is
 * compared after refusals too.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "http_request.h"

namespace {

struct Outcome {
  std::string refusal;  // "" when the request may be served, else "<status> <text>"
  std::string method;
  std::string path;
  bool loginPost;
  std::string cookie;
};

Outcome readRequest(const std::string& text) {
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  // fmemopen may refuse a buffer of size 0, so the empty request is read from /dev/null, which
  // ends at once.
  if (text.empty()) in = fopen("/dev/null", "r");
  vornHttpRequest request;
  const vornHttpRefusal* refusal = vornReadRequest(in, request);
  fclose(in);
  Outcome outcome{"", request.method, request.path, request.loginPost, request.cookie};
  if (refusal != nullptr) outcome.refusal = std::to_string(refusal->status) + " " + refusal->text;
  return outcome;
}

// The length is text and is not computed from the body, so that callers can declare one that is
// too long, too short or no number.
std::string post(const std::string& path, const std::string& length, const std::string& body) {
  return "POST " + path + " HTTP/1.0\r\nHost: x\r\nContent-Length: " + length + "\r\n\r\n" + body;
}

}  // namespace

TEST(vornReadRequest, RequestLines) {
  // The longest request line is 9999 characters with its CR LF: 5 for "GET /", 9987 letters, 5 for
  // " HTTP" and 2 for the line end. One letter more and it is refused. A null path is not
  // compared.
  struct Case {
    std::string text;
    const char* refusal;
    const char* path;
  } cases[] = {
      {"GET /index.html HTTP/1.0\r\n\r\n", "", "/index.html"},
      {"get /x HTTP/1.1\n\n", "", "/x"},
      {"GET /x HTTP/1.0\r\n", "", "/x"},  // input ends instead of an empty line
      {"", "400 No request found.", ""},
      {"GET /x\r\n\r\n", "400 Can't parse request.", "/x\r\n"},
      {"GET\r\n", "400 Can't parse request.", ""},
      {"\r\n", "400 Can't parse request.", ""},
      {"GET x HTTP/1.0\r\n\r\n", "400 Bad filename.", "x"},
      {"HEAD / HTTP/1.0\r\n\r\n", "501 That method is not implemented.", "/"},
      {"PUT /login HTTP/1.0\r\n\r\n", "501 That method is not implemented.", "/login"},
      {"GET /" + std::string(9987, 'a') + " HTTP\r\n\r\n", "", nullptr},  // 9999 characters with CR LF
      {"GET /" + std::string(9988, 'a') + " HTTP\r\n\r\n", "400 Can't parse request.", nullptr},
      {"GET /" + std::string(20000, 'a') + "\r\n\r\n", "400 Can't parse request.", nullptr},
  };
  for (const Case& c : cases) {
    Outcome outcome = readRequest(c.text);
    EXPECT_EQ(outcome.refusal, c.refusal) << c.text.substr(0, 40);
    if (c.path != nullptr) {
      EXPECT_EQ(outcome.path, c.path) << c.text.substr(0, 40);
    }
  }
}

TEST(vornReadRequest, OverlongHeaderLineIsSkippedWhole) {
  // Its tail must not pass for the empty line that ends the headers, nor for a header.
  std::string longHeader = "X-Long: " + std::string(9991, 'h');  // 9999 characters, then CR LF
  // The line's first 9999 characters leave just CR LF behind. Taken for the empty line, that rest
  // would end the headers before the Content-Length of 13, and the login would be refused.
  Outcome outcome = readRequest("POST /login HTTP/1.0\r\n" + longHeader + "\r\nContent-Length: 13\r\n\r\ndata=secret12");
  EXPECT_EQ(outcome.refusal, "");
  EXPECT_EQ(outcome.path, "/login?data=secret12");
  // Here the part past 9999 characters reads like a header. Were it accepted, the 4 bytes "data"
  // would be folded into the path; the 501 shows that no length was found.
  std::string injected = "X-Long: " + std::string(9991, 'h') + "Content-Length: 4\r\n";
  outcome = readRequest("POST /login HTTP/1.0\r\n" + injected + "\r\ndata");
  EXPECT_EQ(outcome.refusal, "501 That method is not implemented.");
}

TEST(vornReadRequest, LoginPostIsFoldedIntoQuery) {
  const std::string tooLarge = "The form's data is longer than the 9997 bytes this server takes.";
  // A declared 9998 is refused although the body has 6 bytes, and a number of more than twenty
  // digits counts as too large, not as malformed. The folded path must fit as well: "/login", "?"
  // and a body of 5+9987 make 9999 and pass, one letter more makes 10000 and is refused. A path
  // that already has a query takes no body, and a refused login leaves loginPost false.
  struct Case {
    std::string text;
    std::string refusal;
    const char* path;
    bool loginPost;
  } cases[] = {
      {post("/login", "13", "data=secret12"), "", "/login?data=secret12", true},
      {post("/LOGIN", "13", "data=secret12"), "", "/LOGIN?data=secret12", true},
      {post("/login", "20", "data=secret12"), "", "/login?data=secret12", true},         // body shorter
      {post("/login", "8", "data=secret12"), "", "/login?data=sec", true},               // body longer
      {post("/login", "13", "data=ab\r\nxyz12"), "", "/login?data=ab", true},            // cut at CR
      {post("/login", "0", ""), "501 That method is not implemented.", "/login", false},
      {post("/login", "9998", "data=x"), "413 " + tooLarge, "/login", false},
      {post("/other", "99999999999999999999999", "data=x"), "413 " + tooLarge, "/other", false},
      {post("/login", "-4", "data=x"), "400 The Content-Length is not a number of bytes.", "/login", false},
      {post("/login", "six", "data=x"), "400 The Content-Length is not a number of bytes.", "/login", false},
      {post("/login", "6x", "data=x"), "400 The Content-Length is not a number of bytes.", "/login", false},
      {post("/login", "", "data=x"), "400 The Content-Length is not a number of bytes.", "/login", false},
      {post("/other", "6", "data=x"), "", "/other?data=x", false},  // a form of the pages
      {post("/other?a=1", "6", "data=x"), "501 That method is not implemented.", "/other?a=1", false},
      {"POST /login HTTP/1.0\r\ncontent-length:6\r\n\r\ndata=x", "501 That method is not implemented.", "/login",
       false},  // the header needs its blank
      {"POST /login HTTP/1.0\r\nCONTENT-LENGTH: 6\r\n\r\ndata=x", "", "/login?data=x", true},
      {post("/login", "9997", "data=" + std::string(9987, 'p')), "", nullptr, true},  // path and body: 9998
      {post("/login", "9997", "data=" + std::string(9988, 'p')), "413 " + tooLarge, nullptr, false},
  };
  for (const Case& c : cases) {
    Outcome outcome = readRequest(c.text);
    EXPECT_EQ(outcome.refusal, c.refusal) << c.text.substr(0, 60);
    if (c.path != nullptr) {
      EXPECT_EQ(outcome.path, c.path) << c.text.substr(0, 60);
    }
    EXPECT_EQ(outcome.loginPost, c.loginPost) << c.text.substr(0, 60);
  }
}

// A client that sends all of a body too large must get the reply, not a reset connection: the body
// is read and dropped first, up to a megabyte.
TEST(vornReadRequest, ABodyTooLargeIsReadBeforeTheReply) {
  // 10000 is just past the limit of 9997 and is read whole; 3 MiB is 3145728 bytes, of which
  // 1048576 are read.
  for (long body : {10000L, 3L << 20}) {
    std::string text = post("/settings101", std::to_string(body), std::string(static_cast<size_t>(body), 'a'));
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    vornHttpRequest request;
    const vornHttpRefusal* refusal = vornReadRequest(in, request);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->status, 413);
    long head = static_cast<long>(text.size()) - body;
    // The text is headers plus body, so the stream must stand at the end of the headers plus the
    // smaller of the body and 1 MiB.
    EXPECT_EQ(ftell(in), head + (body < (1L << 20) ? body : 1L << 20)) << body;
    fclose(in);
  }
}

TEST(vornReadRequest, GetWithLoginQueryIsNoLoginPost) {
  // The path looks exactly like that of a folded login POST, so the flag must come from the
  // method, not from the query.
  Outcome outcome = readRequest("GET /login?data=secret12 HTTP/1.0\r\n\r\n");
  EXPECT_EQ(outcome.refusal, "");
  EXPECT_FALSE(outcome.loginPost);
}

TEST(vornReadRequest, SessionCookie) {
  // The name must match as a whole, so x_vorn_session is another cookie; the value ends at the
  // next semicolon.
  struct Case {
    const char* header;
    const char* cookie;
  } cases[] = {
      {"Cookie: vorn_session=abc", "abc"},
      {"cookie: a=1; vorn_session=abc; b=2", "abc"},
      {"Cookie: x_vorn_session=abc", ""},
      {"Cookie: a=1", ""},
      {"Cookie:vorn_session=", ""},
  };
  for (const Case& c : cases) {
    Outcome outcome = readRequest(std::string("GET / HTTP/1.0\r\n") + c.header + "\r\n\r\n");
    EXPECT_EQ(outcome.cookie, c.cookie) << c.header;
  }
}

TEST(vornReadRequest, FormPostsAreMarked) {
  vornHttpRequest request;
  // The body "strategy=1&form_token=t" is 10+1+12 = 23 bytes, the length declared.
  std::string text = post("/settings101", "23", "strategy=1&form_token=t");
  FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_EQ(vornReadRequest(in, request), nullptr);
  fclose(in);
  EXPECT_TRUE(request.post);
  EXPECT_EQ(request.path, "/settings101?strategy=1&form_token=t");
  EXPECT_EQ(request.host, "x");
  vornHttpRequest get;
  text = "GET /settings101?strategy=1 HTTP/1.0\r\n\r\n";
  in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_EQ(vornReadRequest(in, get), nullptr);
  fclose(in);
  EXPECT_FALSE(get.post);
}

TEST(vornReadRequest, SameOrigin) {
  // Only host and port are compared: https passes like http, and blanks around an Origin are
  // ignored. The match must be whole, so 8080.evil and 80800 fail although both begin with the
  // right 8080.
  struct Case {
    const char* headers;
    bool same;
  } cases[] = {
      {"Host: 127.0.0.1:8080\r\n", true},  // neither sent: a browser sends one with every form
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n", true},
      {"Host: 127.0.0.1:8080\r\nOrigin:  https://127.0.0.1:8080 \r\n", true},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8081\r\n", false},  // another port of the host
      {"Host: 127.0.0.1:8080\r\nOrigin: null\r\n", false},
      {"Host: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080.evil\r\n", false},
      {"Host: 127.0.0.1:8080\r\nReferer: http://127.0.0.1:8080/settings101.cgi\r\n", true},
      {"Host: 127.0.0.1:8080\r\nReferer: http://127.0.0.1:8081/forge.html\r\n", false},
      {"Host: 127.0.0.1:8080\r\nReferer: http://127.0.0.1:80800/\r\n", false},
      {"Origin: http://127.0.0.1:8080\r\n", false},  // no Host to compare with
      // The Origin decides when both are sent.
      {"Host: a\r\nOrigin: http://b\r\nReferer: http://a/x\r\n", false},
  };
  for (const Case& c : cases) {
    std::string text = std::string("POST /k HTTP/1.0\r\n") + c.headers + "\r\n";
    FILE* in = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    vornHttpRequest request;
    // The result is not checked: the POST has no Content-Length, and only the headers read from it
    // matter to the origin check.
    vornReadRequest(in, request);
    fclose(in);
    EXPECT_EQ(vorn_request_same_origin(request), c.same) << c.headers;
  }
}
